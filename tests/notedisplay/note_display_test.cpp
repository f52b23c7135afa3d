// The note display every note-showing screen shares.
#include "notedisplay/note_display.h"

#include <gtest/gtest.h>

#include "editor/pv_image_cache.h"
#include "platform/graphics/canvas.h"
#include "platform/net/request.h"
#include "platform/ui/image_viewer.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

namespace {

using graphics::Rect;
using graphics::Size;

graphics::ImagePtr picture(int width, int height) {
  graphics::Canvas canvas(Size{double(width), double(height)});
  canvas.fillRect(Rect(0, 0, width, height), graphics::Color::fromRGBA8(200, 40, 40));
  return canvas.snapshot();
}

class NoteDisplayTest : public testsupport::UiTest {
 protected:
  NoteDisplayTest() {
    window().setRootViewController(screen_);
    // The cache holds a 60×40 picture under the key that imageUrl turns into a URL, so image views
    // of that URL find their image without a fetch.
    cache_.storeImage_forKey_toDisk_complectBlock(picture(60, 40), "202603/memo/a.jpg", false, nullptr);
  }
  // Work still pending from a test is run before the fixture's members are destroyed.
  ~NoteDisplayTest() override { runUntilIdle(); }

  // A text view of the screen showing `text`, as a note cell shows it.
  std::shared_ptr<html::AttributedTextView> show(const std::string& text, bool opensViewer = true) {
    // Each call makes a new NoteDisplay. opensViewer decides whether tapping an image opens the
    // viewer.
    display_ = NoteDisplay::create(screen_, opensViewer);
    display_->setImageCache(&cache_);
    note_ = RenderedNoteText();
    note_.setHtmlString(text, NoteRenderOptions::withMaxImageSize(Size{285, 577}));
    auto view = note_.textView();
    view->setDelegate(display_->textViewDelegate());
    // The view's origin (10, 80) is the offset the pixel checks add back.
    view->setFrame(Rect(10, 80, 355, 500));
    screen_->view()->addSubview(view);
    // Running until idle and then laying out makes sure the placed attachment views exist before
    // the view is returned.
    ui().runUntilIdle();
    view->layoutIfNeeded();
    return view;
  }

  std::string imageUrl(const std::string& key) const { return net::imageBaseUrl() + key; }

  template <typename T>
  std::vector<std::shared_ptr<T>> placed(const html::AttributedTextView& view) const {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& v : view.placedViews())
      if (auto typed = std::dynamic_pointer_cast<T>(v)) found.push_back(typed);
    return found;
  }

  std::shared_ptr<ui::ViewController> screen_ = std::make_shared<ui::ViewController>();
  PVImageCache cache_{dataFolder() / "Caches" / "store"};
  std::shared_ptr<NoteDisplay> display_;
  RenderedNoteText note_;
};

TEST_F(NoteDisplayTest, TheSameTextIsRenderedOnceWhateverTheOptions) {
  RenderedNoteText text;
  // The hash is 0 before any text has been set.
  EXPECT_EQ(text.renderedHash(), 0u);
  EXPECT_TRUE(text.setHtmlString("<b>q</b>", NoteRenderOptions::withMaxImageSize(Size{100, 100})));
  const auto rendered = text.textView()->attributedString();
  EXPECT_EQ(text.renderedHash(), noteHtmlHash("<b>q</b>"));
  // The same text with other options returns false and keeps the earlier rendering. Only a change
  // of text causes a re-render.
  EXPECT_FALSE(text.setHtmlString("<b>q</b>", NoteRenderOptions::withMaxImageSize(Size{5, 5})));
  EXPECT_EQ(text.textView()->attributedString(), rendered);
  EXPECT_TRUE(text.setHtmlString("<b>other</b>", NoteRenderOptions::withMaxImageSize(Size{5, 5})));
  EXPECT_NE(text.textView()->attributedString(), rendered);
}

// Distinct HTML of more than `bytes`, its last paragraph "THE END <tag>".
std::string longHtml(size_t bytes, const std::string& tag) {
  std::string html;
  // Numbered divs are appended until the text is longer than bytes, which puts it past the
  // background threshold. The tag makes first and second differ.
  for (int i = 0; html.size() <= bytes; ++i) html += "<div>光合作用是植物利用光能把二氧化碳和水合成有机物的过程 " + std::to_string(i) + "</div>";
  return html + "<div>THE END " + tag + "</div>";
}

