// Round trips of a page call through the bridge beside WebKit's plainest round trip, p50 and p99 over 10 000
// calls each, alternating which goes first. Times are taken in the program between consecutive arrivals: each
// arrival is one full trip (answer out, page callback, next call in).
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
constexpr int kCalls = 10000;

struct Trips {
  std::vector<double> micros;
  Clock::time_point last;
  bool started = false;

  void Arrived() {
    const Clock::time_point now = Clock::now();
    if (started) micros.push_back(std::chrono::duration<double, std::micro>(now - last).count());
    started = true;
    last = now;
  }
  double Percentile(double p) {
    std::sort(micros.begin(), micros.end());
    if (micros.empty()) return 0;
    return micros[std::min(micros.size() - 1, static_cast<size_t>(p * static_cast<double>(micros.size())))];
  }
};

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
    control.RegisterCppFunc(L"ping", [&](const std::string& params, nim_comp::ReplyFunction reply) {
      bridge.Arrived();
      reply(true, params);
    });
    cefrt::PlainMessageChannel channel(control.NativeWidget(), "plain", [&](const std::string&) {
      plain.Arrived();
      channel.Reply("plainReply()");
    });
    control.LoadURL(CefString(portal.TlsUrl("/bridge/bench.html")));
    loop.RunUntil([&] { return loads > 0; }, std::chrono::seconds(30));

    auto run = [&](Trips& trips, const char* start) {
      const size_t target = trips.micros.size() + kCalls / 2;
      trips.started = false;
      control.ExecuteJavaScript(CefString(std::string(start) + "(" + std::to_string(kCalls / 2 + 1) + ")"));
      loop.RunUntil([&] { return trips.micros.size() >= target; }, std::chrono::seconds(120));
    };
    for (auto _ : state) {
      // Halves in alternating order, so neither channel always runs on a warmer process.
      run(bridge, "startBridge");
      run(plain, "startPlain");
      run(plain, "startPlain");
      run(bridge, "startBridge");
    }
    const double bridge50 = bridge.Percentile(0.50), bridge99 = bridge.Percentile(0.99);
    const double plain50 = plain.Percentile(0.50), plain99 = plain.Percentile(0.99);
    state.counters["calls_each"] = static_cast<double>(bridge.micros.size());
    state.counters["bridge_p50_us"] = bridge50;
    state.counters["bridge_p99_us"] = bridge99;
    state.counters["plain_p50_us"] = plain50;
    state.counters["plain_p99_us"] = plain99;
    state.counters["ratio_p50"] = plain50 > 0 ? bridge50 / plain50 : 0;
    state.counters["ratio_p99"] = plain99 > 0 ? bridge99 / plain99 : 0;
  }
  nim_comp::CefManager::GetInstance()->UnInitialize();
  portal.Stop();
}

BENCHMARK(BM_PageCallRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
