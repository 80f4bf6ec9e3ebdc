#include "windows/swiper_form.h"

#include <atomic>
#include <utility>
#include <vector>

#include "downloads/q_download_icon_mgr.h"
#include "foundation/helpers/image_size.h"
#include "foundation/messages/window_messages.h"
#include "foundation/vqjson/vqjson.h"
#include "kit/messages/window_messages.h"
#include "kit/ui/box.h"
#include "kit/ui/circle_progress.h"
#include "kit/ui/dpi_manager.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/thread/sleep.h"
#include "software/soft_list_json.h"
#include "windows/swiper_form_picture.h"
#include "windows/swiper_form_preparer.h"

namespace {

constexpr WPARAM kTurnPrevious = 1;
constexpr WPARAM kTurnNext = 2;
constexpr int kMaxWidth = 800;
constexpr int kMaxHeight = 450;
constexpr int kTickStep = 3;
constexpr int kTickTop = 100;
// The image window's size while its ring turns.
constexpr int kLoadingSide = 120;
// The skin's size for the placeholder picture.
constexpr int kPlaceholderWidth = 400;
constexpr int kPlaceholderHeight = 300;
// A ring thread sleeps kTickMs between ticks: it has ended well before this.
constexpr std::uint32_t kLoadingStopWaitMs = 1000;

std::atomic<int> runningLoadingThreads{0};

// Posts a tick every kTickMs until it is asked to stop.
void SwiperLoadingThread(HWND window) {
  ++runningLoadingThreads;
  int value = 0;
  while (true) {
    platform::Sleep(SwiperForm::kTickMs);
    if (platform::IsStopRequested()) break;
    value = SwiperForm::NextTick(value);
    kit::PostMessage(window, WM_ZEDAROV_SWIPER_TICK, static_cast<WPARAM>(value), 0);
  }
  --runningLoadingThreads;
}

// Announces finished pictures from the preparing thread.
UINT PicturesPreparedMessage() {
  static const UINT message = kit::RegisterWindowMessage(L"SwiperFormPicturesPrepared");
  return message;
}

// The physical size the picture file is shown at, at the window's DPI.
ui::UiSize PhysicalSize(ui::UiSize shown) {
  return {ui::DpiManager::ScaleInt(shown.cx), ui::DpiManager::ScaleInt(shown.cy)};
}

ui::UiSize ShownSize(const std::wstring& path) {
  ImageSize natural;
  GetImageFileSize(path, natural);
  return SwiperForm::FitImage(natural.width, natural.height);
}

// Entries of the list "src" (an array, or an object's members); 0 when it is no list.
int PictureCount(const VqJsonEx::Handle& src) {
  const VqJsonEx::ValueKind kind = src.GetKind();
  return kind == VqJsonEx::ValueKind::Array || kind == VqJsonEx::ValueKind::Object ? src.Count() : 0;
}

}  // namespace

SwiperForm::SwiperForm(std::string imageText, int index)
    : parentMode_(imageText.empty() && index == 0), imageText_(std::move(imageText)), index_(index) {}

SwiperForm::~SwiperForm() {
  // Nothing is fetched any more for a window that is gone.
  if (ownWindow_) QDownloadIconMgr::GetInstance().ForgetWindow(ownWindow_);
  // The preparing thread and the ring's thread end with their window.
  preparer_.reset();
  if (loadingThread_) {
    loadingThread_.RequestStop();
    loadingThread_.Wait(kLoadingStopWaitMs);
  }
}

std::wstring SwiperForm::GetSkinFile() { return parentMode_ ? L"swiper_parent.xml" : L"swiper.xml"; }

ui::Control* SwiperForm::CreateControl(const std::wstring& tag) {
  return parentMode_ ? nullptr : SwiperFormPicture::CreateControl(tag);
}

ui::UiSize SwiperForm::FitImage(int width, int height) {
  if (width > kMaxWidth) {
    height = static_cast<int>(height * (static_cast<double>(kMaxWidth) / width));
    width = kMaxWidth;
  } else {
    if (height > kMaxHeight) {
      width = static_cast<int>(width * (static_cast<double>(kMaxHeight) / height));
      height = kMaxHeight;
    }
    // Small pictures are magnified, whatever their height was.
    if (width < 200) {
      width *= 3;
      height *= 3;
    } else if (width < 300) {
      width *= 2;
      height *= 2;
    }
  }
  return {width, height};
}

