// The note search screen: typed searches through the keyboard, what the list shows, the message for
// nothing found, and closing.
#include "library/search_vc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/detail_cell.h"
#include "platform/ui/toast.h"
#include "platform/store/store.h"
#include "set_screen_fixture.h"

namespace librarytest {
namespace {

class SearchScreenTest : public SetScreenTest {
 protected:
  SearchScreenTest() {
    auto set = addSet("1773000000", "17", "Words");
    addNote(*set, {.native_memo_id = "photo", .title = "<div>Photosynthesis</div>", .content = "<p>light</p>"});
    addNote(*set, {.native_memo_id = "cafe", .title = "<div>café au lait</div>", .content = "<div>milk</div>"});
    addNote(*set, {.native_memo_id = "light", .title = "<div>Speed</div>", .content = "<div>of light</div>"});
    addNote(*set, {.native_memo_id = "both", .title = "<b>light</b>", .content = "<b>light</b> again"});
    addNote(*set, {.native_memo_id = "deleted", .title = "<div>deleted secret</div>"})->isdelete = true;
    addNote(*set, {.native_memo_id = "foreign", .title = "<div>foreign secret</div>", .user_id = "someone-else"});
    store::mainContext().saveIntoParent();
    root_ = std::make_shared<ui::ViewController>();
    window().setRootViewController(root_);
    runUntilIdle();
  }

  std::shared_ptr<SearchVC> present() {
    auto screen = SearchVC::create();
    root_->present(screen, false);
    runUntilIdle();
    return screen;
  }

  // Types `text` into the field (cleared first) and presses the keyboard's search key.
  void searchFor(SearchVC& screen, const std::string& text) {
    screen.tf()->setText("");
    ui().typeText(text);
    ui().keyboard().pressReturn();
    runUntilIdle();
  }

  std::vector<std::string> found(const SearchVC& screen) {
    std::vector<std::string> ids;
    for (const auto& note : screen.resultArray()) ids.push_back(note->native_memo_id.value_or(""));
    return ids;
  }

  std::shared_ptr<ui::ViewController> root_;
};

TEST_F(SearchScreenTest, SearchesMatchTheStoredHtmlExactlyAndSayWhenNothingIsFound) {
  auto screen = present();
  ASSERT_TRUE(screen->tf()->isFirstResponder()) << "the field takes the keyboard when the screen appears";
  struct Case {
    const char* text;
    std::vector<std::string> ids;
    bool message;  // "没找到匹配结果！"
  };
  const std::vector<Case> cases = {
      {"light", {"photo", "light", "both"}, false},  // answer of one, question of another, both of one: once each
      {"div", {"photo", "cafe", "light"}, false},    // markup matches
      {"photosynthesis", {}, true},                  // case matters
      {"Photosynthesis", {"photo"}, false},
      {"cafe", {}, true},                            // accents matter
      {"café", {"cafe"}, false},
      {" light", {"light"}, false},                  // used as typed, not trimmed
      {"secret", {}, true},                          // deleted notes and other users' notes are not searched
      {"", {}, false},                               // an empty text finds nothing and says nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui().advance(2);  // the previous message is gone
    searchFor(*screen, c.text);
    EXPECT_EQ(found(*screen), c.ids);
    EXPECT_EQ(screen->searchTable()->numberOfRowsInSection(0), int(2 * c.ids.size()));
    auto toast = ui::Toast::current();
    EXPECT_EQ(toast && toast->text() == "没找到匹配结果！", c.message);
    EXPECT_TRUE(screen->tf()->isFirstResponder()) << "the keyboard stays up after a search";
  }
}

TEST_F(SearchScreenTest, ResultsShowInNoteCellsWithoutMasteryAndTheListTakesTheKeyboardAway) {
  auto screen = present();
  searchFor(*screen, "light");
  ASSERT_EQ(found(*screen).size(), 3u);
  auto cell = std::dynamic_pointer_cast<DetailCell>(screen->searchTable()->cellForRowAtIndexPath({0, 5}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->questionDTContentView()->displayedText(), "light");
  EXPECT_EQ(cell->answerDTContentView()->displayedText(), "light again");
  EXPECT_FALSE(cell->zhangwoIV()->image()) << "no mastery level is set in the results";
  EXPECT_EQ(screen->searchTable()->rectForRowAtIndexPath({0, 0}).height(), 10);
  EXPECT_EQ(screen->searchTable()->rectForRowAtIndexPath({0, 1}).height(), DetailCell::getHeightByData(*screen->resultArray()[0]));

  // A tap on a row (above the keyboard) selects nothing and takes the keyboard away.
  ui().tap(*screen->searchTable()->cellForRowAtIndexPath({0, 1}));
  EXPECT_FALSE(screen->searchTable()->indexPathForSelectedRow());
  EXPECT_FALSE(screen->tf()->isFirstResponder());

  // "取消" closes the screen.
  ui().tap(*screen->cancelBtn());
  runUntilIdle();
  EXPECT_FALSE(root_->presentedViewController());
}

}  // namespace
}  // namespace librarytest
