#pragma once

#include <QImage>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jem {

class IniFile;

// One catalogue entry: a folder or an application.
struct TAppListItem {
    quintptr window = 0; // always empty in catalogue entries
    std::string parentId;
    std::string id;
    bool isFolder = false;
    std::string name;
    int32_t appTypeMode = 0;
    std::string description;
    // No value: the entry has no icon. A null image: the bytes were no icon ("empty icon").
    std::optional<QImage> icon;
    // The icon file as the server sent it, kept so the icon can be written out unchanged.
    std::string iconFile;
    std::string iconName;
};

// The catalogue: entries in the order the reply produced them. The list owns its entries;
// their addresses stay put until the list is cleared or rebuilt.
class TAppList {
public:
    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const TAppListItem& operator[](size_t index) const { return *items_[index]; }
    TAppListItem& append(TAppListItem item) {
        items_.push_back(std::make_unique<TAppListItem>(std::move(item)));
        return *items_.back();
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<TAppListItem>> items_;
};

// Receives the "AppOpenFileTypes" texts of a catalogue's applications, joined by "|" (the
// separator of one text), once per catalogue; the file-type registration merges and
// registers them.
using FileTypeRegistration = std::function<void(const std::string& fileTypes)>;

// The most entries a catalogue holds. Folders may share an application list, so a short reply
// can name far more; what lies beyond is dropped (and said on the "jem.catalogue" category).
inline constexpr size_t kMaxCatalogueEntries = 100000;
// The most text and icon bytes the entries of a catalogue hold together, for the same reason.
inline constexpr size_t kMaxCatalogueBytes = size_t{64} << 20;

// Rebuilds the list from the reply of the list command. 0; -1 only when no list is given.
// A folder section named on several "dirList" lines is one folder.
[[nodiscard]] int ParseAppList(const IniFile& reply, TAppList* list, const FileTypeRegistration& registerFileTypes = {});

// The view shows icons at 32 by 32 logical pixels.
inline constexpr int kViewIconSize = 32;

// The frame of a Windows icon file nearest to `devicePixels` (the view's 32 logical pixels at
// the screen's device pixel ratio: 64 on a screen scaled by 2); a null image when the bytes
// are no icon.
QImage DecodeIconFile(const std::string& bytes, int devicePixels = kViewIconSize);

// The pixels the view's icons take on the screens of this program: 32 at the highest device
// pixel ratio of its screens; 32 without a GUI.
int ViewIconDevicePixels();

} // namespace jem