int SwiperForm::TurnIndex(int index, WPARAM direction, int count) {
  if (direction == kTurnPrevious) {
    --index;
    if (index < 0) index = count - 1;
  } else if (direction == kTurnNext) {
    ++index;
    if (index > count - 1) index = 0;
  }
  return index;
}

int SwiperForm::NextTick(int value) { return (value > kTickTop ? 0 : value) + kTickStep; }

int SwiperForm::RunningLoadingThreads() { return runningLoadingThreads.load(); }

void SwiperForm::InitWindow() {
  if (auto* root = GetRoot()) {
    root->AttachBubbledEvent(ui::kEventClick,
                             ToWeakCallback([this](const ui::EventArgs& event) { return OnClick(event); }));
  }
  if (parentMode_) return;
  ownWindow_ = GetHWND();
  preparer_ = std::make_unique<SwiperFormPreparer>(GetHWND(), PicturesPreparedMessage());
  swiper_image_ = FindControl(L"swiper_image");
  picture_ = dynamic_cast<SwiperFormPicture*>(swiper_image_);
  loading_ = FindControl(L"loading");
  img_loading_ = dynamic_cast<ui::CircleProgress*>(FindControl(L"img_loading"));
  ShowImage();
}

bool SwiperForm::OnClick(const ui::EventArgs& event) {
  if (!event.pSender) return true;
  const std::wstring& name = event.pSender->GetName();
  if (name == L"swiper_close") {
    kit::PostMessage(GetHWND(), WM_CLOSE, 0, 0);
  } else if (name == L"swiper_left") {
    kit::PostMessage(imageWindow_, WM_ZEDAROV_SWIPER_TURN, kTurnPrevious, 0);
  } else if (name == L"swiper_right") {
    kit::PostMessage(imageWindow_, WM_ZEDAROV_SWIPER_TURN, kTurnNext, 0);
  }
  return true;
}

bool SwiperForm::HasPictureAt(const std::string& imageText, int index) {
  VqJsonEx::Document document;
  if (imageText.empty() || !document.Parse(platform::text::Utf8ToWide(imageText))) return false;
  const VqJsonEx::Handle src = document.Find(L"src");
  return index >= 0 && index < PictureCount(src) && !software::ListItemAt(src, index).GetString().empty();
}

std::vector<std::wstring> SwiperForm::PictureUrls() {
  std::vector<std::wstring> urls;
  VqJsonEx::Document document;
  if (imageText_.empty() || !document.Parse(platform::text::Utf8ToWide(imageText_))) return urls;
  const VqJsonEx::Handle src = document.Find(L"src");
  imageCount_ = PictureCount(src);
  for (int i = 0; i < imageCount_; ++i) urls.push_back(software::ListItemAt(src, i).GetString());
  return urls;
}

std::wstring SwiperForm::CurrentUrl() {
  const std::vector<std::wstring> urls = PictureUrls();
  return index_ >= 0 && index_ < static_cast<int>(urls.size()) ? urls[static_cast<std::size_t>(index_)]
                                                                 : std::wstring();
}

std::wstring SwiperForm::GetCurrentImageUrl() {
  const std::vector<std::wstring> urls = PictureUrls();
  if (urls.empty()) return {};
  if (imageCount_ >= 1 && imageCount_ <= kMaxPrefetched) {
    for (int i = 0; i < imageCount_; ++i) {
      if (i == index_) continue;
      const std::wstring& url = urls[static_cast<std::size_t>(i)];
      // Told when it arrives, so it is prepared while the user still looks at another.
      if (!PrepareAhead(url)) QDownloadIconMgr::GetInstance().DownloadImage(url, 0, GetHWND(), IconPriority::kAhead);
    }
  }
  if (index_ < 0 || index_ >= imageCount_) return {};
  return urls[static_cast<std::size_t>(index_)];
}

bool SwiperForm::IsPreparingAhead() const { return preparer_ && preparer_->IsBusy(); }

