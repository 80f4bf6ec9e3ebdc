// Round trips of a page call through the bridge beside WebKit's plainest round trip, p50 and p99 over 10 000 trips
// each, in short alternating rounds so that a shift in the machine's load falls on both alike. A trip runs from one
// arrival of a page message in the program to the next: the program handles the message and answers, the answer
// crosses to the render process, the page's callback runs and makes the next call, which crosses back.
//
// The split: "in" is from WebKit handing the message to the program to the host function's start (decoding, the
// origin checks, the dispatch to the UI thread), "out" from there until the answer is handed to WebKit (encoding
// and sending), "outside" the rest of the trip (both crossings, the render process and the page). The plain trip
// has only its handler ("in" + "out" in one) and "outside".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/browser_test_host.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "foundation/config/product_settings.h"
#include "kit/nbase/message_loop.h"
#include "kit/nbase/thread_manager.h"
#include "shell/cef_control_base.h"
#include "shell/cef_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTrips = 10000;
constexpr int kRoundTrips = 250;  // per channel and round

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// One channel's trips. Times of the message being handled now: arrival, host function start, answer sent.
struct Trips {
  std::vector<double> total, in, out, outside;
  Clock::time_point arrived, started, sent;
  bool have_previous = false;

  void Arrived() {
    const Clock::time_point now = Clock::now();
    if (have_previous) {
      const double trip = Micros(now - arrived);
      const double handling_in = Micros(started - arrived);
      const double handling_out = Micros(sent - started);
      total.push_back(trip);
      in.push_back(handling_in);
      out.push_back(handling_out);
      outside.push_back(trip - handling_in - handling_out);
    }
    arrived = now;
  }
  void Started() { started = Clock::now(); }
  void Sent() {
    sent = Clock::now();
    have_previous = true;
  }
};

void Report(benchmark::State& state, const char* name, const Trips& trips) {
  const std::string prefix(name);
  state.counters[prefix + "_p50_us"] = Percentile(trips.total, 0.50);
  state.counters[prefix + "_p99_us"] = Percentile(trips.total, 0.99);
  state.counters[prefix + "_in_p50_us"] = Percentile(trips.in, 0.50);
  state.counters[prefix + "_out_p50_us"] = Percentile(trips.out, 0.50);
  state.counters[prefix + "_outside_p50_us"] = Percentile(trips.outside, 0.50);
}

void BM_PageCallRoundTrip(benchmark::State& state) {
  if (!cefrt::InitToolkitForTests()) {
    state.SkipWithError("needs a display");
    return;
  }
  nbase::MessageLoop loop(nbase::LoopContext::kProcessDefault);
  nbase::ThreadManager::RegisterThread(UI_THREAD_ID);
  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.root = VZ_PORTAL_PAGES_DIR;
  devportal::PortalServer portal(options);
  if (!portal.Start()) {
    state.SkipWithError("devportal did not start");
    return;
  }
  foundation::SetProductSettingOverride(foundation::ProductSetting::PortalHost,
                                        L"127.0.0.1:" + std::to_wstring(portal.TlsPort()));
  foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle,
                                        devportal::CertificateFile("ca.pem").wstring());
  nim_comp::CefManager::GetInstance()->Initialize(VZ_WEB_EXTENSION_DIR, "");
  {
    nim_comp::CefControlBase control(nim_comp::CefManager::GetInstance()->PortalHosts());
    control.CreateBrowser("");
    cefrt::BrowserTestWindow window(control.NativeWidget(), 400, 300);
    int loads = 0;
    control.AttachLoadEnd([&](int) { ++loads; });
    Trips bridge;
    Trips plain;
    cefrt::UserMessageArrivals arrivals(cefrt::UserMessageArrivals::Sender::kIgnored,
                                        [&](const std::string&, const std::string&) { bridge.Arrived(); });
    control.RegisterCppFunc(L"ping", [&](const std::string& params, nim_comp::ReplyFunction reply) {
      bridge.Started();
      reply(true, params);
      bridge.Sent();
    });
    cefrt::PlainMessageChannel channel(control.NativeWidget(), "plain", [&](const std::string&) {
      plain.Arrived();
      plain.Started();
      channel.Reply("plainReply()");
      plain.Sent();
    });
    control.LoadURL(CefString(portal.TlsUrl("/bridge/bench.html")));
    loop.RunUntil([&] { return loads > 0; }, std::chrono::seconds(30));

    auto run = [&](Trips& trips, const char* start) {
      const size_t target = trips.total.size() + kRoundTrips;
      trips.have_previous = false;
      control.ExecuteJavaScript(CefString(std::string(start) + "(" + std::to_string(kRoundTrips + 1) + ")"));
      loop.RunUntil([&] { return trips.total.size() >= target; }, std::chrono::seconds(120));
    };
    for (auto _ : state) {
      // Rounds in alternating order, so neither channel always runs on a warmer process.
      for (int round = 0; round < kTrips / kRoundTrips; ++round) {
        if (round % 2 == 0) {
          run(bridge, "startBridge");
          run(plain, "startPlain");
        } else {
          run(plain, "startPlain");
          run(bridge, "startBridge");
        }
      }
    }
    Report(state, "bridge", bridge);
    Report(state, "plain", plain);
    const double bridge50 = Percentile(bridge.total, 0.50), plain50 = Percentile(plain.total, 0.50);
    const double bridge99 = Percentile(bridge.total, 0.99), plain99 = Percentile(plain.total, 0.99);
    state.counters["trips_each"] = static_cast<double>(bridge.total.size());
    state.counters["ratio_p50"] = plain50 > 0 ? bridge50 / plain50 : 0;
    state.counters["ratio_p99"] = plain99 > 0 ? bridge99 / plain99 : 0;
  }
  nim_comp::CefManager::GetInstance()->UnInitialize();
  portal.Stop();
}

BENCHMARK(BM_PageCallRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
