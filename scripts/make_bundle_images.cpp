// Draws every bundle image the application names into one folder (see make-bundle-images).
// Simple, recognisable art: a shape in the subject's or the control's colour and a word or sign.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/canvas.h"

namespace {

using graphics::Canvas;
using graphics::Color;
using graphics::Font;
using graphics::Rect;
using graphics::Size;

enum class Art {
  Badge,     // filled circle, white sign
  Ring,      // white circle with a coloured rim, coloured sign
  Tile,      // filled rounded square, white word
  Bar,       // filled rounded bar with a white word
  Glyph,     // a grey sign on transparent ground
  Dot,       // a small filled dot in the middle, on transparent ground (beside a label that starts inside it)
  Template,  // a coloured rim and word on transparent ground: only the alpha counts where it is tinted
  Line,      // a plain coloured line
  Checkbox,  // rounded square outline, with a tick when the word is "✓"
  Levels,    // three segments, the first `label.size()` of them filled
  Drawn,     // a picture of its own (`drawing`): the product's mark, its start screen, intro pages, heads,
             // the bar controls, the tree's marks and the guides
};

struct Picture {
  std::string name;
  int width;
  int height;
  Art art;
  Color color;
  std::string label;
  // Art::Drawn: draws the whole picture with cairo (paths, gradients) and, for words, the canvas over the
  // same context.
  std::function<void(cairo_t*, Canvas&, double width, double height)> drawing = {};
};

Color hex(unsigned rgb) { return Color::fromRGBA8(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }
Color darker(Color c) { return Color{c.red * 0.75, c.green * 0.75, c.blue * 0.75, c.alpha}; }

const Color kGreen = hex(0x1abc87);
const Color kGrey = hex(0x8d8d8d);
const Color kRed = hex(0xff5252);
const Color kBlue = hex(0x5495ce);

// The largest bold font (up to `largest`) at which the word fits the width on one line.
Font fittingFont(const std::string& word, double width, double largest) {
  Font font = Font::boldSystemFont(largest);
  const auto measurer = graphics::pangoTextMeasurer();
  while (font.pointSize() > 4 && measurer->measure(word, font, graphics::TextLayout{}).size.width > width) {
    font = font.withSize(font.pointSize() * 0.9);
  }
  return font;
}

void word(Canvas& canvas, const Rect& rect, const std::string& text, Color color, double largest) {
  graphics::TextStyle style;
  style.font = fittingFont(text, rect.width() * 0.85, largest);
  style.color = color;
  style.alignment = graphics::TextAlignment::Center;
  style.verticalAlignment = graphics::VerticalAlignment::Center;
  style.numberOfLines = 0;
  style.lineBreak = graphics::LineBreakMode::WordWrap;
  canvas.drawText(text, rect, style);
}

void draw(Canvas& canvas, const Picture& p) {
  const Rect all(0, 0, p.width, p.height);
  const double side = std::min(p.width, p.height);
  switch (p.art) {
    case Art::Badge:
      canvas.fillRoundedRect(all, side / 2, p.color);
      word(canvas, all, p.label, Color::white(), side * 0.5);
      break;
    case Art::Ring:
      canvas.fillRoundedRect(all, side / 2, Color::white());
      canvas.strokeRoundedRect(all, side / 2, std::max(2.0, side / 20), p.color);
      word(canvas, all, p.label, p.color, side * 0.3);
      break;
    case Art::Tile:
      canvas.fillRoundedRect(all, side / 6, p.color);
      word(canvas, all, p.label, Color::white(), side * 0.35);
      break;
    case Art::Bar:
      canvas.fillRoundedRect(all, std::min(side / 2, 8.0), p.color);
      word(canvas, all, p.label, Color::white(), side * 0.45);
      break;
    case Art::Glyph:
      word(canvas, all, p.label, p.color, side * 0.9);
      break;
    case Art::Dot: {
      const double radius = side * 0.14;
      canvas.fillRoundedRect(Rect(p.width / 2.0 - radius, p.height / 2.0 - radius, 2 * radius, 2 * radius), radius,
                             p.color);
      break;
    }
    case Art::Template: {
      const double rim = std::max(1.5, side / 20);
      const Rect inside(rim / 2 + 2, rim / 2 + 2, p.width - rim - 4, p.height - rim - 4);
      canvas.strokeRoundedRect(inside, inside.height() / 2, rim, p.color);
      word(canvas, inside, p.label, p.color, side * 0.3);
      break;
    }
    case Art::Line:
      canvas.fillRect(all, p.color);
      break;
    case Art::Checkbox:
      canvas.fillRoundedRect(all, side / 5, Color::white());
      canvas.strokeRoundedRect(all, side / 5, std::max(1.5, side / 15), p.color);
      if (!p.label.empty()) word(canvas, all, p.label, p.color, side * 0.7);
      break;
    case Art::Drawn:
      break;  // drawn in main, with cairo
    case Art::Levels:
      for (int i = 0; i < 3; ++i) {
        const Rect segment(i * p.width / 3.0 + 1, 1, p.width / 3.0 - 2, p.height - 2);
        canvas.fillRoundedRect(segment, 2, size_t(i) < p.label.size() ? p.color : hex(0xdddddd));
      }
      break;
  }
}

// ---- The designed pictures ----------------------------------------------------------------------------
// The product's own pictures: its mark, the start screen, the four intro pages, the home heads, the set
// headers and the default photo. Words that the screens lay over a picture (the start screen's login
// link, the home head's counts and its "复习计划" button, a set's title on its header) sit on plain
// ground dark enough for their colours: nothing is drawn beneath them.

const Color kInk = hex(0x27333a);       // the ink of drawn words and lines on light ground
const Color kNight = hex(0x07090b);     // the darkest ink: the ground under the words of dark pictures
const Color kMist = hex(0xeef6f2);      // the pale green-grey ground of the intro pictures
const Color kOrange = hex(0xf75b25);    // the review card's "forgotten" side

void setSource(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

void fillCircle(cairo_t* cr, double cx, double cy, double r, Color c) {
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  setSource(cr, c);
  cairo_fill(cr);
}

void roundedPath(cairo_t* cr, const Rect& r, double radius) {
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  radius = std::min(radius, std::min(w, h) / 2);
  cairo_new_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void fillRounded(cairo_t* cr, const Rect& r, double radius, Color c) {
  roundedPath(cr, r, radius);
  setSource(cr, c);
  cairo_fill(cr);
}

// A soft drop shadow under a rounded card: a few widening translucent outlines.
void cardShadow(cairo_t* cr, const Rect& r, double radius) {
  for (int i = 4; i >= 1; --i) {
    const double grow = i * 1.5;
    fillRounded(cr, Rect(r.x() - grow / 2, r.y() - grow / 2 + 3, r.width() + grow, r.height() + grow), radius + grow,
                Color::black().withAlpha(0.025));
  }
}

// A range of hills: a smooth line through `points` (x, y), filled down to `bottom`.
void ridge(cairo_t* cr, const std::vector<std::pair<double, double>>& points, double bottom, Color c) {
  cairo_new_path(cr);
  cairo_move_to(cr, points.front().first, bottom);
  cairo_line_to(cr, points.front().first, points.front().second);
  for (size_t i = 1; i < points.size(); ++i) {
    const auto [x0, y0] = points[i - 1];
    const auto [x1, y1] = points[i];
    const double mx = (x0 + x1) / 2;
    cairo_curve_to(cr, mx, y0, mx, y1, x1, y1);
  }
  cairo_line_to(cr, points.back().first, bottom);
  cairo_close_path(cr);
  setSource(cr, c);
  cairo_fill(cr);
}

void verticalGradient(cairo_t* cr, const Rect& r, Color top, Color bottom) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, r.y(), 0, r.maxY());
  cairo_pattern_add_color_stop_rgba(gradient, 0, top.red, top.green, top.blue, top.alpha);
  cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.red, bottom.green, bottom.blue, bottom.alpha);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
}

void text(Canvas& canvas, const Rect& rect, const std::string& words, const Font& font, Color color,
          graphics::TextAlignment alignment = graphics::TextAlignment::Center) {
  graphics::TextStyle style;
  style.font = font;
  style.color = color;
  style.alignment = alignment;
  style.verticalAlignment = graphics::VerticalAlignment::Center;
  canvas.drawText(words, rect, style);
}

Font serif(double size) { return Font::named("Noto Serif CJK SC-Bold", size); }

// The mark of 墨岚: a green disc holding two ink-white peaks over a band of mist.
void mark(cairo_t* cr, double cx, double cy, double r) {
  fillCircle(cr, cx, cy, r, kGreen);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_clip(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 0.78 * r, cy + 0.36 * r);
  cairo_curve_to(cr, cx - 0.45 * r, cy + 0.05 * r, cx - 0.32 * r, cy - 0.48 * r, cx - 0.16 * r, cy - 0.52 * r);
  cairo_curve_to(cr, cx - 0.02 * r, cy - 0.48 * r, cx + 0.02 * r, cy - 0.16 * r, cx + 0.12 * r, cy - 0.12 * r);
  cairo_curve_to(cr, cx + 0.22 * r, cy - 0.30 * r, cx + 0.34 * r, cy - 0.34 * r, cx + 0.42 * r, cy - 0.26 * r);
  cairo_curve_to(cr, cx + 0.58 * r, cy - 0.08 * r, cx + 0.70 * r, cy + 0.20 * r, cx + 0.86 * r, cy + 0.36 * r);
  cairo_close_path(cr);
  setSource(cr, Color::white());
  cairo_fill(cr);
  // The mist: two white strokes across the foot of the peaks, the lower one shorter.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(1.2, 0.11 * r));
  setSource(cr, Color::white());
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 0.58 * r, cy + 0.56 * r);
  cairo_line_to(cr, cx + 0.40 * r, cy + 0.56 * r);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 0.22 * r, cy + 0.76 * r);
  cairo_line_to(cr, cx + 0.22 * r, cy + 0.76 * r);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void drawLogo(cairo_t* cr, Canvas&, double w, double h) { mark(cr, w / 2, h / 2, std::min(w, h) / 2); }

