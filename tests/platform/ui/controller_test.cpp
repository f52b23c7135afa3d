/*
 * Checks the order of view controller life-cycle calls as screens are pushed and popped in a
 * NavigationController, presented and dismissed, replaced as the window's root, or reversed
 * mid-transition. It also checks the navigation bar's items, title layout and look, and popup
 * views. Each Screen appends "<name>.<call>" to the fixture's log, and takeLog hands the log over
 * and empties it, so each check sees only the calls made since the last one. Animated steps end
 * only when ui().advance moves the clock by ui::kTransitionDuration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "support/ui_driver.h"

namespace {

using graphics::Rect;

// Records its life-cycle calls into a shared log as "<name>.<call>".
class Screen : public ui::ViewController {
 public:
  Screen(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

 protected:
  void viewDidLoad() override { log_.push_back(name_ + ".load"); }
  void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class ControllerTest : public testsupport::UiTest {
 protected:
  // The screens log into `log`: end them while it lives.
  ~ControllerTest() override { window().setRootViewController(nullptr); }
  std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, log); }
  // std::exchange returns the gathered entries and leaves log empty.
  std::vector<std::string> takeLog() { return std::exchange(log, {}); }
  std::vector<std::string> log;
};

TEST_F(ControllerTest, PushAndPopCallTheLifeCycleInOrder) {
  auto home = screen("home");
  auto nav = ui::NavigationController::create(home);
  window().setRootViewController(nav);
  // Becoming the root loads the screen and runs both appear calls at once.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"home.load", "home.willAppear", "home.didAppear"}));

  auto detail = screen("detail");
  nav->pushViewController(detail, false);
  // An unanimated push loads the new screen first, then runs both will-calls, then both did-calls;
  // the covered screen's view leaves the tree.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detail.load", "home.willDisappear", "detail.willAppear",
                                                 "home.didDisappear", "detail.didAppear"}));
  EXPECT_EQ(detail->navigationController(), nav);
  EXPECT_FALSE(home->view()->superview());

  nav->popViewController(false);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detail.willDisappear", "home.willAppear", "detail.didDisappear",
                                                 "home.didAppear"}));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // Popping runs the mirrored order with no load and clears the popped screen's navigation
  // controller.
  EXPECT_EQ(detail->navigationController(), nullptr);
}

TEST_F(ControllerTest, AnimatedPushEndsItsLifeCycleWhenTheTransitionHasRun) {
  auto home = screen("home");
  auto nav = ui::NavigationController::create(home);
  window().setRootViewController(nav);
  takeLog();
  auto detail = screen("detail");
  nav->pushViewController(detail, true);
  // Animated, the push stops after its will-calls until the transition has run.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detail.load", "home.willDisappear", "detail.willAppear"}));
  nav->popViewController(true);  // asked for mid-transition: runs after it
  ui().advance(ui::kTransitionDuration);
  // One duration later the push ends with its did-calls and the queued pop starts with its
  // will-calls; a second duration ends the pop.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"home.didDisappear", "detail.didAppear", "detail.willDisappear",
                                                 "home.willAppear"}));
  ui().advance(ui::kTransitionDuration);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detail.didDisappear", "home.didAppear"}));
  EXPECT_EQ(nav->topViewController(), home);
  EXPECT_EQ(home->view()->frame(), window().bounds());
}

TEST_F(ControllerTest, PopToRootSkipsTheMiddleScreensLifeCycle) {
  auto nav = ui::NavigationController::create(screen("a"));
  window().setRootViewController(nav);
  nav->pushViewController(screen("b"), false);
  nav->pushViewController(screen("c"), false);
  takeLog();
  nav->popToRootViewController(false);
  // Only the top screen c and the root a get calls; b, removed from between them, gets none.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"c.willDisappear", "a.willAppear", "c.didDisappear", "a.didAppear"}));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, ThePushedControllerIsNotPushedTwiceAndTheRootIsNeverPopped) {
  auto nav = ui::NavigationController::create(screen("a"));
  window().setRootViewController(nav);
  auto b = screen("b");
  nav->pushViewController(b, false);
  nav->pushViewController(b, false);
  // The second push of b adds nothing, and the second pop, with only the root left, keeps the
  // root.
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  nav->popViewController(false);
  nav->popViewController(false);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, TheBarShowsTheTopsTitleItemsAndABackButton) {
  auto home = screen("home");
  home->setTitle("首页");
  auto nav = ui::NavigationController::create(home);
  window().setRootViewController(nav);
  EXPECT_TRUE(ui().isShowing("首页"));
  // The string checked here is the back button's title, which is tapped below to go back; it is
  // absent while the root is on top.
  EXPECT_FALSE(ui().isShowing("返回"));

  auto plan = screen("plan");
  plan->setTitle("复习计划");
  auto confirm = ui::Button::create(Rect(0, 0, 22, 22));
  confirm->setTitle("确定");
  plan->setRightBarView(confirm);
  nav->pushViewController(plan, false);
  EXPECT_TRUE(ui().isShowing("复习计划"));
  EXPECT_TRUE(ui().isShowing("确定"));
  // The right item sits 16 points in from the bar's right edge.
  EXPECT_EQ(confirm->frame().maxX(), window().bounds().width() - 16);

  ASSERT_TRUE(ui().tapText("返回"));
  ui().advance(ui::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), home);
  // Back on home, the popped screen's right item has left the bar.
  EXPECT_FALSE(ui().isShowing("确定"));

  nav->setNavigationBarHidden(true);
  EXPECT_FALSE(ui().isShowing("首页"));
}

TEST_F(ControllerTest, TheBarLookIsTheApplications) {
  // The appearance outlives the test, so it is saved here and set back at the end; a failing
  // EXPECT does not stop the test before that.
  const ui::BarAppearance before = ui::NavigationBar::appearance();
  ui::NavigationBar::setAppearance({graphics::Color{0.1, 0.7, 0.5, 1}, graphics::Color::white(),
                                    graphics::Font::boldSystemFont(18)});
  auto nav = ui::NavigationController::create(screen("a"));
  const auto& bar = nav->navigationBar();
  // A bar made after setAppearance takes its colours.
  EXPECT_EQ(bar->backgroundColor(), (graphics::Color{0.1, 0.7, 0.5, 1}));
  EXPECT_EQ(bar->titleLabel()->textColor(), graphics::Color::white());
  ui::NavigationBar::setAppearance(before);
}

// A title lies between the bar's items: centred when it fits there, else shifted into the free span
// (a wide item on one side must not cut a title that the other side leaves room for), cut only when the
// span itself is too short.
TEST_F(ControllerTest, ATitleUsesTheBarsFreeWidthBetweenItsItems) {
  auto nav = ui::NavigationController::create(screen("home"));
  window().setRootViewController(nav);
  auto entries = screen("entries");
  entries->setLeftBarView(ui::View::create(Rect(0, 0, 22, 22)));
  entries->setRightBarView(ui::View::create(Rect(0, 0, 120, 44)));
  nav->pushViewController(entries, false);
  const auto& bar = nav->navigationBar();
  const double width = bar->bounds().width();
  // With a 22-point left item and a 120-point right item, the free span starts at 16 + 22 + 8 = 46
  // and ends at width − 16 − 120 − 8 = width − 144.
  const double freeLeft = 16 + 22 + 8;
  const double freeRight = width - 16 - 120 - 8;
  const std::string titles[] = {"短", "一元二次方程的根", "一元二次方程的根与系数的关系以及判别式的应用"};
  for (const std::string& title : titles) {
    entries->setTitle(title);
    bar->layoutIfNeeded();
    const auto& label = bar->titleLabel();
    const double natural = label->sizeThatFits({0, 0}).width;
    const Rect f = label->frame();
    EXPECT_GE(f.minX(), freeLeft) << title;
    EXPECT_LE(f.maxX(), freeRight + 1e-9) << title;
    // For a bar 375 wide the span runs from 46 to 231, which is 185 points. A title of natural
    // width 200 gets 185. A title of 120, centred, would run from 127.5 to 247.5, past 231, so it
    // is shifted left rather than cut.
    EXPECT_DOUBLE_EQ(f.width(), std::min(natural, freeRight - freeLeft)) << title;
    if ((width - natural) / 2 >= freeLeft && (width + natural) / 2 <= freeRight) {
      EXPECT_DOUBLE_EQ(f.midX(), width / 2) << title << " fits centred";
    }
  }
}

TEST_F(ControllerTest, PresentAndDismissCoverAndUncoverTheScreen) {
  auto home = screen("home");
  window().setRootViewController(home);
  takeLog();
  auto editor = screen("editor");
  auto editorNav = ui::NavigationController::create(editor);
  bool presented = false;
  // Animated, editor loads and both will-calls run now; the did-calls and the completion wait for
  // the transition.
  home->present(editorNav, true, [&] { presented = true; });
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"editor.load", "home.willDisappear", "editor.willAppear"}));
  ui().advance(ui::kTransitionDuration);
  EXPECT_TRUE(presented);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"home.didDisappear", "editor.didAppear"}));
  EXPECT_EQ(home->presentedViewController(), editorNav);
  EXPECT_EQ(editor->presentingViewController(), home);  // through its navigation controller
  // The presented navigation controller's view fills the window.
  EXPECT_EQ(editorNav->view()->frame(), window().bounds());

  editor->dismiss(false);  // a presented screen dismisses itself (its navigation controller)
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"editor.willDisappear", "home.willAppear", "editor.didDisappear",
                                                 "home.didAppear"}));
  EXPECT_EQ(home->presentedViewController(), nullptr);
  // Only home's view is left on the screen layer.
  EXPECT_EQ(window().screenLayer()->subviews(), std::vector<ui::ViewPtr>{home->view()});
}

TEST_F(ControllerTest, DismissingFromBelowRemovesEveryPresentedScreen) {
  auto home = screen("home");
  window().setRootViewController(home);
  auto first = screen("first");
  auto second = screen("second");
  home->present(first, false);
  first->present(second, false);
  takeLog();
  home->dismiss(false);
  // Dismissing from home takes down first and second together: only the top screen and home get
  // calls, and first gets none.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"second.willDisappear", "home.willAppear", "second.didDisappear",
                                                 "home.didAppear"}));
  EXPECT_EQ(window().screenLayer()->subviews(), std::vector<ui::ViewPtr>{home->view()});
  EXPECT_EQ(first->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, AScreenPresentedAgainWhileItsDismissalRunsStaysPresented) {
  auto home = screen("home");
  window().setRootViewController(home);
  auto editor = screen("editor");
  home->present(editor, true);
  ui().advance(ui::kTransitionDuration);
  takeLog();

  home->dismiss(true);
  ui().advance(0.1);
  home->present(editor, true);  // before the dismissal has ended
  // The reversed transitions end their pending halves; the new presentation ends when it has run.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"editor.willDisappear", "home.willAppear", "home.didAppear",
                                                 "home.willDisappear", "editor.didDisappear", "editor.willAppear"}));
  // Time since the dismissal began is now kTransitionDuration + 0.01, past its end, yet editor
  // stays in the window and nothing is logged. The new presentation, begun at 0.1 s, ends only at
  // kTransitionDuration + 0.1.
  ui().advance(ui::kTransitionDuration - 0.1 + 0.01);  // just past the dismissal's end
  EXPECT_EQ(editor->view()->window().get(), &window());
  EXPECT_TRUE(takeLog().empty());

  ui().advance(1);
  // The presentation then ends with its did-calls, leaving editor alone and full-size on the
  // screen layer.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"home.didDisappear", "editor.didAppear"}));
  EXPECT_EQ(home->presentedViewController(), editor);
  EXPECT_EQ(editor->presentingViewController(), home);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(window().screenLayer()->subviews(), std::vector<ui::ViewPtr>{editor->view()});
  EXPECT_EQ(editor->view()->frame(), window().bounds());
  EXPECT_EQ(editor->view()->presentation().center, window().bounds().center());  // no animation left over
}

TEST_F(ControllerTest, AScreenDismissedWhileItsPresentationRunsEndsItsLifeCycleWithTheDismissal) {
  auto home = screen("home");
  window().setRootViewController(home);
  auto editor = screen("editor");
  home->present(editor, true);
  takeLog();

  ui().advance(0.1);
  home->dismiss(true);  // before the presentation has ended
  // The reversed transitions end their pending halves; the dismissal ends when it has run.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"editor.didAppear", "editor.willDisappear", "home.didDisappear",
                                                 "home.willAppear"}));
  ui().advance(ui::kTransitionDuration - 0.1 + 0.01);  // just past the presentation's end
  // The presentation's end brings no calls, since its halves already ran when it was reversed.
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(editor->view()->window().get(), &window());  // still sliding out

  ui().advance(0.1);  // just past the dismissal's end
  // The dismissal, begun at 0.1 s, ends at kTransitionDuration + 0.1, and the clock now stands at
  // kTransitionDuration + 0.11.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"editor.didDisappear", "home.didAppear"}));
  ui().advance(1);
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(home->presentedViewController(), nullptr);
  EXPECT_EQ(editor->presentingViewController(), nullptr);
  EXPECT_TRUE(home->isVisible());
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(window().screenLayer()->subviews(), std::vector<ui::ViewPtr>{home->view()});
  EXPECT_EQ(home->view()->frame(), window().bounds());
}

TEST_F(ControllerTest, ReplacingTheRootEndsTheOldScreen) {
  auto start = screen("start");
  window().setRootViewController(start);
  takeLog();
  window().setRootViewController(screen("home"));
  // Both of the old root's disappear calls run before the new root loads, with no interleaving.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"start.willDisappear", "start.didDisappear", "home.load",
                                                 "home.willAppear", "home.didAppear"}));
}

TEST_F(ControllerTest, PopupFadesInOverTheScreenAndABackdropTapDismissesIt) {
  auto home = screen("home");
  auto nav = ui::NavigationController::create(home);
  window().setRootViewController(nav);
  auto popup = ui::View::create(Rect(30, 160, 315, 333));
  auto title = ui::Label::create(Rect(15, 0, 300, 50));
  title->setText("选择知识集");
  popup->addSubview(title);
  // The popup goes onto the navigation controller's view and starts at alpha 0, reaching 1 after
  // 0.3 s.
  home->presentPopupView(popup);
  EXPECT_EQ(home->popupView(), popup);
  EXPECT_EQ(popup->superview(), nav->view());  // over the bar as well
  EXPECT_EQ(popup->presentation().alpha, 0);  // fading in
  ui().advance(0.3);
  EXPECT_EQ(popup->presentation().alpha, 1);
  EXPECT_TRUE(ui().isShowing("选择知识集"));

  // (10, 10) lies outside the popup, whose frame starts at x 30, y 160, so the tap lands on the
  // backdrop. popupView clears at once, but the view leaves only after the 0.3 s fade.
  ui().tap(graphics::Point{10, 10});
  EXPECT_EQ(home->popupView(), nullptr);
  ui().advance(0.3);
  EXPECT_EQ(popup->superview(), nullptr);
}

TEST_F(ControllerTest, APopupShownAgainWhileItFadesOutStaysShown) {
  auto home = screen("home");
  window().setRootViewController(home);
  auto popup = ui::View::create(Rect(30, 160, 315, 333));
  home->presentPopupView(popup);
  ui().advance(0.3);
  home->dismissPopupView();
  ui().advance(0.1);
  home->presentPopupView(popup);  // before the fade-out has ended
  // After a further second the popup is still the shown one, at full alpha, on home's view.
  ui().advance(1);
  EXPECT_EQ(home->popupView(), popup);
  EXPECT_EQ(popup->superview(), home->view());
  EXPECT_EQ(popup->presentation().alpha, 1);
  EXPECT_EQ(home->view()->subviews().size(), 2u);  // the popup over one backdrop
}

}  // namespace
