#pragma once

#include "IniFile.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jem::farmd {

// A canned answer that replaces the normal one, for exercising clients: an HTTP status
// other than 200 and/or a reply text taken verbatim from a file.
struct CannedReply {
    int status = 200;
    std::optional<std::string> body;
};

struct Account {
    std::string name;
    std::string passwordMD5; // lower-case MD5 text of the password
    int authType = 0;
    std::string authFlag;
    bool disabled = false;
    std::vector<std::string> folders; // visible folders by key; empty: all of them
    std::optional<CannedReply> canned;
};

struct Folder {
    std::string key; // section name in folders.ini
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> apps; // application ids, in display order
};

struct Application {
    std::string id;
    std::string name;
    int typeMode = 0;
    std::string description;
    std::string openFileTypes;
    std::string iconFile;   // bytes of the .ico file, empty when there is none
    std::string download;   // when set, the launch request is answered with this download path
    IniFile launchTemplate; // the whole application file: [Session], [Application], [Server]...
};

// The catalogue directory, loaded once at start and read-only afterwards.
struct Catalogue {
    std::string farmName;
    int authType = 0;
    int sessionType = 0;
    int tokenLifetimeSeconds = 3600;
    IniFile farmIni; // for the field-encoding settings
    std::optional<CannedReply> authCanned;
    std::map<std::string, Account> accounts; // by lower-cased name
    std::vector<std::string> topLevelApps;
    std::vector<Folder> folders;                     // display order
    std::map<std::string, Application> applications; // by id as written

    const Account* findAccount(const std::string& name) const;
    const Application* findApplication(const std::string& id) const;
    bool mayUse(const Account& account, const std::string& appId) const;
    std::vector<const Folder*> visibleFolders(const Account& account) const;
};

// Reads farm.ini, accounts.ini, folders.ini and apps/<id>.ini (+ apps/<id>.ico).
// Throws std::runtime_error with the reason when the directory is unusable.
Catalogue LoadCatalogue(const std::filesystem::path& directory);

std::vector<std::string> SplitList(const std::string& text);
std::string Lower(std::string text);

} // namespace jem::farmd