// The start screen: the mark and the name over ink mountains at dusk; the lower part, where the screen
// puts its registration button and its light grey login link, is the darkest ink and nothing else.
void drawStart(cairo_t* cr, Canvas& canvas, double w, double h) {
  verticalGradient(cr, Rect(0, 0, w, h * 0.62), hex(0x22313a), hex(0x111a20));
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, h * 0.62 - 1, w, h * 0.38 + 1);
  setSource(cr, kNight);
  cairo_fill(cr);
  fillCircle(cr, w * 0.80, h * 0.10, w * 0.035, hex(0xe4ece6).withAlpha(0.85));
  // Three ranges, paler far away, with mist between them.
  ridge(cr, {{0, h * 0.50}, {w * 0.22, h * 0.43}, {w * 0.45, h * 0.49}, {w * 0.70, h * 0.41}, {w, h * 0.47}}, h * 0.64,
        hex(0x34474f));
  fillRounded(cr, Rect(-20, h * 0.515, w * 0.8, 6), 3, Color::white().withAlpha(0.07));
  ridge(cr, {{0, h * 0.55}, {w * 0.30, h * 0.50}, {w * 0.55, h * 0.56}, {w * 0.82, h * 0.51}, {w, h * 0.55}}, h * 0.64,
        hex(0x1f2c33));
  fillRounded(cr, Rect(w * 0.35, h * 0.575, w * 0.75, 5), 2.5, Color::white().withAlpha(0.06));
  ridge(cr, {{0, h * 0.60}, {w * 0.25, h * 0.585}, {w * 0.6, h * 0.61}, {w, h * 0.59}}, h * 0.64, hex(0x0e1418));
  verticalGradient(cr, Rect(0, h * 0.62, w, 12), hex(0x0e1418), kNight);

  const double r = w * 0.13;
  const double cy = h * 0.22;
  mark(cr, w / 2, cy, r);
  text(canvas, Rect(0, cy + r + 10, w, w * 0.14), "墨岚", serif(w * 0.105), Color::white());
  text(canvas, Rect(0, cy + r + 10 + w * 0.14, w, 26), "记住每一个知识点", Font::systemFont(std::max(14.0, w * 0.042)),
       hex(0xb8c5cb));
}

// A white card with a shadow.
void card(cairo_t* cr, const Rect& r, double radius = 10) {
  cardShadow(cr, r, radius);
  fillRounded(cr, r, radius, Color::white());
}

// Grey bars standing for lines of a note's text.
void textBars(cairo_t* cr, double x, double y, const std::vector<double>& widths, double height = 7) {
  for (size_t i = 0; i < widths.size(); ++i) {
    fillRounded(cr, Rect(x, y + double(i) * (height + 7), widths[i], height), height / 2, hex(0xdde3e1));
  }
}

void arrow(cairo_t* cr, double x0, double x1, double y, Color c) {
  const double dir = x1 > x0 ? 1 : -1;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 5);
  setSource(cr, c);
  cairo_new_path(cr);
  cairo_move_to(cr, x0, y);
  cairo_line_to(cr, x1, y);
  cairo_move_to(cr, x1 - dir * 11, y - 11);
  cairo_line_to(cr, x1, y);
  cairo_line_to(cr, x1 - dir * 11, y + 11);
  cairo_stroke(cr);
}

void pill(cairo_t* cr, Canvas& canvas, const Rect& r, const std::string& words, Color ground) {
  fillRounded(cr, r, r.height() / 2, ground);
  text(canvas, r, words, Font::boldSystemFont(r.height() * 0.52), Color::white());
}

