// The search pop-up from a keystroke to its painted rows, against the devportal over TLS. Ours: the main window's
// part of a keystroke (point the worker at the open pop-up, queue the text), the worker's catalogue request, the
// reply's hop to the UI thread, its reading, the usage event, the rows built from the skin, the window resized and
// painted once as its host paints it (offscreen here: no display needed). The peer: a plain libcurl client asking
// the same devportal the same question the same way (a new TLS connection, the same POST, headers and query),
// which is the devportal's own answer time as a minimal client sees it. Both alternate in one run, over keywords
// that give 1 to 6 rows; our own time is the difference of the medians (goal: under 5 ms).
// Run from a Release build:  build-release/bench/search/bench_search
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "devportal/catalogue/catalogue_routes.h"
#include "devportal/icons/icon_routes.h"
#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "downloads/q_download_icon_mgr.h"
#include "foundation/config/product_settings.h"
#include "foundation/messages/window_messages.h"
#include "foundation/net/curl_global.h"
#include "kit/nbase/message_loop.h"
#include "kit/render/archive_image_source.h"
#include "kit/render/image_cache.h"
#include "kit/render/offscreen_canvas.h"
#include "kit/skin/default_skin_harness.h"
#include "kit/skin/skin_archive.h"
#include "kit/ui/list_box.h"
#include "platform/text/text.h"
#include "testing/fake_program.h"
#include "windows/search_list_form.h"
#include "windows/search_task_mgr.h"
#include "windows/show_at_anchor.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 200;
const wchar_t* const kKeywords[] = {L"qq", L"exe", L"音乐", L"腾讯", L"钉钉", L"setup"};

// The pop-up, noting when a reply has been shown and painted.
class TimedSearchListForm : public SearchListForm {
 public:
  using SearchListForm::SearchListForm;
  int painted = 0;
  std::size_t rows = 0;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT result = SearchListForm::HandleMessage(message, wParam, lParam);
    if (message == WM_ZEDAROV_SEARCH_RESULT) {
      const ui::UiRect outer = GetWindowRect(true);
      kit::OffscreenCanvas canvas(outer.Width(), outer.Height(), GetRenderOptions());
      PaintWindow(canvas.Context());
      rows = dynamic_cast<ui::ListBox*>(FindControl(L"list_search"))->GetCount();
      ++painted;
    }
    return result;
  }
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The devportal's answer as a plain client gets it: false when it did not answer 200.
bool PlainSearch(const std::string& url, const std::string& caFile) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  long status = 0;
  const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return ok && !body.empty();
}

std::string Escaped(const wchar_t* keyword) {
  CURL* curl = curl_easy_init();
  const std::string text = platform::text::WideToUtf8(keyword);
  char* escaped = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
  std::string result = escaped ? escaped : "";
  curl_free(escaped);
  curl_easy_cleanup(curl);
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  vztest::FakeProgramFolder program;
  kit::DefaultSkinHarness harness;
  SkinArchive archive;
  if (!harness.IsLoaded() || !archive.OpenFromMemory(EmbeddedSkinArchive()) || !CurlGlobalInit()) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  kit::ArchiveImageSource source(archive);
  kit::ImageCache images(source, kit::DefaultSkinHarness::kThemeRoot);
  ui::WindowImplBase::SetImageCache(&images);
  nbase::MessageLoop loop(nbase::LoopContext::kProcessDefault);

  devportal::ServerOptions options = devportal::LoopbackOptions();
  options.plainPort = -1;
  devportal::PortalServer portal(options);
  portal.AddRoutes(devportal::RegisterCatalogueRoutes);
  portal.AddRoutes(devportal::RegisterIconRoutes);
  if (!portal.Start()) {
    std::fprintf(stderr, "the devportal did not start\n");
    return 1;
  }
  const std::wstring host = platform::text::Utf8ToWide("127.0.0.1:" + std::to_string(portal.TlsPort()));
  const std::string caFile = devportal::CertificateFile("ca.pem").string();
  foundation::SetProductSettingOverride(foundation::ProductSetting::CatalogueApiHost, host);
  foundation::SetProductSettingOverride(foundation::ProductSetting::ImageHost, host);
  foundation::SetProductSettingOverride(foundation::ProductSetting::CaBundle, platform::text::Utf8ToWide(caFile));

  auto* form = new TimedSearchListForm({100, 100}, kPopupAnchorFlags, nullptr, kKeywords[0]);
  if (!form->Create(nullptr, L"SearchList", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW)) return 1;
  form->ShowAtAnchor();
  CSearchTaskMgr& searches = CSearchTaskMgr::GetInstance();

  // One keystroke's search, until its rows are painted; negative when it did not come.
  const auto ours = [&](const wchar_t* keyword) {
    const int before = form->painted;
    const Clock::time_point start = Clock::now();
    form->SetKeyword(keyword);
    searches.SetTargetWindow(form->GetHWND());
    searches.QueueSearch(keyword);
    if (!loop.RunUntil([&] { return form->painted > before; }, std::chrono::seconds(10))) return -1.0;
    return Ms(Clock::now() - start);
  };
  const auto peer = [&](const wchar_t* keyword) {
    const std::string url = portal.TlsUrl("/halvoDown/GetSoftSearchItems.jhtml") + "?keyword=" + Escaped(keyword) +
                            "&pageSize=6&pageNo=1";
    const Clock::time_point start = Clock::now();
    if (!PlainSearch(url, caFile)) return -1.0;
    return Ms(Clock::now() - start);
  };

  // Warm-up: the first answer and the icons the rows ask for.
  loop.RunUntil([&] { return form->painted > 0; }, std::chrono::seconds(10));
  for (const wchar_t* keyword : kKeywords) {
    if (ours(keyword) < 0 || peer(keyword) < 0) {
      std::fprintf(stderr, "a search failed during the warm-up\n");
      return 1;
    }
  }
  loop.RunUntil([] { return false; }, std::chrono::milliseconds(500));

  std::vector<double> oursTimes;
  std::vector<double> peerTimes;
  std::size_t rows = 0;
  for (int round = 0; round < kRounds; ++round) {
    const wchar_t* keyword = kKeywords[round % std::size(kKeywords)];
    const double o = ours(keyword);
    rows += form->rows;
    const double p = peer(keyword);
    if (o < 0 || p < 0) {
      std::fprintf(stderr, "a search failed in round %d\n", round);
      return 1;
    }
    oursTimes.push_back(o);
    peerTimes.push_back(p);
  }
  form->Close();
  loop.RunUntil([] { return false; }, std::chrono::milliseconds(200));
  searches.StopWorker();
  QDownloadIconMgr::GetInstance().StopWorker();

  const double o = Median(oursTimes);
  const double p = Median(peerTimes);
  std::printf("searches: %d, %.1f rows each on average\n", kRounds, static_cast<double>(rows) / kRounds);
  std::printf("keystroke to painted rows (ours), median: %.3f ms\n", o);
  std::printf("the devportal's answer to a plain libcurl client (peer), median: %.3f ms\n", p);
  std::printf("our own time (difference of the medians): %.3f ms (goal: under 5 ms)\n", o - p);
  std::printf("ratio ours / peer: %.2f\n", p > 0 ? o / p : 0.0);
  return 0;
}
