#pragma once
// Inside the kit only (the window host and offscreen canvases use it): IRenderContext over a Cairo context. The host
// hands over the cairo_t its drawing signal gives; the context borrows it (a reference is held for its lifetime)
// and leaves it as it found it, unwinding clips and alpha layers a caller forgot to pop.

#include <cairo.h>

#include <memory>
#include <vector>

#include "kit/render/offscreen_canvas.h"
#include "kit/render/pango_text_measurer.h"
#include "kit/render/render_context.h"
#include "kit/render/text_layout.h"

namespace kit {

class CairoRenderContext : public ui::IRenderContext {
 public:
  CairoRenderContext(cairo_t* cr, const RenderOptions& options);
  ~CairoRenderContext() override;
  CairoRenderContext(const CairoRenderContext&) = delete;
  CairoRenderContext& operator=(const CairoRenderContext&) = delete;

  void FillRect(const ui::UiRect& rect, ui::Color color) override;
  void FillRoundRect(const ui::UiRect& rect, ui::UiSize round, ui::Color color) override;
  void DrawRect(const ui::UiRect& rect, int width, ui::Color color) override;
  void DrawRoundRect(const ui::UiRect& rect, ui::UiSize round, int width, ui::Color color) override;
  void DrawLine(ui::CPoint from, ui::CPoint to, int width, ui::Color color) override;
  void DrawArc(const ui::UiRect& rect, double start_deg, double sweep_deg, int width, ui::Color color) override;
  void DrawShadow(const ui::UiRect& content, const ui::UiMargin& band, ui::UiSize round) override;
  bool DrawImage(const ui::UiRect& control_rect, const std::wstring& descriptor, int frame) override;
  bool GetImageInfo(const std::wstring& descriptor, ui::ImageInfo* info) override;
  void DrawText(const std::wstring& text, const ui::UiRect& rect, const ui::FontSpec& font, ui::Color color,
                std::uint32_t style) override;
  ui::ITextMeasurer& Measurer() override;
  // A layout of the kit's Pango measurer is drawn as it was laid out; another kind as DrawText draws its text.
  void DrawTextLayout(const ui::ITextLayout& layout, ui::SubpixelPoint origin, ui::Color color) override;
  void DrawBitmap(const ui::Bitmap& bitmap, const ui::UiRect& dest, const ui::UiRect& src,
                  std::uint8_t alpha) override;
  void PushClip(const ui::UiRect& rect, ui::UiSize round) override;
  void PopClip() override;
  void PushAlpha(std::uint8_t alpha) override;
  void PopAlpha() override;
  int MissingGlyphCount() const override { return missing_glyphs_; }

 private:
  enum class Layer { kClip, kAlpha };
  struct Pushed {
    Layer layer;
    std::uint8_t alpha;
  };

  void SetColor(ui::Color color);
  void RoundedRectPath(double x, double y, double w, double h, double rx, double ry);
  void Pop(Layer expected);

  cairo_t* cr_;
  RenderOptions options_;
  UniquePangoContext pango_;
  std::unique_ptr<PangoTextMeasurer> measurer_;
  std::vector<Pushed> pushed_;
  int missing_glyphs_ = 0;
};

}  // namespace kit
