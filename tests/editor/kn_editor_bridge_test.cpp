// The native side of the editor page, against the scriptable web view: reports parsed and dispatched,
// commands sent as safe script texts, fields, caret scrolling and the content size.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "editor/kn_editor_callback.h"
#include "editor/kn_editor_view.h"
#include "editor/kn_image_meta.h"
#include "platform/foundation/log.h"
#include "platform/web/scriptable_web_view.h"
#include "support/environment_fixture.h"

namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;
using Text = std::optional<std::string>;

// Present text is shown in quotes and absent text as "none", so the logs tell an empty value apart
// from a missing one.
std::string show(const Text& text) { return text ? "'" + *text + "'" : "none"; }

// Records every delegate operation as one line.
KNEditorViewDelegate recordingDelegate(std::vector<std::string>& log) {
  KNEditorViewDelegate d;
  d.editorTextDidChange = [&log](KNEditorView& v) {
    // The caret is logged as it is at the moment of the call. This shows whether a report's caret
    // items were applied before or after the change was sent.
    log.push_back("textDidChange caret=" + (v.caretYOffset() ? std::to_string(int(*v.caretYOffset())) : "none"));
  };
  d.editorTitleDidChange = [&log](KNEditorView&) { log.push_back("titleDidChange"); };
  d.editorViewDidFinishLoadingDOM = [&log](KNEditorView&) { log.push_back("domLoaded"); };
  d.editorViewDidFinishLoading = [&log](KNEditorView&) { log.push_back("loaded"); };
  d.editorView_fieldCreated = [&log](KNEditorView&, const KNEditorFieldPtr& f) {
    log.push_back("fieldCreated " + (f ? f->nodeId() : std::string("none")));
  };
  d.editorView_fieldFocused = [&log](KNEditorView&, const KNEditorFieldPtr& f) {
    log.push_back("fieldFocused " + (f ? f->nodeId() : std::string("none")));
  };
  d.editorView_linkTapped_title = [&log](KNEditorView&, const Text& url, const Text& title) {
    log.push_back("linkTapped " + show(url) + " " + show(title));
    return true;
  };
  d.editorView_imageTapped_url_imageMeta = [&log](KNEditorView&, const Text& id, const Text& url, const KNImageMeta& m) {
    log.push_back("imageTapped " + show(id) + " " + show(url) + " attachment=" + m.attachmentId);
  };
  d.editorView_videoTapped_url = [&log](KNEditorView&, const Text& id, const Text& url) {
    log.push_back("videoTapped " + show(id) + " " + show(url));
  };
  // Each style is bracketed so that empty or composite items stay visible in the log.
  d.editorView_stylesForCurrentSelection = [&log](KNEditorView&, const std::vector<std::string>& styles) {
    std::string line = "styles";
    for (const auto& s : styles) line += " [" + s + "]";
    log.push_back(line);
  };
  d.editorView_imageReplaced = [&log](KNEditorView&, const Text& id) { log.push_back("imageReplaced " + show(id)); };
  d.editorView_videoReplaced = [&log](KNEditorView&, const Text& id) { log.push_back("videoReplaced " + show(id)); };
  d.editorView_filmnestInfoRequest = [&log](KNEditorView&, const Text& id) { log.push_back("filmnest " + show(id)); };
  d.editorView_mediaRemoved = [&log](KNEditorView&, const Text& id) { log.push_back("mediaRemoved " + show(id)); };
  d.editorHeadViewClick = [&log] { log.push_back("headClick"); };
  return d;
}

// The view is driven against a scriptable web view that records loaded files, evaluated scripts
// and scrolls, and lets the test inject navigations. AppTest supplies advance() for timed work.
class EditorBridgeTest : public testsupport::AppTest {
 protected:
  EditorBridgeTest() {
    page_ = web::ScriptableWebView::create();
    view_ = KNEditorView::create(Rect(0, 0, 375, 667), page_);
    view_->setDelegate(recordingDelegate(log_));
  }

  // Plays the page's side: a report as the page sends it (not a link click).
  std::optional<bool> report(const std::string& url) { return page_->injectNavigation(url); }
  // This brings the view into the ready state. Clearing afterwards removes the scripts that the
  // ready report sends, so each test sees only its own effects.
  void reportFieldsAndReady() {
    report("callback-new-field:id=rtq_field_title");
    report("callback-new-field:id=rtq_field_content");
    report("callback-dom-loaded:");
    log_.clear();
    page_->clearScripts();
  }

