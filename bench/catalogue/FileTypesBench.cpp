// A catalogue of 2,000 applications with icons that open 20 file types each: reading it and
// registering its file types (remembered in "QelFilesEx", a local MIME package written against
// the system's MIME database), beside reading the same catalogue without file types. Reading
// and registering must stay within twice the plain reading. In the agent the registration runs
// on a thread of its own after the catalogue is read; here it runs in line, to count all of it.
#include "Encoding.h"
#include "FileTypeRegistration.h"
#include "IniFile.h"
#include "TAppListItem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kApplications = 2000;
constexpr int kTypesPerApplication = 20;
constexpr int kFolders = 20;

std::string reply(bool withTypes) {
    std::ifstream in(JEM_BENCH_ICON, std::ios::binary);
    std::stringstream icon;
    icon << in.rdbuf();
    const std::string iconHex = jem::HexEncodeText(icon.str());
    std::string out = "[RESULT]\r\nresult=0\r\n[dirList]\r\n";
    for (int f = 0; f < kFolders; ++f)
        out += "DIR" + std::to_string(f + 1) + "=F" + std::to_string(f) + "\r\n";
    const int perFolder = kApplications / kFolders;
    for (int f = 0; f < kFolders; ++f) {
        out += "[F" + std::to_string(f) + "]\r\nID=FOLDER" + std::to_string(f) + "\r\nName=Folder\r\napplist=L" +
               std::to_string(f) + "\r\n[L" + std::to_string(f) + "]\r\n";
        for (int a = 0; a < perFolder; ++a)
            out += "APP" + std::to_string(a) + "=A" + std::to_string(f * perFolder + a) + "\r\n";
    }
    for (int a = 0; a < kApplications; ++a) {
        const std::string id = std::to_string(a);
        out += "[A" + id + "]\r\napp_id=APP" + id + "\r\nName=Application " + id +
               "\r\nApp_Type_mode=0\r\ndescription=d\r\nIco_Name=APP" + id + ".ico\r\nIco=" + iconHex + "\r\n";
        if (withTypes) {
            // Types shared between applications and types of their own, as catalogues have.
            std::string types;
            for (int t = 0; t < kTypesPerApplication; ++t)
                types += (t ? "|." : ".") + std::string(t % 2 ? "x" + std::to_string((a * 7 + t) % 5000) : "doc" + std::to_string(t));
            out += "AppOpenFileTypes=" + types + "\r\n";
        }
    }
    return out;
}

// A data folder and MIME home of the benchmark's own, emptied before each registration.
struct Folders {
    Folders() {
        char pattern[] = "/tmp/jem-filetypes-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        folders.dataHome = root / "data";
        folders.configHome = root / "config";
        folders.dataDirs = {"/usr/share", "/usr/local/share"};
        folders.runDatabaseTools = false; // the tool's own time is not the agent's
    }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void reset() const {
        std::error_code ec;
        fs::remove_all(root / "data", ec);
        fs::remove_all(root / "client", ec);
        fs::create_directories(root / "client", ec);
    }
    fs::path root;
    jem::FileTypeFolders folders;
};

void parse(const std::string& text, const jem::FileTypeRegistration& registration) {
    const jem::IniFile ini = jem::IniFile::fromText(text);
    jem::TAppList list;
    if (jem::ParseAppList(ini, &list, registration) != 0 || list.size() != kApplications + kFolders || !list[1].icon || list[1].icon->isNull())
        std::abort();
    benchmark::DoNotOptimize(list);
}

void BM_Catalogue2000WithoutFileTypes(benchmark::State& state) {
    const std::string text = reply(false);
    for (auto _ : state)
        parse(text, {});
}

void BM_Catalogue2000x20FileTypesRegistered(benchmark::State& state) {
    const std::string text = reply(true);
    const Folders f;
    size_t registered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        parse(text, [&](const std::string& types) {
            static_cast<void>(jem::RememberFileTypes(types, f.root / "client"));
            registered = jem::RegisterLocalFileTypes(jem::RememberedFileTypes(f.root / "client"), "Remote file",
                                                     "JemAgent", f.folders)
                             .size();
        });
    }
    state.counters["types_registered"] = static_cast<double>(registered);
}

BENCHMARK(BM_Catalogue2000WithoutFileTypes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Catalogue2000x20FileTypesRegistered)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
