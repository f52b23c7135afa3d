// The home screen with a logged-in user and seeded sets, notes and subjects: its two pages, the menu,
// the hand-offs, the review head in its styles, the set rows, the filter and the knowledge tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "home/contractus_vc.h"
#include "home/setting_vc.h"
#include "library/detail_vc.h"
#include "library/search_vc.h"
#include "library/subject_vc.h"
#include "sets/filter_pop_view.h"
#include "home_fixture.h"
#include "model/subject.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/store/store.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/toast.h"
#include "review/plan_setting_vc.h"
#include "review/review_vc.h"
#include "support/note_fixture.h"
#include "plan/ui_color_util.h"
#include "platform/ui/render.h"
#include "platform/ui/circular_progress_view.h"

namespace hometest {
namespace {

using graphics::Point;
using graphics::Rect;

// env_ is a member, so it is built after the NoteTest base and torn down before it.
class HomeScreenTest : public testsupport::NoteTest {
 protected:
  // Defaults are reset on both ends so one-time head flags set by one test never reach the next.
  HomeScreenTest() { foundation::UserDefaults::resetStandard(); }
  ~HomeScreenTest() override { foundation::UserDefaults::resetStandard(); }

  testsupport::UiDriver& ui() { return env_.ui(); }

  // A set of the user with its subject and edit time.
  std::shared_ptr<MemoSet> set(const std::string& id, const std::string& courseId, const std::string& course,
                               const std::string& name, int64_t lastEdit) {
    auto s = addSet(id, courseId, name);
    // The course name goes into courese_name; saving into the parent lets the home list, which
    // loads from the store, see the change.
    s->courese_name = course;
    s->last_edit_time = lastEdit;
    store::mainContext().saveIntoParent();
    return s;
  }

  void subjects(int count) {
    // Ten names, so count must stay at 10 or below. Subject i gets subjectid 100 + i and course_id
    // 15 + i, so the fourth (i = 3) gets 103 and "18".
    static const char* names[] = {"语文", "数学", "英语", "物理", "化学", "生物", "历史", "地理", "政治", "其他"};
    for (int i = 0; i < count; ++i) {
      auto subject = store::mainContext().create<Subject>();
      subject->name = names[i];
      subject->subjectid = std::to_string(100 + i);
      subject->course_id = std::to_string(15 + i);
    }
    store::mainContext().saveIntoParent();
  }

  void flag(const char* key, bool value) { foundation::UserDefaults::standard().setBool(key, value); }
  bool flag(const char* key) { return foundation::UserDefaults::standard().boolForKey(key); }

  // Texts of the list's rows on screen, top to bottom (the title row first).
  std::vector<std::string> setNames(const MemoView& list) {
    std::vector<std::string> names;
    // A set without a name reads as an empty string, so the comparison still lines up row by row.
    for (const auto& s : list.dataArray()) names.push_back(s->set_name.value_or(""));
    return names;
  }

