// Pictures of the note display: sample notes as the set list shows them (375-point screen).
#include <memory>
#include <string>
#include <vector>

#include "editor/pv_image_cache.h"
#include "gallery.h"
#include "notedisplay/note_display.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/canvas.h"
#include "platform/net/request.h"
#include "platform/ui/label.h"

namespace gallery {
namespace {

// The screen size of the page; the page grows taller when its notes need more.
constexpr double kScreenWidth = 375;
constexpr double kScreenHeight = 667;

// A picture with a frame, a diagonal band of colour and a word, so that scaling and cropping show.
graphics::ImagePtr samplePicture(int width, int height, graphics::Color color, const std::string& word) {
  graphics::Canvas canvas(graphics::Size{double(width), double(height)});
  canvas.fillRect(graphics::Rect(0, 0, width, height), color);
  // Six stripes of the colour at 0.55 alpha, one every sixth of the height and half that tall; for
  // a 280-high picture they start 46.7 apart and are 23.3 high.
  for (int band = 0; band < 6; ++band) {
    canvas.fillRect(graphics::Rect(0, band * height / 6.0, width, height / 12.0), color.withAlpha(0.55));
  }
  canvas.strokeRoundedRect(graphics::Rect(0, 0, width, height), 0, 3, graphics::Color::fromRGBA8(40, 40, 40));
  graphics::TextStyle style;
  // The word's font is a quarter of the shorter side: 22.5 for the 90 × 280 picture, 9 for the 36
  // × 36 icon.
  style.font = graphics::Font::boldSystemFont(std::min(width, height) / 4.0);
  style.color = graphics::Color::white();
  style.alignment = graphics::TextAlignment::Center;
  style.verticalAlignment = graphics::VerticalAlignment::Center;
  style.numberOfLines = 0;
  canvas.drawText(word, graphics::Rect(0, 0, width, height), style);
  return canvas.snapshot();
}

// A note to show: a grey heading and the note's HTML.
struct Sample {
  std::string title;
  std::string html;
};

// base is put before each image path; the paths are the keys under which notesPage stores the
// sample pictures. The tall image is declared 45 × 140 while its stored picture is 90 × 280, and
// the icon 18 × 18 while its picture is 36 × 36.
std::vector<Sample> samples(const std::string& base) {
  return {
      {"中文与 Latin 混排",
       "<div>牛顿第一定律：一切物体在没有受到外力作用的时候，总保持<b>静止状态</b>或<b>匀速直线运动状态</b>。"
       "<span style=\"color:#d0021b\">Newton's first law</span> states that an object stays at rest or in uniform "
       "motion unless acted upon by a <i>net external force</i>.</div>"},
      {"公式的上标和下标",
       "<div>水的化学式：H<sub>2</sub>O；硫酸：H<sub>2</sub>SO<sub>4</sub></div>"
       "<div>勾股定理：a<sup>2</sup> + b<sup>2</sup> = c<sup>2</sup>，质能方程 E = mc<sup>2</sup></div>"
       "<div>x<sub>1,2</sub> = (−b ± √(b<sup>2</sup> − 4ac)) / 2a</div>"},
      {"高的行内图片单独成行",
       "<div>如图所示，竖直放置的试管<img src=\"" + base +
           "202603/memo/tall.jpg\" width=\"45\" height=\"140\">中液面高度为 h，求压强。</div>"
           "<div>小图标 <img src=\"" + base + "202603/memo/icon.jpg\" width=\"18\" height=\"18\"> 留在行内。</div>"},
      {"宽图片按最大尺寸缩小",
       "<div>细胞结构示意图：</div><div><img src=\"" + base +
           "202603/memo/wide.jpg\" width=\"1200\" height=\"400\"></div>"},
      {"彩色文本块与链接",
       "<div style=\"background-color:#fff1b8\">重点：光合作用的产物是<font color=\"green\">有机物和氧气</font>。</div>"
       "<div>参考资料：<a href=\"http://example.com/photosynthesis\">光合作用（百科）</a>，"
       "<span style=\"background-color:#cde8ff\">行内背景色</span>。</div>"},
      {"列表",
       "<div>三角函数诱导公式：</div><ul><li>sin(π − α) = sin α</li><li>cos(π − α) = −cos α</li>"
       "<li>一条较长的条目，用来检查换行之后的文字是否与第一行的文字对齐，而不是与圆点对齐。</li></ul>"
       "<ol><li>审题</li><li>列式</li><li>计算并检验</li></ol>"},
      {"小表格",
       "<table><tr><th>元素</th><th>符号</th><th>原子序数</th></tr><tr><td>氢</td><td>H</td><td>1</td></tr>"
       "<tr><td>氧</td><td>O</td><td>8</td></tr><tr><td>钠</td><td>Na</td><td>11</td></tr></table>"},
  };
}

// Notes as the editor page, office documents and hand-written HTML write them: blank lines, point
// sizes, formulas, code, comments, font sizes and links that must stay text.
std::vector<Sample> ruleSamples() {
  // These samples use none of the stored pictures; their only image has a data address.
  return {
      {"空行（编辑器写的 <div><br></div>）",
       "<div>第一行</div><div><br></div><div>空一行之后的第二行</div><p>段落</p><p><br></p><p>空段落之后</p>"},
      {"点数：12pt = 16px，缩进 21pt = 28px",
       "<p style=\"font-size:12pt\">12pt 的文字（与下一行一样大）</p><p style=\"font-size:16px\">16px 的文字</p>"
       "<p style=\"margin-left:21pt\">缩进 21pt</p><p style=\"margin-left:28px\">缩进 28px</p>"},
      {"嵌套的上下标",
       "<div>a<sub><i>n</i></sub> = a<sub>1</sub> q<sup><i>n</i>\xE2\x88\x92" "1</sup>，"
       "e<sup>x<sup>2</sup></sup>，x<sub><b>i</b></sub><sup>2</sup>，C<sub><span style=\"color:#d0021b\">n</span></sub>"
       "<sup>k</sup></div>"},
      {"等宽字体",
       "<pre>int main() {\n  return 0;  // 注释\n}</pre><div>行内 <code>code</code>、<kbd>Ctrl</kbd>+<kbd>C</kbd>、"
       "<tt>iiii</tt>|<tt>MMMM</tt></div><div style=\"font-family:Consolas, monospace\">font-family: monospace</div>"},
      {"注释与字号",
       "<div>前<!-- 注释 --!>后<!-->接着<!--->结束</div><div><font size=\"1\">1</font> <font size=\"2\">2</font> "
       "<font size=\"3\">3</font> <font size=\"4\">4</font> <font size=\"5\">5</font> <font size=\"6\">6</font> "
       "<font size=\"7\">7</font></div>"},
      {"pre 里只有开头标签后的换行不显示",
       "<pre>\n第一行<div>块</div>\n块后的换行留下一个空行</pre>"},
      {"Office 段落、margin 与 padding 的简写",
       "<p class=\"MsoNormal\" style=\"margin:0cm;margin-bottom:.0001pt\">Office 的段落没有段距，</p>"
       "<p class=\"MsoNormal\" style=\"margin:0cm;margin-bottom:.0001pt\">一行紧接一行</p>"
       "<div style=\"padding-left:2em\">padding-left:2em 缩进两个字</div>"
       "<div style=\"margin:0;margin-left:28px\">margin:0 之后的 margin-left:28px</div>"
       "<div style=\"margin-left:28px;margin-left:14px\">重复的 margin-left 取后一个 14px</div>"
       "<div style=\"margin:6px 40px 0 0;padding:4px 1em;background-color:#fff1b8\">背景包住 padding，右边留 40px</div>"},
      {"传下去的下划线、自身字号的段距、background、xmp",
       "<div><u>下划线<span style=\"text-decoration:none\">里的 none 去不掉它</span></u>，"
       "<s>删除线<b style=\"text-decoration:none\">也一样</b></s></div>"
       "<p style=\"font-size:24px;margin-top:0\">24px 的段落</p><p>上面的段距是 24px 的一半</p>"
       "<div style=\"background-color:#fff1b8;background:url(a.png) no-repeat\">background:url() 之后没有背景色</div>"
       "<listing>\nlisting  保留  空白</listing><xmp><b>xmp</b> &amp; 原样</xmp>"},
      {"半透明叠加、样式注释、背景里的 padding、百分比段距、textarea",
       "<div><span style=\"background:#ffe14d\">黄底上<span style=\"background:rgba(255,0,0,.3)\">叠一层半透明红</span></span>"
       "<span style=\"color:/* 注释 */#1a7f37 !important;/*font-style:italic;*/font-family:'Wow!', serif\">注释里的斜体不生效</span></div>"
       "<div style=\"background-color:#cde8ff;padding:12px 1em\">上下 padding 12px 都在背景里</div>"
       "<div style=\"margin-top:5%\">上边距是宽度的 5%</div>"
       "<textarea>\n文本框里的内容  保留空白，&lt;b&gt;不是标签&lt;/b&gt;</textarea>"},
      {"脚本链接只留文字",
       "<div><a href=\"javascript:alert(1)\">脚本链接</a>、<a href=\" java&#9;script:alert(1)\">藏起来的脚本</a>、"
       "<a href=\"data:text/html,x\">data 链接</a>、<a href=\"http://example.com/\">普通链接</a>"
       "<img src=\"data:image/svg+xml,&lt;svg/&gt;\" width=\"40\" height=\"40\"></div>"},
  };
}

// Keeps the page's store and display alive as long as the page.
class NotesPage : public ui::View {
 public:
  using ui::View::View;
  // The display is given the cache as a raw pointer, so the page owns both; display is declared
  // after cache, so it is destroyed first.
  std::unique_ptr<PVImageCache> cache;
  std::shared_ptr<NoteDisplay> display;
};

ui::ViewPtr notesPage(const Context& context, const std::vector<Sample>& shown) {
  auto page = std::make_shared<NotesPage>(graphics::Rect(0, 0, kScreenWidth, kScreenHeight));
  page->setBackgroundColor(graphics::Color::fromRGBA8(242, 242, 242));
  // The cache keeps its files under the picture's scratch folder, which main removes after
  // drawing.
  page->cache = std::make_unique<PVImageCache>(context.scratch / "images");
  // Stored with toDisk false and no completion block; the keys match the relative paths in
  // samples().
  page->cache->storeImage_forKey_toDisk_complectBlock(samplePicture(90, 280, graphics::Color::fromRGBA8(70, 130, 180), "试管"),
                                                      "202603/memo/tall.jpg", false, nullptr);
  page->cache->storeImage_forKey_toDisk_complectBlock(samplePicture(1200, 400, graphics::Color::fromRGBA8(60, 160, 90), "细胞 cell"),
                                                      "202603/memo/wide.jpg", false, nullptr);
  page->cache->storeImage_forKey_toDisk_complectBlock(samplePicture(36, 36, graphics::Color::fromRGBA8(230, 120, 40), "i"),
                                                      "202603/memo/icon.jpg", false, nullptr);
  page->display = NoteDisplay::create({}, true);
  page->display->setImageCache(page->cache.get());

  // The set list's cells: the width less 90 for images, as the set detail list measures them.
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(graphics::Size{kScreenWidth - 90, kScreenHeight - 90});
  // y is the running top of the next heading; it starts 8 below the top of the page.
  double y = 8;
  std::vector<RenderedNoteText> texts;
  for (const Sample& sample : shown) {
    // Headings span x 16 to 359 and are 18 high; y then moves 20, leaving a 2-point gap above the
    // note.
    auto title = ui::Label::create(graphics::Rect(16, y, kScreenWidth - 32, 18));
    title->setText(sample.title);
    title->setFont(graphics::Font::boldSystemFont(12));
    title->setTextColor(graphics::Color::fromRGBA8(120, 120, 120));
    page->addSubview(title);
    y += 20;
    RenderedNoteText text;
    // Every note is laid out with the same image limit, 285 × 577 on this screen.
    text.setHtmlString(sample.html, options);
    const auto& view = text.textView();
    // Taps and links in the note go to the display's text view delegate.
    view->setDelegate(page->display->textViewDelegate());
    view->setEdgeInsets(graphics::EdgeInsets{8, 10, 8, 10});
    view->setBackgroundColor(graphics::Color::white());
    view->layer().cornerRadius = 6;
    // The note is 359 wide at x 8, leaving 8 on each side, and as tall as its text measures at
    // that width.
    const double width = kScreenWidth - 16;
    const double height = view->sizeThatFits(graphics::Size{width, 0}).height;
    view->setFrame(graphics::Rect(8, y, width, height));
    page->addSubview(view);
    // Notes are 10 apart; after the last one y is the total height the page needs.
    y += height + 10;
  }
  // The page is at least one screen tall; for example notes ending at y = 1500 give a 1500-high
  // page.
  page->setFrame(graphics::Rect(0, 0, kScreenWidth, std::max(kScreenHeight, y)));
  // Lays out the subviews now, so the picture is drawn from their final frames.
  page->layoutIfNeeded();
  return page;
}

// The sample page prefixes its image paths with the request layer's image base address.
const Registration kNotes("notes-sample-page", [](const Context& context) { return notesPage(context, samples(net::imageBaseUrl())); });
const Registration kRules("notes-html-rules", [](const Context& context) { return notesPage(context, ruleSamples()); });

}  // namespace
}  // namespace gallery
