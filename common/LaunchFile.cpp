/*
 * Converts launch records to and from INI text through one shared key table. visitLaunchKeys walks
 * the table and hands each key with its field to a visitor: KeyReader fills the fields from an
 * IniFile, KeyWriter appends lines to a text. Both directions and both record forms thus use the
 * same key names and order. After reading, the server's host and port are derived from the stored
 * Server_Address.
 */
#include "LaunchFile.h"

#include "IniFile.h"
#include "ValueHelpers.h"

#include <charconv>
#include <exception>
#include <stdexcept>
#include <type_traits>

namespace jem {

namespace {

constexpr int32_t kDefaultServerPort = 5872;

using TextFilter = std::string (*)(std::string_view);

// The launch-file keys once, in the writer's order, with their fields and reading rules.
// The reader visits them in this order too: nothing is read from another key's value, so
// only the order of the written lines matters.
template <class Descriptor, class Visitor> void visitLaunchKeys(Descriptor& d, Visitor& v) {
    // The writer passes a const descriptor, so these references become const as well and the same
    // table serves both directions.
    auto& farm = d.Farm;
    auto& s = d.Session;
    // A visitor remembers the section named last, so this call must come before the keys that
    // belong to it.
    v.section("Farm");
    v.text("FarmName", farm.FarmName);
    // The filter works on reading only; the writer takes the parameter and ignores it.
    v.text("Farmprotocol", farm.Farmprotocol, &CutProtocolVersion);
    v.text("FarmHost", farm.FarmHost, &StripPort);
    v.integer("FarmPort", farm.FarmPort, 0);
    v.text("UserName", farm.UserName);
    v.text("PassWord", farm.PassWord);
    // The default -1 keeps an absent key distinguishable from a written 0.
    v.integer("Auth_Type", farm.Auth_Type, -1);
    v.text("Auth_Flag", farm.Auth_Flag);
    v.integer("SessionType", farm.SessionType, -1);
    v.text("DefaultAppID", farm.DefaultAppID);
    v.text("SessionTTL", farm.SessionTTL);
    v.text("CRC", farm.CRC);
    v.driveList("ClientDrvType", farm.ClientDrvType);
    // The agent form has no such member, so the line must be discarded at compile time.
    // remove_const is needed because the writer's Descriptor is a const type.
    if constexpr (std::is_same_v<std::remove_const_t<Descriptor>, TLaunchDescriptor>)
        v.text("ClientLogoURL", d.ClientLogoURL);
    v.section("Session");
    v.integer("Shortcut", s.Shortcut, 0);
    v.integer("Hide_title", s.Hide_title, 0);
    v.boolean("Delete_After_Read", s.Delete_After_Read);
    v.integer("Enable_SSL", s.Enable_SSL, 0);
    v.integer("Encrypt_level", s.Encrypt_level, 0);
    v.integer("Redirect_audio", s.Redirect_audio, 0);
    v.integer("Redirect_drive", s.Redirect_drive, 0);
    v.integer("Redirect_printer", s.Redirect_printer, 0);
    v.integer("Redirect_port", s.Redirect_port, 0);
    v.integer("Redirect_usb", s.Redirect_usb, 0);
    v.integer("Redirect_clip", s.Redirect_clip, 0);
    v.integer("Wait_printer_create", s.Wait_printer_create, 0);
    v.integer("Height", s.Height, 0);
    v.integer("Width", s.Width, 0);
    v.integer("Color", s.Color, 0);
    v.integer("Screen_FULL", s.Screen_FULL, 0);
    v.text("App_protocol", s.App_protocol);
    v.text("Network_Protocol", s.Network_Protocol);
    v.integer("Proportion", s.Proportion, 0);
    v.boolean("ShareSession", s.ShareSession);
    v.section("Application");
    v.text("App_ID", s.App_id); // key names match without regard to case: also "App_id"
    v.text("App_name", s.App_name);
    v.integer("App_type_mode", s.App_type_mode, -1);
    v.text("Description", s.Description);
    v.integer("Maxed", s.Maxed, 0);
    v.section("Server");
    v.text("Server_Address", s.Server_Address);
    v.text("Server_Name", s.Server_Name);
    v.text("Login_User", s.Login_User);
    // Gets the whole session block because a long password lies in a second field.
    v.loginPassword("Login_PassWord", s);
    v.text("Login_domain", s.Login_domain);
}

// Visitor that fills the fields. It keeps a reference to the INI object and a view of the drive
// text, so both must outlive it.
class KeyReader {
public:
    KeyReader(const IniFile& ini, std::string_view driveDescription) : ini_(ini), drives_(driveDescription) {}