  std::shared_ptr<web::ScriptableWebView> page_;
  std::shared_ptr<KNEditorView> view_;
  std::vector<std::string> log_;
};

TEST_F(EditorBridgeTest, LoadsThePageFileAndLetsItLoadButNoClickedLink) {
  // Creating the view loads exactly one file, editor.html, from a folder named editor.
  ASSERT_EQ(page_->loadedFiles().size(), 1u);
  EXPECT_EQ(page_->loadedFiles()[0].filename(), "editor.html");
  EXPECT_EQ(page_->loadedFiles()[0].parent_path().filename(), "editor");
  // Navigations that are not reports are allowed to load, and unknown callback schemes count as
  // not being reports.
  EXPECT_EQ(report("file://" + page_->loadedFiles()[0].string()), std::optional<bool>(true));
  EXPECT_EQ(report("about:blank"), std::optional<bool>(true));
  EXPECT_EQ(report("callback-unknown:id=1"), std::optional<bool>(true)) << "not a report: may load";
  EXPECT_EQ(report("no scheme at all"), std::optional<bool>(true));
  // A clicked link is refused without being examined, even when it looks like a report.
  EXPECT_EQ(page_->injectNavigation("https://example.com/", web::NavigationType::LinkClicked), std::optional<bool>(false));
  EXPECT_EQ(page_->injectNavigation("callback-dom-loaded:", web::NavigationType::LinkClicked),
            std::optional<bool>(false));
  page_->finishLoad();
  // Only finishing the load reaches the delegate; the allowed navigations above log nothing.
  EXPECT_EQ(log_, (std::vector<std::string>{"loaded"}));
}

TEST_F(EditorBridgeTest, TheFieldsExistFromTheirReportAndReadyAppliesWhatWasKept) {
  // There is no field before its report, and the title then reads as empty.
  EXPECT_FALSE(view_->titleField());
  EXPECT_EQ(view_->title(), "");
  report("callback-new-field:id=rtq_field_title");
  report("callback-new-field:id=rtq_field_content");
  // An unknown id makes no field, but the delegate is still told, with a null field.
  report("callback-new-field:id=something_else");
  ASSERT_TRUE(view_->titleField() && view_->contentField());
  // Before the ready report, field settings are kept on the native side and nothing is sent to the
  // page.
  view_->contentField()->setHtml("<p>kept</p>");
  view_->contentField()->setPlaceholderText("答案");
  view_->contentField()->setPlaceholderColor(graphics::Color::fromRGBA8(135, 166, 188));
  EXPECT_EQ(view_->contents(), "<p>kept</p>") << "before the page is ready the kept HTML is read";
  EXPECT_TRUE(page_->scripts().empty());

  // The ready report sends the kept settings in the order they were made.
  report("callback-dom-loaded:");
  EXPECT_EQ(log_, (std::vector<std::string>{"fieldCreated rtq_field_title", "fieldCreated rtq_field_content",
                                            "fieldCreated none", "domLoaded"}));
  // In the HTML literal, < and > are sent as \x3C and \x3E. The color 135, 166, 188 becomes hex
  // 87, a6, bc.
  EXPECT_EQ(page_->scripts(), (std::vector<std::string>{
                                  R"(RTQEditor.getField("rtq_field_content").setHTML("\x3Cp\x3Ekept\x3C/p\x3E");)",
                                  R"(RTQEditor.getField("rtq_field_content").setPlaceholderText("答案");)",
                                  R"(RTQEditor.getField("rtq_field_content").setPlaceholderColor("#87a6bc");)",
                              }));
}

TEST_F(EditorBridgeTest, FieldReadsGiveThePageAnswerAndNeverTheWordUndefined) {
  reportFieldsAndReady();
  // Here the page answers getHTML with an empty string and any other script with "x".
  page_->setScriptHandler([](const std::string& script) {
    return script.find("getHTML") != std::string::npos ? std::string() : std::string("x");
  });
  EXPECT_EQ(view_->contents(), "");
  view_->contentField()->setHtml(std::nullopt);
  // Clearing with no HTML sends an empty string literal.
  EXPECT_EQ(page_->scripts().back(), R"(RTQEditor.getField("rtq_field_content").setHTML("");)");
}

