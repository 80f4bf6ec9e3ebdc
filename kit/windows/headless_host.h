#pragma once
// The host without a display: positions kept as set, mapping is a flag, and what a real host would have been asked
// (keep-above, owner, sensitivity, move drags) is recorded so tests can read it.

#include <map>
#include <string>
#include <vector>

#include "kit/windows/window_host.h"

namespace kit {

class HeadlessHost : public WindowHost {
 public:
  explicit HeadlessHost(const HostWindowOptions& options) : options_(options) {}

  void SetOuterRect(const ui::UiRect& rect) override { rect_ = rect; }
  ui::UiRect GetOuterRect() const override { return rect_; }
  void SetMapped(bool mapped) override;
  bool IsMapped() const override { return mapped_; }
  void Present() override { ++presents_; }
  void SetSensitive(bool sensitive) override { sensitive_ = sensitive; }
  void SetKeepAbove(bool above) override { keep_above_ = above; }
  void SetTransientFor(WindowHost* owner) override { transient_for_ = owner; }
  void SetIconified(bool iconified) override { iconified_ = iconified; }
  bool IsIconified() const override { return iconified_; }
  void BeginMoveDrag(ui::CPoint client_point) override { move_drags_.push_back(client_point); }
  void QueueRepaint() override { ++repaints_; }
  void PlaceNativeChild(NativeWidget widget, const ui::UiRect& rect, bool visible) override {
    native_children_[widget] = {rect, visible};
  }

  void ShowToolTip(const std::wstring& text, const ui::UiRect& screen_rect) override {
    tool_tip_ = {text, screen_rect, true};
    ++tool_tip_shows_;
  }
  void HideToolTip() override { tool_tip_.shown = false; }

  const HostWindowOptions& options() const { return options_; }
  bool sensitive() const { return sensitive_; }
  bool keep_above() const { return keep_above_; }
  WindowHost* transient_for() const { return transient_for_; }
  int presents() const { return presents_; }
  const std::vector<ui::CPoint>& move_drags() const { return move_drags_; }
  // The outer rect each time the window was mapped: where a user would first have seen it.
  const std::vector<ui::UiRect>& mapped_at() const { return mapped_at_; }
  struct NativeChild {
    ui::UiRect rect;
    bool visible = false;
  };
  const std::map<NativeWidget, NativeChild>& native_children() const { return native_children_; }
  struct ToolTip {
    std::wstring text;
    ui::UiRect rect;
    bool shown = false;
  };
  // The last tooltip put up (shown while it is up) and how many were.
  const ToolTip& tool_tip() const { return tool_tip_; }
  int tool_tip_shows() const { return tool_tip_shows_; }

 private:
  HostWindowOptions options_;
  ui::UiRect rect_;
  bool mapped_ = false;
  bool sensitive_ = true;
  bool keep_above_ = false;
  bool iconified_ = false;
  WindowHost* transient_for_ = nullptr;
  int presents_ = 0;
  int repaints_ = 0;
  std::vector<ui::CPoint> move_drags_;
  std::vector<ui::UiRect> mapped_at_;
  std::map<NativeWidget, NativeChild> native_children_;
  ToolTip tool_tip_;
  int tool_tip_shows_ = 0;
};

class HeadlessHostFactory : public WindowHostFactory {
 public:
  std::unique_ptr<WindowHost> CreateHost(ui::WindowImplBase& window, const HostWindowOptions& options) override;
};

}  // namespace kit
