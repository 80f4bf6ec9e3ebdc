// The installed-software scan over large generated hives. Each pass starts from hive files that changed on disk
// (as after an installer ran), so reading and parsing them is part of the time, then walks the machine key's
// 32-bit view, the user's key and the machine key's 64-bit view, and writes the request bodies the catalogue would
// get (batches of 31, compact JSON, UTF-8). The registry runs with the Wine-server hooks installed, as in the
// program (no server runs for these hives). The reference reads the same files' bytes and nothing more.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/vqjson/vqjson.h"
#include "platform/fs/path_map.h"
#include "platform/process/wine_hive_sync.h"
#include "platform/text/text.h"
#include "software/uninstall_key_scan.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSizes[] = {1000, 10000, 50000};
constexpr int kBatch = 31;

std::string Hex4(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04x", value);
  return buffer;
}

// A program's values as Wine writes them: a Chinese name in \x escapes, an expandable install folder.
std::string ProgramBlock(const std::string& keyPath, int i) {
  const std::string n = std::to_string(i);
  return "[" + keyPath + "] 1797422671\n#time=1dd8d559b6cb134\n" + "\"DisplayIcon\"=\"C:\\\\Program Files\\\\App" + n +
         "\\\\app.exe,0\"\n" + "\"DisplayName\"=\"\\x" + Hex4(0x6f14) + "\\x" + Hex4(0x793a) + " " + n + "\"\n" +
         "\"DisplayVersion\"=\"" + std::to_string(i % 17) + "." + std::to_string(i % 101) + ".0." + n + "\"\n" +
         "\"EstimatedSize\"=dword:00000800\n" + "\"InstallLocation\"=str(2):\"%ProgramFiles%\\\\App" + n + "\"\n" +
         "\"Publisher\"=\"Maker " + n + "\"\n" + "\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\App" + n +
         "\\\\uninst.exe\\\" /S\"\n\n";
}

// Machine hive: every third program in the 64-bit view, the others in the 32-bit one; the user's hive the rest.
void WriteHives(const fs::path& root, int count) {
  const std::string uninstall = "Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\";
  std::map<std::string, std::string> machine;
  std::map<std::string, std::string> user;
  for (int i = 0; i < count; ++i) {
    const std::string name = "App" + std::to_string(1000000 + i);
    switch (i % 4) {
      case 0: machine["Software\\\\" + uninstall + name] = ProgramBlock("Software\\\\" + uninstall + name, i); break;
      case 3: user["Software\\\\" + uninstall + name] = ProgramBlock("Software\\\\" + uninstall + name, i); break;
      default: {
        const std::string path = "Software\\\\Wow6432Node\\\\" + uninstall + name;
        machine[path] = ProgramBlock(path, i);
      }
    }
  }
  std::ofstream system(root / "system.reg", std::ios::binary);
  system << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
  for (const auto& [path, block] : machine) system << block;
  std::ofstream users(root / "user.reg", std::ios::binary);
  users << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";
  for (const auto& [path, block] : user) users << block;
}

// The hives of one size in a folder of their own, removed at exit.
struct HiveSet {
  fs::path root;
  explicit HiveSet(int count) {
    std::random_device seed;
    root = fs::temp_directory_path() / ("vz-bench-scan-" + std::to_string(seed()) + "-" + std::to_string(count));
    fs::create_directories(root);
    WriteHives(root, count);
  }
  ~HiveSet() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // A change on disk, as another process's save would make: the next registry call reads the files again.
  void Touch() const {
    const auto now = fs::file_time_type::clock::now();
    for (const char* hive : {"system.reg", "user.reg"}) fs::last_write_time(root / hive, now);
  }
};

HiveSet& Hives(int count) {
  static std::map<int, std::unique_ptr<HiveSet>> sets;
  auto& set = sets[count];
  if (!set) set = std::make_unique<HiveSet>(count);
  return *set;
}

// What RequestSoftInfo sends, without sending it.
std::size_t BuildRequestBodies(const std::vector<InstalledRegEntry>& entries) {
  std::size_t bytes = 0;
  for (std::size_t first = 0; first < entries.size(); first += kBatch) {
    VqJsonEx::Document batch;
    batch.Member(L"servid").SetString(L"benchMachineId01");
    batch.Member(L"version").SetString(L"halvo");
    for (std::size_t i = first; i < entries.size() && i < first + kBatch; ++i) {
      VqJsonEx::Handle item = batch.Member(L"softList").Element(static_cast<int>(i - first));
      item.Member(L"reg").SetString(entries[i].keyPath);
      item.Member(L"displayName").SetString(entries[i].displayName);
      item.Member(L"displayVersion").SetString(entries[i].displayVersion);
      item.Member(L"installLocation").SetString(entries[i].installLocation);
      item.Member(L"displayIcon").SetString(entries[i].displayIcon);
    }
    bytes += platform::text::WideToUtf8(batch.ToString()).size();
  }
  return bytes;
}

void PerEntry(benchmark::State& state, int count) {
  state.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

void Scan(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const HiveSet& hives = Hives(count);
  platform::fs::SetWindowsRoot(hives.root.string());
  // Two passes untimed, over hives read twice: a program's later passes reuse the memory its first ones took from
  // the system, and at the largest size a single timed pass would otherwise be all that is measured.
  for (int pass = 0; pass < 2; ++pass) {
    hives.Touch();
    software::CollectInstalledEntries();
  }
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hives.Touch();
    state.ResumeTiming();
    const std::vector<InstalledRegEntry> entries = software::CollectInstalledEntries();
    found = entries.size();
    benchmark::DoNotOptimize(BuildRequestBodies(entries));
  }
  if (found != static_cast<std::size_t>(count)) state.SkipWithError("the scan did not list every program");
  PerEntry(state, count);
}

void ReadBytes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const HiveSet& hives = Hives(count);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const char* hive : {"system.reg", "user.reg"}) {
      std::ifstream in(hives.root / hive, std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bytes += content.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  PerEntry(state, count);
}

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      seconds_[run.run_name.function_name + "/" + run.run_name.args] =
          run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

std::string PeakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  }
  return " unknown";
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallWineHiveSync();
  for (int size : kSizes) {
    benchmark::RegisterBenchmark("Scan", Scan)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ReadBytes", ReadBytes)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%8s %14s %16s %10s\n", "entries", "scan µs/entry", "read µs/entry", "ratio");
  for (int size : kSizes) {
    const std::string arg = std::to_string(size);
    const double scan = reporter.Seconds("Scan/" + arg);
    const double read = reporter.Seconds("ReadBytes/" + arg);
    if (scan <= 0 || read <= 0) continue;
    std::printf("%8d %14.2f %16.3f %9.1fx\n", size, scan / size * 1e6, read / size * 1e6, scan / read);
  }
  std::printf("peak memory (VmHWM):%s\n", PeakMemory().c_str());
  benchmark::Shutdown();
  return 0;
}
