// Rendering a full 375x667 screen of ordinary views (a navigation bar, eleven rows of an image, two
// labels and a separator, a rounded button with a shadow) into a new surface. Target: under 8 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/graphics/canvas.h"
#include "platform/graphics/font.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/render.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using graphics::Color;
using graphics::Rect;

// Builds the whole screen in viewDidLoad, so every view exists once the window has laid out.
class ListScreen final : public ui::ViewController {
 public:
  // The title is set in the constructor, so the navigation bar has it when the controller is
  // pushed.
  ListScreen() { setTitle("知识集"); }

 protected:
  // Rows are 50 points tall and start at y 64, so row 10 spans 564 to 614 and the button at 620
  // lies below the last row.
  void viewDidLoad() override {
    ui::View& root = *view();
    root.setBackgroundColor(Color::white());
    const auto icon = graphics::bundleImage("1_1");
    for (int row = 0; row < 11; ++row) {
      const double y = 64 + row * 50;
      auto image = ui::ImageView::create(Rect(15, y + 8, 34, 34), icon);
      auto title = ui::Label::create(Rect(60, y + 6, 240, 20));
      title->setText("第 " + std::to_string(row + 1) + " 章 函数与导数");
      title->setFont(graphics::Font::systemFont(16));
      auto detail = ui::Label::create(Rect(60, y + 28, 240, 16));
      detail->setText("今天复习 12 条 · 掌握 68%");
      detail->setFont(graphics::Font::systemFont(12));
      detail->setTextColor(Color{0.5, 0.5, 0.5, 1});
      auto separator = ui::View::create(Rect(60, y + 49.5, 315, 0.5));
      separator->setBackgroundColor(Color{0.85, 0.85, 0.85, 1});
      // The separator is already a ViewPtr; the other three are converted so that one list holds
      // all four.
      for (const ui::ViewPtr& v : {ui::ViewPtr(image), ui::ViewPtr(title), ui::ViewPtr(detail), separator}) {
        root.addSubview(v);
      }
    }
    auto button = ui::Button::create(Rect(30, 620, 315, 40));
    button->setTitle("开始复习");
    button->setTitleColor(Color::white());
    button->setBackgroundColor(Color{0.2, 0.55, 0.9, 1});
    button->layer().cornerRadius = 20;
    button->layer().shadowOpacity = 0.3;
    root.addSubview(button);
  }
};

// Layout happens once before the loop, so each iteration times only the drawing.
void BM_RenderFullScreen(benchmark::State& state) {
  auto window = ui::Window::create(graphics::Size{375, 667});
  window->setRootViewController(ui::NavigationController::create(std::make_shared<ListScreen>()));
  window->layoutIfNeeded();
  for (auto _ : state) {
    // A new canvas each iteration, so creating the surface is timed along with drawing into it.
    graphics::Canvas canvas(window->bounds().size);
    ui::drawViewTree(*window, canvas);
    // Keeps the drawn canvas from being optimized away.
    benchmark::DoNotOptimize(canvas);
  }
}
BENCHMARK(BM_RenderFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