struct ReportCase {
  const char* url;
  std::vector<std::string> expected;
};

TEST_F(EditorBridgeTest, EachReportReachesItsDelegateOperationWithItsDecodedValues) {
  reportFieldsAndReady();
  // Items are handled in order. With id first, the change reaches the delegate before yOffset is
  // stored (caret=none); with yOffset first, the delegate already sees 30. A title input calls
  // titleDidChange instead of textDidChange. Both "+" and "%20" decode to a space, and a bad
  // escape makes a value absent. Log and selection-changed reports reach no delegate. In the style
  // list, the leading "//" is dropped and link and image lose their part after the colon, while
  // image-alt keeps it.
  const ReportCase cases[] = {
      {"callback-focus-in:id=rtq_field_title", {"fieldFocused rtq_field_title"}},
      {"callback-focus-in:id=elsewhere", {"fieldFocused rtq_field_title"}},  // leaves the focused field
      {"callback-focus-out:", {"fieldFocused none"}},
      {"callback-input:id=rtq_field_title~yOffset=5~height=20", {"titleDidChange"}},
      {"callback-input:id=rtq_field_content~yOffset=30~height=20", {"textDidChange caret=none"}},
      {"callback-input:yOffset=30~id=rtq_field_content", {"textDidChange caret=30"}},
      {"callback-link-tap:url=http%3A%2F%2Fa.cn%2Fx%3Fq%3D1+2~title=a+b%20c", {"linkTapped 'http://a.cn/x?q=1 2' 'a b c'"}},
      {"callback-link-tap:title=t", {"linkTapped none 't'"}},
      {"callback-link-tap:url=%zz~title=%E4%B8%AD", {"linkTapped none '中'"}},
      {"callback-image-tap:id=k%2F1~url=file%3A%2F%2F%2Fa.jpg~meta=%7B%22attachment_id%22%3A12%7D",
       {"imageTapped 'k/1' 'file:///a.jpg' attachment=12"}},
      {"callback-image-tap:id=k", {"imageTapped 'k' none attachment="}},
      {"callback-video-tap:id=v1~url=file%3A%2F%2F%2Fv.mov", {"videoTapped 'v1' 'file:///v.mov'"}},
      {"callback-log:msg=hello", {}},
      {"callback-selection-changed:yOffset=1~height=2", {}},
      {"callback-selection-style://bold~link:x~image-alt:y", {"styles [bold] [link] [image-alt:y]"}},
      {"callback-selection-style:image:file%3A%2F%2F%2Fa.jpg~italic", {"styles [image] [italic]"}},
      {"callback-image-replaced:id=a%20b", {"imageReplaced 'a b'"}},
      {"callback-video-replaced:id=v", {"videoReplaced 'v'"}},
      {"callback-filmnest-info-request:id=f", {"filmnest 'f'"}},
      {"callback-media-removed:id=m", {"mediaRemoved 'm'"}},
      // A parameter report must not put "//" after the colon: its first item's name begins with "//".
      {"callback-media-removed://id=m", {"mediaRemoved none"}},
  };
  for (const ReportCase& c : cases) {
    log_.clear();
    // Every report is refused, so the page never navigates on one.
    EXPECT_EQ(report(c.url), std::optional<bool>(false)) << c.url << ": a report is refused";
    EXPECT_EQ(log_, c.expected) << c.url;
  }
}

