// Draws every picture of the default skin with Cairo and writes them into a theme folder:
//   make_skin_pictures <theme root>     (e.g. skin/themes/default)
// The pictures are plain geometry in the product's colours, so they are reproducible from this file alone. Small
// pictures also get an @150 variant drawn at that scale, so enlarged windows stay crisp. Button pictures are
// strips of equal frames side by side (normal, hot, pushed[, disabled]); skins pick a frame with source='…'.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A colour with 0..1 components, as cairo takes them; alpha defaults to opaque.
struct Rgba {
  double r, g, b, a = 1.0;
};
// Splits 0xRRGGBB into 0..1 parts: 0x3d86f8 gives red 61/255, green 134/255 and blue 248/255.
Rgba Hex(std::uint32_t rgb, double a = 1.0) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
}

// The product's palette.
const Rgba kBlue = Hex(0x3d86f8);
const Rgba kBlueDark = Hex(0x2a6fdc);
const Rgba kBlueLight = Hex(0xe8f1fe);
const Rgba kGrey = Hex(0x999999);
const Rgba kGreyDark = Hex(0x666666);
const Rgba kLine = Hex(0xdddddd);
const Rgba kRed = Hex(0xfc4242);
const Rgba kGreen = Hex(0x2fbf71);
const Rgba kWhite = Hex(0xffffff);

