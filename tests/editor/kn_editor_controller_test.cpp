// The editor controller and its toolbar, over the scriptable web view: opening sequence, placeholders,
// toolbar items and selection, ending editing, the link dialog and the pasteboard rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "editor/kn_editor_toolbar.h"
#include "editor/kn_editor_view_controller.h"
#include "platform/foundation/environment.h"
#include "platform/services/pasteboard.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "platform/web/scriptable_web_view.h"
#include "support/environment_fixture.h"

namespace {

using graphics::Rect;

class EditorControllerTest : public testsupport::AppTest {
 protected:
  EditorControllerTest() {
    // The maker stores each web view it builds in page_, so page_ always names the most recently
    // made page; tests keep copies of it to tell whether a new page was made or an earlier one was
    // reused.
    web::setWebViewMaker([this](const Rect& frame) {
      page_ = web::ScriptableWebView::create(frame);
      return page_;
    });
    // Clearing the pasteboard means a link dialog opened without a test's own board finds nothing
    // to prefill; the test that installs boards puts nullptr back when it is done.
    services::Pasteboard::install(nullptr);
    window_ = ui::Window::create();
    window_->makeKeyAndVisible();
  }
  // Resetting the maker to an empty function stops later code from writing through the captured
  // this after the fixture is gone.
  ~EditorControllerTest() override { web::setWebViewMaker({}); }

  // Builds a controller in the given mode (1 edits from the start, 0 does not, as the tests below
  // show) and records every delegate callback as a short tag in log_. Tests can then compare whole
  // callback sequences as one vector.
  void open(int mode = 1) {
    controller_ = std::make_shared<KNEditorViewController>(mode);
    KNEditorViewControllerDelegate d;
    d.editorDidBeginEditing = [this](KNEditorViewController&) { log_.push_back("begin"); };
    d.editorDidEndEditing = [this](KNEditorViewController&) { log_.push_back("end"); };
    d.editorDidFinishLoadingDOM = [this](KNEditorViewController&) { log_.push_back("dom"); };
    d.editorTextDidChange = [this](KNEditorViewController&) { log_.push_back("text"); };
    d.editorDidPressPicker = [this](KNEditorViewController&) { log_.push_back("picker"); };
    d.editorDidPressMedia = [this](KNEditorViewController&) { log_.push_back("media"); };
    // Logs the created field's node id, or "none" when the callback passes a null field.
    d.editorViewController_fieldCreated = [this](KNEditorViewController&, const KNEditorFieldPtr& f) {
      log_.push_back("field " + (f ? f->nodeId() : std::string("none")));
    };
    d.headViewClick = [this] { log_.push_back("head"); };
    controller_->setDelegate(std::move(d));
    // Making the controller the window's root is what makes it appear; runUntilIdle lets the
    // appearance work finish before any assertion runs.
    window_->setRootViewController(controller_);
    runUntilIdle();
  }

  // Plays the page's own reports in the order the controller expects them: the title field is
  // created, then the content field, then the DOM-loaded report that triggers the deferred setup.
  void pageReady() {
    page_->injectNavigation("callback-new-field:id=rtq_field_title");
    page_->injectNavigation("callback-new-field:id=rtq_field_content");
    page_->injectNavigation("callback-dom-loaded:");
  }