// Page 1: a review card between its two swipes: left to remembered (green), right to forgotten.
void drawIntro1(cairo_t* cr, Canvas& canvas, double w, double h) {
  fillRounded(cr, Rect(0, 0, w, h), 24, kMist);
  // The card behind, then the card being swiped, turned a little.
  card(cr, Rect(w * 0.27, h * 0.22, w * 0.46, h * 0.52), 12);
  cairo_save(cr);
  cairo_translate(cr, w / 2, h * 0.46);
  cairo_rotate(cr, -8 * M_PI / 180);
  const Rect front(-w * 0.25, -h * 0.29, w * 0.5, h * 0.56);
  card(cr, front, 12);
  fillCircle(cr, front.x() + 24, front.y() + 26, 11, hex(0x5495ce));
  text(canvas, Rect(front.x() + 13, front.y() + 15, 22, 22), "问", Font::boldSystemFont(12), Color::white());
  textBars(cr, front.x() + 44, front.y() + 20, {w * 0.26, w * 0.18});
  cairo_new_path(cr);
  cairo_move_to(cr, front.x() + 16, front.y() + h * 0.21);
  cairo_line_to(cr, front.maxX() - 16, front.y() + h * 0.21);
  cairo_set_line_width(cr, 1);
  setSource(cr, hex(0xe6ebe9));
  cairo_stroke(cr);
  fillCircle(cr, front.x() + 24, front.y() + h * 0.21 + 26, 11, kGreen);
  text(canvas, Rect(front.x() + 13, front.y() + h * 0.21 + 15, 22, 22), "答", Font::boldSystemFont(12),
       Color::white());
  textBars(cr, front.x() + 44, front.y() + h * 0.21 + 20, {w * 0.28, w * 0.24, w * 0.14});
  cairo_restore(cr);
  // The two ways out, with what they mean.
  arrow(cr, w * 0.24, w * 0.08, h * 0.80, kGreen);
  pill(cr, canvas, Rect(w * 0.07, h * 0.85, w * 0.24, 28), "记住", kGreen);
  arrow(cr, w * 0.76, w * 0.92, h * 0.80, kOrange);
  pill(cr, canvas, Rect(w * 0.69, h * 0.85, w * 0.24, 28), "忘记", kOrange);
}

struct PlanSubject {
  const char* name;
  unsigned color;
  int due;
};
const PlanSubject kPlanSubjects[] = {{"数学", 0x7ed321, 12}, {"英语", 0x967eff, 8}, {"物理", 0xfda411, 5}};

// Page 2: today's plan, a tile per subject with its due notes. The lower middle stays empty: the page's
// moving picture (the day's list) rises into it.
void drawIntro2(cairo_t* cr, Canvas& canvas, double w, double h) {
  fillRounded(cr, Rect(0, 0, w, h), 24, kMist);
  text(canvas, Rect(24, 18, w - 48, 30), "今日待复习", Font::boldSystemFont(17), kInk, graphics::TextAlignment::Left);
  const double tile = w * 0.24;
  const double gap = (w - 3 * tile) / 4;
  for (int i = 0; i < 3; ++i) {
    const PlanSubject& s = kPlanSubjects[i];
    const double x = gap + i * (tile + gap);
    const double cy = h * 0.27;
    card(cr, Rect(x, cy - tile * 0.55, tile, tile * 1.28), 12);
    fillCircle(cr, x + tile / 2, cy, tile * 0.30, hex(s.color));
    text(canvas, Rect(x, cy - tile * 0.3, tile, tile * 0.6), std::to_string(s.due), Font::boldSystemFont(tile * 0.26),
         Color::white());
    text(canvas, Rect(x, cy + tile * 0.36, tile, tile * 0.3), s.name, Font::systemFont(tile * 0.17), kInk);
  }
  // A dotted line leads down to where the list lands.
  for (int i = 0; i < 4; ++i) fillCircle(cr, w / 2, h * 0.47 + i * 9, 2, hex(0xb9c9c2));
}

// The moving picture of page 2: today's list, subject by subject.
void drawIntro2Card(cairo_t* cr, Canvas& canvas, double w, double h) {
  const Rect body(3, 2, w - 6, h - 6);
  card(cr, body, 9);
  cairo_save(cr);
  roundedPath(cr, body, 9);
  cairo_clip(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, body.x(), body.y(), body.width(), 22);
  setSource(cr, kGreen);
  cairo_fill(cr);
  cairo_restore(cr);
  text(canvas, Rect(body.x() + 10, body.y(), body.width() - 20, 22), "今日 25 条", Font::boldSystemFont(11),
       Color::white(), graphics::TextAlignment::Left);
  for (int i = 0; i < 3; ++i) {
    const PlanSubject& s = kPlanSubjects[i];
    const double y = body.y() + 28 + i * 20;
    fillCircle(cr, body.x() + 16, y + 7, 5, hex(s.color));
    text(canvas, Rect(body.x() + 26, y, 40, 14), s.name, Font::systemFont(10), kInk, graphics::TextAlignment::Left);
    const double full = body.width() - 96;
    fillRounded(cr, Rect(body.x() + 62, y + 4, full, 6), 3, hex(0xe4ebe8));
    fillRounded(cr, Rect(body.x() + 62, y + 4, full * s.due / 12.0, 6), 3, hex(s.color));
    text(canvas, Rect(body.maxX() - 30, y, 24, 14), std::to_string(s.due), Font::boldSystemFont(10), kInk,
         graphics::TextAlignment::Right);
  }
}

// Page 3: the knowledge library, a subject's chapters as a tree with entries to pick.
void drawIntro3(cairo_t* cr, Canvas& canvas, double w, double h) {
  fillRounded(cr, Rect(0, 0, w, h), 24, kMist);
  const Rect sheet(w * 0.09, h * 0.08, w * 0.82, h * 0.84);
  card(cr, sheet, 14);
  fillCircle(cr, sheet.x() + 30, sheet.y() + 32, 15, hex(0xfda411));
  text(canvas, Rect(sheet.x() + 15, sheet.y() + 17, 30, 30), "物", Font::boldSystemFont(15), Color::white());
  text(canvas, Rect(sheet.x() + 54, sheet.y() + 17, sheet.width() - 64, 30), "物理 · 知识库", Font::boldSystemFont(16),
       kInk, graphics::TextAlignment::Left);
  const char* rows[] = {"力学", "牛顿运动定律", "动量守恒", "电磁学"};
  const int depth[] = {0, 1, 1, 0};
  double y = sheet.y() + 58;
  cairo_set_line_width(cr, 1.5);
  for (int i = 0; i < 4; ++i) {
    const double x = sheet.x() + 22 + depth[i] * 26;
    if (depth[i] == 1) {
      setSource(cr, hex(0xb9c9c2));
      cairo_new_path(cr);
      cairo_move_to(cr, sheet.x() + 30, y - 14);
      cairo_line_to(cr, sheet.x() + 30, y + 12);
      cairo_line_to(cr, x - 4, y + 12);
      cairo_stroke(cr);
    }
    fillCircle(cr, x + 8, y + 12, depth[i] == 0 ? 7 : 5, depth[i] == 0 ? kGreen : hex(0xb9c9c2));
    text(canvas, Rect(x + 22, y, sheet.maxX() - x - 40, 24), rows[i], Font::systemFont(depth[i] == 0 ? 15 : 14), kInk,
         graphics::TextAlignment::Left);
    y += depth[i] == 0 ? 36 : 32;
  }
  // An entry opened: its question and answer, ready to add to the plan.
  const Rect entry(sheet.x() + 16, sheet.maxY() - 78, sheet.width() - 32, 62);
  fillRounded(cr, entry, 10, hex(0xf3f7f5));
  textBars(cr, entry.x() + 14, entry.y() + 14, {entry.width() * 0.6, entry.width() * 0.42});
  pill(cr, canvas, Rect(entry.maxX() - 64, entry.maxY() - 32, 54, 22), "加入", kGreen);
}

