/*
 * Drives text fields, a text view and the on-screen keyboard through the UI test driver, checking
 * the keyboard's slide, focus hand-off, typing and marked text, length limits, the pasteboard,
 * delegate vetoes, font shrinking, caret placement and teardown while editing. The fixture
 * observes the four keyboard notifications on the default center and records each one's name and
 * frames in `posted`. Fields made by `addField` also count their EditingChanged events in
 * `changes`. Tests read both after tapping, typing and advancing animation time with
 * `ui().advance`.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/graphics/text_measurer.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "support/ui_driver.h"

namespace {

using graphics::Point;
using graphics::Rect;

// One observed keyboard notification: its name, and the keyboard frame where the slide starts and
// where it ends.
struct Posted {
  std::string name;
  Rect begin, end;
};

class TextInputTest : public testsupport::UiTest {
 protected:
  TextInputTest() {
    ui::Pasteboard::setGeneral(nullptr);
    // Observers are registered in the constructor, before any test body taps a field, so the first
    // will-show is already recorded; their tokens stay in `tokens` for the fixture's lifetime.
    for (const char* name : {ui::kKeyboardWillShowNotification, ui::kKeyboardDidShowNotification,
                             ui::kKeyboardWillHideNotification, ui::kKeyboardDidHideNotification}) {
      tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
          name, [this](const foundation::Notification& n) {
            // Each of these notifications carries a KeyboardNotificationInfo as its object;
            // std::any_cast to that value type throws std::bad_any_cast if the object holds
            // anything else.
            const auto info = std::any_cast<ui::KeyboardNotificationInfo>(n.object);
            posted.push_back(Posted{n.name, info.frameBegin, info.frameEnd});
          }));
    }
  }

  // The placeholder doubles as the handle tests use to find the field with `ui().tapTextField`.
  // Every field made here also feeds `changes`.
  std::shared_ptr<ui::TextField> addField(Rect frame, const std::string& placeholder) {
    auto field = ui::TextField::create(frame);
    field->setPlaceholder(placeholder);
    window().screenLayer()->addSubview(field);
    field->addAction(ui::ControlEvent::EditingChanged, [this](ui::Control&) { ++changes; });
    return field;
  }
  // Names in arrival order, so a whole sequence of notifications can be compared with one vector.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Posted& p : posted) out.push_back(p.name);
    return out;
  }

  // Installs fixed text metrics for the fixture's lifetime. Tests rely on an ASCII character being
  // half the point size wide, e.g. 17-point text is 8.5 points a character.
  graphics::ScopedTextMeasurer fixed{std::make_shared<graphics::FixedMetricsTextMeasurer>()};
  std::vector<foundation::ObserverToken> tokens;
  std::vector<Posted> posted;
  // Counts EditingChanged across all fields made by `addField`. Setting text in code and marked
  // text leave it unchanged, as the typing test shows.
  int changes = 0;
};

// The window is 375 x 667: the keyboard rests at y = 667 - 216 = 451 and waits just below the bottom.
TEST_F(TextInputTest, TheKeyboardSlidesUpAndDownWithItsNotificationsAndFrames) {
  auto field = addField(Rect(10, 100, 300, 40), "名字");
  ASSERT_TRUE(ui().tapTextField("名字"));
  EXPECT_TRUE(field->isFirstResponder());
  // Only will-show arrives at the tap; did-show waits until the slide has run its 0.25 seconds.
  EXPECT_EQ(names(), (std::vector<std::string>{ui::kKeyboardWillShowNotification}));
  EXPECT_EQ(posted[0].begin, Rect(0, 667, 375, 216));
  EXPECT_EQ(posted[0].end, Rect(0, 451, 375, 216));
  ui().advance(0.125);
  // The panel is 216 high, so its centre less 108 is its top edge; halfway through the slide that
  // top lies strictly between 451 and 667.
  const double midway = window().keyboard().panel()->presentation().center.y - 108;
  EXPECT_GT(midway, 451);
  EXPECT_LT(midway, 667);
  ui().advance(0.125);
  EXPECT_EQ(names().back(), ui::kKeyboardDidShowNotification);
  EXPECT_EQ(window().keyboard().panel()->presentation().center.y - 108, 451);

  // Cleared so the hide sequence is compared on its own.
  posted.clear();
  field->resignFirstResponder();
  // `isShown` turns false as soon as focus is resigned, while the panel keeps sliding and only
  // becomes hidden after 0.25 seconds.
  EXPECT_FALSE(window().keyboard().isShown());
  EXPECT_EQ(names(), (std::vector<std::string>{ui::kKeyboardWillHideNotification}));
  EXPECT_EQ(posted[0].begin, Rect(0, 451, 375, 216));
  EXPECT_EQ(posted[0].end, Rect(0, 667, 375, 216));
  ui().advance(0.25);
  EXPECT_EQ(names().back(), ui::kKeyboardDidHideNotification);
  EXPECT_TRUE(window().keyboard().panel()->isHidden());
}

TEST_F(TextInputTest, TheAccessoryViewSitsOnTopOfTheKeyboardAndCountsInItsFrame) {
  auto field = addField(Rect(10, 100, 300, 40), "a");
  auto bar = ui::View::create(Rect(0, 0, 100, 44));
  field->setInputAccessoryView(bar);
  field->becomeFirstResponder();
  ui().advance(0.25);
  // The 44-point accessory adds to the 216-point keyboard: 260 high, so the top moves to 667 - 260
  // = 407. The bar is stretched to the full 375 width though created 100 wide.
  EXPECT_EQ(posted.front().end, Rect(0, 407, 375, 260));
  EXPECT_EQ(bar->convertRectTo(bar->bounds(), nullptr), Rect(0, 407, 375, 44));
  EXPECT_EQ(window().keyboard().frame(), Rect(0, 407, 375, 260));
}

TEST_F(TextInputTest, MovingTheFocusKeepsTheKeyboardUpAndEndsTheOldEditing) {
  auto first = addField(Rect(10, 100, 300, 40), "first");
  auto second = addField(Rect(10, 150, 300, 40), "second");
  std::vector<std::string> events;
  for (auto [field, name] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
    // `events` is captured by reference and `name` by value; the literal outlives the loop.
    field->addAction(ui::ControlEvent::EditingDidBegin, [&events, name](ui::Control&) { events.push_back(std::string("begin ") + name); });
    field->addAction(ui::ControlEvent::EditingDidEnd, [&events, name](ui::Control&) { events.push_back(std::string("end ") + name); });
  }
  ui().tapTextField("first");
  ui().advance(0.25);
  ui().tapTextField("second");
  ui().advance(0.25);
  // The old field ends editing before the new one begins.
  EXPECT_EQ(events, (std::vector<std::string>{"begin first", "end first", "begin second"}));
  const std::vector<std::string> heard = names();
  // Moving focus between fields never hides the keyboard in between.
  EXPECT_EQ(std::count(heard.begin(), heard.end(), ui::kKeyboardWillHideNotification), 0);
  EXPECT_TRUE(window().keyboard().isShown());
  // With two fields, stepping to the next field from the second lands on the first.
  EXPECT_TRUE(window().keyboard().focusNext());
  EXPECT_TRUE(first->isFirstResponder());
  // Returns true when it ended an editing session, and false when nothing was editing.
  EXPECT_TRUE(ui::endEditing(*window().screenLayer()));
  EXPECT_FALSE(window().keyboard().isShown());
  EXPECT_FALSE(ui::endEditing(*window().screenLayer()));
}

TEST_F(TextInputTest, TypingReachesTheFieldAndSendsOneChangePerEdit) {
  auto field = addField(Rect(10, 100, 300, 40), "title");
  ui().tapTextField("title");
  ui().typeText("ab\U0001F600");
  // One delete removes the whole emoji, not one of its four UTF-8 bytes, leaving "ab". The three
  // typed characters counted as one edit, the delete as another.
  ui().keyboard().deleteBackward();
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(changes, 2);
  // Marked text lives only in the keyboard's preedit; the field's text stays "ab".
  ui().keyboard().setMarkedText("ni", 2);
  EXPECT_EQ(ui().keyboard().preeditText(), "ni");
  EXPECT_EQ(field->text(), "ab");
  // Committing a character replaces the preedit and clears it.
  ui().typeText("\u4F60");
  EXPECT_EQ(field->text(), "ab\u4F60");
  EXPECT_EQ(ui().keyboard().preeditText(), "");
  ui().typeText("line\nbreak");  // one line: breaks become spaces
  EXPECT_EQ(field->text(), "ab\u4F60line break");
  field->setText("set in code");
  // Two more typed edits make 4; `setText` sends no EditingChanged, yet the new text is drawn.
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(ui().isShowing("set in code"));
}

TEST_F(TextInputTest, AScreenLengthRuleCutsPastedTextAtACharacterBoundary) {
  auto field = addField(Rect(10, 100, 300, 40), "title");
  field->addAction(ui::ControlEvent::EditingChanged, [](ui::Control& sender) {
    // Runs on each edit. The pasted text is cut before the emoji rather than inside it, so the
    // result stays whole characters.
    static_cast<ui::TextField&>(sender).truncateText(20);
  });
  ui::Pasteboard::general().setString("1234567890123456789\U0001F600tail");
  ui().tapTextField("title");
  ui().keyboard().paste();
  EXPECT_EQ(field->text(), "1234567890123456789");
  field->setText("");
  field->setMaxLength(3);
  // The same rule holds for the built-in limit: the emoji would pass 3, so only "ab" stays.
  ui().typeText("ab\U0001F600");
  EXPECT_EQ(field->text(), "ab");
}

TEST_F(TextInputTest, CopyCutAndPasteGoThroughThePasteboardExceptInSecureFields) {
  auto field = addField(Rect(10, 100, 300, 40), "plain");
  ui().tapTextField("plain");
  ui().typeText("hello");
  ui().keyboard().selectAll();
  ui().keyboard().cut();
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(ui::Pasteboard::general().string(), "hello");
  ui().keyboard().paste();
  // Pasting does not empty the pasteboard, so two pastes insert the text twice.
  ui().keyboard().paste();
  EXPECT_EQ(field->text(), "hellohello");

  auto secret = addField(Rect(10, 150, 300, 40), "password");
  secret->setSecureTextEntry(true);
  ui().tapTextField("password");
  ui().typeText("s3cr\u00E9t");
  // One bullet per character: six, with the accented letter counting once though it is two UTF-8
  // bytes.
  EXPECT_EQ(secret->displayedText(), "\u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_FALSE(ui().isShowing("s3cr\u00E9t"));
  ui().keyboard().selectAll();
  ui().keyboard().copy();
  ui().keyboard().cut();
  // In a secure field copy and cut change neither the pasteboard nor the text.
  EXPECT_EQ(ui::Pasteboard::general().string(), "hello");
  EXPECT_EQ(secret->text(), "s3cr\u00E9t");
}

// Answers the delegate operations the test sets.
class FieldDelegate : public ui::TextFieldDelegate {
 public:
  // Each answer is returned as set. An empty optional gives no answer, and the field acts as it
  // would by default (typing goes through, clearing goes ahead).
  std::optional<bool> change, shouldReturn, clear;
  // Counts every return-key question, including those the delegate refuses.
  int returns = 0;
  std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(ui::TextField&, ui::TextRange,
                                                                              const std::string&) override {
    return change;
  }
  std::optional<bool> textFieldShouldReturn(ui::TextField&) override {
    ++returns;
    return shouldReturn;
  }
  std::optional<bool> textFieldShouldClear(ui::TextField&) override { return clear; }
};

TEST_F(TextInputTest, TheDelegateVetoesEditsReturnsAndClearing) {
  auto field = addField(Rect(10, 100, 300, 40), "search");
  auto delegate = std::make_shared<FieldDelegate>();
  field->setDelegate(delegate);
  field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
  int exits = 0;
  field->addAction(ui::ControlEvent::EditingDidEndOnExit, [&](ui::Control&) { ++exits; });
  ui().tapTextField("search");
  EXPECT_TRUE(field->clearButton()->isHidden());  // nothing to clear yet
  ui().typeText("abc");
  // From here every edit is refused: neither the typed "d" nor the delete changes the text, and
  // `changes` stays at the one edit for "abc".
  delegate->change = false;
  ui().typeText("d");
  ui().keyboard().deleteBackward();
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(changes, 1);

  // With no answer, return ends editing on exit once; a false answer suppresses the event though
  // the delegate is still asked, hence 2 questions and 1 exit.
  ui().keyboard().pressReturn();
  EXPECT_EQ(exits, 1);
  delegate->shouldReturn = false;
  ui().keyboard().pressReturn();
  EXPECT_EQ(delegate->returns, 2);
  EXPECT_EQ(exits, 1);

  // While editing with text present, the clear button shows.
  EXPECT_FALSE(field->clearButton()->isHidden());
  // A false answer keeps the text; an empty answer lets the clear go ahead, which counts as one
  // change and hides the button again.
  delegate->clear = false;
  ui().tap(*field->clearButton());
  EXPECT_EQ(field->text(), "abc");
  delegate->clear = std::nullopt;
  ui().tap(*field->clearButton());
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(field->clearButton()->isHidden());
}

TEST_F(TextInputTest, ALongTextShrinksTheFontDownToItsMinimum) {
  auto field = addField(Rect(10, 100, 200, 40), "title");
  field->setFont(graphics::Font::systemFont(18));
  field->setAdjustsFontSizeToFitWidth(true);
  field->setMinimumFontSize(10);
  field->setText("abcdefghij");  // 10 ASCII characters at 18 points: 90 wide, fits
  EXPECT_EQ(field->displayedFont().pointSize(), 18);
  // The smallest shrink that fits is taken: at size s, 30 characters need 30 * 0.5 * s points, so
  // s = 200 / 30 / 0.5 = 13.33.
  field->setText(std::string(30, 'x'));  // 270 at 18: 200 / 30 / 0.5 = 13.33 fits
  EXPECT_LE(field->displayedFont().pointSize(), 13.5);
  EXPECT_GE(field->displayedFont().pointSize(), 13);
  // 100 characters would need 200 / 100 / 0.5 = 4 points, below the minimum, so the font stops at
  // 10.
  field->setText(std::string(100, 'x'));
  EXPECT_EQ(field->displayedFont().pointSize(), 10);
}

TEST_F(TextInputTest, TheCaretGoesWhereTheFingerLifts) {
  auto field = addField(Rect(0, 100, 300, 40), "x");
  field->setText("abcdef");  // 17-point ASCII: 8.5 points a character
  // One point past the second character's end (17) puts the caret after "ab", at x 17. The tap
  // also makes the field first responder.
  ui().tap(Point{8.5 * 2 + 1, 120});
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(field->editor().caret(), 2u);
  EXPECT_NEAR(field->caretRect().x(), 17, 1e-9);
  // Beyond the text's end (6 * 8.5 = 51) the caret goes to the end, index 6.
  ui().tap(Point{290, 120});
  EXPECT_EQ(field->editor().caret(), 6u);
}

TEST_F(TextInputTest, InputForAViewThatLeftTheWindowIsDropped) {
  auto field = addField(Rect(10, 100, 300, 40), "gone");
  ui().tapTextField("gone");
  ui().advance(0.25);
  // Once the field leaves the window, typing, deleting and pasting do nothing, and the keyboard
  // hides with a will-hide notification.
  field->removeFromSuperview();
  ui().typeText("late");
  ui().keyboard().deleteBackward();
  ui().keyboard().paste();
  EXPECT_EQ(field->text(), "");
  EXPECT_FALSE(window().keyboard().isShown());
  EXPECT_EQ(names().back(), ui::kKeyboardWillHideNotification);
  // The last steps carry no expectations: they pass when typing with the field destroyed and
  // running the rest of the animation complete.
  field.reset();
  ui().typeText("later");  // and after it is gone
  ui().advance(1);
}

TEST_F(TextInputTest, AScreenClosedWhileEditingTakesTheKeyboardAlongAtOnce) {
  // The button lies under the keyboard's area (451 to 667), so a tap there shows whether the
  // hidden panel still takes touches.
  auto below = ui::Button::create(Rect(0, 560, 375, 60));
  int taps = 0;
  below->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
  window().screenLayer()->addSubview(below);
  auto screen = ui::View::create(window().bounds());
  window().screenLayer()->addSubview(screen);
  // The field sits inside `screen` rather than straight on the screen layer, so only its ancestor
  // is removed.
  auto field = ui::TextField::create(Rect(10, 100, 300, 40));
  field->setPlaceholder("closing");
  screen->addSubview(field);
  ui().tapTextField("closing");
  ui().advance(0.25);
  ASSERT_TRUE(window().keyboard().isShown());

  screen->removeFromSuperview();  // no key is typed afterwards
  EXPECT_FALSE(window().keyboard().isShown());
  EXPECT_EQ(window().keyboard().firstResponder(), nullptr);
  EXPECT_EQ(names().back(), ui::kKeyboardWillHideNotification);
  ui().advance(0.25);
  ui().tap(Point{180, 590});
  // The tap lands on the button only after the panel has finished hiding and no longer catches
  // touches there.
  EXPECT_EQ(taps, 1) << "the keyboard's panel still lies over the screen below";
}

TEST_F(TextInputTest, ATextViewWrapsGrowsAndKeepsTheCaretInView) {
  auto view = ui::TextView::create(Rect(0, 100, 200, 100));
  view->setFont(graphics::Font::systemFont(10));  // 12-point lines
  view->setPlaceholder("有什么想对我们说的就写在这");
  window().screenLayer()->addSubview(view);
  view->layoutIfNeeded();
  // Empty text still takes one 12-point line, plus 16 points of padding (8 above, as the caret
  // check shows).
  EXPECT_EQ(view->contentSize().height, 12 + 16);
  int changed = 0;
  // Counts textViewDidChange through a pointer to the test's local counter.
  struct Counter : ui::TextViewDelegate {
    int* count;
    void textViewDidChange(ui::TextView&) override { ++*count; }
  };
  auto delegate = std::make_shared<Counter>();
  delegate->count = &changed;
  view->setDelegate(delegate);
  ui().tap(*view);
  for (int i = 0; i < 20; ++i) {
    ui().typeText("line");
    ui().keyboard().pressReturn();
  }
  // Each typed word and each return is a separate change: 20 * 2 = 40. The text is 20 * 5 = 100
  // bytes.
  EXPECT_EQ(changed, 40);
  EXPECT_EQ(view->text().size(), 100u);
  // Twenty lines end in a newline, leaving a 21st empty line: 21 * 12 + 16.
  EXPECT_EQ(view->contentSize().height, 21 * 12 + 16);
  const Rect caret = view->caretRect();
  // The caret is on the empty 21st line (index 20): 8 + 20 * 12 = 248.
  EXPECT_EQ(caret.y(), 8 + 20 * 12);
  // The view scrolls so the whole caret lies within the 100-point-high visible range.
  EXPECT_GE(caret.y(), view->contentOffset().y);
  EXPECT_LE(caret.maxY(), view->contentOffset().y + 100);
  ui().keyboard().moveCaret(ui::CaretMove::DocumentStart, false);
  // Moving the caret to the start scrolls back to the top.
  EXPECT_EQ(view->contentOffset().y, 0);
}

}  // namespace
