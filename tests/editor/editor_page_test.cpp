// The editor page itself in WebKitGTK (offscreen, under the test run's X display), through the native
// editor view: the contract between the page and the native side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "editor/kn_editor_view.h"
#include "editor/note_image_urls.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/web/gtk_web_view.h"
#include "support/environment_fixture.h"

namespace {

using graphics::Rect;

bool runUntil(const std::function<bool()>& condition) {
  return foundation::RunLoop::main().runUntil(condition, std::chrono::seconds(30));
}

class EditorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The page sits 65 points below the top of a 375 by 667 editor view and fills the rest, 65 +
    // 602 = 667; the strip above it holds the head view.
    auto page = web::GtkWebView::create(Rect(0, 65, 375, 602));
    // Creation gives no page when no display can be opened, and an ASSERT in SetUp skips the test
    // body.
    ASSERT_TRUE(page) << "no display";
    page_ = page;
    view_ = KNEditorView::create(Rect(0, 0, 375, 667), page);
    KNEditorViewDelegate d;
    d.editorViewDidFinishLoading = [this](KNEditorView&) { log_.push_back("loaded"); };
    // A field the view did not recognise arrives as a null pointer and is logged as "none".
    d.editorView_fieldCreated = [this](KNEditorView&, const KNEditorFieldPtr& f) {
      log_.push_back("field " + (f ? f->nodeId() : std::string("none")));
    };
    d.editorViewDidFinishLoadingDOM = [this](KNEditorView&) { log_.push_back("dom"); };
    // Each text change is counted so that tests can wait for a given number of key presses to have
    // reached the native side.
    d.editorTextDidChange = [this](KNEditorView&) { ++textChanges_; };
    d.editorView_linkTapped_title = [this](KNEditorView&, const std::optional<std::string>& url,
                                          const std::optional<std::string>& title) {
      links_.push_back(url.value_or("none") + " " + title.value_or("none"));
      return true;
    };
    view_->setDelegate(std::move(d));
    // Tests use the fields straight away, so each test starts only after the page's single ready
    // report. The field reports come before it, as the first test checks.
    ASSERT_TRUE(runUntil([this] { return std::count(log_.begin(), log_.end(), "dom") == 1; }));
  }

  // The page answers every script with the text form of its result, so tests compare against
  // strings such as "true" or "64".
  std::string eval(const std::string& script) { return page_->evaluateScript(script); }

  // This scratch folder is used only by the local image test, for its store folder.
  testsupport::TempDataFolder folder_;
  std::shared_ptr<web::GtkWebView> page_;
  std::shared_ptr<KNEditorView> view_;
  std::vector<std::string> log_;
  std::vector<std::string> links_;
  int textChanges_ = 0;
};

TEST_F(EditorPageTest, ReportsBothFieldsThenReady) {
  // "loaded" comes from the page load itself and is dropped here, so only the order of the page's
  // own reports is checked.
  std::vector<std::string> reports;
  for (const std::string& line : log_) {
    if (line != "loaded") reports.push_back(line);
  }
  EXPECT_EQ(reports, (std::vector<std::string>{"field rtq_field_title", "field rtq_field_content", "dom"}));
  ASSERT_TRUE(view_->titleField() && view_->contentField());
  // This checks that the page defines the image command the native side calls.
  EXPECT_EQ(eval("typeof RTQEditor.insertLocalImage_WithSize"), "function");
  // The native side reads the content height with this jQuery expression. It must agree with the
  // body's layout height rounded up, and parsing with stoi turns the second answer into the same
  // text form.
  EXPECT_EQ(eval("$(document.body).height();"), std::to_string(std::stoi(eval("Math.ceil(document.body.getBoundingClientRect().height)"))));
}

TEST_F(EditorPageTest, HtmlRoundTripsWithChineseQuotesBackslashesAndAnImage) {
  // Quotes, backslashes, U+2028 and an escaped closing script tag each need escaping inside a
  // script literal, so a byte-exact round trip shows that the command text kept them intact.
  const std::string html =
      "<p>中文 \"引号\" 'single' \\ back\\slash</p><p>line\u2028sep &lt;/script&gt;</p>"
      "<p><img src=\"file:///nowhere/a.jpg\" width=\"10\" height=\"20\"></p>";
  view_->contentField()->setHtml(html);
  EXPECT_EQ(view_->contents(), html);
  view_->titleField()->setHtml("问题一");
  EXPECT_EQ(view_->title(), "问题一");
  view_->contentField()->setHtml(std::nullopt);
  // A missing HTML value clears the field instead of leaving its old content.
  EXPECT_EQ(view_->contents(), "") << "no HTML empties the field";
  view_->contentField()->setHtml("<p><br></p>");
  EXPECT_EQ(view_->contents(), "") << "a field without text or media reads empty";
}

