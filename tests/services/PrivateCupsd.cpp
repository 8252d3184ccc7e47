#include "PrivateCupsd.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace jem::test {

namespace {

// A driver that hands every document unchanged to the device.
constexpr char kPassThroughPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "JEMFILE.PPD"
*Manufacturer: "Jem"
*Product: "(File)"
*ModelName: "Jem File Queue"
*ShortNickName: "Jem File Queue"
*NickName: "Jem File Queue"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "text/plain application/vnd.cups-raw 0 gziptoany"
*cupsFilter2: "application/pdf application/vnd.cups-raw 0 gziptoany"
*cupsFilter2: "application/octet-stream application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
)PPD";

} // namespace

PrivateCupsd::PrivateCupsd() {
    const std::string root = dir_.path().string();
    for (const char* sub : {"spool", "cache", "state", "tmp", "out"})
        std::filesystem::create_directories(dir_ / sub);
    // Filters run as the scheduler's unprivileged user.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(dir_ / "tmp", std::filesystem::perms(0777));
    dir_.write("cupsd.conf", "Listen " + socketPath() +
                                 "\nLogLevel info\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                                 "  </Limit>\n</Policy>\n");
    dir_.write("cups-files.conf", "ServerRoot " + root + "\nStateDir " + root + "/state\nCacheDir " + root +
                                      "/cache\nRequestRoot " + root + "/spool\nTempDir " + root +
                                      "/tmp\nErrorLog stderr\nAccessLog " + root + "/access_log\nPageLog " +
                                      root + "/page_log\nPrintcap " + root +
                                      "/printcap\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                      "FileDevice Yes\nSandboxing Relaxed\n");
    const auto ppd = dir_.write("jemfile.ppd", kPassThroughPpd);

    cupsd_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c", "exec 2>&1; exec /usr/sbin/cupsd -f -c \"$1/cupsd.conf\" -s \"$1/cups-files.conf\"",
        "sh", root});
    if (cupsd_->waitForLine("Listening to").empty()) {
        error_ = "cupsd did not start";
        return;
    }
    ::setenv("CUPS_SERVER", socketPath().c_str(), 1);
    cupsSetServer(nullptr); // libcups caches the server: read CUPS_SERVER again

    ChildProcess lpadmin({"/usr/sbin/lpadmin", "-h", socketPath(), "-p", kQueue, "-v",
                          "file://" + output().string(), "-P", ppd.string(), "-E"});
    if (lpadmin.wait() != 0)
        error_ = "lpadmin failed";
}

PrivateCupsd::~PrivateCupsd() {
    cupsd_.reset();
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

std::string PrivateCupsd::waitForOutput(std::size_t size) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (std::filesystem::file_size(output(), ec) >= size && !ec)
            return readFile(output());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

} // namespace jem::test