TEST_F(EditorBridgeTest, InputSendsTheChangeBeforeLaterCaretItemsAndScrollsOnlyAfterAllItems) {
  reportFieldsAndReady();
  // The page answers the body height query with 1500 and any other script with an empty string.
  page_->setScriptHandler([](const std::string& s) { return s == "$(document.body).height();" ? "1500" : ""; });
  page_->reportScroll(Size{375, 1500}, Point{0, 0});
  page_->clearScripts();
  report("callback-input:id=rtq_field_content~yOffset=1200~height=20");
  // The change is sent before the caret items that follow the id, so the delegate sees no caret
  // yet.
  EXPECT_EQ(log_.back(), "textDidChange caret=none");
  EXPECT_EQ(view_->caretYOffset(), std::optional<double>(1200));
  EXPECT_EQ(view_->lineHeight(), std::optional<double>(20));
  EXPECT_EQ(page_->scripts(),
            (std::vector<std::string>{"RTQEditor.refreshVisibleViewportSize();", "$(document.body).height();"}));
  EXPECT_EQ(view_->lastEditorHeight(), 1500);
  ASSERT_FALSE(page_->scrolls().empty()) << "the caret below the view is scrolled to";
  // Viewport 602 high: the rectangle from min(1200, 1500 - 301) = 1199, 301 high, comes into view, which
  // is also the end of the content.
  EXPECT_EQ(page_->scrolls().back(), (Point{0, 1500 - 602}));
}

TEST_F(EditorBridgeTest, WithoutCaretValuesNothingScrolls) {
  reportFieldsAndReady();
  page_->reportScroll(Size{375, 3000}, Point{0, 0});
  // An offset without a line height leaves the caret values incomplete, so no scroll is made to
  // reveal the caret.
  report("callback-selection-changed:yOffset=2000");  // no height
  view_->keyboardWillShow(Rect(0, 451, 375, 216));
  view_->keyboardDidShow();
  EXPECT_TRUE(page_->scrolls().empty());
  // The bottom inset is the view height minus the keyboard's top edge: 667 - 451 = 216.
  EXPECT_EQ(page_->scrollView().contentInset().bottom, 667 - 451);
  view_->keyboardWillHide();
  // Hiding the keyboard resets every inset to zero.
  EXPECT_EQ(page_->scrollView().contentInset(), graphics::EdgeInsets{});
}

TEST_F(EditorBridgeTest, AFocusReportPutsTheFieldsAccessoryAboveTheKeyboard) {
  reportFieldsAndReady();
  auto bar = ui::View::create(Rect(0, 0, 375, 40));
  view_->contentField()->setInputAccessoryView(bar);
  // Setting an accessory view turns on the page's GUI fixes.
  EXPECT_TRUE(page_->usesGUIFixes());
  report("callback-focus-in:id=rtq_field_content");
  EXPECT_EQ(view_->focusedField(), view_->contentField());
  // A focus report on a field makes the page show that field's accessory view.
  EXPECT_EQ(page_->inputAccessoryView(), bar);
  report("callback-focus-out:");
  EXPECT_FALSE(view_->focusedField());
}

TEST_F(EditorBridgeTest, ContentSizeChangesReadTheBodyHeightAfterTheLayoutSettled) {
  page_->setScriptHandler([](const std::string& s) { return s == "$(document.body).height();" ? "812" : ""; });
  page_->reportScroll(Size{375, 820}, Point{});
  // A size change does not read the height at once; the read runs after a short delay.
  EXPECT_EQ(view_->lastEditorHeight(), 0);
  EXPECT_TRUE(page_->scripts().empty());
  advance(std::chrono::milliseconds(10));
  EXPECT_EQ(view_->lastEditorHeight(), 812);
  // The content height comes from the page's body height (812), not from the reported size (820).
  EXPECT_EQ(page_->scrollView().contentSize(), (Size{375, 812}));
  page_->setScriptHandler([](const std::string&) { return std::string("not a number"); });
  view_->refreshVisibleViewportAndContentSize();
  // An answer that is not a number resets the stored height to 0.
  EXPECT_EQ(view_->lastEditorHeight(), 0);
}

