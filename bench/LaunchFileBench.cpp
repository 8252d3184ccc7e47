// Reading and writing launch files as the agent and the client do at every launch.
#include "IniFile.h"
#include "unitCommon.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A launch file as the catalogue server produces it, with encoded credentials.
std::string sampleLaunchText() {
    const jem::ScramblerSettings scrambler = jem::DefaultScramblerSettings();
    jem::TLaunchDescriptor d;
    d.Farm.FarmName = "Headquarters";
    d.Farm.Farmprotocol = "http";
    d.Farm.FarmHost = "catalog.example.org";
    d.Farm.FarmPort = 8080;
    d.Farm.UserName = jem::HexEncodeText("anna.berg");
    d.Farm.PassWord = jem::HexEncodeText(jem::MD5Text("secret"));
    d.Farm.Auth_Type = 1;
    d.Farm.SessionType = 1;
    d.Farm.DefaultAppID = "APP00000000";
    d.Farm.SessionTTL = jem::HexEncodeText("20261215T120000");
    d.Farm.CRC = jem::MD5Text("20261215T120000");
    d.ClientLogoURL = "http://catalog.example.org:8080/logo.gif";
    d.Session.Redirect_drive = 1;
    d.Session.Redirect_printer = 1;
    d.Session.Width = 1024;
    d.Session.Height = 768;
    d.Session.Color = 3;
    d.Session.ShareSession = true;
    d.Session.Server_Address = "10.0.0.5:3389";
    d.Session.Server_Name = "Terminal server one";
    d.Session.Login_domain = jem::EncodeField("CORP", scrambler);
    d.Session.Login_User = jem::EncodeField("anna.berg", scrambler);
    d.Session.Login_PassWord = jem::EncodeField("P4ssw0rd!", scrambler);
    d.Session.App_id = "APP00000042";
    d.Session.App_name = "Word processor";
    d.Session.App_type_mode = 0;
    jem::IniFile ini;
    jem::WriteLaunchFile(ini, d);
    return ini.text();
}

// Parse the text and read it into the client's record, drive table of this machine included.
void BM_ReadLaunchFile(benchmark::State& state) {
    const std::string text = sampleLaunchText();
    jem::TLaunchDescriptor d;
    for (auto _ : state) {
        const jem::IniFile ini = jem::IniFile::fromText(text);
        benchmark::DoNotOptimize(jem::ReadLaunchFile(ini, d));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLaunchFile);

// The same without the drive table, to show the cost of the reader itself.
void BM_ReadLaunchFileGivenDrives(benchmark::State& state) {
    const std::string text = sampleLaunchText();
    jem::TLaunchDescriptor d;
    for (auto _ : state) {
        const jem::IniFile ini = jem::IniFile::fromText(text);
        benchmark::DoNotOptimize(jem::ReadLaunchFile(ini, d, "C1D2E5"));
    }
}
BENCHMARK(BM_ReadLaunchFileGivenDrives);

// Build the text from the record and save it (atomic replace of the file).
void BM_WriteLaunchFileAndSave(benchmark::State& state) {
    jem::TLaunchDescriptor d;
    if (jem::ReadLaunchFile(jem::IniFile::fromText(sampleLaunchText()), d, "C1D2E5") != 0)
        std::abort();
    const auto dir = std::filesystem::temp_directory_path() / ("jem-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        jem::IniFile ini;
        jem::WriteLaunchFile(ini, d);
        benchmark::DoNotOptimize(ini.save(dir / "launch.jem"));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteLaunchFileAndSave);

void BM_WriteLaunchFileText(benchmark::State& state) {
    jem::TLaunchDescriptor d;
    if (jem::ReadLaunchFile(jem::IniFile::fromText(sampleLaunchText()), d, "C1D2E5") != 0)
        std::abort();
    for (auto _ : state) {
        jem::IniFile ini;
        jem::WriteLaunchFile(ini, d);
        benchmark::DoNotOptimize(ini.text());
    }
}
BENCHMARK(BM_WriteLaunchFileText);

} // namespace

BENCHMARK_MAIN();