  HomeScreenEnvironment env_;
};

TEST_F(HomeScreenTest, TabsAndSwipesSwitchPagesAndTheTilesExistOnlyOnPageOne) {
  subjects(7);
  auto home = env_.showHome();
  // Page 1 sits at content offset w, and the tile gap below is derived from it.
  const double w = home->view()->bounds().size.width;
  EXPECT_EQ(home->currentPage(), 0);
  EXPECT_TRUE(home->knowledgeView()->tiles().empty());
  EXPECT_TRUE(home->btnLeft()->isSelected());

  ASSERT_TRUE(ui().tapText("知识库"));
  EXPECT_EQ(home->currentPage(), 1);
  auto tiles = home->knowledgeView()->tiles();
  ASSERT_EQ(tiles.size(), 7u);
  // Three 80-point tiles per row leave w - 240 for four equal gaps. For a 375-point width each gap
  // is 33.75, so the third tile starts at 33.75 + 2 * 113.75 = 261.25.
  const double gap = (w - 240) / 4;
  EXPECT_EQ(tiles[6]->frame(), Rect(gap, 225, 80, 80));  // seven tiles: rows of 3, 3 and 1
  EXPECT_EQ(tiles[2]->frame().origin.x, gap + 2 * (gap + 80));
  EXPECT_TRUE(home->searchImageView()->isHidden());
  EXPECT_TRUE(home->rippleBtn()->isHidden());
  EXPECT_TRUE(home->btnRight()->isSelected() && !home->btnLeft()->isSelected());
  // Lets the page scroll finish before the offset and the underline frame are read.
  ui().advance(0.4);
  EXPECT_EQ(home->bottomView()->contentOffset(), Point(w, 0));
  // With the second tab chosen, the underline covers the right half of the tab bar.
  EXPECT_EQ(home->slidLabel()->frame(), Rect(w / 2, 47.5, w / 2, 2.5));
  for (const auto& tile : tiles) EXPECT_EQ(tile->alpha(), 1);  // the appear animation ended

  ASSERT_TRUE(ui().tapText("知识库"));  // already shown: nothing is rebuilt
  EXPECT_EQ(home->knowledgeView()->tiles(), tiles);

  ASSERT_TRUE(ui().tapText("便签复习"));
  ui().advance(0.4);
  EXPECT_EQ(home->currentPage(), 0);
  // Leaving page 1 removes the tiles outright rather than hiding them.
  EXPECT_TRUE(home->knowledgeView()->tiles().empty());
  EXPECT_FALSE(home->searchImageView()->isHidden());
  EXPECT_FALSE(home->rippleBtn()->isHidden());
  EXPECT_EQ(home->bottomView()->contentOffset(), Point(0, 0));

  // A swipe that comes to rest on page 1 rebuilds the tiles as the tab does.
  ui().drag(Point(w - 30, 500), Point(30, 500), 10, 0.15);
  // One second lets the flick settle on a page boundary before the page is read.
  ui().advance(1.0);
  EXPECT_EQ(home->currentPage(), 1);
  EXPECT_EQ(home->knowledgeView()->tiles().size(), 7u);
  EXPECT_EQ(home->bottomView()->contentOffset(), Point(w, 0));
  ui().drag(Point(30, 500), Point(w - 30, 500), 10, 0.15);
  ui().advance(1.0);
  EXPECT_EQ(home->currentPage(), 0);
  EXPECT_TRUE(home->knowledgeView()->tiles().empty());
}

TEST_F(HomeScreenTest, TheMenusSeparatorIsThePlatformsLightGrey) {
  auto home = env_.showHome();
  ui().tap(*home->moreButton());
  // The separator is found as the only view that is 0.5 points high in the opened menu.
  const auto lines = ui().findAll([](const ui::View& v) { return v.frame().height() == 0.5; });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->backgroundColor(), graphics::Color::lightGray());
}

TEST_F(HomeScreenTest, MenuHidesOnATapAndBeforeItsItemsPushSettingsAndFeedback) {
  auto home = env_.showHome();
  EXPECT_TRUE(home->topView2()->isHidden());
  ui().tap(*home->moreButton());
  EXPECT_FALSE(home->topView2()->isHidden());
  EXPECT_EQ(home->topView2()->alpha(), 1);  // the first opening shows it at once

  // A point away from the menu items; the overlay then fades out over 0.3 s.
  ui().tap(Point(40, 400));  // anywhere else on the overlay
  ui().advance(0.3);
  EXPECT_TRUE(home->topView2()->isHidden());

  // Each case pairs a menu item with a check on the class of screen it pushes, and the same open,
  // tap and pop sequence runs for both.
  struct Case {
    std::function<std::shared_ptr<ui::Button>()> item;
    std::function<bool(const ui::ViewController&)> pushed;
  } cases[] = {
      {[&] { return home->settingItem(); },
       [](const ui::ViewController& c) { return dynamic_cast<const SettingVC*>(&c) != nullptr; }},
      {[&] { return home->feedbackItem(); },
       [](const ui::ViewController& c) { return dynamic_cast<const ContractusVC*>(&c) != nullptr; }},
  };
  for (const auto& c : cases) {
    ui().tap(*home->moreButton());
    // Openings after the first are animated, so the alpha is read only after 0.3 s.
    ui().advance(0.3);
    EXPECT_EQ(home->topView2()->alpha(), 1);
    ui().tap(*c.item());
    ui().advance(0.5);
    ASSERT_TRUE(c.pushed(*env_.topScreen()));
    EXPECT_TRUE(home->topView2()->isHidden());
    // The pushed screen shows the navigation bar, and popping back to home hides it again.
    EXPECT_FALSE(env_.navigation()->isNavigationBarHidden());
    env_.navigation()->popViewController(true);
    ui().advance(0.5);
    EXPECT_EQ(env_.topScreen(), home);
    EXPECT_TRUE(home->topView2()->isHidden());
    EXPECT_TRUE(env_.navigation()->isNavigationBarHidden());
  }
}

TEST_F(HomeScreenTest, AddButtonAndSearchPresentTheirScreensAndTheListIsFreshAfterwards) {
  auto home = env_.showHome();
  ui().tap(*home->rippleBtn());
  ASSERT_EQ(env_.handOffs().newNotes, 1);
  // The editor is presented rather than pushed, so it is found through presentedViewController.
  auto presented = std::dynamic_pointer_cast<ui::NavigationController>(home->presentedViewController());
  ASSERT_TRUE(presented);  // the editor comes in a navigation controller of its own
  EXPECT_EQ(std::dynamic_pointer_cast<NamedScreen>(presented->topViewController())->name, "editor");

  set("s-new", "16", "数学", "新建的数学集", 1773200000);  // saved by the editor meanwhile
  // Dismissing the editor must reload the list, because the new set was saved while the editor was
  // up.
  presented->dismiss(false);
  ui().runUntilIdle();
  EXPECT_EQ(setNames(*home->memoView()), std::vector<std::string>{"新建的数学集"});
  EXPECT_TRUE(ui().isShowing("新建的数学集"));

  ui().tap(*home->searchImageView());
  EXPECT_EQ(env_.handOffs().searches, 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<NamedScreen>(home->presentedViewController()));
}

TEST_F(HomeScreenTest, HeadStyleFollowsTheFlagsAndTodaysPlan) {
  // Each case builds one set list (one loadData) from a fresh store.
  struct Case {
    const char* name;
    bool reviewDone, firstAdd;
    int dueSubjects;
    MemoView::HeadStyle style;
    // Heights: 180 for the text styles, 145 for one row of tiles, and 245 once a fourth due
    // subject needs a second row.
    double height;
    // The flag values expected after loadData has read them.
    bool reviewDoneAfter, firstAddAfter;
  } cases[] = {
      {"done wins over due subjects", true, false, 2, MemoView::HeadStyle::Done, 180, false, false},
      {"one tile row", false, false, 3, MemoView::HeadStyle::Due, 145, false, false},
      {"two tile rows", false, false, 4, MemoView::HeadStyle::Due, 245, false, false},
      {"due subjects keep the added flag", false, true, 1, MemoView::HeadStyle::Due, 145, false, true},
      {"added today", false, true, 0, MemoView::HeadStyle::AddedToday, 180, false, false},
      {"nothing due", false, false, 0, MemoView::HeadStyle::NothingDue, 180, false, false},
  };
  static const char* courses[] = {"语文", "数学", "英语", "物理"};
  for (const auto& c : cases) {
    // Each case starts from an empty store so due notes of earlier cases stay out of the head.
    resetStore();
    // Two notes due today per subject, so dueSubjects subjects give that many head tiles.
    for (int i = 0; i < c.dueSubjects; ++i) addMemos(2, {.course_name = courses[i], .dueInDays = 0});
    flag(MemoView::kShowReviewDone, c.reviewDone);
    flag(MemoView::kFirstAddHeadView, c.firstAdd);
    // A 375-point width puts the review-plan link at x = 375 - 117 = 258.
    auto list = MemoView::create(Rect(0, 0, 375, 553));
    list->loadData();
    EXPECT_EQ(list->headStyle(), c.style) << c.name;
    EXPECT_EQ(list->headView()->frame().size.height, c.height) << c.name;
    EXPECT_EQ(list->headTiles().size(), c.style == MemoView::HeadStyle::Due ? size_t(c.dueSubjects) : 0u) << c.name;
    // The load that shows a one-time flag clears it; the added flag survives when due subjects
    // take the head instead.
    EXPECT_EQ(flag(MemoView::kShowReviewDone), c.reviewDoneAfter) << c.name;
    EXPECT_EQ(flag(MemoView::kFirstAddHeadView), c.firstAddAfter) << c.name;
    EXPECT_EQ(list->reviewPlan()->frame(), Rect(375 - 117, 10, 90, 20)) << c.name;
  }
}

TEST_F(HomeScreenTest, HeadShowsTodaysFiguresAndTheNotesAddedToday) {
  const std::string today = today_yyyyMMdd();
  addMemos(2, {.step = 3, .dueInDays = 30, .fistswitchtoleft = today});  // remembered today, plan finished
  auto added = addMemo({.dueInDays = 1});
  // Created now, so it counts as added today; the next note is one day older and does not.
  added->create_time = std::to_string(foundation::epochSeconds(clock().now()));
  auto old = addMemo({.dueInDays = 1});
  old->create_time = std::to_string(foundation::epochSeconds(clock().now()) - 86400);
  store::mainContext().saveIntoParent();

  flag(MemoView::kShowReviewDone, true);
  auto list = MemoView::create(Rect(0, 0, 375, 553));
  list->loadData();
  ASSERT_EQ(list->headStyle(), MemoView::HeadStyle::Done);
  std::vector<std::string> texts;
  for (const auto& v : list->headView()->subviews()) texts.push_back(v->displayedText());
  // The two figures are spaced by padding inside one string, so the exact spacing is part of the
  // check.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "            2条              2条"), texts.end());

  flag(MemoView::kFirstAddHeadView, true);
  // A second load with the added flag switches the head; only one of the two notes due tomorrow
  // was created today, hence 1.
  list->loadData();
  ASSERT_EQ(list->headStyle(), MemoView::HeadStyle::AddedToday);
  std::string line;
  for (const auto& v : list->headView()->subviews()) {
    // The last label with attributed text wins, so the line read is the attributed one placed
    // last.
    if (auto label = std::dynamic_pointer_cast<ui::Label>(v); label && label->attributedText()) {
      line = label->attributedText()->plainText();
    }
  }
  EXPECT_EQ(line, "今日已经添加1条知识,将从明日起提醒复习");
}

TEST_F(HomeScreenTest, OneTimeHeadSetBeforeTheScreenIsBuiltIsConsumedUnseen) {
  flag(MemoView::kShowReviewDone, true);
  auto home = env_.showHome();  // loadData while building, and again before appearing
  EXPECT_EQ(home->memoView()->headStyle(), MemoView::HeadStyle::NothingDue);
  // The first load consumed the flag, so the head the screen appears with is the plain one.
  EXPECT_FALSE(flag(MemoView::kShowReviewDone));
}

TEST_F(HomeScreenTest, HeadEntriesPushTheReviewOfTheirKindAndThePlanSettings) {
  auto home = env_.showHome();
  // The review this entry pushes reports type 4; the subject tile below pushes type 1.
  ASSERT_TRUE(ui().tapText("抽背10个"));
  ui().advance(0.5);
  auto random = std::dynamic_pointer_cast<ReviewVC>(env_.topScreen());
  ASSERT_TRUE(random);
  EXPECT_EQ(random->run().reviewType(), 4);
  env_.navigation()->popViewController(false);
  ui().runUntilIdle();

  ASSERT_TRUE(ui().tapText("复习计划"));
  ui().advance(0.5);
  EXPECT_TRUE(std::dynamic_pointer_cast<PlanSettingVC>(env_.topScreen()));

  // Today's lists are fixed at the first look of the day: a store with due notes from the start.
  resetStore();
  addMemos(3, {.course_name = "物理", .dueInDays = 0});
  home = env_.showHome();
  ASSERT_EQ(home->memoView()->headTiles().size(), 1u);
  // The tile's title is its subject's due count: three due notes give "3".
  EXPECT_EQ(home->memoView()->headTiles()[0]->titleLable()->text(), "3");
  ui().tap(*home->memoView()->headTiles()[0]);
  ui().advance(0.5);
  auto subject = std::dynamic_pointer_cast<ReviewVC>(env_.topScreen());
  ASSERT_TRUE(subject);
  EXPECT_EQ(subject->run().reviewType(), 1);
  EXPECT_EQ(subject->run().course_name(), "物理");
}

// The mastery ring over a set's subject picture: a white disc (so the picture under it does not pass for
// mastery) whose rim, 45 % of the ring's size out, is drawn in the subject's colour as far as the mastery
// goes. A set at 0 % and one at 100 % must look different.
TEST_F(HomeScreenTest, TheMasteryRingIsAWhiteDiscWithARimInTheSubjectsColour) {
  set("s-none", "16", "数学", "零", 1773100000);
  set("s-full", "16", "数学", "满", 1773100100);
  for (int i = 0; i < 3; ++i) addMemo({.native_set_id = "s-none", .step = 0});
  for (int i = 0; i < 3; ++i) addMemo({.native_set_id = "s-full", .step = 3});
  auto home = env_.showHome();
  // Lets the ring animations finish before the card is rendered.
  ui().advance(1.5);
  const auto rings = ui().findAllOfType<ui::CircularProgressView>();
  ASSERT_EQ(rings.size(), 2u);
  const graphics::Color subject = UIColorUtil::colorwithCourseName("数学");
  // The subject colour as 8-bit channels rounded to the nearest value, compared below within 2
  // units per channel.
  const graphics::Rgba8 rim{uint8_t(std::lround(subject.red * 255)), uint8_t(std::lround(subject.green * 255)),
                            uint8_t(std::lround(subject.blue * 255)), 255};
  const graphics::Rgba8 white{255, 255, 255, 255};
  const auto near = [](graphics::Rgba8 a, graphics::Rgba8 b) {
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2;
  };
  for (const auto& ring : rings) {
    const double progress = ring->progress();
    // The card with the picture and the ring over it, as drawn.
    const graphics::ImagePtr card = ui::renderImage(*ring->superview());
    const graphics::Rect f = ring->frame();
    const int cx = int(f.midX()), cy = int(f.midY());
    // The rim is sampled 0.45 of the ring's width above its centre; a 40-point ring centred at y
    // 100 is sampled at y 82.
    const int top = int(std::lround(f.midY() - 0.45 * f.width()));
    EXPECT_TRUE(near(card->pixelAt(cx, cy), white)) << progress;
    EXPECT_TRUE(near(card->pixelAt(cx, cy - 8), white)) << progress;
    // Only the full set has its rim coloured at the top point; the empty set's ring stays white
    // there.
    EXPECT_TRUE(near(card->pixelAt(cx, top), progress == 1 ? rim : white)) << progress;
  }
  EXPECT_NE(rings[0]->progress(), rings[1]->progress());
}

TEST_F(HomeScreenTest, SetRowsShowCountsAndMasteryNewestFirstAndOpenTheSetDetail) {
  set("s-math", "16", "数学", "函数", 1773100000);
  set("s-empty", "17", "英语", "空的集", 1773100200);
  set("s-gone", "18", "物理", "删掉的集", 1773100300)->isdelete = true;
  // Saved again because the deletion flag is set after set() has already saved.
  store::mainContext().saveIntoParent();
  for (int step : {3, 2, 2, 1, 0}) addMemo({.native_set_id = "s-math", .step = step});  // 8 / 15: "0.53"
  addMemo({.native_set_id = "s-math", .step = 3, .isdelete = true});                   // not counted

  auto home = env_.showHome();
  // Newest edit first: the empty set was edited later than the function set, and the deleted set
  // is left out.
  EXPECT_EQ(setNames(*home->memoView()), (std::vector<std::string>{"空的集", "函数"}));
  EXPECT_TRUE(ui().isShowing("全部知识集"));
  EXPECT_TRUE(ui().isShowing("5知识 52%掌握"));
  EXPECT_TRUE(ui().isShowing("0知识 0%掌握"));
  EXPECT_FALSE(ui().isShowing("删掉的集"));

  ASSERT_TRUE(ui().tapText("函数"));
  ui().advance(0.5);
  ASSERT_EQ(env_.handOffs().setDetails.size(), 1u);
  EXPECT_EQ(env_.handOffs().setDetails[0]->native_set_id.value_or(""), "s-math");
  EXPECT_EQ(std::dynamic_pointer_cast<NamedScreen>(env_.topScreen())->name, "detail");
}

TEST_F(HomeScreenTest, FilterNarrowsTheListUntilTheNextAppearanceOrForeground) {
  set("s-math", "16", "数学", "函数", 1773100000);
  set("s-math2", "16", "数学", "几何", 1773100100);
  set("s-eng", "17", "英语", "单词", 1773100200);
  auto home = env_.showHome();
  auto& center = foundation::NotificationCenter::defaultCenter();

  // The filter button is found by its 18 by 22 size, and exactly one button must have it.
  auto filterButtons = ui().findAll([](const ui::View& v) {
    return dynamic_cast<const ui::Button*>(&v) && v.frame().size == graphics::Size{18, 22};
  });
  ASSERT_EQ(filterButtons.size(), 1u);
  ui().tap(*filterButtons[0]);
  EXPECT_EQ(env_.handOffs().filters, 1);
  // The popup comes from the recording factory, which has counted the request.
  EXPECT_TRUE(home->popupView());
  home->dismissPopupView();
  ui().advance(0.3);

  // The filter is driven by notification with the subject name as payload.
  center.post(MainPageVC::kFilterNotification, std::string("数学"));
  ui().runUntilIdle();
  EXPECT_EQ(setNames(*home->memoView()), (std::vector<std::string>{"几何", "函数"}));
  EXPECT_TRUE(ui().isShowing("数学"));
  center.post(MainPageVC::kFilterNotification, std::string("化学"));  // a subject without sets
  ui().runUntilIdle();
  EXPECT_TRUE(home->memoView()->dataArray().empty());
  // An empty filter result still leaves one row in section 0.
  EXPECT_EQ(home->memoView()->mainTable()->numberOfRowsInSection(0), 1);
  // The all-subjects value brings back all three sets.
  center.post(MainPageVC::kFilterNotification, std::string("全部"));
  ui().runUntilIdle();
  EXPECT_EQ(home->memoView()->dataArray().size(), 3u);
  EXPECT_TRUE(ui().isShowing("全部知识集"));

  center.post(MainPageVC::kFilterNotification, std::string("英语"));
  // Coming back to the foreground drops the filter that was posted just before.
  center.post(foundation::kApplicationWillEnterForegroundNotification);
  ui().runUntilIdle();
  EXPECT_EQ(home->memoView()->dataArray().size(), 3u);

  center.post(MainPageVC::kFilterNotification, std::string("英语"));
  // Opening a set and popping back makes home appear again, which resets the filter to the
  // all-sets title.
  ASSERT_TRUE(ui().tapText("单词"));
  ui().advance(0.5);
  env_.navigation()->popViewController(false);
  ui().runUntilIdle();
  EXPECT_EQ(home->memoView()->currentSectionTitle(), MemoView::kAllSetsTitle);
  EXPECT_EQ(home->memoView()->dataArray().size(), 3u);
}

TEST_F(HomeScreenTest, KnowledgeTilesOpenTheLibraryWithAnyConnectionAndOnlyThen) {
  subjects(4);
  auto home = env_.showHome();
  ASSERT_TRUE(ui().tapText("知识库"));
  ui().advance(0.4);

  // Without a connection the tap only shows a toast and pushes nothing.
  env_.network().setConnection(services::NetworkStatus::NotReachable);
  ASSERT_TRUE(ui().tapText("物理"));
  EXPECT_TRUE(env_.handOffs().libraries.empty());
  ASSERT_TRUE(ui::Toast::current());
  EXPECT_EQ(ui::Toast::current()->text(), KnowledgeView::kNoNetwork);
  EXPECT_EQ(env_.topScreen(), home);

  // Cellular is enough. The fourth subject's ids, 103 and "18", reach the library factory.
  env_.network().setConnection(services::NetworkStatus::Cellular);
  ASSERT_TRUE(ui().tapText("物理"));
  ui().advance(0.5);
  ASSERT_EQ(env_.handOffs().libraries.size(), 1u);
  EXPECT_EQ(env_.handOffs().libraries[0], std::make_pair(int64_t{103}, std::string("18")));
  EXPECT_EQ(std::dynamic_pointer_cast<NamedScreen>(env_.topScreen())->name, "library");
}

TEST_F(HomeScreenTest, ReleasedHomeScreenStopsObserving) {
  std::weak_ptr<MainPageVC> weak;
  {
    auto home = env_.showHome();
    weak = home;
    // Detaching the root releases the navigation controller, and the local reference ends with the
    // block.
    env_.window().setRootViewController(nullptr);
  }
  ui().runUntilIdle();
  EXPECT_TRUE(weak.expired());  // its callbacks and observers hold it weakly
  // These posts reach observers after the release; an observer that held the screen strongly would
  // have kept weak alive above.
  foundation::NotificationCenter::defaultCenter().post(MainPageVC::kFilterNotification, std::string("数学"));
  foundation::NotificationCenter::defaultCenter().post(foundation::kApplicationWillEnterForegroundNotification);
}

}  // namespace
}  // namespace hometest

