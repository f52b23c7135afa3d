/*
 * Exercises the overlays shown above a screen: an alert with a delegate, the progress overlay in
 * its plain, success and error kinds, toasts, and a full-screen image viewer. ProgressOverlay and
 * Toast are reached through static functions, and current() returns the one shown at that moment.
 * Showing another replaces it, and dismiss() or a timer removes it. Tests advance the driver's
 * clock to run fades, timers and zoom animations, and read results through isShowing, tapText,
 * snapshots and frames. The progress overlay's colours are static, so the test that changes them
 * sets them again before it returns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/image_viewer.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/toast.h"
#include "support/ui_driver.h"

namespace {

class OverlayTest : public testsupport::UiTest {};

// Records each reported button index and checks that the alert is already hidden when its delegate
// hears of the tap.
class IndexRecorder : public ui::AlertDelegate {
 public:
  void alertView_clickedButtonAtIndex(ui::Alert& alert, int index) override {
    EXPECT_FALSE(alert.isVisible());
    indexes.push_back(index);
  }
  std::vector<int> indexes;
};

TEST_F(OverlayTest, AlertButtonsAreIndexedCancelFirstAndATapReportsTheIndex) {
  auto recorder = std::make_shared<IndexRecorder>();
  // The arguments are title, message, cancel title and the other titles; the cancel button takes
  // index 0 and the single other title index 1.
  auto alert = ui::Alert::create("提示", "删除知识集会同时删除该知识集下的所有知识,确定删除吗？", "取消", {"删除"});
  alert->setDelegate(recorder);
  alert->show();
  EXPECT_EQ(alert->numberOfButtons(), 2);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_TRUE(ui().isShowing("提示"));

  // tapText returns false when no shown text matches, which the ASSERT turns into a stop.
  ASSERT_TRUE(ui().tapText("删除"));
  EXPECT_EQ(recorder->indexes, std::vector<int>{1});
  EXPECT_FALSE(ui().isShowing("提示"));
}

TEST_F(OverlayTest, AnAlertTakesEveryTouchWhileShown) {
  int taps = 0;
  auto button = ui::Button::create(graphics::Rect(0, 0, 100, 100));
  button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
  window().screenLayer()->addSubview(button);
  auto alert = ui::Alert::create("提示", "邮箱不能为空", "OK");
  alert->show();
  // The tap lands on the button beneath, yet the shown alert takes it.
  ui().tap(graphics::Point{50, 50});
  EXPECT_EQ(taps, 0);
  ui().tapText("OK");
  // Once the alert is closed through its only button, the same point reaches the button.
  ui().tap(graphics::Point{50, 50});
  EXPECT_EQ(taps, 1);
}

// A full-window button under each progress overlay: a tap anywhere, on the overlay's box or beside it,
// must not reach it while the overlay shows.
TEST_F(OverlayTest, NoOverlayLetsATouchThroughToTheScreenBeneath) {
  struct Case {
    const char* name;
    std::function<void()> show;
    std::function<ui::ViewPtr()> shown;
    // Says whether a tap beside the overlay's box is also blocked; every case here sets it.
    bool masksTheWindow;
  } cases[] = {
      {"progress", [] { ui::ProgressOverlay::show("正在退出账户..."); }, [] { return ui::ProgressOverlay::current(); },
       true},
      {"success", [] { ui::ProgressOverlay::showSuccess("已成功加入"); }, [] { return ui::ProgressOverlay::current(); },
       true},
      {"error", [] { ui::ProgressOverlay::showError("请求失败!"); }, [] { return ui::ProgressOverlay::current(); },
       true},
  };
  int taps = 0;
  // The button covers the whole window, so any tap that gets past the overlay counts.
  auto button = ui::Button::create(window().bounds());
  button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++taps; });
  window().screenLayer()->addSubview(button);
  for (const Case& c : cases) {
    c.show();
    const ui::ViewPtr overlay = c.shown();
    ASSERT_TRUE(overlay) << c.name;
    // The first tap is on the overlay's box and the second at (5, 5), beside it.
    ui().tap(ui().centerOf(*overlay));
    EXPECT_EQ(taps, 0) << c.name << ": a tap on the overlay";
    ui().tap(graphics::Point{5, 5});
    EXPECT_EQ(taps, c.masksTheWindow ? 0 : 1) << c.name << ": a tap beside it";
    taps = 0;
    ui::ProgressOverlay::dismiss();
    // Two seconds after dismiss the overlay must be gone, so the same tap now reaches the button.
    ui().advance(2);
    ui().tap(graphics::Point{5, 5});
    EXPECT_EQ(taps, 1) << c.name << ": gone, it takes nothing";
    taps = 0;
  }
}

// Every overlay's box holds its whole text, icon and padding included, for short and long texts alike.
TEST_F(OverlayTest, EveryOverlaySizesItsBoxToItsText) {
  // The short and long texts, the last long enough to need wrapping, all go through every overlay
  // kind and a toast.
  const std::string texts[] = {"已成功加入", "正在加入复习计划...", "获取数据ing....",
                               "帐号在别的手机登录,您被强制退出!帐号在别的手机登录,您被强制退出!"};
  // Every subview must lie within the box's bounds, and each label, asked for its size at its own
  // width with zero height, must need no more than its frame.
  const auto holds = [](const ui::View& box, const std::string& what) {
    for (const auto& child : box.subviews()) {
      const graphics::Rect f = child->frame();
      EXPECT_GE(f.minX(), 0) << what;
      EXPECT_GE(f.minY(), 0) << what;
      EXPECT_LE(f.maxX(), box.bounds().width()) << what;
      EXPECT_LE(f.maxY(), box.bounds().height()) << what;
      if (auto label = std::dynamic_pointer_cast<ui::Label>(child)) {
        const graphics::Size needed = label->sizeThatFits({f.width(), 0});
        EXPECT_LE(needed.width, f.width()) << what;
        EXPECT_LE(needed.height, f.height()) << what;
      }
    }
  };
  for (const std::string& text : texts) {
    // Each show replaces the overlay before it, so current() is always the one just shown.
    for (auto show : {&ui::ProgressOverlay::show, &ui::ProgressOverlay::showSuccess, &ui::ProgressOverlay::showError}) {
      show(text);
      auto overlay = ui::ProgressOverlay::current();
      ASSERT_TRUE(overlay) << text;
      // Layout is forced so the frames are the final ones before they are measured.
      overlay->layoutIfNeeded();
      holds(*overlay, "overlay " + text);
    }
    ui::ProgressOverlay::dismiss();
    ui::showToast(text, 1.0);
    auto toast = ui::Toast::current();
    ASSERT_TRUE(toast) << text;
    toast->layoutIfNeeded();
    holds(*toast, "toast " + text);
    // The toast lasts 1.0 s; waiting 2 s clears it before the next text.
    ui().advance(2);
  }
}

TEST_F(OverlayTest, ToastShowsForItsDurationThenFadesAway) {
  // The third argument sets the gap below the toast: its bottom edge lands 100 points above the
  // window's bottom.
  ui::showToast("当前为乱序模式!", 1.0, 100.0);
  const auto toast = ui::Toast::current();
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->frame().maxY(), window().bounds().height() - 100);
  ui().advance(1.0);
  EXPECT_TRUE(ui().isShowing("当前为乱序模式!"));
  // The toast still shows at exactly its duration and is gone 0.3 s later, and then current() is
  // empty too.
  ui().advance(0.3);
  EXPECT_FALSE(ui().isShowing("当前为乱序模式!"));
  EXPECT_EQ(ui::Toast::current(), nullptr);
}

TEST_F(OverlayTest, ANewToastReplacesTheShownOne) {
  ui::showToast("one", 1.0);
  ui::showToast("two", 1.0);
  EXPECT_FALSE(ui().isShowing("one"));
  EXPECT_TRUE(ui().isShowing("two"));
}

TEST_F(OverlayTest, ProgressOverlayIsReplacedByTheNextAndResultsGoAwayByThemselves) {
  ui::ProgressOverlay::setForegroundColor(graphics::Color::white());
  ui::ProgressOverlay::setBackgroundColor(graphics::Color::black().withAlpha(0.6));
  ui::ProgressOverlay::show("正在同步数据...");
  EXPECT_EQ(ui::ProgressOverlay::current()->backgroundColor(), graphics::Color::black().withAlpha(0.6));
  // A plain progress overlay has no timer: after 10 s it still shows.
  ui().advance(10);
  EXPECT_TRUE(ui().isShowing("正在同步数据..."));

  ui::ProgressOverlay::showSuccess("同步成功");
  EXPECT_FALSE(ui().isShowing("正在同步数据..."));
  EXPECT_EQ(ui::ProgressOverlay::current()->kind(), ui::ProgressOverlay::Kind::Success);
  // A success result removes itself after kResultDuration.
  ui().advance(ui::ProgressOverlay::kResultDuration);
  EXPECT_EQ(ui::ProgressOverlay::current(), nullptr);

  ui::ProgressOverlay::showError("请求失败!");
  // The error's pending timer must not take away the plain overlay that replaced it, so it still
  // shows after kResultDuration.
  ui::ProgressOverlay::show("获取数据ing...");  // the error's timer must not end the new overlay
  ui().advance(ui::ProgressOverlay::kResultDuration);
  EXPECT_TRUE(ui().isShowing("获取数据ing..."));
  ui::ProgressOverlay::dismiss();
  EXPECT_FALSE(ui().isShowing("获取数据ing..."));
  // The colours are static, so they are set again here to keep them from carrying into later
  // tests.
  ui::ProgressOverlay::setForegroundColor(graphics::Color::black());
  ui::ProgressOverlay::setBackgroundColor(graphics::Color::white());
}

class ImageViewerTest : public testsupport::UiTest {
 protected:
  void SetUp() override {
    home = std::make_shared<ui::ViewController>();
    window().setRootViewController(home);
    thumbnail = ui::ImageView::create(graphics::Rect(20, 100, 40, 30));
    home->view()->addSubview(thumbnail);
    // A 400 by 300 image opened from a 40 by 30 thumbnail at (20, 100) in the home screen.
    viewer = std::make_shared<ui::ImageViewerController>(graphics::Image::filled(400, 300, graphics::Color::black()),
                                                         thumbnail);
  }
  std::shared_ptr<ui::ViewController> home;
  std::shared_ptr<ui::ImageView> thumbnail;
  std::shared_ptr<ui::ImageViewerController> viewer;
};

TEST_F(ImageViewerTest, ZoomsOutOfTheTappedViewAndATapClosesItBackIntoIt) {
  viewer->show(*home, true);
  EXPECT_EQ(home->presentedViewController(), viewer);
  // The zoom starts at the thumbnail's size; at its end the image fills the window's width at 300
  // / 400 = 0.75 of that in height.
  EXPECT_EQ(viewer->imageView()->presentation().bounds.size, (graphics::Size{40, 30}));
  ui().advance(ui::ImageViewerController::kZoomDuration);
  const double width = window().bounds().width();
  EXPECT_EQ(viewer->imageView()->frame().size, (graphics::Size{width, width * 0.75}));

  // A single tap does not close the viewer at once; it waits kDoubleTapInterval for a second tap,
  // then zooms back to the thumbnail's rect in window coordinates.
  ui().tap(graphics::Point{100, 300});
  EXPECT_EQ(home->presentedViewController(), viewer);  // waiting for a second tap
  ui().advance(ui::ImageViewerController::kDoubleTapInterval);
  EXPECT_EQ(viewer->imageView()->frame(), thumbnail->convertRectTo(thumbnail->bounds(), nullptr));
  ui().advance(ui::ImageViewerController::kZoomDuration);
  EXPECT_EQ(home->presentedViewController(), nullptr);
}

// The viewer opens over the screen it covers: that screen stays in the window (and keeps its appearance)
// while the black fades in and the picture zooms, and after the viewer closes.
TEST_F(ImageViewerTest, TheCoveredScreenStaysBeneathWhileThePictureZooms) {
  home->view()->setBackgroundColor(graphics::Color::fromRGBA8(0, 0, 255));
  viewer->show(*home, true);
  // A tenth of the way into the zoom, the blue bottom-left corner must still show through the
  // fading black.
  ui().advance(ui::ImageViewerController::kZoomDuration / 10);
  EXPECT_TRUE(home->view()->window()) << "the covered screen left the window";
  const graphics::ImagePtr early = ui().snapshot();
  const graphics::Rgba8 corner = early->pixelAt(5, int(window().bounds().height()) - 5);
  EXPECT_GT(corner.blue, 100) << "the screen shows through the black while it fades in";
  ui().advance(ui::ImageViewerController::kZoomDuration);
  EXPECT_TRUE(home->view()->window());
  viewer->close(true);
  ui().advance(ui::ImageViewerController::kZoomDuration);
  EXPECT_EQ(home->presentedViewController(), nullptr);
  EXPECT_TRUE(home->view()->window());
  // After closing, the viewer's view has left the window and the home screen stays in it.
  EXPECT_FALSE(viewer->view()->window());
}

TEST_F(ImageViewerTest, DoubleTapTogglesTheZoomAndADragMovesTheZoomedImageWithinTheScreen) {
  // Shown without animation, so the fitted frame is final at once.
  viewer->show(*home, false);
  const graphics::Rect fitted = viewer->imageView()->frame();
  const graphics::Point middle = fitted.center();
  ui().tap(middle);
  ui().advance(0.1);
  ui().tap(middle);
  ui().advance(1);
  // Two taps 0.1 s apart zoom to kZoomedScale, centred on the tapped point.
  EXPECT_EQ(viewer->zoomScale(), ui::ImageViewerController::kZoomedScale);
  EXPECT_EQ(home->presentedViewController(), viewer);
  EXPECT_EQ(viewer->imageView()->frame().center(), middle);

  // Dragging far to the right stops with the zoomed image's left edge at the screen's left edge.
  ui().drag(middle, graphics::Point{middle.x + 2000, middle.y});
  EXPECT_EQ(viewer->imageView()->frame().x(), 0);  // no gap at the left edge
  // Two taps with no time between them zoom back to scale 1 and the fitted frame.
  ui().tap(middle);
  ui().tap(middle);
  ui().advance(1);
  EXPECT_EQ(viewer->zoomScale(), 1);
  EXPECT_EQ(viewer->imageView()->frame(), fitted);
}

}  // namespace