TEST_F(EditorPageTest, NoteHtmlCannotRunScript) {
  // The iframe's src imitates the page's ready report. Checking that "dom" still appears once
  // shows that a frame in note HTML does not act as a report.
  view_->contentField()->setHtml(
      "<p>x<img src=\"nowhere\" onerror=\"document.title='pwned'\"><script>document.title='pwned'</script>"
      "<a href=\"javascript:document.title='pwned'\">l</a><iframe src=\"callback-dom-loaded:\"></iframe></p>");
  // The broken image has failed to load by the time it is complete: an error handler would have run.
  ASSERT_TRUE(runUntil([&] { return eval("document.querySelector('#rtq_field_content img').complete") == "true"; }));
  EXPECT_NE(eval("document.title"), "pwned");
  // Event handlers, script elements, javascript: hrefs and iframes are all stripped, and the
  // broken image keeps only its src.
  EXPECT_EQ(view_->contents(), "<p>x<img src=\"nowhere\"><a>l</a></p>");
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "dom"), 1);
}

TEST_F(EditorPageTest, AHostileIdInACommandStaysText) {
  // The id holds quotes, a closing script tag and U+2028, and each of the three commands must
  // carry it as plain text.
  const std::string hostile = "x\"); document.title = \"pwned\"; (\"</script>\u2028";
  view_->insertLocalImage_uniqueId_width_height("file:///nowhere/a.jpg", hostile, 10, 10);
  // The extra quote makes this id match nothing, so the image stays and its attribute can be read
  // back below.
  view_->removeImage(hostile + "'");
  view_->setFilmnest_source_poster(hostile, hostile, hostile);
  EXPECT_NE(eval("document.title"), "pwned");
  // The image's data attribute holds the id exactly as given.
  EXPECT_EQ(eval("document.querySelector('#rtq_field_content img').getAttribute('data-rtq-media')"), hostile);
}

TEST_F(EditorPageTest, AnInsertedLocalImageShowsAtItsSizeAndSavesWithoutItsFileUrl) {
  // A store folder whose path has a space and Chinese characters.
  const std::filesystem::path store = folder_.path() / "数据 夹";
  // The image id is the file's path relative to the store, "202603/key1.jpg".
  std::filesystem::create_directories(store / "202603");
  const std::filesystem::path file = store / "202603" / "key1.jpg";
  // The file is 64 by 48 and is inserted at 32 by 24. A natural width of 64 proves that it loaded
  // through the file URL built for a path with a space and Chinese characters.
  graphics::ImagePtr red = graphics::Image::filled(64, 48, graphics::Color{1, 0, 0, 1});
  ASSERT_TRUE(graphics::writePngFile(*red, file));
  view_->contentField()->enableEditing();
  view_->insertLocalImage_uniqueId_width_height(noteImageFileURL(file), "202603/key1.jpg", 32, 24);
  const std::string image = "document.querySelector('#rtq_field_content img')";
  // Only a finished, successful load answers "64"; a failed image gives a natural width of 0.
  ASSERT_TRUE(runUntil([&] { return eval(image + ".complete && " + image + ".naturalWidth") == "64"; }));
  EXPECT_EQ(eval(image + ".getBoundingClientRect().width"), "32");
  EXPECT_EQ(eval(image + ".getBoundingClientRect().height"), "24");
  EXPECT_NE(view_->contents().find("width=\"32\" height=\"24\""), std::string::npos);
  // Inserting an image counts as a text change for the delegate.
  EXPECT_GE(textChanges_, 1);
  // Stored image URLs are rewritten to the given base plus the path relative to the store, so the
  // saved HTML has no file URL left.
  const std::string saved = replaceStoredImageURLs(view_->contents(), store, "http://127.0.0.1:8700/images/");
  EXPECT_EQ(saved.find("file://"), std::string::npos) << saved;
  EXPECT_NE(saved.find("src=\"http://127.0.0.1:8700/images/202603/key1.jpg\""), std::string::npos) << saved;
}

TEST_F(EditorPageTest, TypingReportsInputWithCaretValues) {
  view_->enableEditing();
  view_->contentField()->focus();
  // Typing is sent only after the page has reported focus in the content field, otherwise the keys
  // could land elsewhere.
  ASSERT_TRUE(runUntil([&] { return view_->focusedField() == view_->contentField(); }));
  page_->typeText("ab");
  ASSERT_TRUE(runUntil([&] { return textChanges_ >= 2; }));
  // The caret offset and line height come from the input reports and stay empty until one arrives.
  ASSERT_TRUE(view_->caretYOffset() && view_->lineHeight());
  EXPECT_GT(*view_->caretYOffset(), 0);
  EXPECT_GT(*view_->lineHeight(), 0);
  // Text typed into an empty field reads back without a paragraph wrapper.
  EXPECT_EQ(view_->contents(), "ab");
}

