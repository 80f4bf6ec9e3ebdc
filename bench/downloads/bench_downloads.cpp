// The direct download manager against aria2c on the same work: 20 packages of 50 MiB, five at a time, from one
// nginx on loopback (plain HTTP with sendfile, so the server is never the bottleneck). Rounds alternate who goes
// first; the summary gives each side's throughput, their ratio (goal >= 0.9) and the manager's peak memory with
// 5 MiB and with 50 MiB packages (it must not grow with the package size).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "downloads/download_task_mgr.h"
#include "foundation/net/curl_global.h"
#include "nginx_instance.h"
#include "platform/fs/path_map.h"
#include "platform/process/shell_execute.h"
#include "platform/text/text.h"
#include "service/client_service.h"
#include "testing/fake_program.h"

// Passed to posix_spawn so that aria2c and openssl inherit this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1024 * 1024;
// Every package name comes from this count. PrepareFiles links this many names, AllLanded checks
// each of them, and the task ids in WithManager are built from it.
constexpr int kPackages = 20;
// The number of 50 MiB comparison rounds. Odd rounds run the manager first and even rounds run
// aria2c first.
constexpr int kRounds = 3;

struct Run {
  double seconds = -1;  // negative: failed
  // For the manager this is this process's VmHWM; for aria2c it is the child's ru_maxrss. On Linux
  // both are given in KiB.
  long peakKiB = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// VmHWM is the resident-memory high-water mark. For "VmHWM:    1234 kB", stol skips the spaces and
// stops at " kB", which gives 1234. If the line is absent the result is 0.
long PeakKiBOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Writing 5 to clear_refs resets the high-water mark to the current resident size. This makes each
// manager run's peak its own rather than the largest of all the earlier runs.
void ResetPeakOfThisProcess() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Spawns args[0] by its absolute path, with no PATH search, and sends stdout and stderr to
// /dev/null. The result is the exit status, or -1 when the spawn or the wait fails or the child is
// killed by a signal.
int RunTool(std::vector<std::string> args, rusage& usage) {
  std::vector<char*> argv;
  // args is taken by value so its strings outlive the spawn; argv points straight into them.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // wait4 both reaps the child and fills usage with its resource use, which is how aria2c's peak
  // memory is obtained.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// One file of the size, linked under every package name.
bool PrepareFiles(const fs::path& root, const std::string& prefix, std::int64_t size) {
  fs::create_directories(root);
  // nginx started by root serves as an unprivileged worker user, which must reach the files.
  for (const fs::path& folder : {root.parent_path(), root}) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  // Only file 0 is written. The other names are hard links to it, so 20 packages cost one file's
  // space on disk.
  const fs::path first = root / (prefix + "0.bin");
  {
    std::ofstream out(first, std::ios::binary | std::ios::trunc);
    std::string block(kMiB, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7919) % 251);
    // Writes whole MiB blocks, so a size that is not a multiple of kMiB rounds up. For 5 * kMiB
    // that is five writes.
    for (std::int64_t written = 0; written < size; written += kMiB) out.write(block.data(), kMiB);
    if (!out) return false;
  }
  std::error_code error;
  for (int i = 1; i < kPackages; ++i) {
    const fs::path name = root / (prefix + std::to_string(i) + ".bin");
    // create_hard_link fails if the target exists, so any earlier name is removed first. On
    // success it clears error, so a failed remove of a missing name does not end the loop.
    fs::remove(name, error);
    fs::create_hard_link(first, name, error);
    if (error) return false;
  }
  return true;
}

bool AllLanded(const fs::path& folder, const std::string& prefix, std::int64_t size) {
  for (int i = 0; i < kPackages; ++i) {
    std::error_code error;
    // A missing file makes file_size report an error value that is not size, so it counts as not
    // landed.
    if (static_cast<std::int64_t>(fs::file_size(folder / (prefix + std::to_string(i) + ".bin"), error)) != size) {
      return false;
    }
  }
  return true;
}

// A refused task returns a default Run, whose negative seconds mark the run as failed.
Run WithManager(const NginxInstance& nginx, const std::string& prefix, std::int64_t size, int round) {
  auto manager = std::make_shared<CDownloadTaskMgr>();
  manager->SetRescanRequest([] {});
  manager->SetIconRequest([](const std::wstring&, std::int32_t) {});
  std::wstring folder;
  CDownloadTaskMgr::GetDefaultDownloadDir(folder);
  const fs::path host = platform::fs::ToHostPath(folder).value_or("");
  // Leftovers from the previous run are deleted so that AllLanded sees only this run's files. A
  // name that does not exist is not an error here.
  for (int i = 0; i < kPackages; ++i) fs::remove(host / (prefix + std::to_string(i) + ".bin"));
  // The peak is reset just before the timed part, so the figure covers these downloads and not the
  // earlier runs.
  ResetPeakOfThisProcess();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPackages; ++i) {
    const std::string name = prefix + std::to_string(i) + ".bin";
    // The ids are round * 1000 + i + 1. The small run (round 0) uses 1 to 20, and round 2 with i =
    // 4 gives 2005, so ids never repeat across the runs of one manager process.
    const std::string task = "{\"softid\":" + std::to_string(round * 1000 + i + 1) + ",\"filename\":\"" + name +
                             "\",\"downurl\":\"" + nginx.Url("/" + name) + "\",\"softname\":\"bench\"}";
    if (!manager->AddTask(platform::text::Utf8ToWide(task))) {
      std::fprintf(stderr, "bench_downloads: the manager refused %s\n", task.c_str());
      return {};
    }
  }
  while (!manager->IsIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Timing ends once the manager reports idle, polled every 5 ms, so each figure can include up to
  // one poll interval of slack.
  Run run{SecondsSince(start), PeakKiBOfThisProcess()};
  if (!AllLanded(host, prefix, size)) {
    std::fprintf(stderr, "bench_downloads: the manager's packages are missing or short in %s\n", host.c_str());
    run.seconds = -1;
  }
  return run;
}

Run WithAria2(const NginxInstance& nginx, const fs::path& work, const std::string& prefix, std::int64_t size) {
  const fs::path folder = work / "aria2";
  // A fresh folder each time, so AllLanded cannot count files from an earlier round.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path list = work / "aria2-list.txt";
  {
    std::ofstream out(list, std::ios::trunc);
    for (int i = 0; i < kPackages; ++i) out << nginx.Url("/" + prefix + std::to_string(i) + ".bin") << "\n";
  }
  rusage usage{};
  const auto start = std::chrono::steady_clock::now();
  // -j5 runs five downloads at once and -x1 -s1 keep one connection per file. This matches the
  // manager taking five packages at a time.
  const int status = RunTool({"/usr/bin/aria2c", "-j5", "-x1", "-s1", "--file-allocation=none", "--allow-overwrite=true",
                              "--auto-file-renaming=false", "--enable-dht=false", "--bt-enable-lpd=false",
                              "--enable-peer-exchange=false", "--summary-interval=0", "--console-log-level=error",
                              "-d", folder.string(), "-i", list.string()},
                             usage);
  Run run{SecondsSince(start), usage.ru_maxrss};
  if (status != 0 || !AllLanded(folder, prefix, size)) {
    std::fprintf(stderr, "bench_downloads: aria2c ended with %d or its packages are missing\n", status);
    run.seconds = -1;
  }
  return run;
}

// For an even count this returns the upper middle value. With kRounds = 3 it returns index 1 of
// the sorted times.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!CurlGlobalInit()) return 1;
  char pattern[] = "/tmp/bench_downloads.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path work = pattern;
  int rc = 1;
  {
    // These test fixtures live in this inner scope, so they end before Shutdown and before the
    // work folder is removed.
    vztest::FakeProgramFolder program;
    platform::SetShellRecordingForTesting(true);
    // Usage events go nowhere fast: nothing listens on port 1.
    service::CClientService::Instance().Request().SetBaseAddress("https://127.0.0.1:1/");
    NginxInstance nginx;
    const fs::path certificate = work / "cert.pem";
    const fs::path key = work / "key.pem";
    rusage usage{};
    // The steps short-circuit in order: the certificate and key, then both file sets, then nginx.
    // Any failure leaves rc at 1.
    const bool ready =
        RunTool({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout", key.string(), "-out",
                 certificate.string()},
                usage) == 0 &&
        PrepareFiles(work / "www", "small", 5 * kMiB) && PrepareFiles(work / "www", "pkg", 50 * kMiB) &&
        nginx.Start(work, work / "www", certificate, key);
    if (ready) {
      // Decimal megabytes: 20 * 50 * 1048576 / 1e6 = 1048.576 MB per round.
      const double megabytes = kPackages * 50.0 * kMiB / 1e6;
      // Runs once, untimed against aria2c, only to give the peak memory with 5 MiB packages.
      const Run small = WithManager(nginx, "small", 5 * kMiB, 0);
      std::vector<double> ours, theirs, ratios;
      long ourPeak = 0, aria2Peak = 0;
      for (int round = 1; round <= kRounds; ++round) {
        Run mine, other;
        if (round % 2 == 1) {
          mine = WithManager(nginx, "pkg", 50 * kMiB, round);
          other = WithAria2(nginx, work, "pkg", 50 * kMiB);
        } else {
          other = WithAria2(nginx, work, "pkg", 50 * kMiB);
          mine = WithManager(nginx, "pkg", 50 * kMiB, round);
        }
        // This line is printed even for a failed side, whose negative seconds show up as a
        // negative MB/s.
        std::printf("round %d: CDownloadTaskMgr %.2f s (%.0f MB/s, peak %.1f MiB), aria2c %.2f s (%.0f MB/s, peak "
                    "%.1f MiB)\n",
                    round, mine.seconds, megabytes / mine.seconds, mine.peakKiB / 1024.0, other.seconds,
                    megabytes / other.seconds, other.peakKiB / 1024.0);
        // A single failure empties ours, so no summary is printed and rc stays 1.
        if (mine.seconds <= 0 || other.seconds <= 0) {
          std::fprintf(stderr, "bench_downloads: a round failed\n");
          ours.clear();
          break;
        }
        ours.push_back(mine.seconds);
        theirs.push_back(other.seconds);
        // Both sides move the same bytes, so this time ratio equals the manager's throughput over
        // aria2c's. For example, aria2c 10 s against the manager 11 s gives 0.909.
        ratios.push_back(other.seconds / mine.seconds);
        ourPeak = std::max(ourPeak, mine.peakKiB);
        aria2Peak = std::max(aria2Peak, other.peakKiB);
      }
      if (!ours.empty()) {
        std::printf("\n20 x 50 MiB, 5 at once: CDownloadTaskMgr median %.0f MB/s, aria2c median %.0f MB/s\n",
                    megabytes / Median(ours), megabytes / Median(theirs));
        std::printf("throughput ratio CDownloadTaskMgr / aria2c (median of the rounds' own ratios, goal >= 0.9): "
                    "%.3f\n",
                    Median(ratios));
        std::printf("manager peak memory: %.1f MiB with 5 MiB packages, %.1f MiB with 50 MiB packages (aria2c %.1f "
                    "MiB)\n",
                    small.peakKiB / 1024.0, ourPeak / 1024.0, aria2Peak / 1024.0);
        // The exit code is 0 only if the 5 MiB run also succeeded.
        rc = small.seconds > 0 ? 0 : 1;
      }
      nginx.Stop();
    }
    platform::SetShellRecordingForTesting(false);
  }
  benchmark::Shutdown();
  // Removes the packages, the aria2c folder and list, and the key and certificate.
  fs::remove_all(work);
  return rc;
}