  // Returns matching scripts in the order they were sent; used where only a count or presence
  // matters, not the full sequence.
  std::vector<std::string> scriptsContaining(const std::string& part) const {
    std::vector<std::string> found;
    for (const auto& s : page_->scripts()) {
      if (s.find(part) != std::string::npos) found.push_back(s);
    }
    return found;
  }

  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<web::ScriptableWebView> page_;
  std::shared_ptr<KNEditorViewController> controller_;
  // Delegate tags in call order, cleared by tests that only care about what follows a given step.
  std::vector<std::string> log_;
};

TEST_F(EditorControllerTest, OpeningSetsTheFieldsUpThenEnablesEditingWhenThePageIsReady) {
  open();
  // Editing mode and first setup hold as soon as the view appears, but the editor is not loaded
  // until the page sends its reports.
  EXPECT_TRUE(controller_->isEditing());
  EXPECT_TRUE(controller_->isFirstSetupComplete());
  EXPECT_FALSE(controller_->didFinishLoadingEditor());
  // Appearing while editing sends only restoreRange; nothing goes to the fields because none exist
  // yet.
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{"RTQEditor.restoreRange();"}) << "appeared while editing";
  // Cleared so the next comparison covers only what pageReady triggers.
  page_->clearScripts();
  pageReady();
  EXPECT_EQ(log_, (std::vector<std::string>{"field rtq_field_title", "field rtq_field_content", "begin", "dom"}));
  EXPECT_EQ(controller_->editorView()->titleField()->inputAccessoryView(), controller_->toolbarView());
  EXPECT_EQ(controller_->editorView()->contentField()->inputAccessoryView(), controller_->toolbarView());
  const std::string title = R"(RTQEditor.getField("rtq_field_title").)";
  const std::string content = R"(RTQEditor.getField("rtq_field_content").)";
  // Each field gets its direction and multiline setup as it is created; the placeholders wait for
  // DOM-loaded and go out per field, text before colour; enableEditing comes last, one per field,
  // because mode 1 is editing.
  EXPECT_EQ(page_->scripts(), (std::vector<std::string>{
                                  title + "enableRightToLeftText(false);",
                                  title + "setMultiline(false);",
                                  content + "enableRightToLeftText(false);",
                                  content + "setMultiline(true);",
                                  // Kept until the page is ready, then sent text first, colour second.
                                  title + R"(setPlaceholderText("问题");)",
                                  title + R"(setPlaceholderColor("#87a6bc");)",
                                  content + R"(setPlaceholderText("答案");)",
                                  content + R"(setPlaceholderColor("#87a6bc");)",
                                  title + "enableEditing();",
                                  content + "enableEditing();",
                              }));
}

TEST_F(EditorControllerTest, AnEditorOpensOnThePreparedPageAndItsGoingAwayPreparesAFreshOne) {
  // Preparing goes through the maker, so page_ holds the prepared page before any controller
  // exists, loaded from editor.html exactly once.
  KNEditorView::preparePage();
  const auto prepared = page_;
  ASSERT_TRUE(prepared);
  ASSERT_EQ(prepared->loadedFiles().size(), 1u);
  EXPECT_EQ(prepared->loadedFiles()[0].filename(), "editor.html");
  // The page loads while nobody is there: its reports are kept for the editor that takes it.
  pageReady();
  prepared->finishLoad();
  // No controller exists yet, so no delegate hears the reports; the page keeps them instead.
  EXPECT_TRUE(log_.empty());

  open();
  EXPECT_EQ(controller_->editorView()->webView(), prepared);
  EXPECT_EQ(page_, prepared) << "no other page was made";
  EXPECT_EQ(prepared->loadedFiles().size(), 1u) << "the page was not loaded again";
  // The controller takes the prepared page and replays its kept reports, so it finishes loading
  // without a second load and with the same callback order as a live page.
  EXPECT_TRUE(controller_->didFinishLoadingEditor()) << "the kept reports set the editor up";
  EXPECT_EQ(log_, (std::vector<std::string>{"field rtq_field_title", "field rtq_field_content", "begin", "dom"}));
  EXPECT_EQ(scriptsContaining("enableEditing").size(), 2u);
  EXPECT_EQ(controller_->editorView()->titleField()->inputAccessoryView(), controller_->toolbarView());

  // The editor goes away: a new page is prepared, never the one it used.
  const auto first = controller_;
  // Replacing the root controller makes the editor disappear; that is what prepares the next page,
  // and runUntilIdle lets it happen.
  window_->setRootViewController(std::make_shared<ui::ViewController>());
  runUntilIdle();
  ASSERT_NE(page_, prepared);
  // The freshly prepared page is both the last one made and the one web::WebView::prepared
  // returns, so the next editor picks it up.
  EXPECT_EQ(web::WebView::prepared(), page_);
  const auto second = page_;
  pageReady();
  second->finishLoad();
  log_.clear();
  open();
  EXPECT_EQ(controller_->editorView()->webView(), second);
  // The first controller keeps the page it used; a page is never handed on twice.
  EXPECT_EQ(first->editorView()->webView(), prepared);
  EXPECT_EQ(log_, (std::vector<std::string>{"field rtq_field_title", "field rtq_field_content", "begin", "dom"}));
  log_.clear();
  // A single "text" entry shows that only the controller holding the second page receives its
  // reports.
  second->injectNavigation("callback-input:id=rtq_field_content");
  EXPECT_EQ(log_, std::vector<std::string>{"text"}) << "the new page reports to one editor";
}