// Keys typed back to back and a move to the other field: every report the page sends reaches the native
// side, in the order the page sent it, and the frames that carried them leave the page.
TEST_F(EditorPageTest, ReportsArriveInTheOrderThePageSentThemAndTheirFramesGo) {
  std::vector<std::string> received;
  // Each navigation URL is recorded before the view decides on it, since the page sends each
  // report as a frame navigation.
  page_->setNavigationHandler([&](const web::Navigation& navigation) {
    received.push_back(navigation.url);
    return view_->shouldStartLoad(navigation);
  });
  const auto count = [&](std::string_view name) {
    return std::ranges::count_if(received, [&](const std::string& url) { return url.starts_with(name); });
  };
  view_->enableEditing();
  view_->contentField()->focus();
  // The last report of the focus, as of a key press, is its selection's style; the page is quiet then.
  ASSERT_TRUE(runUntil([&] {
    return view_->focusedField() == view_->contentField() && count("callback-selection-style:") > 0;
  }));
  // What the page sends from now on, in its order: each report's frame as the page inserts it.
  eval("window.__sentReports = []; window.__sentObserver = new MutationObserver(function (records) { records.forEach(function (r) {"
       " r.addedNodes.forEach(function (n) { if (n.tagName === 'IFRAME') window.__sentReports.push(n.src); });"
       " }); }); window.__sentObserver.observe(document.documentElement, {childList: true});");
  // Both lists are cleared at the same moment, so they can be compared item for item.
  received.clear();
  page_->typeText("abcdef");
  // Keys and commands travel to the page apart: the move waits until the keys were taken.
  ASSERT_TRUE(runUntil([&] { return textChanges_ >= 6; }));
  // Moving focus should produce one focus-out report and one focus-in report for the title.
  view_->titleField()->focus();
  ASSERT_TRUE(runUntil([&] { return view_->focusedField() == view_->titleField(); }));
  page_->typeText("gh");
  std::vector<std::string> sent;
  ASSERT_TRUE(runUntil([&] {
    // The page is quiet once both title inputs have arrived and the last report is a selection
    // style.
    if (count("callback-input:id=rtq_field_title") < 2 || !received.back().starts_with("callback-selection-style:")) {
      return false;
    }
    // No report frame may remain in the page, so frames are removed after use.
    if (eval("document.querySelectorAll('iframe').length") != "0") return false;
    sent.clear();
    std::istringstream lines(eval("window.__sentReports.join('\\n')"));
    for (std::string line; std::getline(lines, line);) sent.push_back(line);
    // The sent list is read again on each pass, and waiting stops once every sent report has
    // arrived.
    return received.size() >= sent.size();
  })) << "sent: " << testing::PrintToString(sent) << "\narrived: " << testing::PrintToString(received)
       << "\nframes: " << eval("document.querySelectorAll('iframe').length");
  EXPECT_EQ(received, sent);
  // Six keys give six content inputs, and the single move gives one focus-out.
  EXPECT_EQ(count("callback-input:id=rtq_field_content"), 6);
  EXPECT_EQ(count("callback-input:id=rtq_field_title"), 2);
  EXPECT_EQ(count("callback-focus-out"), 1);
  EXPECT_EQ(count("callback-focus-in:id=rtq_field_title"), 1);
  EXPECT_EQ(view_->contents(), "abcdef");
  EXPECT_EQ(view_->title(), "gh");
}

TEST_F(EditorPageTest, ALinkClickInTheContentIsReportedAndNeverFollowed) {
  view_->contentField()->setHtml("<p><a href=\"https://example.invalid/x?a=1&amp;b=2\">链接</a></p>");
  eval("document.querySelector('#rtq_field_content a').click()");
  ASSERT_TRUE(runUntil([&] { return !links_.empty(); }));
  // The delegate gets the URL with "&amp;" decoded and the link's text as its title, and the page
  // stays on the editor.
  EXPECT_EQ(links_[0], "https://example.invalid/x?a=1&b=2 链接");
  EXPECT_NE(eval("location.href").find("editor.html"), std::string::npos);
  // A link outside the fields, clicked, is refused by the native side.
  std::vector<web::Navigation> seen;
  // Replacing the handler shows the navigation that a click outside the fields starts.
  page_->setNavigationHandler([&](const web::Navigation& n) {
    seen.push_back(n);
    return view_->shouldStartLoad(n);
  });
  eval("var a = document.createElement('a'); a.href = 'https://example.invalid/y'; document.body.appendChild(a); a.click();");
  ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0].url, "https://example.invalid/y");
  // A clicked link reaches the native side as a navigation of type LinkClicked, which the view
  // refuses, so the page stays put.
  EXPECT_EQ(seen[0].type, web::NavigationType::LinkClicked);
  EXPECT_NE(eval("location.href").find("editor.html"), std::string::npos);
}

}  // namespace
