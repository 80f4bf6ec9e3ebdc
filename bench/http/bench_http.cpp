// Downloads a 256 MiB and a 1 GiB file over loopback from nginx, plain HTTP (sendfile) and HTTPS, with CHttpClient
// and with the curl tool, each into a file and into /dev/null, and prints the throughput ratio (goal: CHttpClient >=
// 0.95 of curl) and the peak memory of each side (goal: flat, the same for both sizes). The files are sparse, made in
// an instant; the HTTPS side presents a self-signed certificate made in the run's temporary folder, which both
// clients are given as their only trusted CA.
//
// Both sides are timed alike, from the start of the transfer to its end: curl reports its own time_total (process
// start and exit stay out of the figure), and CHttpClient is timed around one Perform. In each round the two sides
// take turns on every case, and the side that goes first alternates from round to round, so that a change in the
// machine's load falls on both alike; an untimed download of each file first brings it into the page cache.
//
//   build-release/bench/http/bench_http

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/net/curl_global.h"
#include "foundation/net/http_client.h"
#include "foundation/net/iq_download_file.h"
#include "nginx_instance.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = 1024 * 1024;
const int64_t kSizes[] = {256 * kMiB, 1024 * kMiB};
constexpr int kRounds = 5;
constexpr const char* kOurs = "CHttpClient";
constexpr const char* kCurl = "curl";

struct Measurement {
  double seconds = 0;  // negative: the transfer failed (minus the result code)
  long peakKiB = 0;
  int round = 0;
};

