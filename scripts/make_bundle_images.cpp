// Draws every bundle image the application names into one folder (see make-bundle-images).
// Simple, recognisable art: a shape in the subject's or the control's colour and a word or sign.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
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
  Banner,    // full-bleed colour with soft circles and a large white word
  Screen,    // a full screen of colour with a dark word
  Overlay,   // a dimmed full screen with a white frame and white word (the guides)
  Bar,       // filled rounded bar with a white word
  Glyph,     // a grey sign on transparent ground
  Template,  // a coloured rim and word on transparent ground: only the alpha counts where it is tinted
  Line,      // a plain coloured line
  Checkbox,  // rounded square outline, with a tick when the word is "✓"
  Levels,    // three segments, the first `label.size()` of them filled
};

struct Picture {
  std::string name;
  int width;
  int height;
  Art art;
  Color color;
  std::string label;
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
    case Art::Banner:
      canvas.fillRect(all, p.color);
      canvas.fillRoundedRect(Rect(p.width * 0.7, -p.height * 0.3, p.height, p.height), p.height / 2,
                             Color::white().withAlpha(0.2));
      canvas.fillRoundedRect(Rect(-p.height * 0.2, p.height * 0.5, p.height * 0.8, p.height * 0.8), p.height * 0.4,
                             Color::white().withAlpha(0.15));
      word(canvas, all, p.label, Color::white(), p.height * 0.3);
      break;
    case Art::Screen:
      canvas.fillRect(all, p.color);
      canvas.fillRoundedRect(Rect(p.width * 0.2, p.height * 0.2, p.width * 0.6, p.width * 0.6), p.width * 0.3, kGreen);
      word(canvas, Rect(0, p.height * 0.2, p.width, p.width * 0.6), "V", Color::white(), p.width * 0.3);
      word(canvas, Rect(0, p.height * 0.2 + p.width * 0.6, p.width, 60), p.label, hex(0x555555), 28);
      break;
    case Art::Overlay:
      canvas.fillRect(all, Color::black().withAlpha(0.6));
      // The framed box is opaque, so the screen beneath never shows through its words.
      canvas.fillRoundedRect(Rect(30, p.height * 0.35, p.width - 60, p.height * 0.3), 12, hex(0x2b2b2b));
      canvas.strokeRoundedRect(Rect(30, p.height * 0.35, p.width - 60, p.height * 0.3), 12, 3, Color::white());
      word(canvas, Rect(30, p.height * 0.35, p.width - 60, p.height * 0.3), p.label, Color::white(), 24);
      break;
    case Art::Bar:
      canvas.fillRoundedRect(all, std::min(side / 2, 8.0), p.color);
      word(canvas, all, p.label, Color::white(), side * 0.45);
      break;
    case Art::Glyph:
      word(canvas, all, p.label, p.color, side * 0.9);
      break;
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
    case Art::Levels:
      for (int i = 0; i < 3; ++i) {
        const Rect segment(i * p.width / 3.0 + 1, 1, p.width / 3.0 - 2, p.height - 2);
        canvas.fillRoundedRect(segment, 2, size_t(i) < p.label.size() ? p.color : hex(0xdddddd));
      }
      break;
  }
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
    all.push_back({std::string(s.header) + "_back", 375, 270, Art::Banner, c, name});
    all.push_back({"set_" + std::string(s.buttons) + "_normal", 60, 60, Art::Ring, c, name});
    all.push_back({"set_" + std::string(s.buttons) + "_checked", 60, 60, Art::Badge, c, name});
    all.push_back({name + "_cell", 44, 44, Art::Badge, c, name.substr(0, 3)});  // the first character
    all.push_back({name, 50, 50, Art::Tile, c, name});
  }
  all.push_back({"filter0_checked", 40, 40, Art::Badge, kBlue, "✓"});
  for (int i = 0; i < 10; ++i) {
    all.push_back({"filter" + std::to_string(i + 1) + "_checked", 40, 40, Art::Badge, hex(kSubjects[i].color), "✓"});
  }

  const std::pair<const char*, const char*> guides[] = {
      {"guide1_", "左滑：记住了\n右滑：忘记了"},
      {"guide5_", "点中间的按钮\n查看答案"},
      {"guide6_", "复习完成后\n查看今日结果"},
      {"guide2_", "勾选知识\n导入你的知识集"},
  };
  for (const auto& [prefix, text] : guides) {
    for (const ScreenType& t : kScreenTypes) {
      all.push_back({prefix + std::string(t.suffix), t.width, t.height, Art::Overlay, Color::black(), text});
    }
  }
  const char* startNames[] = {"guide4", "guide5", "guide6", "guide6p"};
  for (size_t i = 0; i < 4; ++i) {
    all.push_back({startNames[i], kScreenTypes[i].width, kScreenTypes[i].height, Art::Screen, hex(0xfef4d7),
                   "记住每一个知识点"});
  }
  const unsigned pageColors[] = {0x23c2f5, 0x7ed321, 0xfda411, 0x967eff};
  for (int n = 1; n <= 4; ++n) {
    const std::string page = std::to_string(n);
    all.push_back({page + "_1", 335, 335, Art::Tile, hex(pageColors[n - 1]), "第" + page + "页"});
    all.push_back({page + "_2", 188, 83, Art::Bar, darker(hex(pageColors[n - 1])), "介绍 " + page});
  }
  all.push_back({"2_3", 145, 95, Art::Tile, kRed, "知识卡"});

  // Review screen.
  // A ring, since a green badge would vanish on the review screen's green.
  control(all, {"rememberBtn", 60, 60, Art::Ring, kGreen, "记住"}, true);
  control(all, {"forgetBtn", 60, 60, Art::Badge, kRed, "忘记"}, true);
  control(all, {"middleBtn_hidde", 45, 45, Art::Badge, kBlue, "答"}, true);
  control(all, {"middleBtn_show", 45, 45, Art::Badge, hex(0xfda411), "问"}, true);
  all.push_back({"randombtn", 22, 22, Art::Badge, kGrey, "随"});
  all.push_back({"orderbtn", 22, 22, Art::Badge, kGreen, "序"});
  all.push_back({"review_sep", 355, 2, Art::Line, hex(0xececec), ""});
  // Navigation.
  all.push_back({"back", 22, 22, Art::Badge, kGrey, "‹"});
  all.push_back({"back2", 22, 22, Art::Badge, kGrey, "‹"});
  all.push_back({"gou2", 22, 22, Art::Badge, kGreen, "✓"});
  all.push_back({"more", 22, 22, Art::Badge, kGrey, "⋯"});
  all.push_back({"more2", 22, 22, Art::Badge, kGrey, "⋯"});
  all.push_back({"create", 22, 22, Art::Badge, kGreen, "+"});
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
  all.push_back({"quan", 50, 50, Art::Glyph, kGreen, "●"});
  all.push_back({"open", 50, 50, Art::Glyph, kGrey, "−"});
  all.push_back({"close", 50, 50, Art::Glyph, kGrey, "+"});
  all.push_back({"child", 50, 50, Art::Glyph, kGrey, "├"});
  all.push_back({"last_child", 50, 50, Art::Glyph, kGrey, "└"});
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
  all.push_back({"logoiv", 25, 25, Art::Badge, kGreen, "V"});
  all.push_back({"search_6", 218, 28, Art::Bar, hex(0x17a577), "搜索知识"});
  all.push_back({"addBtn", 70, 70, Art::Badge, kRed, "+"});
  control(all, {"accountsetting", 165, 47, Art::Bar, kGreen, "个人设置"}, true);
  control(all, {"contactus", 165, 47, Art::Bar, kGreen, "联系开发者"}, true);
  all.push_back({"setting", 17, 17, Art::Glyph, hex(0xb2b2b2), "⚙"});
  all.push_back({"dakabg", 345, 180, Art::Banner, kGreen, "每日打卡"});
  all.push_back({"diwen", 247, 50, Art::Bar, hex(0xf6d45c), "今日复习"});
  all.push_back({"filter", 18, 22, Art::Glyph, kGrey, "▽"});
  all.push_back({"default_head", 60, 60, Art::Badge, hex(0xcccccc), "头像"});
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
    Canvas canvas(Size{double(p.width), double(p.height)});
    draw(canvas, p);
    if (!canvas.writePng(folder / (p.name + ".png"))) {
      std::fprintf(stderr, "cannot write %s\n", p.name.c_str());
      return 1;
    }
  }
  return 0;
}