TEST_F(EditorControllerTest, ReadyWithoutEditingDisablesTheFieldsAndBeginsNothing) {
  // Mode 0: the controller is not editing, so readiness sends disableEditing to both fields and no
  // "begin" callback is made.
  open(0);
  EXPECT_FALSE(controller_->isEditing());
  pageReady();
  EXPECT_EQ(log_, (std::vector<std::string>{"field rtq_field_title", "field rtq_field_content", "dom"}));
  EXPECT_EQ(scriptsContaining("disableEditing").size(), 2u);
  EXPECT_TRUE(scriptsContaining("enableEditing").empty());
}

TEST_F(EditorControllerTest, PlaceholdersChangedLaterGoToExistingFieldsOnly) {
  open();
  // With no field yet the text is only stored; it is sent when the title field is set up after
  // DOM-loaded.
  controller_->setTitlePlaceholderText("Q");  // no field yet: kept for its creation
  EXPECT_TRUE(scriptsContaining("setPlaceholderText").empty());
  pageReady();
  EXPECT_EQ(scriptsContaining(R"(setPlaceholderText("Q"))").size(), 1u);
  page_->clearScripts();
  // "答案" is already the body placeholder (it is sent in the opening test), so setting it again
  // sends nothing; only a change produces a script, and only for the content field.
  controller_->setBodyPlaceholderText("答案");  // unchanged: nothing sent
  controller_->setBodyPlaceholderText("A");
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{R"(RTQEditor.getField("rtq_field_content").setPlaceholderText("A");)"});
}

TEST_F(EditorControllerTest, ToolbarOffersPickerThenMediaBothImageItemsOfTag15) {
  open();
  // The toolbar holds exactly two items, picker then media; both share tag 15, the "image"
  // property and one accessibility label.
  const auto& items = controller_->toolbarView()->items();
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) {
    EXPECT_EQ(item->tag(), 15);
    EXPECT_EQ(item->htmlProperty(), "image");
    EXPECT_EQ(item->accessibilityLabel(), "Insert Image");
  }
  // Tapping each button's custom view reaches the delegate in order: the first item calls the
  // picker and the second the media.
  items[0]->customView()->sendActions(ui::ControlEvent::TouchUpInside);
  items[1]->customView()->sendActions(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(log_, (std::vector<std::string>{"picker", "media"}));
  EXPECT_EQ(items[0]->customView()->image(ui::ControlStates::Normal) != nullptr, true);
}

TEST(EditorToolbarOptions, OptionBitsAnswerLikeThePhone) {
  auto bar = KNEditorToolbarView::create(Rect(0, 0, 320, 40));
  // A fresh bar starts with this mask value. The assertions that follow pin how individual option
  // bits are answered without explaining the bits themselves.
  EXPECT_EQ(bar->enabledToolbarItems(), 1099694081u);
  EXPECT_TRUE(bar->hasSomeEnabledToolbarItems());
  EXPECT_TRUE(bar->canShowToolbarOption(0x800000));
  EXPECT_FALSE(bar->canShowToolbarOption(0x2));
  bar->setEnabledToolbarItems(0x1);
  EXPECT_FALSE(bar->canShowToolbarOption(0x800000));
  // With only this top bit set, the bar reports no enabled items, yet canShowToolbarOption answers
  // true for 0x2, which the default mask refused.
  bar->setEnabledToolbarItems(1u << 31);
  EXPECT_FALSE(bar->hasSomeEnabledToolbarItems());
  EXPECT_TRUE(bar->canShowToolbarOption(0x2));
}

