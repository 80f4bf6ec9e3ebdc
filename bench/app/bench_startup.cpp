// Start-up of the program to its first painted portal page, cold and warm, beside the plainest WebKitGTK program
// (minimal_web_view) showing the same page from the same devportal over TLS, in one run; then the resident memory
// of each, idle with its web processes.
//
// A start is timed from its spawn to the moment the page, two animation frames after its load, asks the devportal
// for "/bench/painted". Cold: both start with data and cache folders of their own that are empty (the program's
// browser data beside it, XDG folders for both). Warm: the same start again with what the cold start left. The
// rounds alternate which side goes first. Memory: the proportional set size (PSS, shared pages divided among their
// users) of the process and every process below it (WebKit's web and network processes), read three seconds after
// the page was painted.
//
// Run from a Release build under a display: xvfb-run -a build-release/bench/app/bench_startup [rounds]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/portal_server.h"
#include "devportal/service/client_service_routes.h"
#include "devportal/test_certificates.h"
#include "platform/ipc/test_child.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The moment the page of the current start reported its paint.
class PaintSignal {
 public:
  void Arrived() {
    std::lock_guard lock(mutex_);
    if (!at_) at_ = Clock::now();
    arrived_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    at_.reset();
  }
  std::optional<Clock::time_point> Wait(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, bound, [this] { return at_.has_value(); });
    return at_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<Clock::time_point> at_;
};

PaintSignal& Painted() {
  static PaintSignal signal;
  return signal;
}

// The processes below `root` (its children, theirs, ...) and root itself.
std::vector<int> ProcessTree(int root) {
  std::map<int, std::vector<int>> children;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    children[parent].push_back(std::stoi(name));
  }
  std::vector<int> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (int child : children[tree[i]]) tree.push_back(child);
  }
  return tree;
}

// PSS of a process in KiB, 0 when it is gone.
long PssKib(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
  }
  return 0;
}

long TreePssKib(int root) {
  long total = 0;
  for (int pid : ProcessTree(root)) total += PssKib(pid);
  return total;
}

void EndTree(platform::ipc::TestChild& child) {
  const std::vector<int> tree = ProcessTree(child.Pid());
  for (int pid : tree) kill(pid, SIGKILL);
  child.Wait(10s);
}

struct Side {
  std::string name;
  std::function<bool(platform::ipc::TestChild&, const fs::path& state)> start;
};

struct Sample {
  double ms = -1;
  long pss_kib = 0;
};