struct SampleSet {
  const char* subject;
  const char* name;
  unsigned color;
  double mastery;
};
const SampleSet kSampleSets[] = {{"语", "唐诗三百首", 0x23c2f5, 0.8},
                                 {"数", "函数与导数", 0x7ed321, 0.55},
                                 {"物", "牛顿力学", 0xfda411, 0.3}};

// Page 4: the sets, each with its subject and how well it is known.
void drawIntro4(cairo_t* cr, Canvas& canvas, double w, double h) {
  fillRounded(cr, Rect(0, 0, w, h), 24, kMist);
  const double rowHeight = h * 0.24;
  for (int i = 0; i < 3; ++i) {
    const SampleSet& s = kSampleSets[i];
    const Rect row(w * 0.07, h * 0.08 + i * (rowHeight + h * 0.05), w * 0.86, rowHeight);
    card(cr, row, 12);
    const double cy = row.y() + row.height() / 2;
    fillCircle(cr, row.x() + 40, cy, 22, hex(s.color));
    text(canvas, Rect(row.x() + 18, cy - 22, 44, 44), s.subject, Font::boldSystemFont(19), Color::white());
    text(canvas, Rect(row.x() + 76, cy - 24, row.width() - 150, 26), s.name, Font::boldSystemFont(16), kInk,
         graphics::TextAlignment::Left);
    fillRounded(cr, Rect(row.x() + 76, cy + 8, row.width() - 160, 7), 3.5, hex(0xe4ebe8));
    fillRounded(cr, Rect(row.x() + 76, cy + 8, (row.width() - 160) * s.mastery, 7), 3.5, hex(s.color));
    // The mastery ring.
    const double rx = row.maxX() - 38;
    cairo_set_line_width(cr, 5);
    setSource(cr, hex(0xe4ebe8));
    cairo_new_path(cr);
    cairo_arc(cr, rx, cy, 18, 0, 2 * M_PI);
    cairo_stroke(cr);
    setSource(cr, hex(s.color));
    cairo_new_path(cr);
    cairo_arc(cr, rx, cy, 18, -M_PI / 2, -M_PI / 2 + 2 * M_PI * s.mastery);
    cairo_stroke(cr);
  }
}

// The line under an intro picture.
std::function<void(cairo_t*, Canvas&, double, double)> caption(std::string words) {
  return [words](cairo_t* cr, Canvas& canvas, double w, double h) {
    text(canvas, Rect(0, 8, w, h - 30), words, fittingFont(words, w, 19), kInk);
    fillRounded(cr, Rect(w / 2 - 14, h - 18, 28, 4), 2, kGreen);
  };
}

// The head of a finished day: a night over ink hills, the day's seal among them. The counts and the
// "复习计划" button lie over the plain dark upper part.
void drawDoneHead(cairo_t* cr, Canvas&, double w, double h) {
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  setSource(cr, kNight);
  cairo_fill(cr);
  fillCircle(cr, 17, 17, 7, hex(0xe4ece6).withAlpha(0.8));
  ridge(cr, {{0, 146}, {w * 0.2, 128}, {w * 0.42, 142}, {w * 0.68, 124}, {w, 140}}, h, hex(0x1c2a31));
  ridge(cr, {{0, 162}, {w * 0.3, 150}, {w * 0.58, 164}, {w * 0.86, 152}, {w, 160}}, h, hex(0x121b20));
  fillRounded(cr, Rect(w * 0.1, 155, w * 0.5, 3), 1.5, Color::white().withAlpha(0.06));
  // The seal of the day: a green disc with a tick.
  const double cx = w - 40, cy = 148;
  fillCircle(cr, cx, cy, 15, kGreen);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 3);
  setSource(cr, Color::white());
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 7, cy);
  cairo_line_to(cr, cx - 2, cy + 5);
  cairo_line_to(cr, cx + 7, cy - 5);
  cairo_stroke(cr);
}

// The head of a day that added notes: a ribbon with a sprout. Its lowest ten points stay empty, since the
// head's message begins there.
void drawAddedHead(cairo_t* cr, Canvas& canvas, double w, double) {
  const Rect ribbon(20, 2, w - 40, 34);
  fillRounded(cr, ribbon, 17, hex(0xe6f6ef));
  const double cx = ribbon.x() + 24, base = ribbon.maxY() - 7;
  cairo_set_line_width(cr, 2.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  setSource(cr, hex(0x0f7a57));
  cairo_new_path(cr);
  cairo_move_to(cr, cx, base);
  cairo_line_to(cr, cx, base - 14);
  cairo_stroke(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, cx, base - 10);
  cairo_curve_to(cr, cx - 10, base - 12, cx - 12, base - 20, cx - 10, base - 22);
  cairo_curve_to(cr, cx - 2, base - 22, cx, base - 16, cx, base - 10);
  cairo_move_to(cr, cx, base - 12);
  cairo_curve_to(cr, cx + 8, base - 14, cx + 12, base - 22, cx + 11, base - 24);
  cairo_curve_to(cr, cx + 3, base - 24, cx, base - 18, cx, base - 12);
  cairo_fill(cr);
  text(canvas, Rect(ribbon.x() + 40, ribbon.y(), ribbon.width() - 56, ribbon.height()), "新知识已种下",
       Font::boldSystemFont(15), hex(0x0f7a57), graphics::TextAlignment::Left);
}

// A set's header: the subject's colour with its first character as a watermark; the lower part, where the
// screen puts the set's white title, deepens to a dark shade of the colour.
std::function<void(cairo_t*, Canvas&, double, double)> subjectHeader(Color color, std::string name) {
  return [color, name](cairo_t* cr, Canvas& canvas, double w, double h) {
    const Color deep{color.red * 0.28, color.green * 0.28, color.blue * 0.28, 1};
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    setSource(cr, color);
    cairo_fill(cr);
    fillCircle(cr, w * 0.86, h * 0.05, h * 0.45, Color::white().withAlpha(0.16));
    fillCircle(cr, w * 0.08, h * 0.62, h * 0.30, Color::white().withAlpha(0.12));
    text(canvas, Rect(w * 0.52, h * 0.2, w * 0.44, h * 0.38), name.substr(0, 3), serif(h * 0.34),
         Color::white().withAlpha(0.55));
    verticalGradient(cr, Rect(0, h * 0.52, w, h * 0.2), color.withAlpha(0), deep);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, h * 0.72 - 0.5, w, h * 0.28 + 0.5);
    setSource(cr, deep);
    cairo_fill(cr);
  };
}