namespace hometest {
namespace {

TEST_F(HomeScreenTest, BuiltScreensOfOtherAreasAreTheOnesOpened) {
  // Puts back the real factories, so taps open the actual screens instead of the named ones.
  HomeScreens::install(makeHomeScreens());
  set("s-math", "16", "数学", "函数", 1773100000);
  set("s-eng", "17", "英语", "单词", 1773100100);
  auto home = env_.showHome();

  ASSERT_EQ(home->memoView()->dataArray().size(), 2u);
  auto filterButtons = ui().findAll([](const ui::View& v) {
    return dynamic_cast<const ui::Button*>(&v) && v.frame().size == graphics::Size{18, 22};
  });
  ASSERT_EQ(filterButtons.size(), 1u);
  ui().tap(*filterButtons[0]);
  ui().advance(0.3);
  ASSERT_TRUE(std::dynamic_pointer_cast<FilterPopView>(home->popupView()));
  ASSERT_TRUE(ui().tapText("英语"));
  ui().advance(0.3);
  EXPECT_EQ(home->memoView()->currentSectionTitle(), "英语");
  ASSERT_EQ(home->memoView()->dataArray().size(), 1u);
  // The next step taps the math set, which the English filter had hidden; this reload must bring
  // it back into the list.
  home->memoView()->loadData();

  ASSERT_TRUE(ui().tapText("函数"));
  ui().advance(0.5);
  auto detail = std::dynamic_pointer_cast<DetailVC>(env_.topScreen());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->memoSet()->native_set_id.value_or(""), "s-math");
  env_.navigation()->popViewController(false);
  ui().runUntilIdle();

  subjects(3);
  ASSERT_TRUE(ui().tapText("知识库"));
  ui().advance(0.4);
  ASSERT_TRUE(ui().tapText("英语"));
  ui().advance(0.5);
  auto library = std::dynamic_pointer_cast<SubjectVC>(env_.topScreen());
  ASSERT_TRUE(library);
  // The third seeded subject (i = 2) carries subjectid 102 and course_id "17".
  EXPECT_EQ(library->subject_id(), 102);
  EXPECT_EQ(library->course_id(), "17");
  env_.navigation()->popViewController(false);
  ui().runUntilIdle();
  // The library's failed request (no service here) says so; its overlay takes every touch until it goes.
  ui().advance(ui::ProgressOverlay::kResultDuration);
  ASSERT_TRUE(ui().tapText("便签复习"));
  ui().advance(0.4);

  ui().tap(*home->searchImageView());
  EXPECT_TRUE(std::dynamic_pointer_cast<SearchVC>(home->presentedViewController()));
}

}  // namespace
}  // namespace hometest