bool SwiperForm::PrepareAhead(const std::wstring& url) {
  const std::wstring name = QDownloadIconMgr::PictureFileName(url);
  const std::wstring folder = QDownloadIconMgr::GetInstance().PictureFolder();
  platform::fs::FileInfo info;
  if (name.empty() || folder.empty() || !platform::fs::GetFileInfo(folder + name, info)) return false;
  if (!preparer_) return true;
  const auto queued = queued_.find(url);
  if (queued != queued_.end() && queued->second.size == info.size &&
      queued->second.modified == info.modifiedUnixSeconds) {
    return true;
  }
  queued_[url] = KnownPicture{{}, info.size, info.modifiedUnixSeconds};
  const std::wstring path = folder + name;
  preparer_->Queue(url, path, PhysicalSize(ShownSize(path)), ui::DpiManager::GetScale());
  return true;
}

void SwiperForm::OnPicturesPrepared() {
  if (!preparer_) return;
  const std::wstring current = CurrentUrl();
  bool currentRefused = false;
  for (SwiperFormPreparer::Finished& finished : preparer_->TakePrepared()) {
    SwiperFormPicture::Prepared& picture = finished.picture;
    platform::fs::FileInfo info;
    // Changed since it was read: the next turn to it looks at the file again.
    if (!platform::fs::GetFileInfo(picture.path, info) || info.size != picture.fileSize ||
        info.modifiedUnixSeconds != picture.modified) {
      continue;
    }
    if (!picture.usable) {
      currentRefused = currentRefused || finished.url == current;
      continue;
    }
    known_[finished.url] = KnownPicture{picture.path, picture.fileSize, picture.modified, picture.pixels.IsEmpty()};
    if (!picture_) continue;
    if (finished.url == current && IsLoading()) {
      picture_->KeepNext(std::move(picture));
    } else {
      picture_->Keep(std::move(picture));
    }
  }
  if (!IsLoading() || current.empty()) return;
  if (currentRefused) {
    ShowArrivedButRefused();
  } else if (CanShowAtOnce(current, QDownloadIconMgr::GetInstance().GetImagePath(current))) {
    ShowKeptPicture(current);
  }
}

void SwiperForm::ShowImage() {
  const std::wstring url = GetCurrentImageUrl();
  if (url.empty()) {
    CloseCarousel();
    return;
  }
  const PictureState state = ShowKeptPicture(url);
  if (state == PictureState::kShown) return;
  SetLoading(true);
  if (state == PictureState::kMissing) {
    QDownloadIconMgr::GetInstance().DownloadImage(url, 0, GetHWND(), IconPriority::kOnScreen);
  }
}

SwiperForm::PictureState SwiperForm::ShowKeptPicture(const std::wstring& url) {
  const std::wstring path = QDownloadIconMgr::GetInstance().GetImagePath(url);
  if (path == QDownloadIconMgr::kDefaultImage) return PictureState::kMissing;
  if (!CanShowAtOnce(url, path)) {
    PrepareFirst(url, path);
    return PictureState::kPreparing;
  }
  StopLoadingThread();
  ShowPicture(true);
  SetImage(path);
  return PictureState::kShown;
}

bool SwiperForm::CanShowAtOnce(const std::wstring& url, const std::wstring& path) {
  platform::fs::FileInfo info;
  const auto known = known_.find(url);
  if (known == known_.end() || known->second.path != path || !platform::fs::GetFileInfo(path, info) ||
      known->second.size != info.size || known->second.modified != info.modifiedUnixSeconds) {
    return false;
  }
  return known->second.animated ||
         (picture_ && picture_->HasKept(path, PhysicalSize(ShownSize(path)), ui::DpiManager::GetScale()));
}

void SwiperForm::PrepareFirst(const std::wstring& url, const std::wstring& path) {
  platform::fs::FileInfo info;
  if (!preparer_ || !platform::fs::GetFileInfo(path, info)) return;
  queued_[url] = KnownPicture{{}, info.size, info.modifiedUnixSeconds, false};
  preparer_->QueueFirst(url, path, PhysicalSize(ShownSize(path)), ui::DpiManager::GetScale());
}

void SwiperForm::CloseCarousel() {
  // Nothing to show: the whole carousel goes, frame and all, rather than leave an empty cover over the window.
  auto* frame = dynamic_cast<SwiperForm*>(FromHandle(GetOwner()));
  kit::PostMessage(frame && frame->IsParentMode() ? frame->GetHWND() : GetHWND(), WM_CLOSE, 0, 0);
}

