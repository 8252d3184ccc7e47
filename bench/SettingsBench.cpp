// Reading and writing the settings file as the agent does at start, after login and at each
// launch; and the language lookups every caption and message goes through.
#include "Encoding.h"
#include "FarmSettings.h"
#include "IniFile.h"
#include "LanguageStyle.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A private home for the run: settings folder and key file (JEM_KEYRING=file, so the
// figures do not depend on a keyring daemon).
struct BenchHome {
    fs::path root = fs::temp_directory_path() / ("jem-bench-settings-" + std::to_string(::getpid()));
    BenchHome() {
        fs::create_directories(root);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("JEM_KEYRING", "file", 1);
    }
    ~BenchHome() { fs::remove_all(root); }
};
BenchHome& home() {
    static BenchHome instance;
    return instance;
}

jem::TFarmSettings sampleSettings() {
    jem::TFarmSettings s{};
    s.FarmName = "Headquarters";
    s.ProxyType = 2;
    s.ProxyServer = "proxy.corp";
    s.ProxyPort = 3128;
    s.ProxyUser = "proxyuser";
    s.ProxyPwd = "Proxy-Secret-7";
    s.Farmprotocol = "http";
    s.FarmHost = "catalog.example.org";
    s.FarmPort = 8080;
    s.UserName = "anna.berg";
    s.PassWord = jem::MD5Text("secret");
    s.DefaultAppID = "APP00000042";
    s.AutoLogin = true;
    return s;
}

jem::TAgentLaunchDescriptor sampleLaunch() {
    const auto scrambler = jem::DefaultScramblerSettings();
    jem::TAgentLaunchDescriptor d{};
    d.Farm.FarmName = "Headquarters";
    d.Farm.FarmHost = "catalog.example.org";
    d.Farm.UserName = jem::HexEncodeText("anna.berg");
    d.Farm.PassWord = jem::HexEncodeText(jem::MD5Text("secret"));
    d.Session.Server_Address = "10.0.0.5:3389";
    d.Session.Login_User = jem::EncodeField("anna.berg", scrambler);
    d.Session.Login_PassWord = jem::EncodeField("P4ssw0rd!", scrambler);
    d.Session.App_id = "APP00000042";
    d.Session.App_name = "Word processor";
    return d;
}

// A settings file with a recorded launch: the size the agent reads in practice.
void prepareSettingsFile() {
    home();
    if (jem::WriteFarmSettings(sampleSettings()) != 0 || jem::RecordLastLaunch(sampleLaunch(), sampleSettings()) != 0)
        std::abort();
}

void BM_ReadFarmSettings(benchmark::State& state) {
    prepareSettingsFile();
    jem::TFarmSettings s{};
    for (auto _ : state)
        benchmark::DoNotOptimize(jem::ReadFarmSettings(s));
}
BENCHMARK(BM_ReadFarmSettings);

void BM_WriteFarmSettings(benchmark::State& state) {
    prepareSettingsFile();
    const jem::TFarmSettings s = sampleSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(jem::WriteFarmSettings(s));
}
BENCHMARK(BM_WriteFarmSettings);

void BM_RecordLastLaunch(benchmark::State& state) {
    prepareSettingsFile();
    const auto d = sampleLaunch();
    const auto s = sampleSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(jem::RecordLastLaunch(d, s));
}
BENCHMARK(BM_RecordLastLaunch);

// Language lookups against the shipped resources: the watched file is parsed again only
// when it changed; the baseline parses the language file at every lookup.
std::string dataFolder() {
    return std::string(JEM_BENCH_DATA_DIR) + "/";
}

void BM_GetText(benchmark::State& state) {
    auto style = jem::TLanguageStyle::Create(dataFolder() + "Resource.ini", 2052, dataFolder());
    for (auto _ : state)
        benchmark::DoNotOptimize(style->GetText("L_DisconnectIdleTimeout_ErrorMessage"));
}
BENCHMARK(BM_GetText);

void BM_GetTextParsingEveryTime(benchmark::State& state) {
    const std::string file = dataFolder() + "Language/Chinese.ini";
    for (auto _ : state)
        benchmark::DoNotOptimize(
            jem::IniFile::load(file).readString("TEXT", "L_DisconnectIdleTimeout_ErrorMessage"));
}
BENCHMARK(BM_GetTextParsingEveryTime);

} // namespace

BENCHMARK_MAIN();