struct Context {
  fs::path work;
  fs::path certificate;
  NginxInstance nginx;
  std::map<std::string, std::vector<Measurement>> runs;  // every round of each case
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

bool IsTls(const std::string& url) { return url.rfind("https:", 0) == 0; }

Measurement WithClient(const std::string& url, IQDownloadFile& sink) {
  ResetPeakOfThisProcess();
  const auto start = std::chrono::steady_clock::now();
  CHttpClient client;
  client.kind = HttpRequestKind::Download;
  client.url = url;
  client.headers.Append("Content-Type: application/octet-stream");
  client.sink = &sink;
  if (IsTls(url)) {
    client.useTlsDefaults = false;
    client.caBundlePath = context->certificate.string();
  }
  const int result = client.Perform();
  Measurement m{SecondsSince(start), PeakKiBOfThisProcess()};
  if (result != 0) m.seconds = -result;
  return m;
}

// Runs `args` with standard output into `output`; the exit status, or -1 when it could not run.
int RunTool(std::vector<std::string> args, const fs::path& output, rusage& usage) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// curl's own time_total, read whatever decimal mark the tool's locale gave it.
double ReadSeconds(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  std::replace(text.begin(), text.end(), ',', '.');
  std::istringstream number(text);
  number.imbue(std::locale::classic());
  double seconds = -1;
  number >> seconds;
  return number ? seconds : -1;
}

Measurement WithCurlTool(const std::string& url, const fs::path& output) {
  std::vector<std::string> args = {"/usr/bin/curl", "-s", "-f", "-o", output.string(), "-w", "%{time_total}"};
  if (IsTls(url)) {
    args.push_back("--cacert");
    args.push_back(context->certificate.string());
  }
  args.push_back(url);
  const fs::path timing = context->work / "curl-time.txt";
  rusage usage{};
  const int status = RunTool(std::move(args), timing, usage);
  if (status != 0) return {status < 0 ? -1.0 : -static_cast<double>(status), 0};
  return {ReadSeconds(timing), usage.ru_maxrss};
}

std::string CaseName(const std::string& who, const std::string& scheme, const std::string& where, int64_t size) {
  return who + "/" + scheme + "/" + where + "/" + std::to_string(size / kMiB) + "MiB";
}

void Record(benchmark::State& state, const std::string& name, const Measurement& m, int64_t size) {
  if (m.seconds <= 0) {
    std::fprintf(stderr, "bench_http: %s failed (%g)\n", name.c_str(), -m.seconds);
    state.SkipWithError("download failed");
    return;
  }
  state.SetIterationTime(m.seconds);
  state.counters["MB/s"] = static_cast<double>(size) / 1e6 / m.seconds;
  state.counters["peak_MiB"] = static_cast<double>(m.peakKiB) / 1024.0;
  context->runs[name].push_back(m);
}

void Download(benchmark::State& state, const std::string& who, const std::string& scheme, bool toFile, int round) {
  const int64_t size = state.range(0);
  const std::string path = "/file-" + std::to_string(size / kMiB) + ".bin";
  const std::string url = scheme == "https" ? context->nginx.TlsUrl(path) : context->nginx.Url(path);
  const fs::path output = toFile ? context->work / "out.bin" : fs::path("/dev/null");
  for (auto _ : state) {
    // Both sides write every block, into /dev/null when discarding, so neither is spared the system calls.
    FileSink sink(output);
    Measurement m = who == kOurs ? WithClient(url, sink) : WithCurlTool(url, output);
    m.round = round;
    if (toFile) fs::remove(output);
    Record(state, CaseName(who, scheme, toFile ? "file" : "discard", size), m, size);
  }
}

// The first read of each file brings its pages into the cache; no side is timed on it.
bool WarmUp() {
  for (int64_t size : kSizes) {
    FileSink sink("/dev/null");
    if (WithClient(context->nginx.Url("/file-" + std::to_string(size / kMiB) + ".bin"), sink).seconds <= 0) {
      std::fprintf(stderr, "bench_http: the warm-up download failed\n");
      return false;
    }
  }
  return true;
}

void RegisterCases() {
  for (int round = 1; round <= kRounds; ++round) {
    const std::vector<std::string> order =
        round % 2 == 1 ? std::vector<std::string>{kCurl, kOurs} : std::vector<std::string>{kOurs, kCurl};
    for (const std::string scheme : {"http", "https"}) {
      for (const bool toFile : {false, true}) {
        for (int64_t size : kSizes) {
          for (const std::string& who : order) {
            const std::string name = "download/" + scheme + (toFile ? "/file/" : "/discard/") + who +
                                     "/round:" + std::to_string(round);
            auto* b = benchmark::RegisterBenchmark(name.c_str(), [who, scheme, toFile, round](benchmark::State& state) {
              Download(state, who, scheme, toFile, round);
            });
            b->Arg(size)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
          }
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

// A self-signed certificate for 127.0.0.1 that serves as its own CA; the key stays in the run's folder.
bool MakeCertificate(const fs::path& certificate, const fs::path& key) {
  rusage usage{};
  const int status =
      RunTool({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
               "-nodes", "-sha256", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
               "-keyout", key.string(), "-out", certificate.string()},
              "/dev/null", usage);
  if (status != 0) std::fprintf(stderr, "bench_http: openssl could not make the test certificate\n");
  return status == 0;
}

// The two sides of one round ran back to back, so their ratio is the least disturbed by the machine's load.
double MedianPairedRatio(const std::vector<Measurement>& ours, const std::vector<Measurement>& curl) {
  std::vector<double> ratios;
  for (const Measurement& mine : ours) {
    for (const Measurement& theirs : curl) {
      if (mine.round == theirs.round) ratios.push_back(theirs.seconds / mine.seconds);
    }
  }
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

Measurement Median(std::vector<Measurement> runs) {
  if (runs.empty()) return {};
  std::sort(runs.begin(), runs.end(), [](const Measurement& a, const Measurement& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

Measurement Fastest(const std::vector<Measurement>& runs) {
  if (runs.empty()) return {};
  return *std::min_element(runs.begin(), runs.end(),
                           [](const Measurement& a, const Measurement& b) { return a.seconds < b.seconds; });
}

void PrintSummary() {
  std::printf("\n%-34s %8s %9s %9s %9s\n", "case", "rounds", "best MB/s", "med MB/s", "peak MiB");
  for (const auto& [name, runs] : context->runs) {
    const int64_t size = name.find("/1024MiB") != std::string::npos ? kSizes[1] : kSizes[0];
    long peak = 0;
    for (const Measurement& m : runs) peak = std::max(peak, m.peakKiB);
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("%-34s %8zu %9.0f %9.0f %9.1f\n", name.c_str(), runs.size(), mb / Fastest(runs).seconds,
                mb / Median(runs).seconds, static_cast<double>(peak) / 1024.0);
  }
  std::printf("\nthroughput ratio CHttpClient / curl: best rounds, median rounds, median of the rounds' own ratios"
              " (goal >= 0.95):\n");
  for (const char* scheme : {"http", "https"}) {
    for (const char* where : {"discard", "file"}) {
      for (int64_t size : kSizes) {
        const auto& ours = context->runs[CaseName(kOurs, scheme, where, size)];
        const auto& curl = context->runs[CaseName(kCurl, scheme, where, size)];
        if (ours.empty() || curl.empty()) continue;
        std::printf("  %-5s %-8s %5lld MiB: best %.3f  median %.3f  paired %.3f\n", scheme, where,
                    static_cast<long long>(size / kMiB), Fastest(curl).seconds / Fastest(ours).seconds,
                    Median(curl).seconds / Median(ours).seconds, MedianPairedRatio(ours, curl));
      }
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
  ctx.certificate = ctx.work / "cert.pem";
  const fs::path key = ctx.work / "key.pem";
  const fs::path root = ctx.work / "www";
  int rc = 1;
  if (PrepareFiles(root) && MakeCertificate(ctx.certificate, key) &&
      ctx.nginx.Start(ctx.work, root, ctx.certificate, key) && WarmUp()) {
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