// The photo of a user without one: a quiet figure.
void drawDefaultHead(cairo_t* cr, Canvas&, double w, double h) {
  const double r = std::min(w, h) / 2;
  fillCircle(cr, w / 2, h / 2, r, hex(0xdfe7e3));
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
  cairo_clip(cr);
  fillCircle(cr, w / 2, h * 0.40, r * 0.34, hex(0x9db1a9));
  fillCircle(cr, w / 2, h * 1.02, r * 0.66, hex(0x9db1a9));
  cairo_restore(cr);
}

// ---- The small controls, the tree's marks and the guides --------------------------------------------
// A bar control is a mark drawn with round strokes, in one of two looks chosen by the ground it sits on.
// On the light bar greys it is drawn alone in ink. On the review screen's green and on a set's header (any
// subject colour, pale yellow and red included) it sits on a disc of dark glass and is drawn in white: the
// glass stands at least 3:1 off every one of those grounds, and the white mark well over that off the glass.

const Color kGlass = hex(0x1c262b).withAlpha(0.78);  // the disc under a control on a coloured ground
const Color kBarInk = hex(0x3a464c);                 // a control's mark on the light bar grey
const Color kDeepGreen = hex(0x0f8a61);              // the product's green, dark enough for 3:1 on white and the bar

void strokeStyle(cairo_t* cr, double width, Color c) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, width);
  setSource(cr, c);
}

// A chevron pointing left, `size` high, its point at (x, cy).
void chevron(cairo_t* cr, double x, double cy, double size, double width, Color c) {
  strokeStyle(cr, width, c);
  cairo_new_path(cr);
  cairo_move_to(cr, x + size * 0.5, cy - size / 2);
  cairo_line_to(cr, x, cy);
  cairo_line_to(cr, x + size * 0.5, cy + size / 2);
  cairo_stroke(cr);
}

void threeDots(cairo_t* cr, double cx, double cy, double gap, double r, Color c) {
  for (int i = -1; i <= 1; ++i) fillCircle(cr, cx + i * gap, cy, r, c);
}

// A plus (or, with `vertical` false, a minus) of arm `arm` around (cx, cy).
void plus(cairo_t* cr, double cx, double cy, double arm, double width, Color c, bool vertical = true) {
  strokeStyle(cr, width, c);
  cairo_new_path(cr);
  cairo_move_to(cr, cx - arm, cy);
  cairo_line_to(cr, cx + arm, cy);
  if (vertical) {
    cairo_move_to(cr, cx, cy - arm);
    cairo_line_to(cr, cx, cy + arm);
  }
  cairo_stroke(cr);
}

// A tick whose box is `size` wide around (cx, cy).
void tick(cairo_t* cr, double cx, double cy, double size, double width, Color c) {
  strokeStyle(cr, width, c);
  cairo_new_path(cr);
  cairo_move_to(cr, cx - size * 0.42, cy + size * 0.02);
  cairo_line_to(cr, cx - size * 0.12, cy + size * 0.32);
  cairo_line_to(cr, cx + size * 0.44, cy - size * 0.30);
  cairo_stroke(cr);
}

void glassDisc(cairo_t* cr, double w, double h) { fillCircle(cr, w / 2, h / 2, std::min(w, h) / 2, kGlass); }

// On a coloured ground (the review screen, a set's header).
void drawBackOnColour(cairo_t* cr, Canvas&, double w, double h) {
  glassDisc(cr, w, h);
  chevron(cr, w * 0.40, h / 2, h * 0.42, 2, Color::white());
}
void drawMoreOnColour(cairo_t* cr, Canvas&, double w, double h) {
  glassDisc(cr, w, h);
  threeDots(cr, w / 2, h / 2, w * 0.24, 1.7, Color::white());
}
void drawCreateOnColour(cairo_t* cr, Canvas&, double w, double h) {
  glassDisc(cr, w, h);
  plus(cr, w / 2, h / 2, w * 0.24, 2, Color::white());
}
// On the light bar grey.
void drawBackOnBar(cairo_t* cr, Canvas&, double w, double h) { chevron(cr, w * 0.34, h / 2, h * 0.64, 2.4, kBarInk); }
void drawMoreOnBar(cairo_t* cr, Canvas&, double w, double h) { threeDots(cr, w / 2, h / 2, w * 0.3, 2.3, kBarInk); }
// Saving: the one filled control of a bar, since it is the screen's main action.
void drawSave(cairo_t* cr, Canvas&, double w, double h) {
  fillCircle(cr, w / 2, h / 2, std::min(w, h) / 2, kDeepGreen);
  tick(cr, w / 2, h / 2 + 0.5, w * 0.56, 2.2, Color::white());
}

// The review screen's order toggle, a rounded square rather than a disc, since it holds a state: its
// character white on the glass while the notes come in order, and ink on white once they are shuffled.
std::function<void(cairo_t*, Canvas&, double, double)> toggle(std::string character, bool on) {
  return [character, on](cairo_t* cr, Canvas& canvas, double w, double h) {
    const Rect tile(0.5, 0.5, w - 1, h - 1);
    fillRounded(cr, tile, w * 0.28, on ? Color::white() : kGlass);
    text(canvas, tile, character, Font::boldSystemFont(h * 0.55), on ? kInk : Color::white());
  };
}

// The knowledge tree's marks, 50 points square beside a name that starts at 40: the mark's middle is at 25,
// where the section header's plain dot ("quan") is. The lines of a section's rows join its open mark.
const Color kTreeLine = hex(0xb8c6c0);
constexpr double kTreeMid = 25;
constexpr double kTreeBox = 9;  // half the side of the open and close marks

