// Downloads a 256 MiB and a 1 GiB file over loopback HTTP from nginx (sendfile), with CHttpClient and with the curl
// tool, each into a file and into /dev/null, and prints the throughput ratio (goal: CHttpClient >= 0.95 of curl) and
// the peak memory of each side (goal: flat, the same for both sizes). The files are sparse, made in an instant.
//
//   build/bench/http/bench_http

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "downloads/iq_download_file.h"
#include "foundation/net/curl_global.h"
#include "foundation/net/http_client.h"
#include "nginx_instance.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = 1024 * 1024;
const int64_t kSizes[] = {256 * kMiB, 1024 * kMiB};
constexpr int kRounds = 3;

struct Measurement {
  double seconds = 0;
  long peakKiB = 0;
};

struct Context {
  fs::path work;
  NginxInstance nginx;
  std::map<std::string, Measurement> best;  // fastest run of each case
};
Context* context = nullptr;

class FileSink : public IQDownloadFile {
 public:
  explicit FileSink(fs::path path) : path_(std::move(path)) {}
  int Open() override {
    file_.reset(std::fopen(path_.c_str(), "wb"));
    return file_ ? 0 : -1;
  }
  int Seek(uint32_t) override { return 0; }
  int Write(const void* data, uint32_t size) override {
    return std::fwrite(data, 1, size, file_.get()) == size ? 0 : -1;
  }
  int Close() override {
    file_.reset();
    return 0;
  }
  int OnProgress(double) override { return 0; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  fs::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

long PeakKiBOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void ResetPeakOfThisProcess() { std::ofstream("/proc/self/clear_refs") << "5"; }

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Measurement WithClient(const std::string& url, IQDownloadFile& sink) {
  ResetPeakOfThisProcess();
  const auto start = std::chrono::steady_clock::now();
  CHttpClient client;
  client.kind = HttpRequestKind::Download;
  client.url = url;
  client.headers.Append("Content-Type: application/octet-stream");
  client.sink = &sink;
  const int result = client.Perform();
  Measurement m{SecondsSince(start), PeakKiBOfThisProcess()};
  if (result != 0) m.seconds = -result;
  return m;
}

Measurement WithCurlTool(const std::string& url, const fs::path& output) {
  std::vector<std::string> args = {"/usr/bin/curl", "-s", "-f", "-o", output.string(), url};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {-1, 0};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Measurement m{SecondsSince(start), usage.ru_maxrss};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m.seconds = -1;
  return m;
}

std::string CaseName(const char* who, const char* where, int64_t size) {
  return std::string(who) + "/" + where + "/" + std::to_string(size / kMiB) + "MiB";
}

void Record(benchmark::State& state, const std::string& name, const Measurement& m, int64_t size) {
  if (m.seconds < 0) {
    std::fprintf(stderr, "bench_http: %s failed (%g)\n", name.c_str(), -m.seconds);
    state.SkipWithError("download failed");
    return;
  }
  state.SetIterationTime(m.seconds);
  state.counters["MB/s"] = static_cast<double>(size) / 1e6 / m.seconds;
  state.counters["peak_MiB"] = static_cast<double>(m.peakKiB) / 1024.0;
  Measurement& best = context->best[name];
  if (best.seconds == 0 || m.seconds < best.seconds) best = m;
}

void Download(benchmark::State& state, const char* who, bool toFile) {
  const int64_t size = state.range(0);
  const std::string url = context->nginx.Url("/file-" + std::to_string(size / kMiB) + ".bin");
  const fs::path output = toFile ? context->work / "out.bin" : fs::path("/dev/null");
  const bool client = std::string(who) == "CHttpClient";
  for (auto _ : state) {
    // Both sides write every block, into /dev/null when discarding, so neither is spared the system calls.
    FileSink sink(output);
    const Measurement m = client ? WithClient(url, sink) : WithCurlTool(url, output);
    if (toFile) fs::remove(output);
    Record(state, CaseName(who, toFile ? "file" : "discard", size), m, size);
  }
}

// Rounds in which curl and CHttpClient take turns on each case, so that a change in the machine's load between
// runs falls on both sides alike; the summary keeps each side's best round.
void RegisterCases() {
  for (int round = 1; round <= kRounds; ++round) {
    for (const bool toFile : {false, true}) {
      for (int64_t size : kSizes) {
        for (const char* who : {"curl", "CHttpClient"}) {
          const std::string name = std::string("download/") + (toFile ? "file/" : "discard/") + who + "/round:" +
                                   std::to_string(round);
          auto* b = benchmark::RegisterBenchmark(name.c_str(), [who, toFile](benchmark::State& state) {
            Download(state, who, toFile);
          });
          b->Arg(size)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
}

bool PrepareFiles(const fs::path& root) {
  fs::create_directories(root);
  // nginx started by root serves as an unprivileged worker user, which must reach the files.
  for (const fs::path& folder : {root.parent_path(), root}) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  for (int64_t size : kSizes) {
    const fs::path file = root / ("file-" + std::to_string(size / kMiB) + ".bin");
    std::ofstream(file).close();
    fs::resize_file(file, static_cast<uintmax_t>(size));  // sparse: no data written
  }
  return true;
}

void PrintSummary() {
  std::printf("\n%-30s %10s %10s %10s\n", "case", "best s", "MB/s", "peak MiB");
  for (const auto& [name, m] : context->best) {
    const int64_t size = name.find("/1024MiB") != std::string::npos ? kSizes[1] : kSizes[0];
    std::printf("%-30s %10.3f %10.0f %10.1f\n", name.c_str(), m.seconds, static_cast<double>(size) / 1e6 / m.seconds,
                static_cast<double>(m.peakKiB) / 1024.0);
  }
  std::printf("\nthroughput ratio CHttpClient / curl (goal >= 0.95):\n");
  for (const char* where : {"discard", "file"}) {
    for (int64_t size : kSizes) {
      const Measurement ours = context->best[CaseName("CHttpClient", where, size)];
      const Measurement curl = context->best[CaseName("curl", where, size)];
      if (ours.seconds <= 0 || curl.seconds <= 0) continue;
      std::printf("  %-8s %5lld MiB: %.3f\n", where, static_cast<long long>(size / kMiB), curl.seconds / ours.seconds);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!CurlGlobalInit()) return 1;
  Context ctx;
  context = &ctx;
  char pattern[] = "/tmp/bench_http.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  ctx.work = pattern;
  const fs::path root = ctx.work / "www";
  int rc = 1;
  if (PrepareFiles(root) && ctx.nginx.Start(ctx.work, root)) {
    RegisterCases();
    benchmark::RunSpecifiedBenchmarks();
    ctx.nginx.Stop();
    PrintSummary();
    rc = 0;
  }
  benchmark::Shutdown();
  fs::remove_all(ctx.work);
  return rc;
}