TEST_F(NoteDisplayTest, ALongTextIsParsedOffTheMainThreadWholeAndAParseOfAReplacedTextIsDropped) {
  const NoteRenderOptions options = NoteRenderOptions::withMaxImageSize(Size{285, 577});
  const std::string first = longHtml(RenderedNoteText::kBackgroundBytes, "first");
  const std::string second = longHtml(RenderedNoteText::kBackgroundBytes, "second");
  auto shown = [](RenderedNoteText& text) {
    const auto& string = text.textView()->attributedString();
    return string ? string->plainText() : std::string("(none)");
  };

  // Without background rendering (the review card), a long text is parsed at once.
  RenderedNoteText atOnce;
  atOnce.setHtmlString(first, options);
  EXPECT_EQ(shown(atOnce), renderNoteHtml(first, options)->plainText());

  RenderedNoteText text;
  int rendered = 0;
  // The callback counts the background parses that finish.
  text.renderLongTextsInBackground([&] { ++rendered; });
  text.setHtmlString("<div>short</div>", options);
  EXPECT_EQ(shown(text), "short") << "a short text is parsed at once";
  EXPECT_TRUE(text.setHtmlString(first, options));
  EXPECT_TRUE(text.rendering());
  // While a long text is being parsed the view shows nothing, not the "short" text set before it.
  EXPECT_EQ(shown(text), "(none)") << "neither parsed yet nor the text shown before";
  ui().runUntilIdle();
  EXPECT_FALSE(text.rendering());
  EXPECT_EQ(rendered, 1);
  EXPECT_EQ(shown(text), renderNoteHtml(first, options)->plainText()) << "nothing of the text is cut";
  EXPECT_EQ(text.renderedHash(), noteHtmlHash(first));

  // A text set while a long one is parsed is the one shown, whether it is parsed at once or after.
  struct Case {
    std::string replacement;
    std::string expected;
    int renders;
  };
  // A short replacement is parsed at once and the pending parse of first is dropped, so there is
  // no callback. A long replacement is parsed in the background and gives exactly one callback.
  for (const Case& c : {Case{"<div>short again</div>", "short again", 0}, Case{second, renderNoteHtml(second, options)->plainText(), 1}}) {
    rendered = 0;
    // Setting a different text first makes the following set of first count as a change, so its
    // parse really starts.
    text.setHtmlString("<div>reset</div>", options);
    text.setHtmlString(first, options);
    text.setHtmlString(c.replacement, options);
    ui().runUntilIdle();
    EXPECT_EQ(shown(text), c.expected);
    EXPECT_EQ(rendered, c.renders);
    EXPECT_FALSE(text.rendering());
  }
}

TEST_F(NoteDisplayTest, OnlyImagesStrictlyTallerThanTwiceTheFontStandAlone) {
  html::Options options;  // font size 12: the boundary is 24
  options.willFlushBlock = promoteTallInlineImages;
  struct Case {
    const char* height;
    bool alone;
  };
  // A height of 24 stays inline and 24.01 is split out, which shows the comparison is strict. A
  // split gives three paragraphs: text, image, text.
  for (const Case& c : {Case{"24", false}, Case{"24.01", true}, Case{"0", false}, Case{"100", true}}) {
    const auto text = html::render(std::string("a<img src=\"u\" width=\"10\" height=\"") + c.height + "\">b", options);
    EXPECT_EQ(text.paragraphs.size(), c.alone ? 3u : 1u) << c.height;
    if (c.alone) {
      // The image's paragraph has its line height fixed to the image height.
      EXPECT_EQ(text.paragraphs[1].style.minimumLineHeight, std::stod(c.height));
      EXPECT_EQ(text.paragraphs[1].style.maximumLineHeight, std::stod(c.height));
    }
  }
  // With the note options the font is 12 x 1.3 points.
  EXPECT_EQ(renderNoteHtml("a<img src=\"u\" width=\"9\" height=\"31\">b", NoteRenderOptions())->paragraphs.size(), 1u);
  EXPECT_EQ(renderNoteHtml("a<img src=\"u\" width=\"9\" height=\"32\">b", NoteRenderOptions())->paragraphs.size(), 3u);
  // At font-size 40px the boundary is 80, so a height of 80 stays inline. The font at the image
  // sets the boundary.
  EXPECT_EQ(renderNoteHtml("<span style=\"font-size:40px\">a<img src=\"u\" width=\"9\" height=\"80\"></span>",
                           NoteRenderOptions())
                ->paragraphs.size(),
            1u);
}