void Set(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Four quarter arcs traced clockwise from the top-right corner. It is a new sub-path, so it does
// not join a path already begun.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Strokes with round caps and joins, which clears the current path for the next shape.
void Stroke(cairo_t* cr, const Rgba& c, double width) {
  Set(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void Fill(cairo_t* cr, const Rgba& c) {
  Set(cr, c);
  cairo_fill(cr);
}

// A new sub-path, so no line is drawn from the previous current point to the circle.
void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

// Two diagonals of a square with side 2 × half, centred on (cx, cy).
void Cross(cairo_t* cr, double cx, double cy, double half, const Rgba& c, double width) {
  cairo_move_to(cr, cx - half, cy - half);
  cairo_line_to(cr, cx + half, cy + half);
  cairo_move_to(cr, cx + half, cy - half);
  cairo_line_to(cr, cx - half, cy + half);
  Stroke(cr, c, width);
}

// Chevron pointing left (dir -1), right (1), up (-2) or down (2), centred on (cx, cy).
void Chevron(cairo_t* cr, double cx, double cy, double size, int dir, const Rgba& c, double width) {
  // For size 12 and dir -1: s is 6 and d is -3, so the path runs (cx+3, cy-6) → (cx-3, cy) →
  // (cx+3, cy+6), with the tip on the left.
  double s = size / 2;
  if (dir == -1 || dir == 1) {
    double d = dir * s / 2;
    cairo_move_to(cr, cx - d, cy - s);
    cairo_line_to(cr, cx + d, cy);
    cairo_line_to(cr, cx - d, cy + s);
  } else {
    // Integer division turns -2 and 2 into -1 and 1. With -2 the tip lands at cy - s/2, pointing
    // up.
    double d = (dir / 2) * s / 2;
    cairo_move_to(cr, cx - s, cy - d);
    cairo_line_to(cr, cx, cy + d);
    cairo_line_to(cr, cx + s, cy - d);
  }
  Stroke(cr, c, width);
}

// The points are fractions of size, so the check mark scales with its size × size box at (x, y).
void Tick(cairo_t* cr, double x, double y, double size, const Rgba& c, double width) {
  cairo_move_to(cr, x + size * 0.18, y + size * 0.52);
  cairo_line_to(cr, x + size * 0.42, y + size * 0.74);
  cairo_line_to(cr, x + size * 0.82, y + size * 0.30);
  Stroke(cr, c, width);
}

// The product mark: a blue rounded square holding a white box with a downward arrow.
void Logo(cairo_t* cr, double size) {
  // The corner radius is 22% of the side. The gradient runs from top to bottom over the full
  // height.
  RoundRect(cr, 0, 0, size, size, size * 0.22);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, size);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0.36, 0.62, 1.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0.16, 0.44, 0.86);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  // u maps a 32-unit design grid onto size. At 72 pixels u is 2.25, so the box starts at (15.75,
  // 27).
  double u = size / 32;
  RoundRect(cr, 7 * u, 12 * u, 18 * u, 13 * u, 2 * u);
  Stroke(cr, kWhite, 2.2 * u);
  cairo_move_to(cr, 16 * u, 5 * u);
  cairo_line_to(cr, 16 * u, 19 * u);
  cairo_move_to(cr, 11.5 * u, 14.5 * u);
  cairo_line_to(cr, 16 * u, 19 * u);
  cairo_line_to(cr, 20.5 * u, 14.5 * u);
  Stroke(cr, kWhite, 2.2 * u);
}

using Draw = std::function<void(cairo_t*)>;
// Draws one frame of a strip: frame index and its width.
using DrawFrame = std::function<void(cairo_t*, int frame, double w, double h)>;

// width and height are pixels at 100%. draw always paints in those units, and WritePng scales the
// context for other sizes.
struct Picture {
  std::string name;
  int width;
  int height;
  Draw draw;
  bool variants = true;  // also write name@150
};

// The frames sit side by side: btn_back at 30 × 30 with 4 frames is 120 × 30. Each frame is
// translated to its own origin and clipped to its cell, so a glyph cannot spill into a neighbour.
// Save and restore undo both before the next frame. The lambda copies draw, so it outlives this
// call.
Picture Strip(std::string name, int frame_w, int frame_h, int frames, DrawFrame draw) {
  return {std::move(name), frame_w * frames, frame_h, [=](cairo_t* cr) {
            for (int i = 0; i < frames; ++i) {
              cairo_save(cr);
              cairo_translate(cr, i * frame_w, 0);
              cairo_rectangle(cr, 0, 0, frame_w, frame_h);
              cairo_clip(cr);
              draw(cr, i, frame_w, frame_h);
              cairo_restore(cr);
            }
          }};
}

// Frames of a head or frame button: a light disc behind the glyph when hot or pushed.
Rgba HoverBack(int frame, bool on_dark) {
  if (frame == 0 || frame == 3) return {0, 0, 0, 0};  // normal and disabled have no disc
  // Pushed is stronger than hot: white at 30% against 18% on dark heads, and black at 12% against
  // 6% on light ones.
  if (on_dark) return Hex(0xffffff, frame == 1 ? 0.18 : 0.30);
  return Hex(0x000000, frame == 1 ? 0.06 : 0.12);
}
// A disabled glyph fades. On a light background the normal glyph is mid grey and the hot or pushed
// glyph is darker.
Rgba GlyphColour(int frame, bool on_dark) {
  if (on_dark) return frame == 3 ? Hex(0xffffff, 0.45) : kWhite;
  return frame == 3 ? Hex(0xcccccc) : (frame == 0 ? kGreyDark : Hex(0x333333));
}

// Each frame gets a rounded backing inset by 1 pixel, then the glyph in the frame's colour. The
// fully transparent fill for normal and disabled frames still clears the path, so the glyph starts
// on an empty one.
DrawFrame FrameButton(std::function<void(cairo_t*, double w, double h, const Rgba&)> glyph, bool on_dark) {
  return [=](cairo_t* cr, int frame, double w, double h) {
    RoundRect(cr, 1, 1, w - 2, h - 2, 3);
    Fill(cr, HoverBack(frame, on_dark));
    glyph(cr, w, h, GlyphColour(frame, on_dark));
  };
}

// Eight spokes 45° apart run from 0.7 r to r and are stroked thickly so they read as teeth. A ring
// of radius 0.62 r is stroked after them.
void Gear(cairo_t* cr, double cx, double cy, double r, const Rgba& c) {
  for (int i = 0; i < 8; ++i) {
    double a = i * kPi / 4;
    cairo_move_to(cr, cx + std::cos(a) * r * 0.7, cy + std::sin(a) * r * 0.7);
    cairo_line_to(cr, cx + std::cos(a) * r, cy + std::sin(a) * r);
  }
  Stroke(cr, c, r * 0.3);
  Circle(cr, cx, cy, r * 0.62);
  Stroke(cr, c, r * 0.22);
}

void Spinner(cairo_t* cr, double cx, double cy, double r, double dot, int step, int count, const Rgba& c) {
  for (int i = 0; i < count; ++i) {
    // Dot 0 sits at the top (angle -π/2) and the others follow clockwise.
    double a = 2 * kPi * i / count - kPi / 2;
    // age counts the steps since dot i was the lit one. Adding count keeps the remainder from
    // going negative.
    int age = (step - i + count) % count;
    Rgba shade = c;
    // With count 9 and step 0, dot 0 has age 0 and is opaque, while dot 1 has age 8 and alpha 1 −
    // 0.8 × 8/9 ≈ 0.29.
    shade.a = 1.0 - 0.8 * age / count;
    Circle(cr, cx + std::cos(a) * r, cy + std::sin(a) * r, dot);
    Fill(cr, shade);
  }
}

// Each entry becomes name under cef/skin/images and, unless variants is false, also name@150.
std::vector<Picture> FormPictures() {
  std::vector<Picture> p;
  p.push_back({"logo.png", 32, 32, [](cairo_t* cr) { Logo(cr, 32); }});
  p.push_back({"logo_big.png", 72, 72, [](cairo_t* cr) { Logo(cr, 72); }});
  p.push_back({"feedback_logo.png", 16, 16, [](cairo_t* cr) { Logo(cr, 16); }});
  p.push_back({"img_about_bg.png", 390, 440, [](cairo_t* cr) {
                 // The gradient spans only the top 220 pixels. Cairo's default pad extension keeps
                 // everything below it white.
                 cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 220);
                 cairo_pattern_add_color_stop_rgb(g, 0, 0.80, 0.88, 1.0);
                 cairo_pattern_add_color_stop_rgb(g, 1, 1, 1, 1);
                 cairo_rectangle(cr, 0, 0, 390, 440);
                 cairo_set_source(cr, g);
                 cairo_fill(cr);
                 cairo_pattern_destroy(g);
                 for (int i = 0; i < 3; ++i) {  // soft hills behind the logo
                   // Three translucent white layers, each closed along the bottom edge. Where more
                   // layers overlap, the area comes out lighter.
                   cairo_move_to(cr, 0, 150 + i * 18);
                   cairo_curve_to(cr, 130, 110 + i * 20, 260, 190 + i * 12, 390, 140 + i * 16);
                   cairo_line_to(cr, 390, 440);
                   cairo_line_to(cr, 0, 440);
                   cairo_close_path(cr);
                   Fill(cr, Hex(0xffffff, 0.35));
                 }
               }, false});
  // Only the back button has a fourth frame, for disabled.
  p.push_back(Strip("btn_back.png", 30, 30, 4, FrameButton([](cairo_t* cr, double w, double h, const Rgba& c) {
                      Chevron(cr, w / 2, h / 2, 12, -1, c, 2);
                    }, true)));
  p.push_back(Strip("btn_menu.png", 30, 30, 3, FrameButton([](cairo_t* cr, double w, double h, const Rgba& c) {
                      for (int i = -1; i <= 1; ++i) {
                        cairo_move_to(cr, w / 2 - 7, h / 2 + i * 5);
                        cairo_line_to(cr, w / 2 + 7, h / 2 + i * 5);
                      }
                      Stroke(cr, c, 1.6);
                    }, true)));
  p.push_back(Strip("btn_min.png", 30, 30, 3, FrameButton([](cairo_t* cr, double w, double h, const Rgba& c) {
                      cairo_move_to(cr, w / 2 - 7, h / 2);
                      cairo_line_to(cr, w / 2 + 7, h / 2);
                      Stroke(cr, c, 1.6);
                    }, true)));
  p.push_back(Strip("btn_close.png", 30, 30, 3, FrameButton([](cairo_t* cr, double w, double h, const Rgba& c) {
                      Cross(cr, w / 2, h / 2, 6, c, 1.6);
                    }, true)));
  p.push_back(Strip("btn_down.png", 30, 30, 3, FrameButton([](cairo_t* cr, double w, double h, const Rgba& c) {
                      cairo_move_to(cr, w / 2, h / 2 - 8);
                      cairo_line_to(cr, w / 2, h / 2 + 4);
                      cairo_move_to(cr, w / 2 - 5, h / 2 - 1);
                      cairo_line_to(cr, w / 2, h / 2 + 4);
                      cairo_line_to(cr, w / 2 + 5, h / 2 - 1);
                      cairo_move_to(cr, w / 2 - 8, h / 2 + 8);
                      cairo_line_to(cr, w / 2 + 8, h / 2 + 8);
                      Stroke(cr, c, 1.8);
                    }, true)));
  // Drawn without FrameButton, so it has no backing disc. The magnifier is grey when normal and
  // blue when hot or pushed.
  p.push_back(Strip("btn_search.png", 34, 34, 3, [](cairo_t* cr, int frame, double w, double h) {
                      cairo_new_path(cr);
                      Circle(cr, w / 2 - 2, h / 2 - 2, 6);
                      cairo_move_to(cr, w / 2 + 2.5, h / 2 + 2.5);
                      cairo_line_to(cr, w / 2 + 7, h / 2 + 7);
                      Stroke(cr, frame == 0 ? kGrey : kBlue, 2);
                    }));
  p.push_back(Strip("btn_dialog_close.png", 20, 20, 3, FrameButton([](cairo_t* cr, double w, double h, const Rgba& c) {
                      Cross(cr, w / 2, h / 2, 4.5, c, 1.4);
                    }, false)));
  p.push_back(Strip("btn_settings.png", 20, 20, 3, FrameButton([](cairo_t* cr, double w, double h, const Rgba& c) {
                      Gear(cr, w / 2, h / 2, 6.5, c);
                    }, false)));
  // A bin outline: the lid line, a handle above it, then the tapering body. It is grey when normal
  // and red otherwise.
  p.push_back(Strip("btn_del.png", 16, 16, 3, [](cairo_t* cr, int frame, double, double) {
                      Rgba c = frame == 0 ? kGrey : kRed;
                      cairo_move_to(cr, 2.5, 4);
                      cairo_line_to(cr, 13.5, 4);
                      cairo_move_to(cr, 6, 4);
                      cairo_line_to(cr, 6.5, 2);
                      cairo_line_to(cr, 9.5, 2);
                      cairo_line_to(cr, 10, 4);
                      cairo_move_to(cr, 4, 5);
                      cairo_line_to(cr, 5, 14);
                      cairo_line_to(cr, 11, 14);
                      cairo_line_to(cr, 12, 5);
                      Stroke(cr, c, 1.3);
                    }));
  p.push_back(Strip("btn_retry.png", 16, 16, 3, [](cairo_t* cr, int frame, double, double) {
                      Rgba c = frame == 0 ? kGrey : kBlue;
                      cairo_new_path(cr);
                      // The arc runs from -0.35π round to 1.5π, leaving a gap near the top right
                      // where the arrowhead goes.
                      cairo_arc(cr, 8, 8, 5, -kPi * 0.35, kPi * 1.5);
                      Stroke(cr, c, 1.4);
                      cairo_move_to(cr, 13.5, 2.5);
                      cairo_line_to(cr, 12.5, 6);
                      cairo_line_to(cr, 9, 5.2);
                      Stroke(cr, c, 1.4);
                    }));
  p.push_back({"ellipse_progress_bg.png", 30, 30, [](cairo_t* cr) {
                 Circle(cr, 15, 15, 12);
                 Stroke(cr, Hex(0xffffff, 0.35), 3);
               }});
  p.push_back({"img_red_dot.png", 8, 8, [](cairo_t* cr) {
                 Circle(cr, 4, 4, 4);
                 Fill(cr, kRed);
               }});
  p.push_back({"img_red_dot_big.png", 16, 16, [](cairo_t* cr) {
                 Circle(cr, 8, 8, 7);
                 Fill(cr, kRed);
                 // Fill cleared the path, so the circle is traced again for the white ring.
                 Circle(cr, 8, 8, 7);
                 Stroke(cr, kWhite, 1.5);
               }});
  p.push_back(Strip("img_loading.png", 230, 280, 9, [](cairo_t* cr, int frame, double w, double) {
                      Spinner(cr, w / 2, 120, 30, 6, frame, 9, kBlue);
                    }));
  // Nine frames make the strip 2070 pixels wide. Strip always returns variants as true, so it is
  // switched off after the push and no @150 copy is made.
  p.back().variants = false;
  p.push_back({"img_title_state_over.png", 16, 16, [](cairo_t* cr) {
                 Circle(cr, 8, 8, 7.5);
                 Fill(cr, kGreen);
                 Tick(cr, 1, 1, 14, kWhite, 1.8);
               }});
  auto tab_picture = [](bool left_selected) {
    return [=](cairo_t* cr) {
      // The 0.5 offsets put the 1-pixel outline on pixel centres, which keeps it sharp.
      RoundRect(cr, 0.5, 0.5, 269, 29, 15);
      Stroke(cr, kBlue, 1);
      double x = left_selected ? 0 : 135;
      cairo_save(cr);
      RoundRect(cr, 0.5, 0.5, 269, 29, 15);
      // Clipping to the same rounded outline keeps the filled half's outer corners round. x picks
      // the left or right 135-pixel half.
      cairo_clip(cr);
      cairo_rectangle(cr, x, 0, 135, 30);
      Fill(cr, kBlue);
      cairo_restore(cr);
    };
  };
  p.push_back({"tab_downloading.png", 270, 30, tab_picture(true)});
  p.push_back({"tab_downloadfinish.png", 270, 30, tab_picture(false)});
  p.push_back({"ic_finish.png", 100, 100, [](cairo_t* cr) {
                 Circle(cr, 50, 50, 46);
                 Fill(cr, kGreen);
                 // A 72-pixel tick box at (14, 14) is centred on the circle at (50, 50).
                 Tick(cr, 14, 14, 72, kWhite, 7);
               }});
  p.push_back({"question_up.png", 12, 12, [](cairo_t* cr) { Chevron(cr, 6, 6, 9, -2, kGrey, 1.5); }});
  p.push_back({"question_down.png", 12, 12, [](cairo_t* cr) { Chevron(cr, 6, 6, 9, 2, kGrey, 1.5); }});
  p.push_back(Strip("btn_install_hotword.png", 56, 20, 3, [](cairo_t* cr, int frame, double w, double h) {
                      // The radius of 9.5 is half the 19-pixel inner height, which gives a pill
                      // shape. cairo_fill_preserve keeps the path for the outline.
                      RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 9.5);
                      if (frame > 0) {
                        Set(cr, frame == 1 ? kBlueLight : Hex(0xd3e3fd));
                        cairo_fill_preserve(cr);
                      }
                      Stroke(cr, kBlue, 1);
                    }));
  p.push_back({"edit_bg.png", 222, 24, [](cairo_t* cr) {
                 cairo_rectangle(cr, 0.5, 0.5, 221, 23);
                 Set(cr, Hex(0xf5f5f5));
                 cairo_fill_preserve(cr);
                 Stroke(cr, kLine, 1);
               }});
  p.push_back({"default_soft_icon.png", 48, 48, [](cairo_t* cr) {
                 RoundRect(cr, 2, 2, 44, 44, 9);
                 Fill(cr, Hex(0xb8c4d6));
                 RoundRect(cr, 11, 13, 26, 22, 3);
                 Stroke(cr, kWhite, 2.5);
                 cairo_move_to(cr, 11, 19);
                 cairo_line_to(cr, 37, 19);
                 Stroke(cr, kWhite, 2.5);
               }});
  p.push_back({"image_default.png", 400, 300, [](cairo_t* cr) {
                 cairo_rectangle(cr, 0, 0, 400, 300);
                 Fill(cr, Hex(0xeef1f5));
                 Circle(cr, 260, 110, 24);
                 Fill(cr, Hex(0xcfd8e3));
                 cairo_move_to(cr, 90, 220);
                 cairo_line_to(cr, 170, 130);
                 cairo_line_to(cr, 230, 190);
                 cairo_line_to(cr, 260, 160);
                 cairo_line_to(cr, 310, 220);
                 cairo_close_path(cr);
                 Fill(cr, Hex(0xcfd8e3));
               }, false});
  p.push_back({"qq_sign.png", 16, 16, [](cairo_t* cr) {
                 RoundRect(cr, 1, 2, 14, 10, 4);
                 cairo_move_to(cr, 4, 11);
                 cairo_line_to(cr, 3, 15);
                 cairo_line_to(cr, 8, 12);
                 Fill(cr, kBlue);
               }});
  auto check_frames = [](bool round) {
    // unticked normal, unticked hot, ticked normal, ticked hot
    return [=](cairo_t* cr, int frame, double w, double h) {
      // Frames 0 and 1 are unticked and frames 2 and 3 are ticked; odd frames are hot.
      bool ticked = frame >= 2;
      bool hot = frame % 2 == 1;
      if (round) {
        Circle(cr, w / 2, h / 2, w / 2 - 1);
      } else {
        RoundRect(cr, 1, 1, w - 2, h - 2, 2);
      }
      if (ticked) {
        Set(cr, hot ? kBlueDark : kBlue);
        cairo_fill(cr);
        if (round) {
          // On a 14-pixel radio the white centre dot has radius 2.8.
          Circle(cr, w / 2, h / 2, w / 5);
          Fill(cr, kWhite);
        } else {
          Tick(cr, 1, 1, w - 2, kWhite, 1.6);
        }
      } else {
        Set(cr, kWhite);
        // The white fill keeps the path, then the same path is stroked as the border.
        cairo_fill_preserve(cr);
        Stroke(cr, hot ? kBlue : Hex(0xbbbbbb), 1);
      }
    };
  };
  p.push_back(Strip("checkbox.png", 14, 14, 4, check_frames(false)));
  p.push_back(Strip("radio.png", 14, 14, 4, check_frames(true)));
  p.push_back(Strip("swiper_close.png", 40, 40, 3, [](cairo_t* cr, int frame, double w, double h) {
                      Circle(cr, w / 2, h / 2, w / 2 - 1);
                      Fill(cr, Hex(0x000000, frame == 0 ? 0.35 : 0.55));
                      Cross(cr, w / 2, h / 2, 8, kWhite, 2.5);
                    }));
  // One strip per direction. dir is captured, so the chevron points left for -1 and right for 1.
  for (int dir : {-1, 1}) {
    p.push_back(Strip(dir < 0 ? "swiper_left.png" : "swiper_right.png", 75, 250, 3,
                      [dir](cairo_t* cr, int frame, double w, double h) {
                        RoundRect(cr, 6, 6, w - 12, h - 12, 10);
                        Fill(cr, Hex(0x000000, frame == 0 ? 0.25 : 0.45));
                        Chevron(cr, w / 2, h / 2, 34, dir, kWhite, 4);
                      }));
  }
  p.push_back({"img_clean.png", 160, 160, [](cairo_t* cr) {
                 Circle(cr, 80, 80, 76);
                 Fill(cr, kBlueLight);
                 RoundRect(cr, 36, 56, 88, 50, 8);
                 Fill(cr, kBlue);
                 Circle(cr, 104, 92, 5);
                 Fill(cr, kWhite);
                 cairo_move_to(cr, 46, 70);
                 cairo_line_to(cr, 86, 70);
                 Stroke(cr, kWhite, 4);
               }, false});
  return p;
}