TEST_F(EditorBridgeTest, CommandsCarryEveryTextAsAnEscapedLiteral) {
  // Commands on the view are sent even before the ready report, unlike the field settings that are
  // kept in an earlier test.
  view_->insertLocalImage_uniqueId_width_height("file:///c/a b.jpg", "key1", 640, 480);
  view_->removeImage(R"(x");document.title="pwned";(")");
  view_->setProgress_onVideo(0.25, "v");
  view_->replaceLocalVideoWithID_forRemoteVideo_remotePoster_filmnest("v", "file:///v.mov", "file:///p.jpg", std::nullopt);
  view_->unmarkVideoFailedUpload("v");
  view_->insertLink_title("www.a.cn", "line\nbreak\u2028</script>");
  view_->updateLink_title("https://b.cn", "t");
  view_->removeLink();
  view_->saveSelection();
  view_->restoreSelection();
  EXPECT_EQ(page_->scripts(),
            (std::vector<std::string>{
                R"(RTQEditor.insertLocalImage_WithSize("key1", "file:///c/a b.jpg","640","480");)",
                R"(RTQEditor.removeImage("x\");document.title=\"pwned\";(\"");)",
                R"(RTQEditor.setProgressOnVideo("v", 0.250000);)",
                R"(RTQEditor.replaceLocalVideoWithRemoteVideo("v", "file:///v.mov", "file:///p.jpg", "");)",
                R"(RTQEditor.unmarkVideoUploadFailed("v");)",
                R"(RTQEditor.insertLink("http://www.a.cn","line\nbreak\u2028\x3C/script\x3E");)",
                R"(RTQEditor.updateLink("https://b.cn","t");)",
                "RTQEditor.unlink();",
                "RTQEditor.backupRange();",
                "RTQEditor.restoreRange();",
            }));
  // The view reports a text change itself after inserting or updating a link.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "textDidChange caret=none"), 2) << "after insert and update";
}

TEST(EditorUrls, NormalizingPrefixesOnlyTextsWithoutASchemeSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"www.a.cn", "http://www.a.cn"},
      {"a.cn/x://y", "a.cn/x://y"},
      {"https://a.cn", "https://a.cn"},
      {"mailto:x@a.cn", "http://mailto:x@a.cn"},
      {"", "http://"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(KNEditorView::normalizeURL(in), out) << in;
}

TEST(EditorCallbacks, DecodingTurnsPlusIntoSpaceThenResolvesUtf8Escapes) {
  // A plus becomes a space before escapes are resolved, so "%2B" stays a plus. A malformed escape,
  // truncated UTF-8 or an overlong encoding gives no value, while empty input gives empty text.
  const std::pair<const char*, Text> cases[] = {
      {"a+b%20c", "a b c"},   {"%2B", "+"},     {"%E4%B8%AD%E6%96%87", "中文"}, {"100%", std::nullopt},
      {"%zz", std::nullopt},  {"%E4%B8", std::nullopt},  {"%C0%80", std::nullopt}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(KNEditorCallback::decode(in), out) << in;
}

TEST(EditorCallbacks, ItemsSplitAtTildeAndTheFirstEquals) {
  // The scheme is the text before the first colon. An item with no "=" is dropped, an empty name
  // is kept, and a value may contain further "=".
  const auto callback = KNEditorCallback::parse("callback-x:a=1~b=x=y~noequals~=v~c=");
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->scheme, "callback-x");
  EXPECT_EQ(callback->items, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "x=y"}, {"", "v"}, {"c", ""}}));
  // Text with no colon, or with an empty scheme, yields no callback.
  EXPECT_FALSE(KNEditorCallback::parse("no-colon"));
  EXPECT_FALSE(KNEditorCallback::parse(":x"));
  EXPECT_EQ(KNEditorCallback::styleList(""), std::vector<std::string>{});
}

struct MetaCase {
  const char* json;
  const char* attachmentId;
  const char* captionId;
};

TEST(EditorImageMeta, AttachmentIdIsAPositiveLeadingIntegerAndNamesTheCaption) {
  // The id may be a number or a string, and leading spaces and a plus sign are skipped. Digits are
  // read until the first non-digit, so " +7px" gives 7. The caption id is always "attachment_"
  // plus that id and ignores the JSON's own captionId. Zero, negative, non-numeric or boolean
  // values leave both fields empty.
  const MetaCase cases[] = {
      {R"({"attachment_id": 12})", "12", "attachment_12"},
      {R"({"attachment_id": "12"})", "12", "attachment_12"},
      {R"({"attachment_id": " +7px", "captionId": "mine"})", "7", "attachment_7"},
      {R"({"attachment_id": 0, "captionId": "mine"})", "", ""},
      {R"({"attachment_id": -3})", "", ""},
      {R"({"attachment_id": "abc"})", "", ""},
      {R"({"attachment_id": true})", "", ""},
  };
  for (const MetaCase& c : cases) {
    const KNImageMeta meta = KNImageMeta::imageMetaFromJSONString(std::string(c.json));
    EXPECT_EQ(meta.attachmentId, c.attachmentId) << c.json;
    EXPECT_EQ(meta.captionId, c.captionId) << c.json;
  }
}

