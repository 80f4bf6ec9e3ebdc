// Parse and write speed of VqJsonEx against jsoncpp and RapidJSON on the same catalogue-like UTF-8
// text. VqJsonEx's timings include the UTF-8 -> wide step on input and wide -> UTF-8 on output, as the
// program pays them when it loads and saves files. Ratios and the peak memory are printed last.
//
// Build/…: one object of 20 000 and 100 000 members made member by member through handles, keys in a
// scattered order (each lands somewhere inside the members already there), then written once: what a
// program pays when it collects a large keyed list before saving it.

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/json/catalogue_text.h"
#include "foundation/vqjson/vqjson.h"
#include "platform/text/text.h"

namespace {

// The text is built once, on first use, and shared by every benchmark. InputIsSound calls this
// before any benchmark runs, so generating the text is never timed.
const std::string& Catalogue() {
  static const std::string text = bench::MakeCatalogueText();
  return text;
}

// Keys "id<n>" for n = 0 … count - 1 in a fixed scattered order.
std::vector<std::wstring> ScatteredKeys(std::size_t count) {
  std::vector<std::wstring> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) keys.push_back(L"id" + std::to_wstring(i));
  // A fixed seed and the same generator as the catalogue text keep the order the same on every
  // run.
  std::uint32_t state = 12345;
  // A Fisher–Yates shuffle from the back. For count 3, keys[2] swaps with an index in 0…2, then
  // keys[1] with one in 0…1. The shift by 8 drops the generator's weak low bits before the modulo.
  for (std::size_t i = count; i > 1; --i) {
    state = state * 1664525u + 1013904223u;
    std::swap(keys[i - 1], keys[(state >> 8) % i]);
  }
  return keys;
}

void BuildVqJsonEx(benchmark::State& state) {
  // The keys are made outside the timed loop, so only inserting members and writing the text are
  // measured.
  const std::vector<std::wstring> keys = ScatteredKeys(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    VqJsonEx::Document document;
    std::int32_t n = 0;
    // n counts insertions, so each member holds its position in the shuffled order, not the number
    // in its key.
    for (const std::wstring& key : keys) document.Member(key).SetInt(n++);
    std::wstring text = document.ToString();
    benchmark::DoNotOptimize(text.data());
  }
  // Items are members: 5 iterations at 20000 report 100000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}

void BuildJsonCpp(benchmark::State& state) {
  std::vector<std::string> keys;
  for (const std::wstring& key : ScatteredKeys(static_cast<std::size_t>(state.range(0)))) {
    // The keys are converted to UTF-8 before timing, because jsoncpp takes narrow keys.
    keys.push_back(platform::text::WideToUtf8(key));
  }
  Json::StreamWriterBuilder builder;
  // An empty indentation makes jsoncpp write compact text, with no newlines or indentation.
  builder["indentation"] = "";
  for (auto _ : state) {
    Json::Value root(Json::objectValue);
    int n = 0;
    for (const std::string& key : keys) root[key] = n++;
    std::string text = Json::writeString(builder, root);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}

void ParseVqJsonEx(benchmark::State& state) {
  for (auto _ : state) {
    VqJsonEx::Document document;
    bool ok = document.Parse(platform::text::Utf8ToWide(Catalogue()));
    benchmark::DoNotOptimize(ok);
  }
  // Every parse and write benchmark counts the catalogue's UTF-8 size, even VqJsonEx, whose input
  // is wide text. This keeps the reported rates directly comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Catalogue().size()));
}

void ParseJsonCpp(benchmark::State& state) {
  // The reader is made once; each iteration parses into a fresh Value.
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  const char* begin = Catalogue().data();
  const char* end = begin + Catalogue().size();
  for (auto _ : state) {
    Json::Value root;
    std::string errors;
    bool ok = reader->parse(begin, end, &root, &errors);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Catalogue().size()));
}

void ParseRapidJson(benchmark::State& state) {
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(Catalogue().c_str(), Catalogue().size());
    // Parse returns the document itself, so success is read from HasParseError.
    bool ok = !document.HasParseError();
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Catalogue().size()));
}

void WriteVqJsonEx(benchmark::State& state) {
  VqJsonEx::Document document;
  // The text is parsed once before timing; only ToString and the conversion back to UTF-8 are
  // measured.
  document.Parse(platform::text::Utf8ToWide(Catalogue()));
  for (auto _ : state) {
    std::string text = platform::text::WideToUtf8(document.ToString());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Catalogue().size()));
}

void WriteJsonCpp(benchmark::State& state) {
  Json::Value root;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  reader->parse(Catalogue().data(), Catalogue().data() + Catalogue().size(), &root, nullptr);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  for (auto _ : state) {
    std::string text = Json::writeString(builder, root);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Catalogue().size()));
}

