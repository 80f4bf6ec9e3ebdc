// The leftover scan over a large tree: 500 rules, each naming one program folder under the roaming AppData of a
// generated Windows root, 200 files per folder in ten sub-folders: 100 000 files in all. No program is installed,
// so every rule walks its folder, lists and sorts every sub-folder, reads each entry's status and matches each
// file name against three patterns (three of the five kinds of file match), reading the status of those only. The
// references run `find` on the same tree as a child process each iteration: `-type f` (the walk alone, no status
// read) and the same patterns printing each match's size (the scan's job). All run warm (the tree is in the page
// cache after set-up), in alternating order.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/process/process.h"
#include "platform/shellfolders/prefix_layout.h"
#include "platform/text/text.h"
#include "software/leftover_scan.h"
#include "software/vq_dat_lib_content.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRules = 500;
constexpr int kSubFolders = 10;
constexpr int kFilesPerSubFolder = 20;
constexpr int kFiles = kRules * kSubFolders * kFilesPerSubFolder;
constexpr char kFind[] = "/usr/bin/find";

const char* const kExtensions[] = {".log", ".tmp", ".dat", ".ini", ".txt"};

std::string RulesXml() {
  std::string groups = "<groupdes><item gid=\"12\"><softlist>";
  std::string softs = "<softs>";
  for (int i = 0; i < kRules; ++i) {
    const std::string id = std::to_string(10000 + i);
    groups += "<soft id=\"" + id + "\" name=\"App " + id + "\"/>";
    softs += "<item soft=\"" + id + "\"><uninstall_residual_rule><install><reg keypath=\"HKEY_CURRENT_USER\\Software\\App" +
             id + "\" valname=\"InstallDir\"/></install><os name=\"win7|win10|win11\"><execute><dir recursion=\"1\" "
             "depth=\"0\" delFolder=\"1\" wildcard=\"*.log;*.tmp;*.dat\" path=\"%APPDATA%\\App" + id +
             "\"/></execute></os></uninstall_residual_rule></item>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<trashcfg>" + groups + "</softlist></item></groupdes>" + softs +
         "</softs></trashcfg>\n";
}

// The Windows root, the program folder with its library, and the tree; removed at exit.
struct Fixture {
  fs::path root;
  fs::path roaming;
  Fixture() {
    std::random_device seed;
    root = fs::temp_directory_path() / ("vz-bench-leftovers-" + std::to_string(seed()));
    roaming = root / "windows/drive_c/users/bench/AppData/Roaming";
    for (int i = 0; i < kRules; ++i) {
      for (int s = 0; s < kSubFolders; ++s) {
        const fs::path folder = roaming / ("App" + std::to_string(10000 + i)) / ("part" + std::to_string(s));
        fs::create_directories(folder);
        for (int f = 0; f < kFilesPerSubFolder; ++f) {
          std::ofstream(folder / ("file" + std::to_string(f) + kExtensions[f % 5])) << "leftover " << f;
        }
      }
    }
    fs::create_directories(root / "program/data/trashclean");
    std::ofstream(root / "program/data/trashclean/trashcfg.dat", std::ios::binary) << EncodeDatLib(RulesXml(), 0x5A);
    platform::fs::SetWindowsRoot((root / "windows").string());
    platform::fs::SetModuleFileNameForTesting((root / "program/vovozad").string());
    platform::shellfolders::SetPrefixLayoutConfig({L"bench"});
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Fixture& Tree() {
  static Fixture fixture;
  return fixture;
}

void LeftoverScan(benchmark::State& state) {
  Tree();
  std::size_t files = 0;
  for (auto _ : state) {
    std::vector<UninstallEntry> entries;
    ScanResiduals(entries);
    files = 0;
    for (const UninstallEntry& entry : entries) {
      for (const ResidualPathGroup& group : entry.pathGroups) files += group.paths.size() - 1;  // less the folder
    }
    benchmark::DoNotOptimize(entries.data());
  }
  if (files != static_cast<std::size_t>(kFiles) * 3 / 5) state.SkipWithError("the scan missed files");
  state.counters["files"] = kFiles;
}

void RunFind(benchmark::State& state, const std::vector<std::wstring>& tests) {
  std::vector<std::wstring> arguments = {platform::text::Utf8ToWide(kFind),
                                         platform::text::Utf8ToWide(Tree().roaming.string())};
  arguments.insert(arguments.end(), tests.begin(), tests.end());
  for (auto _ : state) {
    platform::Process find = platform::Process::StartHost(kFind, arguments);
    if (!find || find.Wait(600000) != platform::WaitResult::kSignaled || find.ExitCode() != 0) {
      state.SkipWithError("find failed");
      break;
    }
  }
  state.counters["files"] = kFiles;
}

// The walk alone: find takes the types from the folder listings and reads no file's status.
void FindWalk(benchmark::State& state) { RunFind(state, {L"-type", L"f"}); }

// find doing the scan's job: the same three patterns, and the size (a status read) of each file that matches.
void FindMatchSizes(benchmark::State& state) {
  RunFind(state, {L"-type", L"f", L"(", L"-name", L"*.log", L"-o", L"-name", L"*.tmp", L"-o", L"-name", L"*.dat",
                  L")", L"-printf", L"%s\n"});
}

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      seconds_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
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
  // Alternating order, so that neither side always runs on a cache the other warmed.
  benchmark::RegisterBenchmark("FindWalk", FindWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("LeftoverScan", LeftoverScan)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("FindMatchSizes", FindMatchSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  Tree();
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double scan = reporter.Seconds("LeftoverScan");
  const double find = reporter.Seconds("FindWalk");
  const double findSizes = reporter.Seconds("FindMatchSizes");
  if (scan > 0 && find > 0 && findSizes > 0) {
    std::printf("\n%d files, %d rules: leftover scan %.1f ms; find -type f %.1f ms; find matching with sizes %.1f ms\n",
                kFiles, kRules, scan * 1e3, find * 1e3, findSizes * 1e3);
    std::printf("ratio to find -type f: %.2fx (goal: at most 2x); ratio to find matching with sizes: %.2fx\n",
                scan / find, scan / findSizes);
  }
  std::printf("peak memory (VmHWM):%s\n", PeakMemory().c_str());
  return 0;
}
