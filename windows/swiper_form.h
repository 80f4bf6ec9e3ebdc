#pragma once
// SwiperForm: the picture carousel the catalogue page opens with the page function "swiper". Two of them make the
// carousel over the main window:
//  - the frame (parent mode: built with an empty image text and index 0, skin "swiper_parent.xml"): a
//    half-transparent cover with a close button and the left and right arrows, which post WM_ZEDAROV_SWIPER_TURN
//    (1 previous, 2 next) to the image window;
//  - the image window (skin "swiper.xml"): one picture of the page's list {"src": [URL, ...]} at its natural size
//    within limits, centred over the frame, or a turning ring while the picture downloads.
//
// How the main window opens it (after HasPictureAt, and after closing a carousel it opened before):
//
//   auto* frame = new SwiperForm("", 0);                     // the kit owns both once created
//   frame->Create(main_hwnd, L"SwiperForm", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0);
//   const ui::UiRect r = main->GetWindowRect(false);         // the main window without its shadow band
//   frame->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), 0);
//   frame->ShowWindow(true, true);
//   auto* image = new SwiperForm(images_utf8, index);        // the page's "images" text, as UTF-8
//   image->Create(frame->GetHWND(), L"SwiperForm", WS_POPUP, WS_EX_TOOLWINDOW, true, r);
//   image->ShowWindow(true, true);
//   frame->SetImageWindow(image->GetHWND());
//
// Closing the frame (WM_CLOSE, as its close button does) closes the image window it owns. Pictures come through
// the icon cache's picture folder (QDownloadIconMgr): one not there yet is queued and announced with
// WM_ZEDAROV_ICON_READY; with 1 to 6 pictures the others are fetched ahead. The picture on screen is asked for as
// such, so the icon cache fetches it before those fetched ahead, and the window's requests end with it. A picture
// that arrived but is none the carousel shows (it does not decode, or its header names more pixels than the icon
// cache allows) shows the skin's placeholder picture; one that never arrives keeps the ring turning until the user
// turns or closes. While the ring turns the image window is only as large as the ring, so the frame's arrows and
// close button stay within reach. A list with no picture to show at the index closes the carousel. The ring's
// thread ends with its window.
//
// No picture is decoded on the UI thread: each is decoded and scaled to its place on the window's one preparing
// thread (SwiperFormPreparer, which ends with its window), the picture on screen before those fetched ahead, while
// the ring turns; the copy is kept (SwiperFormPicture), so turning between pictures copies pixels. Only an
// animated picture is left to the kit, which plays its frames.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/event_args.h"
#include "kit/windows/window_impl_base.h"
#include "platform/thread/thread_handle.h"

namespace ui {
class CircleProgress;
}  // namespace ui
class SwiperFormPicture;
class SwiperFormPreparer;

class SwiperForm : public ui::WindowImplBase {
 public:
  static constexpr wchar_t kClassName[] = L"SwiperForm";
  // The ring's thread posts WM_ZEDAROV_SWIPER_TICK this often.
  static constexpr std::uint32_t kTickMs = 40;
  // Only lists this short are fetched ahead.
  static constexpr int kMaxPrefetched = 6;

  // `imageText`: the page's JSON text of the pictures, UTF-8. Parent mode when it is empty and `index` is 0.
  SwiperForm(std::string imageText, int index);
  ~SwiperForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The frame's image window, which its arrows turn.
  void SetImageWindow(HWND image) { imageWindow_ = image; }

  // The URL at the current index (empty when there is none), fetching the others ahead when the list is short.
  std::wstring GetCurrentImageUrl();
  void ShowImage();
  void SetImage(const std::wstring& path);
  void SetLoading(bool on);

  bool IsParentMode() const { return parentMode_; }
  int CurrentIndex() const { return index_; }
  int ImageCount() const { return imageCount_; }
  bool IsLoading() const { return loadingThread_.IsValid(); }
  // Pictures fetched ahead are being decoded and scaled, or wait for it.
  bool IsPreparingAhead() const;

  // Design size a picture of w by h is shown at: wider than 800 → 800 wide; otherwise higher than 450 → 450 high,
  // and then magnified 3 times below 200 wide, 2 times below 300 wide.
  static ui::UiSize FitImage(int width, int height);
  // The index after a turn (1 previous, 2 next), wrapping within `count` pictures.
  static int TurnIndex(int index, WPARAM direction, int count);
  // The ring's value after `value`: 3 more, from 3 again once it passed 100 (3, 6, ... 99, 102, 3, ...).
  static int NextTick(int value);
  // Ring threads running in the process (each ends with its window).
  static int RunningLoadingThreads();
  // Whether the page's image text (UTF-8) has a picture URL at `index`: when not, the carousel would have nothing
  // to show and closes at once, so the main window does not open it.
  static bool HasPictureAt(const std::string& imageText, int index);

 protected:
  std::wstring GetWindowClassName() const override { return kClassName; }
  std::wstring GetSkinFolder() override { return L"cef"; }
  std::wstring GetSkinFile() override;
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& tag) override;

 private:
  bool OnClick(const ui::EventArgs& event);
  void OnPictureArrived();
  void OnTurn(WPARAM direction);
  void OnTick(WPARAM value);
  // A picture of the list other than the one shown, present in the picture folder: queued to be prepared unless it
  // was, as the file is now. False when the file is not there.
  bool PrepareAhead(const std::wstring& url);
  void OnPicturesPrepared();
  enum class PictureState {
    kShown,      // in place of the ring
    kPreparing,  // decoded off this thread now: the ring turns until it is ready
    kMissing,    // no picture file the carousel may show is there
  };
  // Shows the URL's picture when it was prepared as the file is now; otherwise has it prepared first.
  PictureState ShowKeptPicture(const std::wstring& url);
  bool CanShowAtOnce(const std::wstring& url, const std::wstring& path);
  void PrepareFirst(const std::wstring& url, const std::wstring& path);
  // The list's URLs, a non-string entry as an empty one; sets the image count. Empty when the text is no list.
  std::vector<std::wstring> PictureUrls();
  std::wstring CurrentUrl();
  void ShowPlaceholder();
  // The picture place's background picture: a file the kit draws itself, or none while a kept picture shows.
  void SetPictureFile(const std::wstring& path);
  void ShowPicture(bool shown);
  void CloseCarousel();
  void StopLoadingThread();
  void ShowArrivedButRefused();

  platform::ThreadHandle loadingThread_;
  std::unique_ptr<SwiperFormPreparer> preparer_;
  ui::Control* swiper_image_ = nullptr;
  SwiperFormPicture* picture_ = nullptr;  // swiper_image_ as the skin built it
  bool parentMode_;
  std::string imageText_;
  int index_;
  int imageCount_ = 0;
  HWND imageWindow_ = nullptr;
  HWND ownWindow_ = nullptr;  // the image window's own handle, kept for its destruction
  ui::Control* loading_ = nullptr;
  ui::CircleProgress* img_loading_ = nullptr;
  // Pictures prepared and found usable, with the size and time of the file then.
  struct KnownPicture {
    std::wstring path;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    bool animated = false;  // usable, but nothing kept: the kit plays its frames
  };
  std::map<std::wstring, KnownPicture> known_;
  // The file of each URL as it was when queued to be prepared (path unused).
  std::map<std::wstring, KnownPicture> queued_;
};
