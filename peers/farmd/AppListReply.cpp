#include "AppListReply.h"

#include "Encoding.h"

#include <set>

namespace jem::farmd {

namespace {

void line(std::string& out, const std::string& key, const std::string& value) {
    out += key;
    out += '=';
    out += value;
    out += "\r\n";
}

void appListSection(std::string& out, const std::string& name, const std::vector<std::string>& apps) {
    out += "[" + name + "]\r\n";
    for (size_t i = 0; i < apps.size(); ++i)
        line(out, "APP" + std::to_string(i), "APP_" + apps[i]);
    out += "\r\n";
}

void applicationSection(std::string& out, const Application& app) {
    out += "[APP_" + app.id + "]\r\n";
    line(out, "app_id", app.id);
    line(out, "Name", app.name);
    line(out, "App_Type_mode", std::to_string(app.typeMode));
    line(out, "description", app.description);
    line(out, "Ico_Name", app.iconFile.empty() ? std::string() : app.id + ".ico");
    line(out, "Ico", HexEncodeText(app.iconFile));
    line(out, "AppOpenFileTypes", app.openFileTypes);
    out += "\r\n";
}

} // namespace

std::string WriteAppListReply(const Catalogue& catalogue, const Account& account) {
    std::vector<const Folder*> folders = catalogue.visibleFolders(account);
    std::string out = "[dirList]\r\n";
    line(out, "DIR0", "DIR_TOP");
    for (size_t i = 0; i < folders.size(); ++i)
        line(out, "DIR" + std::to_string(i + 1), "DIR_" + folders[i]->key);
    out += "\r\n[DIR_TOP]\r\napplist=APPLIST_TOP\r\n\r\n";
    for (const Folder* folder : folders) {
        out += "[DIR_" + folder->key + "]\r\n";
        line(out, "ID", folder->id);
        line(out, "Name", folder->name);
        line(out, "Desc", folder->description);
        line(out, "applist", "APPLIST_" + folder->key);
        out += "\r\n";
    }
    std::set<std::string> listed;
    appListSection(out, "APPLIST_TOP", catalogue.topLevelApps);
    listed.insert(catalogue.topLevelApps.begin(), catalogue.topLevelApps.end());
    for (const Folder* folder : folders) {
        appListSection(out, "APPLIST_" + folder->key, folder->apps);
        listed.insert(folder->apps.begin(), folder->apps.end());
    }
    for (const std::string& id : listed)
        applicationSection(out, *catalogue.findApplication(id));
    return out;
}

} // namespace jem::farmd