// Pictures of the menu and toast windows, which read their own skin folders.
std::vector<Picture> ToastPictures() {
  std::vector<Picture> p;
  // The same close button as in the form set, written again into the toast folder.
  p.push_back(Strip("btn_dialog_close.png", 20, 20, 3, FrameButton([](cairo_t* cr, double w, double h, const Rgba& c) {
                      Cross(cr, w / 2, h / 2, 4.5, c, 1.4);
                    }, false)));
  return p;
}

std::vector<Picture> PublicPictures() {
  std::vector<Picture> p;
  // A 9-slice shadow: corners of 30, fading outwards from a 13-pixel band edge.
  p.push_back({"shadow/shadow.png", 80, 80, [](cairo_t* cr) {
                 // Nested layers: the band darkens towards the content's edge.
                 for (int inset = 0; inset < 13; ++inset) {
                   // The radius shrinks with the inset, from 19 at the rim to 7 at the innermost
                   // layer. Each layer adds 2.2% black over those below it, so the inner edge of
                   // the band reaches about 25% (1 − 0.978^13).
                   RoundRect(cr, inset, inset, 80 - 2 * inset, 80 - 2 * inset, 19 - inset);
                   Fill(cr, Hex(0x000000, 0.022));
                 }
                 // CLEAR erases the 54 × 54 middle, from 13 to 67, so the content area stays
                 // transparent. The operator does not carry over, because WritePng gives each
                 // picture its own context.
                 cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                 cairo_rectangle(cr, 13, 13, 54, 54);
                 cairo_fill(cr);
               }, false});
  p.push_back({"icon/app.png", 64, 64, [](cairo_t* cr) { Logo(cr, 64); }, false});
  return p;
}

