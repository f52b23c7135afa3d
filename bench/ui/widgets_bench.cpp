// The cost of the list and text-input widgets per frame: a table scrolled by one screen height per frame
// (tiling, cell reuse and drawing into a cairo surface), for lists of different lengths, whose figures
// should match (nothing per frame grows with the row count); and a key press in a text field up to the
// field drawn again.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/graphics/canvas.h"
#include "platform/ui/render.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace {

using graphics::Point;
using graphics::Rect;

constexpr double kScreenWidth = 375;
constexpr double kScreenHeight = 667;

class NumberedRows final : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  explicit NumberedRows(int count) : count_(count) {}
  int tableView_numberOfRowsInSection(ui::TableView&, int) override { return count_; }
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = ui::TableViewCell::create("row");
    cell->textLabel()->setText("第 " + std::to_string(path.row) + " 条 · row " + std::to_string(path.row));
    return cell;
  }
  // Rows of three heights, so that the prefix sums are not a plain multiplication.
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override {
    return 44.0 + 12.0 * (path.row % 3);
  }

 private:
  int count_;
};

void BM_TableScrollOneScreenPerFrame(benchmark::State& state) {
  const auto rows = std::make_shared<NumberedRows>(int(state.range(0)));
  auto table = ui::TableView::create(Rect(0, 0, kScreenWidth, kScreenHeight));
  table->setDataSource(rows);
  table->setDelegate(rows);
  table->layoutIfNeeded();
  graphics::Canvas canvas(graphics::Size{kScreenWidth, kScreenHeight});
  const double end = table->maximumContentOffset().y;
  double y = 0;
  for (auto _ : state) {
    y += kScreenHeight;
    if (y > end) y = 0;
    table->setContentOffset(Point{0, y});
    ui::drawViewTree(*table, canvas);
  }
  state.counters["visible_rows"] = double(table->visibleCells().size());
}
BENCHMARK(BM_TableScrollOneScreenPerFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each iteration is one key press (a character typed, or the next one deleted, in turn) delivered through
// the window's keyboard to the focused field, then the field drawn into a surface.
void BM_KeyPressToRedrawnField(benchmark::State& state) {
  auto window = ui::Window::create(graphics::Size{kScreenWidth, kScreenHeight});
  auto field = ui::TextField::create(Rect(10, 100, 355, 40));
  field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
  field->setText("复习计划 review plan");
  window->screenLayer()->addSubview(field);
  field->becomeFirstResponder();
  graphics::Canvas canvas(field->bounds().size);
  bool type = true;
  for (auto _ : state) {
    if (type) {
      window->keyboard().insertText("记");
    } else {
      window->keyboard().deleteBackward();
    }
    type = !type;
    ui::drawViewTree(*field, canvas);
  }
}
BENCHMARK(BM_KeyPressToRedrawnField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
