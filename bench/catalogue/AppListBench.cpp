// ParseAppList on a reply of 10,000 applications with icons, beside the time to merely load
// the same text as INI (the floor every reader pays). Peak memory of each is measured in a
// child process of its own (peak resident set above the level at the start), so the two
// figures do not share a heap.
#include "Encoding.h"
#include "IniFile.h"
#include "TAppListItem.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <malloc.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kApplications = 10000;
constexpr int kFolders = 100;

// A list reply as the catalogue server writes it: 100 folders of 100 applications each.
const std::string& reply() {
    static const std::string text = [] {
        std::ifstream in(JEM_BENCH_ICON, std::ios::binary);
        std::stringstream icon;
        icon << in.rdbuf();
        const std::string iconHex = jem::HexEncodeText(icon.str());
        std::string out = "[RESULT]\r\nresult=0\r\n[dirList]\r\n";
        for (int f = 0; f < kFolders; ++f)
            out += "DIR" + std::to_string(f + 1) + "=F" + std::to_string(f) + "\r\n";
        for (int f = 0; f < kFolders; ++f) {
            out += "[F" + std::to_string(f) + "]\r\nID=FOLDER" + std::to_string(f) + "\r\nName=Folder " +
                   std::to_string(f) + "\r\nDesc=Folder\r\napplist=L" + std::to_string(f) + "\r\n[L" +
                   std::to_string(f) + "]\r\n";
            for (int a = 0; a < kApplications / kFolders; ++a)
                out += "APP" + std::to_string(a) + "=A" + std::to_string(f * 100 + a) + "\r\n";
        }
        for (int a = 0; a < kApplications; ++a) {
            const std::string id = std::to_string(a);
            out += "[A" + id + "]\r\napp_id=APP" + id + "\r\nName=Application " + id +
                   "\r\nApp_Type_mode=0\r\ndescription=Application number " + id + "\r\nIco_Name=APP" + id +
                   ".ico\r\nIco=" + iconHex + "\r\nAppOpenFileTypes=doc|txt\r\n";
        }
        return out;
    }();
    return text;
}

void loadOnly() {
    jem::IniFile ini = jem::IniFile::fromText(reply());
    benchmark::DoNotOptimize(ini);
}

void loadAndParse() {
    jem::IniFile ini = jem::IniFile::fromText(reply());
    jem::TAppList list;
    int registrations = 0;
    if (jem::ParseAppList(ini, &list, [&](const std::string&) { ++registrations; }) != 0 || list.size() != kApplications + kFolders || !list[1].icon || list[1].icon->isNull())
        std::abort();
    benchmark::DoNotOptimize(registrations);
}

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Peak resident memory (MiB) that `work` adds, measured in a forked child.
double peakMiB(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // peak back to the current level
        long before = statusKilobytes("VmRSS:");
        work();
        long peak = statusKilobytes("VmHWM:") - before;
        ssize_t written = ::write(fds[1], &peak, sizeof peak);
        ::_exit(written == sizeof peak ? 0 : 1);
    }
    long peak = -1;
    if (::read(fds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    return peak / 1024.0;
}

// Measured before any timing loop, while the heap holds nothing but the reply text.
double loadPeakMiB = 0;
double parsePeakMiB = 0;

void BM_LoadReplyAsIni(benchmark::State& state) {
    for (auto _ : state)
        loadOnly();
    state.counters["peak_MiB"] = loadPeakMiB;
    state.counters["reply_MiB"] = reply().size() / 1048576.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply().size()));
}

void BM_ParseAppList10000(benchmark::State& state) {
    for (auto _ : state)
        loadAndParse();
    state.counters["peak_MiB"] = parsePeakMiB;
    state.counters["reply_MiB"] = reply().size() / 1048576.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply().size()));
}

BENCHMARK(BM_LoadReplyAsIni)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseAppList10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    reply(); // build the text once, outside every measurement
    loadPeakMiB = peakMiB(loadOnly);
    parsePeakMiB = peakMiB(loadAndParse);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