    void section(const char* name) { section_ = name; }
    template <size_t N> void text(const char* key, TextField<N>& field, TextFilter filter = nullptr) {
        const std::string value = ini_.readString(section_, key);
        field.assign(filter ? filter(value) : value);
    }
    void integer(const char* key, Int32Field& field, int32_t defaultValue) {
        field = ini_.readInteger(section_, key, defaultValue);
    }
    void boolean(const char* key, BoolField& field) { field = ini_.readBool(section_, key, false); }
    // The key is ignored: the given drive description replaces whatever the file says, cut to the
    // field's capacity.
    template <size_t N> void driveList(const char*, TextField<N>& field) { field.assign(drives_); }
    // A password longer than the record can carry fails the reading: it is never cut.
    void loginPassword(const char* key, TSessionBlock& s) {
        // The exception ends the walk through the keys, and readLaunch turns it into -1.
        if (!AssignLoginPassWord(s, ini_.readString(section_, key)))
            throw std::length_error("login password longer than a launch record holds");
    }

private:
    const IniFile& ini_;
    std::string_view drives_;
    const char* section_ = "";
};

// Visitor that collects the launch text in memory. Its methods mirror KeyReader's signatures,
// hence the unnamed parameters for filters and defaults.
class KeyWriter {
public:
    void section(const char* name) {
        // Puts a blank line between sections but none before the first.
        if (!text_.empty())
            text_ += '\n';
        text_ += '[';
        text_ += name;
        text_ += "]\n";
    }
    template <size_t N> void text(const char* key, const TextField<N>& field, TextFilter = nullptr) {
        line(key, field.str());
    }
    void integer(const char* key, const Int32Field& field, int32_t) {
        line(key, std::to_string(field.get()));
    }
    void boolean(const char* key, const BoolField& field) { line(key, field.get() ? "1" : "0"); }
    template <size_t N> void driveList(const char* key, const TextField<N>& field) { line(key, field.str()); }
    // Writes the long form when the record holds one, so the password survives writing and reading
    // again.
    void loginPassword(const char* key, const TSessionBlock& s) { line(key, LoginPassWordText(s)); }
    std::string finish() {
        section("ProxySet");
        // A member is not moved implicitly on return. The writer is spent after this call.
        return std::move(text_);
    }

private:
    // Appends one "key=value" line; a value "a\r\nb" is written as "ab".
    void line(const char* key, const std::string& value) {
        text_ += key;
        text_ += '=';
        // A line break inside a value would end it and start a line of its own.
        for (char c : value)
            if (c != '\r' && c != '\n')
                text_ += c;
        text_ += '\n';
    }
    std::string text_;
};

// Port text as a decimal number; 5872 when it is empty or no number.
int32_t serverPortOf(std::string_view text) {
    int32_t port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port, 10);
    // from_chars accepts a minus sign and stops at the first character that is no digit, so both
    // cases are tested here. "3389" gives 3389, while "3389x", "-1" and a number too large for 32
    // bits give 5872.
    if (text.empty() || text.front() == '-' || ec != std::errc() || end != text.data() + text.size())
        return kDefaultServerPort;
    return port;
}

template <class Descriptor>
int readLaunch(const IniFile& ini, Descriptor& d, std::string_view driveDescription) {
    try {
        KeyReader reader(ini, driveDescription);
        visitLaunchKeys(d, reader);
        // Runs after the walk because it needs Server_Address, and works on the text as stored,
        // already cut to 255 characters.
        const auto [host, port] = SplitHostPort(d.Session.Server_Address.str());
        d.Session.ServerHost.assign(host);
        d.Session.ServerPort = serverPortOf(port);
        return 0;
    } catch (const std::exception&) {
        // The descriptor is filled in place, so after a failure it may hold a mix of new and
        // earlier values.
        return -1;
    }
}

template <class Descriptor> void writeLaunch(IniFile& ini, const Descriptor& d) {
    KeyWriter writer;
    visitLaunchKeys(d, writer);
    // The INI object is changed only here, once the text is complete.
    ini.setText(writer.finish());
}

} // namespace

int ReadLaunchFile(const IniFile& ini, TLaunchDescriptor& d) {
    return readLaunch(ini, d, GetClientDriveTypes());
}
int ReadLaunchFile(const IniFile& ini, TAgentLaunchDescriptor& d) {
    return readLaunch(ini, d, GetClientDriveTypes());
}
int ReadLaunchFile(const IniFile& ini, TLaunchDescriptor& d, std::string_view drives) {
    return readLaunch(ini, d, drives);
}
int ReadLaunchFile(const IniFile& ini, TAgentLaunchDescriptor& d, std::string_view drives) {
    return readLaunch(ini, d, drives);
}

void WriteLaunchFile(IniFile& ini, const TLaunchDescriptor& d) {
    writeLaunch(ini, d);
}
void WriteLaunchFile(IniFile& ini, const TAgentLaunchDescriptor& d) {
    writeLaunch(ini, d);
}

} // namespace jem