TEST(EditorToolbarLayout, TwoItemsOnASmallPhoneTake83Points) {
  const std::pair<double, double> cases[] = {{320, 83}, {375, 95}, {414, 103}};
  for (const auto& [screen, width] : cases) {
    // The bar reads the main screen size when it is created, so each case overrides the size
    // first; the override is cleared at the end so later tests see the default.
    foundation::setMainScreenSize(foundation::ScreenSize{screen, 667});
    auto bar = KNEditorToolbarView::create(Rect(0, 0, screen, 40));
    auto a = bar->barButtonItemWithTag_htmlProperty_imageName_target_selector_accessibilityLabel(15, "image", "icon_format_picker", {}, "a");
    auto b = bar->barButtonItemWithTag_htmlProperty_imageName_target_selector_accessibilityLabel(15, "image", "icon_format_media", {}, "b");
    bar->setItems({a, b});
    // The left content width depends on the screen: 320 gives 83, 375 gives 95 and 414 gives 103
    // for two items; with no items it falls to 7.
    EXPECT_EQ(bar->leftContentWidth(), width) << screen;
    bar->setItems({});
    EXPECT_EQ(bar->leftContentWidth(), 7) << screen;
  }
  foundation::setMainScreenSize(std::nullopt);
}

TEST_F(EditorControllerTest, SelectionStylesMarkTheImageItemsAndShowAfterAFifthOfASecond) {
  open();
  pageReady();
  const auto& items = controller_->toolbarView()->items();
  // The selection-style report lists styles separated by "~"; the image style carries a
  // percent-encoded value. Both items have the "image" property, so that one style selects both.
  page_->injectNavigation("callback-selection-style:bold~image:file%3A%2F%2F%2Fa.jpg");
  EXPECT_TRUE(items[0]->selected() && items[1]->selected());
  auto button = items[0]->customView();
  // Selection sets the item's state at once, but the button's tint keeps its unselected colour
  // until 200 ms have passed.
  EXPECT_EQ(button->tintColor(), graphics::Color::fromRGBA8(135, 166, 188)) << "shows 0.2 s later";
  advance(std::chrono::milliseconds(200));
  EXPECT_EQ(button->tintColor(), graphics::Color::fromRGBA8(0, 135, 190));
  advance(std::chrono::milliseconds(100));
  // About 100 ms after the tint changes, the button has a bottom line at y 38.
  ASSERT_TRUE(button->bottomLineView());
  EXPECT_EQ(button->bottomLineView()->frame().y(), 38);
  // A report without the image style unselects both items.
  page_->injectNavigation("callback-selection-style:bold");
  EXPECT_FALSE(items[0]->selected() || items[1]->selected());
}

TEST_F(EditorControllerTest, TwoQuickTapsLeaveAButtonUnselectedWithItsLineOutside) {
  open();
  auto button = controller_->toolbarView()->items()[0]->customView();
  // Two taps 50 ms apart toggle the button on and back off; after a second has passed it must be
  // unselected with the unselected tint.
  button->sendActions(ui::ControlEvent::TouchUpInside);
  advance(std::chrono::milliseconds(50));
  button->sendActions(ui::ControlEvent::TouchUpInside);
  advance(std::chrono::seconds(1));
  EXPECT_FALSE(button->isSelected());
  EXPECT_EQ(button->tintColor(), graphics::Color::fromRGBA8(135, 166, 188));
  // The bottom line may or may not exist after the toggle; if it does, it must sit at or below the
  // button's bounds so it is not visible.
  if (button->bottomLineView()) {
    EXPECT_GE(button->bottomLineView()->frame().y(), button->bounds().height());
  }
}