void SwiperForm::ShowPicture(bool shown) {
  if (loading_) loading_->SetFadeVisible(!shown);
  if (img_loading_) img_loading_->SetFadeVisible(!shown);
  if (swiper_image_) swiper_image_->SetFadeVisible(shown);
}

void SwiperForm::SetLoading(bool on) {
  if (!on) {
    StopLoadingThread();
    ShowPicture(true);
    return;
  }
  // Only as large as the ring: the frame's arrows and close button around it stay within the user's reach.
  SetShadowAttached(false);
  Resize(kLoadingSide, kLoadingSide);
  CenterWindow();
  ShowPicture(false);
  StopLoadingThread();
  const HWND window = GetHWND();
  loadingThread_ = platform::ThreadHandle::Create([window] { SwiperLoadingThread(window); });
}

void SwiperForm::StopLoadingThread() {
  // It only sleeps and posts: asked to stop, it ends within one tick.
  loadingThread_.RequestStopAndClose();
}

void SwiperForm::SetImage(const std::wstring& path) {
  SetShadowAttached(true);
  const ui::UiSize shown = ShownSize(path);
  if (swiper_image_) {
    swiper_image_->SetFixedWidth(shown.cx);
    swiper_image_->SetFixedHeight(shown.cy);
    // The copy made on the preparing thread, so only pixels are copied here; an animated picture stays with the
    // kit's background picture, which plays its frames.
    const ui::UiSize physical = PhysicalSize(shown);
    const int dpi = ui::DpiManager::GetScale();
    const bool kept = picture_ && picture_->HasKept(path, physical, dpi) && picture_->ShowPicture(path, physical, dpi);
    if (!kept && picture_) picture_->ClearPicture();
    SetPictureFile(kept ? std::wstring() : path);
  }
  Resize(shown.cx, shown.cy);
  CenterWindow();
}

void SwiperForm::SetPictureFile(const std::wstring& path) {
  if (swiper_image_->GetBkImage() != path) swiper_image_->SetBkImage(path);
}

void SwiperForm::ShowPlaceholder() {
  SetShadowAttached(true);
  if (swiper_image_) {
    swiper_image_->SetFixedWidth(kPlaceholderWidth);
    swiper_image_->SetFixedHeight(kPlaceholderHeight);
    if (picture_) picture_->ClearPicture();
    SetPictureFile(QDownloadIconMgr::kDefaultImage);
  }
  Resize(kPlaceholderWidth, kPlaceholderHeight);
  CenterWindow();
}

void SwiperForm::OnPictureArrived() {
  // Looking through the list again queues a picture fetched ahead that just arrived to be prepared.
  const std::wstring url = GetCurrentImageUrl();
  // It arrived while this one shows: nothing changes on screen.
  if (!IsLoading()) return;
  if (ShowKeptPicture(url) != PictureState::kMissing) return;
  // Another picture arrived (one asked for before a turn) while this one is still on its way: keep waiting.
  const std::wstring name = QDownloadIconMgr::PictureFileName(url);
  const std::wstring folder = QDownloadIconMgr::GetInstance().PictureFolder();
  if (name.empty() || folder.empty() || !platform::fs::PathFileExists(folder + name)) return;
  // This picture arrived but is none the carousel shows.
  ShowArrivedButRefused();
}

void SwiperForm::ShowArrivedButRefused() {
  StopLoadingThread();
  ShowPicture(true);
  ShowPlaceholder();
}

void SwiperForm::OnTurn(WPARAM direction) {
  index_ = TurnIndex(index_, direction, imageCount_);
  ShowImage();
}

void SwiperForm::OnTick(WPARAM value) {
  // A tick posted just before its thread was stopped changes nothing.
  if (!img_loading_ || !loadingThread_) return;
  img_loading_->SetValue(static_cast<double>(value));
  img_loading_->Invalidate();
}

LRESULT SwiperForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!parentMode_) {
    switch (message) {
      case WM_ZEDAROV_ICON_READY:
        OnPictureArrived();
        break;
      case WM_ZEDAROV_SWIPER_TURN:
        OnTurn(wParam);
        break;
      case WM_ZEDAROV_SWIPER_TICK:
        OnTick(wParam);
        break;
      default:
        if (message == PicturesPreparedMessage()) OnPicturesPrepared();
        break;
    }
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}