TEST(EditorImageMeta, PropertiesComeFromTheirKeysTextsAndNumbersAlike) {
  // Numbers and strings both become text. 640 gives "640" and 2.5 gives "2.5", null and arrays
  // give empty text, and "1" sets linkTargetBlank.
  const KNImageMeta meta = KNImageMeta::imageMetaFromJSONString(std::string(
      R"({"src": "file:///a.jpg", "linkUrl": "http://a.cn", "width": 640, "height": "480", "naturalWidth": 2.5,
          "alt": null, "title": ["x"], "linkTargetBlank": "1", "classes": "c"})"));
  EXPECT_EQ(meta.src, "file:///a.jpg");
  EXPECT_EQ(meta.linkURL, "http://a.cn");
  EXPECT_EQ(meta.width, "640");
  EXPECT_EQ(meta.height, "480");
  EXPECT_EQ(meta.naturalWidth, "2.5");
  EXPECT_EQ(meta.alt, "");
  EXPECT_EQ(meta.title, "");
  EXPECT_TRUE(meta.linkTargetBlank);
  EXPECT_EQ(meta.classes, "c");
}

TEST(EditorImageMeta, TextThatIsNoObjectGivesAnEmptyRecordAndAParseErrorIsLogged) {
  foundation::LogCapture capture;
  // Missing text, an array, a string and broken JSON all give an empty record; the log check below
  // only proves that a parse error was logged at least once.
  for (const Text& text : {Text(), Text("[1]"), Text("\"s\""), Text("{broken")}) {
    const KNImageMeta meta = KNImageMeta::imageMetaFromJSONString(text);
    EXPECT_EQ(meta.src, "");
    EXPECT_EQ(meta.attachmentId, "");
    EXPECT_FALSE(meta.linkTargetBlank);
  }
  EXPECT_TRUE(capture.contains("Error parsing JSON string"));
}

TEST_F(EditorBridgeTest, ADelegateThatAnswersNothingGetsNothingAndTheMetaIsNotRead) {
  // With an empty delegate, reports are still refused and nothing else happens.
  view_->setDelegate({});
  foundation::LogCapture capture;
  for (const char* url : {"callback-new-field:id=rtq_field_title", "callback-dom-loaded:", "callback-focus-in:id=rtq_field_title",
                          "callback-input:id=rtq_field_title", "callback-image-tap:id=a~meta=%7Bbroken",
                          "callback-selection-style:bold", "callback-media-removed:id=m"}) {
    EXPECT_EQ(report(url), std::optional<bool>(false)) << url;
  }
  // The broken meta causes no parse error because it is not read when no image-tap handler is set.
  EXPECT_FALSE(capture.contains("Error parsing JSON string"));
  report("callback-log-error:line=3~msg=bad+thing~url=file%3A%2F%2F%2Fe.js");
  // The error report is decoded and logged with CRLF line breaks, showing file, line and message.
  EXPECT_TRUE(capture.contains("WebEditor error:\r\n  In file: file:///e.js\r\n  In line: 3\r\n  bad thing"));
}

TEST_F(EditorBridgeTest, FullScreenVideoSavesTheSelectionAndEndsEditingThenRestores) {
  report("callback-video-fullscreen-started:");
  // Starting full-screen video backs up the selection and ends editing once.
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{"RTQEditor.backupRange();"});
  EXPECT_EQ(page_->endEditingCount(), 1);
  report("callback-video-fullscreen-ended:");
  EXPECT_EQ(page_->scripts().back(), "RTQEditor.restoreRange();");
}

TEST_F(EditorBridgeTest, TheHeadStripShowsTheChooserAndReportsItsTap) {
  EXPECT_EQ(view_->headLabel()->text(), "请选择/创建便签集");
  // The head strip is inset 10 points on each side of the 375-wide view, and the page starts below
  // it at 65.
  EXPECT_EQ(view_->headView()->frame(), Rect(10, 10, 355, 40));
  EXPECT_EQ(page_->frame(), Rect(0, 65, 375, 602));
  view_->headView()->sendActions(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(log_, std::vector<std::string>{"headClick"});
}

}  // namespace
