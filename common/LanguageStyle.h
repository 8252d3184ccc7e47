#pragma once

#include "IniFile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace jem {

// An INI file read anew whenever it changed on disk: the next lookup after a change sees
// it, and unchanged files are not parsed again. A missing file reads as empty.
class WatchedIniFile {
public:
    explicit WatchedIniFile(std::filesystem::path path);
    const IniFile& current() const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    mutable IniFile ini_;
    mutable bool loaded_ = false;
    mutable long long stamp_[4] = {}; // device, inode, size, mtime in ns
};

// The language and skin lookup of a program: "Resource.ini" names a language section per
// language id (or "DefaultLanguage" "LG"); that section names the language file
// ("IniPath") and the picture folder ("ImgPath"), both relative to the program folder.
// Lookups never fail: a missing file, section or key gives the documented default.
// Used from the GUI thread only.
class TLanguageStyle {
public:
    // programFolder ends in "/"; Create() without it uses the program's own folder.
    static std::unique_ptr<TLanguageStyle> Create(const std::filesystem::path& resourceFile, int languageId);
    static std::unique_ptr<TLanguageStyle> Create(const std::filesystem::path& resourceFile, int languageId,
                                                  std::string programFolder);

    // The language section for the id, else "DefaultLanguage" "LG"; empty when neither.
    std::string GetLanguageName() const;
    // Section "TEXT"; empty when absent.
    std::string GetText(std::string_view key) const;
    // Section "font"; empty when absent.
    std::string GetFont(std::string_view key) const;
    // Section "Login" as an integer; 0 when absent or no number.
    int GetLoginValue(std::string_view key) const;
    // Program folder + picture folder + section "IMAGE" value, when that file exists.
    std::string GetImagePath(std::string_view key) const;
    // Section "ImgCompress" as an integer: 1 without the section, 0 without the key.
    int GetCompressValue(std::string_view key) const;
    // Section "Locale" key "Name" (for example "zh_CN"): the locale whose standard texts
    // (Qt's own buttons) go with this language; empty when absent.
    std::string GetLocaleName() const;

    int languageId() const { return languageId_; }
    const std::string& programFolder() const { return programFolder_; }
    const std::string& pictureFolder() const { return pictureFolder_; }

private:
    TLanguageStyle(const std::filesystem::path& resourceFile, int languageId, std::string programFolder);
    void OpenLanguageFile();
    void ReadImageFolder();
    // The language file's section, or nullptr without a language file or that section.
    const IniFile* languageSection(std::string_view section) const;

    std::string programFolder_;
    int languageId_;
    WatchedIniFile resource_;
    std::string pictureFolder_;
    std::unique_ptr<WatchedIniFile> language_;
};

// Windows language id of a locale name such as "zh_CN.UTF-8" or "de_AT@euro"; a known
// language with an unknown region gives the language's main id; "C", "POSIX", empty and
// unknown names give 1033 (English, United States).
int LanguageIdFromLocale(std::string_view locale);

// The language id of the user's locale: the first set of LC_ALL, LC_MESSAGES, LANG.
int SystemDefaultLanguageId();

// The process's language object: ProgramFolder() + "Resource.ini" and the locale's id.
std::unique_ptr<TLanguageStyle> CreateLanguageStyle();

} // namespace jem
