#include "TAppListItem.h"

#include "CatalogueLog.h"
#include "Encoding.h"
#include "IniFile.h"

#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string_view>
#include <vector>

namespace jem {

namespace {

bool isTopLevelKey(const std::string& key) {
    if (key.size() != 4)
        return false;
    return std::toupper(static_cast<unsigned char>(key[0])) == 'D' &&
           std::toupper(static_cast<unsigned char>(key[1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(key[2])) == 'R' && key[3] == '0';
}

bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The keys of an application section, in the order of the bits that say which were read.
enum ApplicationKey : unsigned {
    kAppId,
    kName,
    kTypeMode,
    kDescription,
    kIconName,
    kIcon,
    kFileTypes,
    kApplicationKeys
};
constexpr const char* kApplicationKeyNames[kApplicationKeys] = {
    "app_id", "Name", "App_Type_mode", "description", "Ico_Name", "Ico", "AppOpenFileTypes"};

// An application section read in one pass over its lines; the first line of a key counts,
// as for every other reader of the reply.
struct ApplicationSection {
    std::string_view values[kApplicationKeys];

    ApplicationSection(const IniFile& reply, size_t section) {
        unsigned seen = 0;
        for (const auto& [key, value] : reply.sectionValueViewsAt(section)) {
            for (unsigned k = 0; k < kApplicationKeys; ++k) {
                if (!(seen & (1u << k)) && sameKey(key, kApplicationKeyNames[k])) {
                    values[k] = value;
                    seen |= 1u << k;
                    break;
                }
            }
        }
    }
};

TAppListItem readApplication(const ApplicationSection& section, const std::string& parentId) {
    TAppListItem app;
    app.id = section.values[kAppId];
    app.name = section.values[kName];
    int typeMode = 0;
    app.appTypeMode = IniFile::parseDecimal(section.values[kTypeMode], typeMode) ? typeMode : 0;
    app.description = section.values[kDescription];
    app.iconName = section.values[kIconName];
    app.parentId = parentId;
    app.isFolder = false;
    std::string iconFile = HexDecodeBytes(section.values[kIcon]);
    if (!iconFile.empty()) {
        app.icon = DecodeIconFile(iconFile, ViewIconDevicePixels());
        app.iconFile = std::move(iconFile);
    }
    return app;
}

// Section names match without regard to case.
std::string sectionKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

size_t entryBytes(const TAppListItem& item) {
    return item.parentId.size() + item.id.size() + item.name.size() + item.description.size() +
           item.iconName.size() + item.iconFile.size();
}

// Appends entries while the catalogue stays within its bounds; past them everything is
// dropped, which is said once.
class BoundedList {
public:
    explicit BoundedList(TAppList& list) : list_(list) {}
    bool full() const { return full_; }
    // The appended entry, or null once the list is full.
    const TAppListItem* append(TAppListItem item) {
        const size_t bytes = entryBytes(item);
        if (!full_ && (list_.size() >= kMaxCatalogueEntries || bytes_ + bytes > kMaxCatalogueBytes)) {
            full_ = true;
            qCWarning(lcCatalogue) << "the application list names more than" << list_.size()
                                   << "entries; the rest is dropped";
        }
        if (full_)
            return nullptr;
        bytes_ += bytes;
        return &list_.append(std::move(item));
    }

private:
    TAppList& list_;
    size_t bytes_ = 0;
    bool full_ = false;
};

} // namespace

int ViewIconDevicePixels() {
    // Screens are only asked on the GUI thread of a GUI application; elsewhere (a plain core
    // application among them) the icons are taken at ratio 1.
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const bool gui = app && QThread::currentThread() == app->thread();
    const double ratio = gui ? app->devicePixelRatio() : 1.0;
    return static_cast<int>(std::lround(kViewIconSize * std::max(ratio, 1.0)));
}

int ParseAppList(const IniFile& reply, TAppList* list, const FileTypeRegistration& registerFileTypes) {
    if (!list)
        return -1;
    list->clear();
    BoundedList entries(*list);
    // A folder section named again adds nothing; an application section is read (and its icon
    // decoded) once, however many lists name it: later lines copy its first entry, whose
    // address stays put in the list. Sections are told apart by their position in the reply.
    std::set<std::pair<bool, std::string>> foldersSeen;
    struct Application {
        const TAppListItem* first = nullptr;
        std::string_view fileTypes;
    };
    std::vector<Application> applications(reply.sectionCount());
    std::string fileTypes; // "|"-separated, of every application
    // Every line counts with its own value: the keys of these list sections carry no meaning
    // and may repeat.
    for (const auto& [dirKey, folderSection] : reply.sectionValues("dirList")) {
        const bool topLevel = isTopLevelKey(dirKey);
        if (!foldersSeen.emplace(topLevel, sectionKey(folderSection)).second)
            continue;
        const std::string appListSection = reply.readString(folderSection, "applist");
        std::string parentId;
        if (!topLevel) {
            TAppListItem folder;
            folder.id = reply.readString(folderSection, "ID");
            folder.name = reply.readString(folderSection, "Name");
            folder.description = reply.readString(folderSection, "Desc");
            folder.isFolder = true;
            parentId = folder.id;
            if (!entries.append(std::move(folder)))
                break;
        }
        for (const auto& line : reply.sectionValueViews(appListSection)) {
            const size_t index = reply.sectionIndex(line.second);
            // A missing section gives an empty application each time it is named.
            Application missing;
            Application& application = index < applications.size() ? applications[index] : missing;
            const TAppListItem* appended = nullptr;
            if (!application.first) {
                const ApplicationSection section(reply, index);
                appended = entries.append(readApplication(section, parentId));
                application.first = appended;
                application.fileTypes = section.values[kFileTypes];
            } else {
                TAppListItem copy = *application.first;
                copy.parentId = parentId;
                appended = entries.append(std::move(copy));
            }
            if (!appended)
                break;
            // Each application's types once; the catalogue's types go to the registration
            // together at the end.
            if (appended == application.first && !application.fileTypes.empty()) {
                if (!fileTypes.empty())
                    fileTypes += '|';
                fileTypes += application.fileTypes;
            }
        }
        if (entries.full())
            break;
    }
    if (!fileTypes.empty() && registerFileTypes)
        registerFileTypes(fileTypes);
    return 0;
}

} // namespace jem