TEST_F(NoteDisplayTest, WideImagesShrinkToTheLargestSizeKeepingTheirShape) {
  const auto text = renderNoteHtml("<img src=\"u\" width=\"1200\" height=\"400\">",
                                   NoteRenderOptions::withMaxImageSize(Size{285, 577}));
  // 1200 × 400 is scaled to width 285, a factor of 0.2375, which gives height 95. The 577 height
  // limit is not reached.
  EXPECT_EQ(text->attachments.at(0).displaySize, (Size{285, 95}));
}

TEST_F(NoteDisplayTest, NoteOptionsAreTheOnesEveryScreenUses) {
  const NoteRenderOptions options;
  EXPECT_EQ(options.textSizeMultiplier, 1.3f);
  const html::Options renderer = options.rendererOptions();
  EXPECT_EQ(renderer.defaultFontFamily, "Times New Roman");
  EXPECT_EQ(renderer.linkColor, graphics::Color::fromRGBA8(128, 0, 128));
  EXPECT_EQ(renderer.highlightedLinkColor, graphics::Color::fromRGBA8(255, 0, 0));
  EXPECT_TRUE(renderer.willFlushBlock);
}

TEST_F(NoteDisplayTest, LinksGetLinkButtonsWithTheirTargets) {
  int taps = 0, presses = 0;
  auto view = show("see <a href=\"http://example.com/x\">the reference</a>");
  // The handlers are set after show, and the button reads them when it is tapped.
  display_->linkTapped = [&](html::LinkButton& button) {
    EXPECT_EQ(button.url(), "http://example.com/x");
    ++taps;
  };
  display_->linkLongPressed = [&](html::LinkButton&) { ++presses; };
  const auto buttons = placed<html::LinkButton>(*view);
  ASSERT_EQ(buttons.size(), 1u);
  const auto& button = buttons[0];
  // The button is tied to its link through the link's identifier.
  EXPECT_EQ(button->guid(), view->attributedString()->links[0].identifier);
  EXPECT_EQ(button->minimumHitSize(), (Size{25, 25}));
  ASSERT_TRUE(button->image(ui::ControlStates::Normal));
  ASSERT_TRUE(button->image(ui::ControlStates::Highlighted));
  EXPECT_NE(button->image(ui::ControlStates::Normal)->pixels().size(), 0u);
  ui().tap(*button);
  ui().longPress(*button, 1.0);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(presses, 1);
}

TEST_F(NoteDisplayTest, AttachmentsGetTheViewOfTheirKind) {
  auto view = show("<img src=\"" + imageUrl("202603/memo/a.jpg") +
                   "\" width=\"60\" height=\"40\">"
                   "<a href=\"http://l\"><img src=\"" +
                   imageUrl("202603/memo/a.jpg") +
                   "\" width=\"30\" height=\"20\"></a>"
                   "<iframe src=\"http://video\" width=\"200\" height=\"100\"></iframe>"
                   "<object somecolorparameter=\"#00ff00\" width=\"20\" height=\"10\"></object>");
  // Both images come from the cache. The first is a plain image, and the second is inside a link.
  const auto images = placed<LVImageView>(*view);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0]->isUserInteractionEnabled());
  EXPECT_EQ(images[0]->delegate(), display_->imageViewDelegate());
  EXPECT_EQ(images[0]->url(), imageUrl("202603/memo/a.jpg"));
  EXPECT_EQ(images[0]->frame().size, (Size{60, 40}));
  ASSERT_TRUE(images[0]->image());  // found in the store
  EXPECT_TRUE(images[0]->subviews().empty());
  ASSERT_EQ(images[1]->subviews().size(), 1u);
  // A linked image gets a LinkButton over its whole bounds, with the same minimum hit size as a
  // text link.
  auto overlay = std::dynamic_pointer_cast<html::LinkButton>(images[1]->subviews()[0]);
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->url(), "http://l");
  EXPECT_EQ(overlay->frame(), images[1]->bounds());
  EXPECT_EQ(overlay->minimumHitSize(), (Size{25, 25}));

  const auto videos = placed<html::WebVideoView>(*view);
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0]->attachment().contentUrl, "http://video");

  const auto objects = placed<NoteObjectView>(*view);
  ASSERT_EQ(objects.size(), 1u);
  // The object view's colour, and its accessibility label, come from its somecolorparameter.
  EXPECT_EQ(objects[0]->backgroundColor(), graphics::Color::fromRGBA8(0, 255, 0));
  EXPECT_EQ(objects[0]->layer().borderWidth, 1);
  EXPECT_EQ(objects[0]->layer().borderColor, graphics::Color::black());
  EXPECT_EQ(objects[0]->accessibilityLabel(), "#00ff00");
  EXPECT_TRUE(objects[0]->isAccessibilityElement());
}