bool WritePng(const std::filesystem::path& file, const Picture& picture, int percent) {
  // Rounds to the nearest pixel: 75 at 150% gives (11250 + 50) / 100 = 113.
  int w = (picture.width * percent + 50) / 100;
  int h = (picture.height * percent + 50) / 100;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  // Because the context is scaled, each Draw works in 100% units and needs no knowledge of the
  // percent.
  cairo_scale(cr, percent / 100.0, percent / 100.0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  picture.draw(cr);
  cairo_destroy(cr);
  // A name can contain a subfolder, as shadow/shadow.png does, so the parent folder is created
  // first.
  std::filesystem::create_directories(file.parent_path());
  bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

std::filesystem::path VariantName(const std::filesystem::path& file, int percent) {
  std::filesystem::path out = file;
  out.replace_filename(file.stem().string() + "@" + std::to_string(percent) + file.extension().string());
  return out;
}

// Stops at the first failed write; the pictures already written stay on disk.
bool WriteAll(const std::filesystem::path& folder, const std::vector<Picture>& pictures) {
  for (const Picture& picture : pictures) {
    std::filesystem::path file = folder / picture.name;
    if (!WritePng(file, picture, 100)) return false;
    if (picture.variants && !WritePng(VariantName(file, 150), picture, 150)) return false;
  }
  return true;
}

// An animated GIF of a small spinner. Each pixel is written as its own 8-bit LZW code with a clear code before
// the code table would outgrow 8 bits, which every decoder reads and which needs no compressor.
bool WriteLoadingGif(const std::filesystem::path& file) {
  constexpr int kSize = 16;
  constexpr int kFrames = 8;
  constexpr int kColours = 128;  // palette entries; LZW minimum code size 7 → 8-bit codes
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a', kSize, 0, kSize, 0, 0xf6, 0, 0};
  // Palette: 0 transparent, 1..127 the blue from faint to full.
  for (int i = 0; i < kColours; ++i) {
    // t runs from 0 to 1 across the 128 entries, blending each channel from 255 at entry 0 to the
    // spinner blue at entry 127.
    double t = i / double(kColours - 1);
    out.push_back(static_cast<std::uint8_t>(255 - (255 - 0x3d) * t));
    out.push_back(static_cast<std::uint8_t>(255 - (255 - 0x86) * t));
    out.push_back(static_cast<std::uint8_t>(255 - (255 - 0xf8) * t));
  }
  const std::uint8_t loop[] = {0x21, 0xff, 0x0b, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  out.insert(out.end(), std::begin(loop), std::end(loop));
  for (int frame = 0; frame < kFrames; ++frame) {
    // Draw the frame with Cairo, then map coverage to palette entries.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    // An alpha-only surface with an opaque source, so each dot's alpha lands as 0..255 coverage
    // per pixel.
    Spinner(cr, 8, 8, 5.5, 1.8, frame, kFrames, {0, 0, 0, 1});
    cairo_destroy(cr);
    // Flush before reading the pixels directly. Rows are stride bytes apart, which can be more
    // than kSize.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint8_t> codes;
    int since_clear = 0;
    // Each frame's code stream opens with the clear code, 128.
    codes.push_back(kColours);  // clear
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // The code table starts with 130 entries (128 colours, clear and end) and grows by one for
        // each code after the first. It therefore stays within 8 bits until 256 entries, and a
        // clear every 120 pixels keeps it below that.
        if (since_clear == 120) {
          codes.push_back(kColours);
          since_clear = 0;
        }
        int a = data[y * stride + x];
        // Coverage 0 maps to the transparent entry. Any other coverage maps onto 1..127: a = 1
        // gives 1, and a = 255 gives 1 + 126 = 127.
        codes.push_back(static_cast<std::uint8_t>(a == 0 ? 0 : 1 + a * (kColours - 2) / 255));
        ++since_clear;
      }
    }
    codes.push_back(kColours + 1);  // end
    cairo_surface_destroy(surface);
    const std::uint8_t control[] = {0x21, 0xf9, 4, 0x09, 10, 0, 0, 0};  // 100 ms, transparent index 0, restore
    out.insert(out.end(), std::begin(control), std::end(control));
    const std::uint8_t descriptor[] = {0x2c, 0, 0, 0, 0, kSize, 0, kSize, 0, 0};
    out.insert(out.end(), std::begin(descriptor), std::end(descriptor));
    // The LZW minimum code size, 7, which fits 128 colours.
    out.push_back(7);
    // The data goes in sub-blocks of at most 255 bytes, each led by its length. Every code is
    // exactly 8 bits, so each code fills one byte and needs no bit packing.
    for (std::size_t i = 0; i < codes.size(); i += 255) {
      std::size_t n = std::min<std::size_t>(255, codes.size() - i);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(i),
                 codes.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    // A zero-length sub-block ends the frame's data.
    out.push_back(0);
  }
  out.push_back(0x3b);
  // The folder is not created here. main writes the GIF after the cef pictures, whose WriteAll
  // already created this folder.
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Fails if the write was short or if closing fails.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means a usage error, 1 means a failed write and 0 means success.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <theme root, e.g. skin/themes/default>\n", argv[0]);
    return 2;
  }
  std::filesystem::path root = argv[1];
  // && stops at the first failure, so the later folders and the GIF are skipped. The GIF has to
  // come last, because its folder exists only after the cef pictures are written.
  bool ok = WriteAll(root / "cef/skin/images", FormPictures()) &&
            WriteAll(root / "toast/skin/images", ToastPictures()) && WriteAll(root / "public", PublicPictures()) &&
            WriteLoadingGif(root / "cef/skin/images/uninstall_loading.gif");
  if (!ok) std::fprintf(stderr, "could not write the pictures under %s\n", root.c_str());
  return ok ? 0 : 1;
}