void WriteRapidJson(benchmark::State& state) {
  rapidjson::Document document;
  document.Parse(Catalogue().c_str(), Catalogue().size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Catalogue().size()));
}

// Keeps each benchmark's median real time per iteration (ms) for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Repeated benchmarks report only aggregates, and of those only the median is kept. Build
      // runs without repetitions and reports an iteration run. Mean and deviation rows are
      // skipped.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!run.error_occurred && (median || run.run_type == Run::RT_Iteration)) {
        const std::string& args = run.run_name.args;
        // The key is the registered name, plus "/" and the argument when there is one:
        // "Build/VqJsonEx/20000" or plain "Parse/jsoncpp". Times are in the registered unit,
        // milliseconds here.
        milliseconds_[run.run_name.function_name + (args.empty() ? "" : "/" + args)] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Milliseconds(const std::string& name) const {
    const auto it = milliseconds_.find(name);
    // A result of 0 stands for a benchmark with no recorded time, for instance one excluded by a
    // filter, and makes PrintRatios skip it.
    return it == milliseconds_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> milliseconds_;
};

std::string PeakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // substr(6) drops only the label and keeps its padding and the "kB" unit. That is why the
    // printed line has no space after the colon and the fallback starts with one.
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  }
  return " unknown";
}

bool InputIsSound() {
  VqJsonEx::Document document;
  if (!document.Parse(platform::text::Utf8ToWide(Catalogue()))) return false;
  // 2500 must match MakeCatalogueText's default record count; a mismatch stops main before any
  // benchmark runs.
  return document.Find(L"data").Find(L"softList").Count() == 2500;
}

void PrintRatios(const RecordingReporter& reporter) {
  std::printf("\ncatalogue text: %.2f MB, 2500 records\n", static_cast<double>(Catalogue().size()) / 1e6);
  for (const char* operation : {"Parse", "Write"}) {
    const std::string prefix = std::string(operation) + "/";
    const double jsoncpp = reporter.Milliseconds(prefix + "jsoncpp");
    const double ours = reporter.Milliseconds(prefix + "VqJsonEx");
    const double rapid = reporter.Milliseconds(prefix + "RapidJSON");
    // An operation is printed only when all three libraries have a time.
    if (jsoncpp <= 0 || ours <= 0 || rapid <= 0) continue;
    std::printf("%s: VqJsonEx %.2f ms, jsoncpp %.2f ms, RapidJSON %.2f ms\n", operation, ours, jsoncpp, rapid);
    // A ratio above 1 means faster than jsoncpp: jsoncpp at 30 ms against VqJsonEx at 10 ms prints
    // 3.00x.
    std::printf("%s ratio (jsoncpp time / VqJsonEx time): %.2fx   (RapidJSON: %.2fx)\n", operation, jsoncpp / ours,
                jsoncpp / rapid);
  }
  // These strings must match the Arg values registered in main, since they form part of the
  // recorded names.
  for (const char* members : {"20000", "100000"}) {
    const double ours = reporter.Milliseconds(std::string("Build/VqJsonEx/") + members);
    const double jsoncpp = reporter.Milliseconds(std::string("Build/jsoncpp/") + members);
    if (ours <= 0 || jsoncpp <= 0) continue;
    std::printf("Build and write an object of %s members: VqJsonEx %.2f ms, jsoncpp %.2f ms, ratio %.2fx\n", members,
                ours, jsoncpp, jsoncpp / ours);
  }
  std::printf("peak memory (VmHWM):%s\n", PeakMemory().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (!InputIsSound()) {
    std::fprintf(stderr, "the catalogue text does not parse as expected\n");
    return 1;
  }
  // The names also serve as the keys that PrintRatios looks up.
  const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
      {"Parse/VqJsonEx", ParseVqJsonEx}, {"Parse/jsoncpp", ParseJsonCpp}, {"Parse/RapidJSON", ParseRapidJson},
      {"Write/VqJsonEx", WriteVqJsonEx}, {"Write/jsoncpp", WriteJsonCpp}, {"Write/RapidJSON", WriteRapidJson},
  };
  for (const auto& [name, function] : benchmarks) {
    // Shared machines are noisy: the median of several runs gives steadier ratios.
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  // There are no repetitions here, so the reporter keeps the single iteration run for each
  // argument.
  benchmark::RegisterBenchmark("Build/VqJsonEx", BuildVqJsonEx)->Unit(benchmark::kMillisecond)->Arg(20000)->Arg(100000);
  benchmark::RegisterBenchmark("Build/jsoncpp", BuildJsonCpp)->Unit(benchmark::kMillisecond)->Arg(20000)->Arg(100000);
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  // The recording reporter prints as the console reporter does and also keeps times for the
  // summary.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // This runs after all benchmarks, so PeakMemory reports the high-water mark across every
  // library's work.
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