void treeLine(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_width(cr, 1.5);
  setSource(cr, kTreeLine);
  cairo_new_path(cr);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

// Closed: a filled square with a white plus. Open: the square's outline with a minus, and the line down to
// the section's rows.
std::function<void(cairo_t*, Canvas&, double, double)> treeToggle(bool open) {
  return [open](cairo_t* cr, Canvas&, double, double h) {
    const Rect box(kTreeMid - kTreeBox, kTreeMid - kTreeBox, 2 * kTreeBox, 2 * kTreeBox);
    if (open) {
      treeLine(cr, kTreeMid, box.maxY(), kTreeMid, h);
      fillRounded(cr, box, 5, Color::white());
      roundedPath(cr, Rect(box.x() + 0.75, box.y() + 0.75, box.width() - 1.5, box.height() - 1.5), 4.5);
      strokeStyle(cr, 1.5, kDeepGreen);
      cairo_stroke(cr);
      plus(cr, kTreeMid, kTreeMid, 4.5, 2, kDeepGreen, false);
    } else {
      fillRounded(cr, box, 5, kDeepGreen);
      plus(cr, kTreeMid, kTreeMid, 4.5, 2, Color::white());
    }
  };
}

// A row's branch: the line down from its section, turning right towards the name; the last row's line
// ends in a rounded corner.
std::function<void(cairo_t*, Canvas&, double, double)> treeBranch(bool last) {
  return [last](cairo_t* cr, Canvas&, double, double h) {
    const double end = 31;
    if (last) {
      const double r = 6;
      cairo_set_line_width(cr, 1.5);
      setSource(cr, kTreeLine);
      cairo_new_path(cr);
      cairo_move_to(cr, kTreeMid, 0);
      cairo_line_to(cr, kTreeMid, kTreeMid - r);
      cairo_arc_negative(cr, kTreeMid + r, kTreeMid - r, r, M_PI, M_PI / 2);
      cairo_line_to(cr, end, kTreeMid);
      cairo_stroke(cr);
    } else {
      treeLine(cr, kTreeMid, 0, kTreeMid, h);
      treeLine(cr, kTreeMid, kTreeMid, end, kTreeMid);
    }
    fillCircle(cr, end, kTreeMid, 2, hex(0x9fb3ab));
  };
}

// ---- The guides ---------------------------------------------------------------------------------------
// A first-use guide lies over the whole screen (one picture per screen size): the screen dimmed, and a
// white card with a drawing of the gesture or the control over the guide's words in ink. The review
// screen's three guides are pages of one paging view, so their cards show which page is which.

enum class Guide { Swipe, MiddleButton, Result, Import };

// A pointing hand, its fingertip at (x, y), drawn in white with an ink outline.
void hand(cairo_t* cr, double x, double y, double s) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, s, s);
  cairo_new_path(cr);
  // The index finger up from the palm, the folded fingers to its right, the thumb to its left.
  cairo_move_to(cr, -5, 0);
  cairo_arc(cr, 0, 0, 5, M_PI, 2 * M_PI);
  cairo_line_to(cr, 5, 16);
  cairo_arc(cr, 9.5, 16, 4.5, M_PI, 2 * M_PI);
  cairo_line_to(cr, 14, 18);
  cairo_arc(cr, 18.5, 18, 4.5, M_PI, 2 * M_PI);
  cairo_line_to(cr, 23, 38);
  cairo_curve_to(cr, 23, 46, 18, 50, 10, 50);
  cairo_line_to(cr, 2, 50);
  cairo_curve_to(cr, -4, 50, -7, 46, -10, 41);
  cairo_line_to(cr, -17, 29);
  cairo_curve_to(cr, -19, 25, -14, 21, -10, 25);
  cairo_line_to(cr, -5, 31);
  cairo_close_path(cr);
  setSource(cr, Color::white());
  cairo_fill_preserve(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2.4);
  setSource(cr, kInk);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Short arcs around a touched point.
void ripple(cairo_t* cr, double cx, double cy, double r, Color c) {
  strokeStyle(cr, 2.5, c);
  for (double a : {-M_PI * 0.8, -M_PI * 0.5, -M_PI * 0.2}) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    cairo_line_to(cr, cx + (r + 7) * std::cos(a), cy + (r + 7) * std::sin(a));
    cairo_stroke(cr);
  }
}

// A little note card with its text as bars.
void miniCard(cairo_t* cr, const Rect& r) {
  card(cr, r, 8);
  roundedPath(cr, Rect(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1), 8);
  strokeStyle(cr, 1, hex(0xdde3e1));
  cairo_stroke(cr);
  textBars(cr, r.x() + 10, r.y() + 12, {r.width() * 0.62, r.width() * 0.44}, 6);
  textBars(cr, r.x() + 10, r.y() + r.height() * 0.55, {r.width() * 0.7, r.width() * 0.5}, 6);
}

void checkBox(cairo_t* cr, const Rect& r, bool checked) {
  if (checked) {
    fillRounded(cr, r, 5, kDeepGreen);
    tick(cr, r.midX(), r.midY() + 0.5, r.width() * 0.6, 2.4, Color::white());
  } else {
    fillRounded(cr, r, 5, Color::white());
    roundedPath(cr, Rect(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2), 4);
    strokeStyle(cr, 2, hex(0xa7b5b0));
    cairo_stroke(cr);
  }
}

// The drawing of each guide inside `area` (the upper part of the card).
void guideDrawing(cairo_t* cr, Canvas& canvas, Guide guide, const Rect& area) {
  const double cx = area.midX(), cy = area.midY();
  switch (guide) {
    case Guide::Swipe: {
      // A card between its two ways out: left, remembered (green); right, forgotten (orange).
      miniCard(cr, Rect(cx - 36, cy - 50, 72, 88));
      arrow(cr, cx - 46, cx - 96, cy - 6, kDeepGreen);
      arrow(cr, cx + 46, cx + 96, cy - 6, kOrange);
      pill(cr, canvas, Rect(cx - 112, cy + 16, 50, 24), "记住", kDeepGreen);
      pill(cr, canvas, Rect(cx + 62, cy + 16, 50, 24), "忘记", hex(0xd9480f));
      hand(cr, cx + 4, cy + 8, 0.95);
      break;
    }
    case Guide::MiddleButton: {
      // The card's middle button, as the review screen shows it, touched.
      const double by = cy - 8;
      fillCircle(cr, cx, by, 36, kBlue.withAlpha(0.14));
      fillCircle(cr, cx, by, 26, kBlue);
      text(canvas, Rect(cx - 26, by - 26, 52, 52), "答", Font::boldSystemFont(24), Color::white());
      ripple(cr, cx, by, 40, kBlue);
      hand(cr, cx + 14, by + 18, 0.95);
      break;
    }
    case Guide::Result: {
      // The day's result: a seal with a tick and the subjects' bars.
      const Rect sheet(cx - 88, cy - 54, 176, 112);
      card(cr, sheet, 12);
      fillCircle(cr, sheet.x() + 34, sheet.y() + 36, 18, kDeepGreen);
      tick(cr, sheet.x() + 34, sheet.y() + 37, 20, 3, Color::white());
      textBars(cr, sheet.x() + 62, sheet.y() + 24, {88, 56}, 8);
      for (int i = 0; i < 3; ++i) {
        const double y = sheet.y() + 70 + i * 13;
        const double full = sheet.width() - 40;
        fillRounded(cr, Rect(sheet.x() + 20, y, full, 6), 3, hex(0xe4ebe8));
        fillRounded(cr, Rect(sheet.x() + 20, y, full * (0.85 - i * 0.25), 6), 3, hex(kPlanSubjects[i].color));
      }
      break;
    }
    case Guide::Import: {
      // Two entries, one ticked, and the arrow from it into a set.
      for (int i = 0; i < 2; ++i) {
        const Rect row(cx - 118, cy - 44 + i * 46, 130, 38);
        card(cr, row, 8);
        textBars(cr, row.x() + 10, row.y() + 10, {62, 40}, 6);
        checkBox(cr, Rect(row.maxX() - 30, row.y() + 8, 22, 22), i == 0);
      }
      strokeStyle(cr, 2.5, kDeepGreen);
      cairo_new_path(cr);
      cairo_move_to(cr, cx + 18, cy - 25);
      cairo_curve_to(cr, cx + 44, cy - 40, cx + 64, cy - 30, cx + 70, cy - 8);
      cairo_stroke(cr);
      cairo_new_path(cr);
      cairo_move_to(cr, cx + 62, cy - 14);
      cairo_line_to(cr, cx + 70, cy - 6);
      cairo_line_to(cr, cx + 77, cy - 15);
      cairo_stroke(cr);
      // The set: a stack of cards in the product's green.
      for (int i = 2; i >= 0; --i) {
        const Rect sheet(cx + 46 + i * 4, cy + 4 - i * 5, 52, 40);
        fillRounded(cr, sheet, 7, i == 0 ? kDeepGreen : kGreen.withAlpha(0.45 - i * 0.12));
      }
      fillRounded(cr, Rect(cx + 56, cy + 16, 30, 5), 2.5, Color::white().withAlpha(0.9));
      fillRounded(cr, Rect(cx + 56, cy + 27, 20, 5), 2.5, Color::white().withAlpha(0.9));
      break;
    }
  }
}