// One start: spawn, wait for the painted page, let it idle, read its memory, end it.
Sample RunOnce(const Side& side, const fs::path& state) {
  Painted().Reset();
  platform::ipc::TestChild child;
  const Clock::time_point spawned = Clock::now();
  if (!side.start(child, state)) return {};
  // As a launcher starts a program: no standard input (the program would otherwise give a silent one a second
  // before it takes it for no native message).
  child.CloseInput();
  std::optional<Clock::time_point> painted = Painted().Wait(60s);
  Sample sample;
  if (painted) {
    sample.ms = std::chrono::duration<double, std::milli>(*painted - spawned).count();
    std::this_thread::sleep_for(3s);
    sample.pss_kib = TreePssKib(child.Pid());
  }
  EndTree(child);
  return sample;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.root = VZ_BENCH_PAGES;
  devportal::PortalServer portal(options);
  portal.AddRoutes(devportal::RegisterClientServiceRoutes);
  portal.AddRoutes(devportal::RegisterCatalogueRoutes);
  portal.AddRoutes([](httplib::Server& server, const devportal::ServerOptions&) {
    server.Get("/bench/painted", [](const httplib::Request&, httplib::Response& response) {
      Painted().Arrived();
      response.set_content("ok", "text/plain");
    });
  });
  if (!portal.Start()) return 1;
  const std::string host = "127.0.0.1:" + std::to_string(portal.TlsPort());
  const std::string page = portal.TlsUrl("/chengchuanguanjia/");
  const std::string ca = devportal::CertificateFile("ca.pem").string();

  const fs::path work = fs::temp_directory_path() / ("bench-startup-" + std::to_string(getpid()));
  const fs::path program_folder = work / "program";
  fs::create_directories(program_folder);
  std::error_code linked;
  fs::create_hard_link(VZ_PROGRAM, program_folder / "vovozad", linked);
  if (linked) fs::copy_file(VZ_PROGRAM, program_folder / "vovozad");
  fs::create_directory_symlink(VZ_BROWSER_RUNTIME_DIR, program_folder / "cef");
  fs::create_directories(work / "windows" / "drive_c");
  std::ofstream(program_folder / "dozuvazave.ini")
      << "[config]\r\nPortalHost=" << host << "\r\nClientServiceHost=" << host << "\r\nCatalogueApiHost=" << host
      << "\r\nImageHost=" << host << "\r\nProbeUrl=https://" << host << "/chengchuanguanjia/\r\nCaBundle=" << ca
      << "\r\n";

  auto environment = [&](const fs::path& state) {
    return std::vector<std::string>{"XDG_CACHE_HOME=" + (state / "xdg-cache").string(),
                                    "XDG_DATA_HOME=" + (state / "xdg-data").string(),
                                    "VZ_WINDOWS_ROOT=" + (work / "windows").string(),
                                    "VZ_RUNTIME_DIR=" + (state / "run").string(),
                                    "NO_AT_BRIDGE=1",
                                    "NO_PROXY=127.0.0.1",
                                    "no_proxy=127.0.0.1"};
  };
  const Side program{"vovozad", [&](platform::ipc::TestChild& child, const fs::path& state) {
                       // The program keeps its browser data beside it: a cold start begins without it.
                       if (!fs::exists(state / "warm")) fs::remove_all(program_folder / "cef_temp");
                       return child.Start((program_folder / "vovozad").string(), {}, environment(state));
                     }};
  const Side peer{"minimal WebKitGTK", [&](platform::ipc::TestChild& child, const fs::path& state) {
                    return child.Start(VZ_MINIMAL_WEB_VIEW, {page, ca, (state / "webkit").string()},
                                       environment(state));
                  }};

  std::map<std::string, std::vector<double>> times;
  std::map<std::string, std::vector<double>> memory;
  for (int round = 0; round < rounds; ++round) {
    const std::vector<const Side*> order = round % 2 == 0 ? std::vector<const Side*>{&program, &peer}
                                                          : std::vector<const Side*>{&peer, &program};
    for (const Side* side : order) {
      const fs::path state = work / ("state-" + std::to_string(round) + "-" + side->name.substr(0, 3));
      fs::create_directories(state / "run");
      fs::permissions(state / "run", fs::perms::owner_all);
      const Sample cold = RunOnce(*side, state);
      std::ofstream(state / "warm") << "";
      const Sample warm = RunOnce(*side, state);
      std::printf("round %d %-18s cold %7.1f ms  warm %7.1f ms  PSS %6.1f MiB\n", round + 1, side->name.c_str(),
                  cold.ms, warm.ms, warm.pss_kib / 1024.0);
      std::fflush(stdout);
      times[side->name + " cold"].push_back(cold.ms);
      times[side->name + " warm"].push_back(warm.ms);
      memory[side->name].push_back(warm.pss_kib / 1024.0);
    }
  }
  fs::remove_all(work);

  const double program_cold = Median(times["vovozad cold"]), peer_cold = Median(times["minimal WebKitGTK cold"]);
  const double program_warm = Median(times["vovozad warm"]), peer_warm = Median(times["minimal WebKitGTK warm"]);
  const double program_memory = Median(memory["vovozad"]), peer_memory = Median(memory["minimal WebKitGTK"]);
  std::printf("\nstart-up to the first painted portal page, median of %d:\n", rounds);
  std::printf("  cold: vovozad %.1f ms, minimal WebKitGTK %.1f ms: %.2fx (goal: within 1.3x)\n", program_cold,
              peer_cold, program_cold / peer_cold);
  std::printf("  warm: vovozad %.1f ms, minimal WebKitGTK %.1f ms: %.2fx (goal: within 1.3x)\n", program_warm,
              peer_warm, program_warm / peer_warm);
  std::printf("idle resident memory with its web processes (PSS), median: vovozad %.1f MiB, minimal WebKitGTK %.1f "
              "MiB: %.2fx (goal: within 1.5x)\n",
              program_memory, peer_memory, program_memory / peer_memory);
  return 0;
}