TEST_F(EditorControllerTest, TheKeyboardButtonEndsEditingOnce) {
  open();
  pageReady();
  log_.clear();
  page_->clearScripts();
  // The keyboard item ends editing: exactly one "end" callback, and a blur for each field, title
  // first.
  controller_->toolbarView()->htmlBarButtonItem()->customView()->sendActions(ui::ControlEvent::TouchUpInside);
  EXPECT_FALSE(controller_->isEditing());
  EXPECT_EQ(log_, std::vector<std::string>{"end"});
  EXPECT_EQ(page_->scripts(), (std::vector<std::string>{R"(RTQEditor.getField("rtq_field_title").blur();)",
                                                        R"(RTQEditor.getField("rtq_field_content").blur();)"}));
}

TEST_F(EditorControllerTest, FocusEnablesTheToolbarItems) {
  open();
  pageReady();
  // Items are disabled by hand so that the focus-in report is the only thing that can turn them
  // back on.
  for (const auto& item : controller_->toolbarView()->items()) item->setEnabled(false);
  page_->injectNavigation("callback-focus-in:id=rtq_field_content");
  for (const auto& item : controller_->toolbarView()->items()) EXPECT_TRUE(item->isEnabled());
  // Focus also makes the editor toolbar the web view's input accessory view.
  EXPECT_EQ(page_->inputAccessoryView(), controller_->toolbarView());
}