// `page` is the guide's place among the review screen's pages (none for the library's).
std::function<void(cairo_t*, Canvas&, double, double)> guide(Guide kind, std::string words, int page) {
  return [kind, words, page](cairo_t* cr, Canvas& canvas, double w, double h) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    setSource(cr, Color::black().withAlpha(0.6));
    cairo_fill(cr);
    const double cw = std::min(w - 48, 300.0), ch = 290;
    const Rect sheet((w - cw) / 2, (h - ch) / 2, cw, ch);
    fillRounded(cr, sheet, 18, Color::white());
    guideDrawing(cr, canvas, kind, Rect(sheet.x(), sheet.y() + 20, sheet.width(), 150));
    graphics::TextStyle style;
    style.font = Font::boldSystemFont(20);
    style.color = kInk;
    style.alignment = graphics::TextAlignment::Center;
    style.verticalAlignment = graphics::VerticalAlignment::Center;
    style.numberOfLines = 0;
    canvas.drawText(words, Rect(sheet.x() + 16, sheet.y() + 180, sheet.width() - 32, 70), style);
    if (page >= 0) {
      double x = sheet.midX() - 21;
      for (int i = 0; i < 3; ++i) {
        const double width = i == page ? 14 : 6;
        fillRounded(cr, Rect(x, sheet.maxY() - 24, width, 6), 3, i == page ? kDeepGreen : hex(0xd3dbd8));
        x += width + 8;
      }
    }
    if (kind == Guide::MiddleButton) {
      // The real button (45 points, 20 above the bottom, in the middle) shows through, ringed.
      const double bx = w / 2, by = h - 65 + 22.5;
      cairo_save(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_new_path(cr);
      cairo_arc(cr, bx, by, 27, 0, 2 * M_PI);
      cairo_fill(cr);
      cairo_restore(cr);
      strokeStyle(cr, 3, Color::white());
      cairo_new_path(cr);
      cairo_arc(cr, bx, by, 29, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
  };
}

struct Subject {
  const char* name;
  const char* header;     // "<header>_back"
  const char* buttons;    // "set_<buttons>_normal" / "_checked"
  unsigned color;
};

const Subject kSubjects[] = {
    {"语文", "yuwen", "yuwen", 0x23c2f5},   {"数学", "shuxue", "shuxue", 0x7ed321},
    {"英语", "yingyu", "yingyu", 0x967eff}, {"物理", "wuli", "wuli", 0xfda411},
    {"化学", "huaxue", "huaxue", 0xf6d45c}, {"生物", "shengwu", "shengwu", 0xff888b},
    {"历史", "lishi", "lishi", 0xe97eff},   {"地理", "dili", "dili", 0x50e3c2},
    {"政治", "zhengzhi", "zhengshi", 0xff5252}, {"其他", "other", "other", 0x1abc87},
};

struct ScreenType {
  const char* suffix;
  int width;
  int height;
};
const ScreenType kScreenTypes[] = {{"4", 320, 480}, {"5", 320, 568}, {"6", 375, 667}, {"plus", 414, 736}};

// A control image and, when asked, its darker pressed form.
void control(std::vector<Picture>& out, Picture picture, bool pressed) {
  out.push_back(picture);
  if (pressed) {
    picture.name += "_pressed";
    picture.color = darker(picture.color);
    out.push_back(picture);
  }
}

std::vector<Picture> pictures() {
  std::vector<Picture> all;
  for (const Subject& s : kSubjects) {
    const Color c = hex(s.color);
    const std::string name = s.name;
    all.push_back({std::string(s.header) + "_back", 375, 270, Art::Drawn, c, name, subjectHeader(c, name)});
    all.push_back({"set_" + std::string(s.buttons) + "_normal", 60, 60, Art::Ring, c, name});
    all.push_back({"set_" + std::string(s.buttons) + "_checked", 60, 60, Art::Badge, c, name});
    all.push_back({name + "_cell", 44, 44, Art::Badge, c, name.substr(0, 3)});  // the first character
    all.push_back({name, 50, 50, Art::Tile, c, name});
  }
  all.push_back({"filter0_checked", 40, 40, Art::Badge, kBlue, "✓"});
  for (int i = 0; i < 10; ++i) {
    all.push_back({"filter" + std::to_string(i + 1) + "_checked", 40, 40, Art::Badge, hex(kSubjects[i].color), "✓"});
  }

  const struct {
    const char* prefix;
    Guide kind;
    const char* words;
    int page;  // among the review screen's guides
  } guides[] = {
      {"guide1_", Guide::Swipe, "左滑：记住了\n右滑：忘记了", 0},
      {"guide5_", Guide::MiddleButton, "点中间的按钮\n查看答案", 1},
      {"guide6_", Guide::Result, "复习完成后\n查看今日结果", 2},
      {"guide2_", Guide::Import, "勾选知识\n导入你的知识集", -1},
  };
  for (const auto& g : guides) {
    for (const ScreenType& t : kScreenTypes) {
      all.push_back({g.prefix + std::string(t.suffix), t.width, t.height, Art::Drawn, Color::black(), g.words,
                     guide(g.kind, g.words, g.page)});
    }
  }
  const char* startNames[] = {"guide4", "guide5", "guide6", "guide6p"};
  for (size_t i = 0; i < 4; ++i) {
    all.push_back({startNames[i], kScreenTypes[i].width, kScreenTypes[i].height, Art::Drawn, kNight, "", drawStart});
  }
  const std::pair<decltype(&drawIntro1), const char*> pages[] = {
      {drawIntro1, "左滑记住，右滑忘记"},
      {drawIntro2, "每日计划，按科目安排"},
      {drawIntro3, "知识库，随时查阅"},
      {drawIntro4, "知识集，按科目整理"},
  };
  for (int n = 1; n <= 4; ++n) {
    const std::string page = std::to_string(n);
    all.push_back({page + "_1", 335, 335, Art::Drawn, kMist, "", pages[n - 1].first});
    all.push_back({page + "_2", 188, 83, Art::Drawn, kInk, "", caption(pages[n - 1].second)});
  }
  all.push_back({"2_3", 145, 95, Art::Drawn, kGreen, "", drawIntro2Card});

  // Review screen.
  // A ring, since a green badge would vanish on the review screen's green.
  control(all, {"rememberBtn", 60, 60, Art::Ring, kGreen, "记住"}, true);
  control(all, {"forgetBtn", 60, 60, Art::Badge, kRed, "忘记"}, true);
  control(all, {"middleBtn_hidde", 45, 45, Art::Badge, kBlue, "答"}, true);
  control(all, {"middleBtn_show", 45, 45, Art::Badge, hex(0xfda411), "问"}, true);
  all.push_back({"randombtn", 22, 22, Art::Drawn, kGlass, "随", toggle("随", false)});
  all.push_back({"orderbtn", 22, 22, Art::Drawn, Color::white(), "序", toggle("序", true)});
  all.push_back({"review_sep", 355, 2, Art::Line, hex(0xececec), ""});
  // Navigation: "back", "more2" and "create" on the review screen's green and on a set's header, the
  // others on the light bar grey.
  all.push_back({"back", 22, 22, Art::Drawn, kGlass, "", drawBackOnColour});
  all.push_back({"back2", 22, 22, Art::Drawn, kBarInk, "", drawBackOnBar});
  all.push_back({"gou2", 22, 22, Art::Drawn, kDeepGreen, "", drawSave});
  all.push_back({"more", 22, 22, Art::Drawn, kBarInk, "", drawMoreOnBar});
  all.push_back({"more2", 22, 22, Art::Drawn, kGlass, "", drawMoreOnColour});
  all.push_back({"create", 22, 22, Art::Drawn, kGlass, "", drawCreateOnColour});
  // Set detail.
  all.push_back({"question_iv", 40, 40, Art::Badge, kBlue, "问"});
  all.push_back({"answer_iv", 40, 40, Art::Badge, kGreen, "答"});
  for (int level = 0; level <= 3; ++level) {
    all.push_back({"zhangwodu" + std::to_string(level), 48, 11, Art::Levels, kGreen, std::string(size_t(level), '*')});
  }
  control(all, {"review_icon", 70, 70, Art::Badge, kGreen, "复习"}, true);
  control(all, {"editbtn", 130, 47, Art::Bar, kBlue, "编辑知识集"}, true);
  control(all, {"deletebtn", 130, 47, Art::Bar, kRed, "删除知识集"}, true);
  // Plan settings and check boxes.
  all.push_back({"plancell_checkbox", 25, 25, Art::Checkbox, kGrey, ""});
  all.push_back({"plancell_checkbox_checked", 25, 25, Art::Checkbox, kGreen, "✓"});
  all.push_back({"unchecked", 30, 30, Art::Checkbox, kGrey, ""});
  all.push_back({"checked", 30, 30, Art::Checkbox, kGreen, "✓"});
  // Knowledge library.
  all.push_back({"normal", 32, 32, Art::Badge, kGrey, "列表"});
  all.push_back({"wenda", 32, 32, Art::Badge, kGreen, "问答"});
  all.push_back({"allcheckeddone", 32, 32, Art::Badge, kGreen, "全选"});
  all.push_back({"alluncheckeddone", 32, 32, Art::Badge, kGrey, "全不"});
  all.push_back({"quan", 50, 50, Art::Dot, kGreen, ""});
  all.push_back({"open", 50, 50, Art::Drawn, kDeepGreen, "", treeToggle(true)});
  all.push_back({"close", 50, 50, Art::Drawn, kDeepGreen, "", treeToggle(false)});
  all.push_back({"child", 50, 50, Art::Drawn, kTreeLine, "", treeBranch(false)});
  all.push_back({"last_child", 50, 50, Art::Drawn, kTreeLine, "", treeBranch(true)});
  // Note editor (the toolbar's three are tinted templates).
  all.push_back({"memo_mark", 20, 20, Art::Badge, kGreen, "签"});
  all.push_back({"arrowDropDown", 18, 10, Art::Glyph, kGrey, "▼"});
  all.push_back({"icon_format_picker", 40, 40, Art::Template, kBlue, "拍照"});
  all.push_back({"icon_format_media", 40, 40, Art::Template, kBlue, "相册"});
  all.push_back({"keyboard", 40, 40, Art::Template, kGrey, "键盘"});
  all.push_back({"image_loading", 100, 100, Art::Tile, hex(0xcccccc), "加载中"});
  // Login.
  all.push_back({"email", 20, 20, Art::Glyph, kGrey, "@"});
  all.push_back({"password", 20, 20, Art::Glyph, kGrey, "密"});
  all.push_back({"or", 25, 25, Art::Badge, kGrey, "或"});
  all.push_back({"qqlogin", 80, 80, Art::Badge, hex(0x12b7f5), "QQ"});
  // Home, knowledge page and settings.
  all.push_back({"logoiv", 25, 25, Art::Drawn, kGreen, "", drawLogo});
  all.push_back({"search_6", 218, 28, Art::Bar, hex(0x17a577), "搜索知识"});
  all.push_back({"addBtn", 70, 70, Art::Badge, kRed, "+"});
  control(all, {"accountsetting", 165, 47, Art::Bar, kGreen, "个人设置"}, true);
  control(all, {"contactus", 165, 47, Art::Bar, kGreen, "联系开发者"}, true);
  all.push_back({"setting", 17, 17, Art::Glyph, hex(0xb2b2b2), "⚙"});
  all.push_back({"dakabg", 345, 180, Art::Drawn, kNight, "", drawDoneHead});
  all.push_back({"diwen", 247, 50, Art::Drawn, kGreen, "", drawAddedHead});
  all.push_back({"filter", 18, 22, Art::Glyph, kGrey, "▽"});
  all.push_back({"default_head", 60, 60, Art::Drawn, hex(0xdfe7e3), "", drawDefaultHead});
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
  }
  for (const Picture& p : pictures()) {
    const std::filesystem::path file = folder / (p.name + ".png");
    if (p.art == Art::Drawn) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
      cairo_t* cr = cairo_create(surface);
      {
        Canvas canvas(cr);
        p.drawing(cr, canvas, p.width, p.height);
      }
      cairo_destroy(cr);
      cairo_surface_flush(surface);
      const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
      cairo_surface_destroy(surface);
      if (!written) {
        std::fprintf(stderr, "cannot write %s\n", p.name.c_str());
        return 1;
      }
      continue;
    }
    Canvas canvas(Size{double(p.width), double(p.height)});
    draw(canvas, p);
    if (!canvas.writePng(file)) {
      std::fprintf(stderr, "cannot write %s\n", p.name.c_str());
      return 1;
    }
  }
  return 0;
}