TEST_F(NoteDisplayTest, ColouredBlocksGetARoundedBlackOutlineOthersTheDefault) {
  auto view = show("<div style=\"background-color:#00ff00\">重点内容 block</div><p>plain</p>");
  const Rect block = view->layout()->blocks().at(0).frame;
  const auto shot = ui().snapshot();
  auto at = [&](double x, double y) { return shot->pixelAt(int(10 + x), int(80 + y)); };
  // Pixels 1.5 points inside the block's edge show the outline. Those further in show the fill,
  // and the corner is neither colour because it is rounded.
  EXPECT_EQ(at(block.x() + 1.5, block.midY()), (graphics::Rgba8{0, 0, 0, 255}));       // the outline
  EXPECT_EQ(at(block.x() + 20, block.y() + 3), (graphics::Rgba8{0, 255, 0, 255}));     // the fill
  EXPECT_NE(at(block.x() + 1.5, block.y() + 1.5), (graphics::Rgba8{0, 255, 0, 255}));  // a rounded corner
  EXPECT_NE(at(block.x() + 1.5, block.y() + 1.5), (graphics::Rgba8{0, 0, 0, 255}));
}

TEST_F(NoteDisplayTest, TappingALoadedPictureOpensTheViewerZoomingFromIt) {
  auto view = show("<img src=\"" + imageUrl("202603/memo/a.jpg") + "\" width=\"60\" height=\"40\">");
  const auto image = placed<LVImageView>(*view).at(0);
  const Rect from = image->convertRectTo(image->bounds(), nullptr);
  ui().tap(*image);
  // The viewer is presented from the screen the display was made with.
  auto viewer = std::dynamic_pointer_cast<ui::ImageViewerController>(screen_->presentedViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->imageView()->image(), image->image());
  EXPECT_EQ(viewer->imageView()->presentation().center, from.center());  // the zoom starts at the image
  // Advancing the clock lets the presentation finish before the test ends.
  ui().advance(1);
}

TEST_F(NoteDisplayTest, TapsThatOpenNothing) {
  // The search results do not answer the tap.
  auto view = show("<img src=\"" + imageUrl("202603/memo/a.jpg") + "\" width=\"60\" height=\"40\">", false);
  ui().tap(*placed<LVImageView>(*view).at(0));
  EXPECT_FALSE(screen_->presentedViewController());
  // With opensViewer false, no tap handler is installed on the image views.
  EXPECT_FALSE(display_->imageViewDelegate()->tapLazyImageView);

  // A placeholder (an image that is not in the store and cannot be fetched) opens nothing anywhere.
  setenv("VARNELO_IMAGE_BASE_URL", "http://127.0.0.1:1/images/", 1);
  auto loading = show("<img src=\"http://127.0.0.1:1/images/missing.jpg\" width=\"60\" height=\"40\">", true);
  const auto placeholder = placed<LVImageView>(*loading).at(0);
  ui().runUntilIdle();
  ASSERT_TRUE(placeholder->showsPlaceholder());
  ui().tap(*placeholder);
  EXPECT_FALSE(screen_->presentedViewController());
  // The default base is restored so later tests are unaffected.
  unsetenv("VARNELO_IMAGE_BASE_URL");
}

}  // namespace