TEST_F(EditorControllerTest, TappingALinkWhileEditingOpensTheUpdateDialog) {
  open();
  pageReady();
  page_->clearScripts();
  // The link-tap report carries url and title percent-encoded and separated by "~"; the dialog
  // shows them decoded.
  page_->injectNavigation("callback-link-tap:url=https%3A%2F%2Fa.cn%2Fx~title=%E9%93%BE%E6%8E%A5");
  ASSERT_TRUE(controller_->linkDialog());
  const KNLinkDialog& dialog = *controller_->linkDialog();
  EXPECT_TRUE(dialog.updateMode);
  EXPECT_EQ(dialog.alert->title(), "Update");
  ASSERT_EQ(dialog.alert->numberOfButtons(), 3);
  EXPECT_EQ(dialog.alert->buttonTitleAtIndex(0), "Cancel");
  EXPECT_EQ(dialog.alert->buttonTitleAtIndex(1), "Update");
  EXPECT_EQ(dialog.alert->buttonTitleAtIndex(2), "Remove Link");
  EXPECT_EQ(dialog.url(), "https://a.cn/x");
  EXPECT_EQ(dialog.linkName(), "链接");
  EXPECT_EQ(dialog.alert->textFieldAtIndex(0)->placeholder(), "URL");
  EXPECT_EQ(dialog.alert->textFieldAtIndex(1)->placeholder(), "Link Name");
  EXPECT_TRUE(dialog.alert->isVisible());
  // The selection is backed up and the page ends editing once before the alert shows, so the range
  // can be restored when the dialog closes.
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{"RTQEditor.backupRange();"});
  EXPECT_EQ(page_->endEditingCount(), 1);

  dialog.alert->textFieldAtIndex(0)->setText("https://b.cn");
  dialog.alert->textFieldAtIndex(1)->setText("");
  dialog.alert->dismissWithClickedButtonIndex(1);
  EXPECT_FALSE(controller_->linkDialog());
  EXPECT_EQ(page_->scripts(), (std::vector<std::string>{"RTQEditor.backupRange();", "RTQEditor.restoreRange();",
                                                        R"(RTQEditor.updateLink("https://b.cn","https://b.cn");)"}));
  EXPECT_EQ(log_.back(), "text");
}

TEST_F(EditorControllerTest, RemoveLinkAndCancelAndNotEditing) {
  open();
  pageReady();
  page_->injectNavigation("callback-link-tap:url=https%3A%2F%2Fa.cn~title=x");
  // Button 2 is "Remove Link" and sends unlink. A second tap reopens the dialog, and Cancel (index
  // 0) only restores the range.
  controller_->linkDialog()->alert->dismissWithClickedButtonIndex(2);
  EXPECT_EQ(page_->scripts().back(), "RTQEditor.unlink();");
  page_->injectNavigation("callback-link-tap:url=https%3A%2F%2Fa.cn~title=x");
  page_->clearScripts();
  controller_->linkDialog()->alert->dismissWithClickedButtonIndex(0);
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{"RTQEditor.restoreRange();"});

  // blur ends editing, and a link tap is ignored while the controller is not editing.
  controller_->blur();
  page_->injectNavigation("callback-link-tap:url=https%3A%2F%2Fa.cn~title=x");
  EXPECT_FALSE(controller_->linkDialog()) << "a link tap while not editing does nothing";
}

TEST_F(EditorControllerTest, ANewLinkTakesItsUrlFromThePasteboardWhenItMakesOne) {
  open();
  pageReady();
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> text;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "www.example.com/a", "http://www.example.com/a"},
      {std::nullopt, "https://a.cn", "https://a.cn"},
      {std::nullopt, "hello world", ""},
      {std::nullopt, "http://", ""},
      {std::nullopt, "wwwx", "http://wwwx"},
      {"https://url.item/", std::nullopt, "https://url.item/"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto board = std::make_shared<services::MemoryPasteboard>();
    if (c.url) board->setUrl(*c.url);
    if (c.text) board->setString(*c.text);
    services::Pasteboard::install(board);
    controller_->showInsertLinkDialogWithLink_title(std::nullopt, std::nullopt);
    ASSERT_TRUE(controller_->linkDialog());
    EXPECT_FALSE(controller_->linkDialog()->updateMode);
    EXPECT_EQ(controller_->linkDialog()->alert->title(), "Insert");
    EXPECT_EQ(controller_->linkDialog()->alert->numberOfButtons(), 2);
    EXPECT_EQ(controller_->linkDialog()->url(), c.expected) << c.text.value_or(c.url.value_or("(empty)"));
    // The insert button (index 1) is enabled only when the prefilled URL is not empty.
    EXPECT_EQ(controller_->linkDialog()->firstOtherButtonEnabled(), !c.expected.empty());
    EXPECT_EQ(controller_->linkDialog()->alert->isButtonEnabledAtIndex(1), !c.expected.empty());
    // Each dialog is cancelled so the next case opens a fresh one.
    controller_->linkDialog()->alert->dismissWithClickedButtonIndex(0);
  }
  services::Pasteboard::install(nullptr);

  controller_->showInsertLinkDialogWithLink_title(std::nullopt, std::nullopt);
  controller_->linkDialog()->alert->textFieldAtIndex(0)->setText("a.cn");
  controller_->linkDialog()->alert->textFieldAtIndex(1)->setText("名字");
  page_->clearScripts();
  controller_->linkDialog()->alert->dismissWithClickedButtonIndex(1);
  EXPECT_EQ(page_->scripts().back(), R"(RTQEditor.insertLink("http://a.cn","名字");)");
}

TEST_F(EditorControllerTest, TheKeyboardSetsTheInsetAndMarksEditing) {
  open(0);
  pageReady();
  EXPECT_FALSE(controller_->isEditing());
  // The end frame's top at 411 on a 667-point screen gives a bottom inset of 667 - 411 = 256.
  // Editing is set by did-show, not will-show, and will-hide resets the inset to 0.
  foundation::NotificationCenter::defaultCenter().post(
      ui::kKeyboardWillShowNotification, ui::KeyboardNotificationInfo{Rect(0, 667, 375, 256), Rect(0, 411, 375, 256)});
  foundation::NotificationCenter::defaultCenter().post(ui::kKeyboardDidShowNotification,
                                                       ui::KeyboardNotificationInfo{});
  EXPECT_TRUE(controller_->isEditing());
  EXPECT_EQ(page_->scrollView().contentInset().bottom, 667 - 411);
  foundation::NotificationCenter::defaultCenter().post(ui::kKeyboardWillHideNotification,
                                                       ui::KeyboardNotificationInfo{});
  EXPECT_EQ(page_->scrollView().contentInset().bottom, 0);
}

TEST_F(EditorControllerTest, TheHeadStripReachesTheDelegateOnlyWhenItAnswers) {
  open();
  // The head view's tap reaches headViewClick; after an empty delegate is set, a tap adds nothing
  // to the log.
  controller_->editorView()->headView()->sendActions(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(log_, std::vector<std::string>{"head"});
  controller_->setDelegate({});
  controller_->editorView()->headView()->sendActions(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(log_.size(), 1u);
}


// A page field with the focus makes the web view the keyboard's first responder: the keyboard comes up
// with the editor toolbar on top and editing starts; keys edit the page; the focus leaving every field
// takes the keyboard down, but a move from one field to the other keeps it up.
TEST_F(EditorControllerTest, AFocusedPageFieldMakesTheWebViewTheKeyboardsFirstResponder) {
  open(0);
  pageReady();
  ui::Keyboard& keyboard = window_->keyboard();
  EXPECT_EQ(keyboard.firstResponderView(), nullptr);
  // A focus-in report alone makes the web view the keyboard's first responder and shows the
  // keyboard, even in mode 0.
  page_->injectNavigation("callback-focus-in:id=rtq_field_title");
  EXPECT_EQ(keyboard.firstResponderView(), page_);
  EXPECT_TRUE(keyboard.isShown());
  EXPECT_EQ(keyboard.panel()->subviews().back(), controller_->toolbarView()) << "the toolbar sits on the keys";
  // After 300 ms the keyboard's did-show has arrived; that marks editing and sets the bottom inset
  // to the keyboard's height.
  advance(std::chrono::milliseconds(300));
  EXPECT_TRUE(controller_->isEditing()) << "the keyboard's did-show marks editing";
  EXPECT_EQ(page_->scrollView().contentInset().bottom, keyboard.frame().height());

  page_->clearScripts();
  // Each key becomes an execCommand or selection script; the quote inside the text is escaped in
  // the script string.
  keyboard.insertText("牛\"顿");
  keyboard.deleteBackward();
  // Moving to line start with the extend flag set becomes a backward extend to the line boundary.
  keyboard.moveCaret(ui::CaretMove::LineStart, true);
  keyboard.pressReturn();
  EXPECT_EQ(page_->scripts(), (std::vector<std::string>{
                                  R"(document.execCommand("insertText", false, "牛\"顿");)",
                                  R"(document.execCommand("delete", false, "");)",
                                  R"(window.getSelection().modify("extend", "backward", "lineboundary");)",
                                  R"(document.execCommand("insertParagraph", false, "");)",
                              }));
  keyboard.setMarkedText("ni", 2);
  EXPECT_EQ(keyboard.preeditText(), "ni") << "shown on the panel";

  // From the question to the answer: focus-out, then focus-in, in one turn.
  page_->injectNavigation("callback-focus-out:");
  page_->injectNavigation("callback-focus-in:id=rtq_field_content");
  runUntilIdle();
  EXPECT_EQ(keyboard.firstResponderView(), page_);
  EXPECT_TRUE(keyboard.isShown());

  // A focus-out on its own takes the keyboard down and clears the marked text "ni" shown on the
  // panel.
  page_->injectNavigation("callback-focus-out:");
  runUntilIdle();
  EXPECT_EQ(keyboard.firstResponderView(), nullptr);
  EXPECT_FALSE(keyboard.isShown());
  EXPECT_EQ(keyboard.preeditText(), "");
}

// In the real page each report is a navigation of its own: the answer's focus-in can come turns of the run
// loop after the question's focus-out. Until the page says that no field has the focus, the keyboard stays
// up and the page is not blurred (a blur would take the focus from the answer the person just tapped).
TEST_F(EditorControllerTest, AFocusMovingToTheOtherFieldKeepsTheKeyboardWhenItsReportsComeTurnsApart) {
  open(0);
  pageReady();
  bool pageEditing = true;
  // Answers the page's editing query from pageEditing; every other script gets an empty result.
  page_->setScriptHandler([&](const std::string& script) {
    return script == web::WebView::editingQueryScript() ? (pageEditing ? "true" : "false") : "";
  });
  ui::Keyboard& keyboard = window_->keyboard();
  page_->injectNavigation("callback-focus-in:id=rtq_field_title");
  advance(std::chrono::milliseconds(300));
  const int blursBefore = page_->endEditingCount();

  // The page still says a field is being edited, so the focus-out neither lowers the keyboard nor
  // ends editing in the page.
  page_->injectNavigation("callback-focus-out:");
  runUntilIdle();
  advance(std::chrono::milliseconds(300));
  EXPECT_EQ(keyboard.firstResponderView(), page_) << "the answer has the focus in the page";
  EXPECT_TRUE(keyboard.isShown());
  EXPECT_EQ(page_->endEditingCount(), blursBefore) << "the answer is not blurred";
  page_->injectNavigation("callback-focus-in:id=rtq_field_content");
  runUntilIdle();
  EXPECT_EQ(keyboard.firstResponderView(), page_);
  EXPECT_EQ(controller_->editorView()->focusedField()->nodeId(), "rtq_field_content");

  // Leaving every field: the page says so, and the keyboard goes down.
  pageEditing = false;
  page_->injectNavigation("callback-focus-out:");
  runUntilIdle();
  EXPECT_EQ(keyboard.firstResponderView(), nullptr);
  EXPECT_FALSE(keyboard.isShown());
}

// The editor's own blur of its fields (the set header's tap, before its pop-up shows) takes the keyboard
// down at once: the pop-up's buttons lie where the keys were, and the page's focus-out comes later.
TEST_F(EditorControllerTest, BlurringTheFieldsTakesTheKeyboardDownAtOnce) {
  open(0);
  pageReady();
  page_->injectNavigation("callback-focus-in:id=rtq_field_content");
  advance(std::chrono::milliseconds(300));
  ASSERT_EQ(window_->keyboard().firstResponderView(), page_);
  page_->clearScripts();
  // blur resigns the keyboard and clears the focused field at once, and sends a blur to both
  // fields in the page. The page's own focus-out, arriving later, finds nothing left to take down.
  controller_->blur();
  EXPECT_EQ(window_->keyboard().firstResponderView(), nullptr);
  EXPECT_FALSE(window_->keyboard().isShown());
  EXPECT_EQ(controller_->editorView()->focusedField(), nullptr);
  EXPECT_EQ(scriptsContaining("blur()").size(), 2u) << "both fields are blurred in the page";
  page_->injectNavigation("callback-focus-out:");  // the page's report, later: nothing left to resign
  runUntilIdle();
  EXPECT_FALSE(window_->keyboard().isShown());
}

TEST_F(EditorControllerTest, AnotherInputTakingTheKeyboardEndsEditingInThePage) {
  open();
  pageReady();
  page_->injectNavigation("callback-focus-in:id=rtq_field_content");
  ASSERT_EQ(window_->keyboard().firstResponderView(), page_);
  // A native text field added to the controller's view competes with the page for the keyboard.
  auto field = std::make_shared<ui::TextField>(Rect(0, 100, 200, 30));
  controller_->view()->addSubview(field);
  const int before = page_->endEditingCount();
  // When the text field becomes first responder, the page ends editing once and the keyboard moves
  // to the field.
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(page_->endEditingCount(), before + 1) << "the page's focused element is blurred";
  EXPECT_EQ(window_->keyboard().firstResponderView(), field);
}

}  // namespace
