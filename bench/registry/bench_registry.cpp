// Speed of the hive files under the installed-software walk. Each size is measured three ways on the same file:
// plainly reading its bytes (the floor), reading it into a hive tree, and the walk a scan makes through the
// registry calls, with the hive read again first (its file is touched before every pass, as another process's
// write would). Times per Uninstall entry are printed as "per_entry"; flat per-entry times mean linear growth.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/fs/path_map.h"
#include "platform/registry/hive_reader.h"
#include "platform/registry/registry.h"

namespace {

using namespace platform::registry;

constexpr wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string Hex4(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04x", value);
  return buffer;
}

// A hive with `count` Uninstall entries, every other one in the 32-bit view, written as Wine writes them.
std::string MakeHive(int count) {
  std::string text = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
  std::map<std::string, std::string> keys;  // sorted as the file lists them (names here are plain ASCII)
  for (int i = 0; i < count; ++i) {
    const bool wow = i % 2 == 1;
    const std::string path = std::string("Software\\\\") + (wow ? "Wow6432Node\\\\" : "") +
                             "Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\App" + std::to_string(100000 + i);
    std::string block = "[" + path + "] 1797422671\n#time=1dd8d559b6cb134\n";
    block += "\"DisplayName\"=\"\\x6f14\\x793a App " + std::to_string(i) + "\"\n";
    block += "\"DisplayVersion\"=\"1." + std::to_string(i % 10) + "." + std::to_string(i % 100) + "\"\n";
    block += "\"DisplayIcon\"=\"C:\\\\Program Files\\\\App" + std::to_string(i) + "\\\\app.exe,0\"\n";
    block += "\"EstimatedSize\"=dword:0000" + Hex4(static_cast<unsigned>(i % 65536)) + "\n";
    block += "\"InstallLocation\"=str(2):\"%ProgramFiles%\\\\App" + std::to_string(i) + "\"\n";
    block += "\"Publisher\"=\"Maker " + std::to_string(i % 37) + "\"\n";
    block += "\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\App" + std::to_string(i) + "\\\\uninst.exe\\\" /S\"\n";
    keys.emplace(path, std::move(block));
  }
  for (const auto& [path, block] : keys) text += "\n" + block;
  return text;
}

struct Prefix {
  std::string folder;
  std::string hive;
  int entries = 0;
};

const Prefix& PrefixFor(int count) {
  static std::map<int, Prefix> prefixes;
  auto& prefix = prefixes[count];
  if (prefix.entries == 0) {
    prefix.entries = count;
    prefix.folder = (std::filesystem::temp_directory_path() / ("vz-bench-registry-" + std::to_string(count))).string();
    std::filesystem::create_directories(prefix.folder);
    prefix.hive = prefix.folder + "/system.reg";
    std::ofstream(prefix.hive, std::ios::binary) << MakeHive(count);
  }
  return prefix;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void PerEntry(benchmark::State& state, int entries) {
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * entries,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ReadBytes(benchmark::State& state) {
  const Prefix& prefix = PrefixFor(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(prefix.hive).size());
  PerEntry(state, prefix.entries);
}

// The hive of a fresh Wine prefix (1.7 MB, some 9 000 keys): its bytes, then its tree.
void ReadFixtureBytes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(VZ_FIXTURE_HIVE).size());
}

void ReadFixtureTree(benchmark::State& state) {
  const std::string bytes = ReadAll(VZ_FIXTURE_HIVE);
  for (auto _ : state) {
    HiveTree tree;
    benchmark::DoNotOptimize(HiveReader::Read(ReadAll(VZ_FIXTURE_HIVE), tree).clean);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void ReadTree(benchmark::State& state) {
  const Prefix& prefix = PrefixFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    HiveTree tree;
    benchmark::DoNotOptimize(HiveReader::Read(ReadAll(prefix.hive), tree).clean);
  }
  PerEntry(state, prefix.entries);
}

std::wstring QueryText(HKEY key, const wchar_t* name) {
  std::uint8_t buffer[1123];
  std::uint32_t size = sizeof buffer;
  std::uint32_t type = 0;
  if (RegQueryValueExW(key, name, &type, buffer, &size) != ERROR_SUCCESS) return {};
  return RegStringFromBytes(buffer, size);
}

std::uint32_t QueryNumber(HKEY key, const wchar_t* name) {
  std::uint32_t value = 0;
  std::uint32_t size = sizeof value;
  RegQueryValueExW(key, name, nullptr, reinterpret_cast<std::uint8_t*>(&value), &size);
  return value;
}

std::size_t WalkView(REGSAM view) {
  HKEY uninstall{};
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstall, 0, KEY_READ | view, &uninstall) != ERROR_SUCCESS) return 0;
  std::size_t found = 0;
  wchar_t name[256];
  for (std::uint32_t index = 0;; ++index) {
    std::uint32_t length = 256;
    if (RegEnumKeyExW(uninstall, index, name, &length, nullptr) != ERROR_SUCCESS) break;
    HKEY entry{};
    if (RegOpenKeyExW(uninstall, std::wstring_view(name, length), 0, KEY_READ | view, &entry) != ERROR_SUCCESS)
      continue;
    found += QueryText(entry, L"DisplayName").size() + QueryText(entry, L"UninstallString").size() +
             QueryText(entry, L"DisplayVersion").size() + QueryText(entry, L"InstallLocation").size() +
             QueryText(entry, L"DisplayIcon").size() + QueryNumber(entry, L"SystemComponent") +
             QueryNumber(entry, L"WindowsInstaller");
    RegCloseKey(entry);
  }
  RegCloseKey(uninstall);
  return found;
}

void ScanBothViews(benchmark::State& state) {
  const Prefix& prefix = PrefixFor(static_cast<int>(state.range(0)));
  platform::fs::SetWindowsRoot(prefix.folder);
  long stamp = 1;
  for (auto _ : state) {
    // A new modification time: the next call reads the hive again, as after another process's write.
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ++stamp;
    utimensat(AT_FDCWD, prefix.hive.c_str(), times, 0);
    benchmark::DoNotOptimize(WalkView(KEY_WOW64_32KEY) + WalkView(KEY_WOW64_64KEY));
  }
  PerEntry(state, prefix.entries);
}

BENCHMARK(ReadFixtureBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFixtureTree)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBytes)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTree)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanBothViews)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
