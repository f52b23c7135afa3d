/*
 * Finds what is on screen by walking the window's view tree and drives it with touches, keys and
 * the main run loop's manual clock. Every finder lays the window out first, gathers the shown
 * views in drawing order and reverses them, so results come front-most first. Each touch or key
 * action is followed by running the main run loop until idle, and time moves only through
 * advance(). UiTest owns the key window that its driver shares, and on teardown empties that
 * window.
 */
#include "support/ui_driver.h"

#include <chrono>

#include "platform/foundation/run_loop.h"
#include "platform/ui/render.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

namespace testsupport {

using graphics::Point;

namespace {

// duration_cast truncates toward zero, so a fraction finer than foundation::Duration's tick is
// dropped.
foundation::Duration seconds(double s) {
  return std::chrono::duration_cast<foundation::Duration>(std::chrono::duration<double>(s));
}

// Shown views of the subtree in drawing order (back to front); a view fading out is still shown.
void collectShown(const ui::ViewPtr& view, std::vector<ui::ViewPtr>& out) {
  // Returning here skips the whole subtree, which is why a view counts only when every ancestor is
  // shown too. The alpha is the presentation value, as drawn at this moment.
  if (view->isHidden() || view->presentation().alpha < 0.01) return;
  // Pre-order: a parent goes in before its children and earlier siblings before later ones,
  // matching back-to-front drawing.
  out.push_back(view);
  for (const auto& child : view->subviews()) collectShown(child, out);
}

}  // namespace

std::vector<ui::ViewPtr> UiDriver::findAll(const std::function<bool(const ui::View&)>& matches) const {
  // Layout first, so that frames and visibility reflect pending changes before the tree is read.
  window_->layoutIfNeeded();
  std::vector<ui::ViewPtr> shown;
  collectShown(window_, shown);
  std::vector<ui::ViewPtr> found;
  // Reversing the back-to-front list puts the front-most view first; a child therefore comes
  // before its parent.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (matches(**it)) found.push_back(*it);
  }
  return found;
}

std::vector<ui::ViewPtr> UiDriver::findAllByText(std::string_view text) const {
  return findAll([text](const ui::View& v) { return v.displayedText() == text; });
}

ui::ViewPtr UiDriver::findByText(std::string_view text) const {
  auto all = findAllByText(text);
  return all.empty() ? nullptr : all.front();
}

ui::ViewPtr UiDriver::findByTag(int tag) const {
  auto all = findAll([tag](const ui::View& v) { return v.tag() == tag; });
  return all.empty() ? nullptr : all.front();
}

Point UiDriver::centerOf(const ui::View& view) const { return view.convertPointTo(view.bounds().center(), nullptr); }

// Down and up are sent back to back, with no run-loop pass between them and no clock time passing,
// unlike the single-step touchDown and touchUp below.
void UiDriver::tap(Point point) {
  window_->touchDown(point);
  window_->touchUp(point);
  runUntilIdle();
}

bool UiDriver::tapText(std::string_view text) {
  const ui::ViewPtr view = findByText(text);
  if (!view) return false;
  tap(*view);
  return true;
}

void UiDriver::drag(Point from, Point to, int steps, double duration) {
  // At least one move, so the division below is never by zero. With the defaults (10 steps over
  // 0.2 s), each step advances 0.02 s, and step 5 puts the finger halfway; the last step lands
  // exactly on `to`.
  steps = std::max(1, steps);
  touchDown(from);
  for (int i = 1; i <= steps; ++i) {
    advance(duration / steps);
    const double f = double(i) / steps;
    touchMove(Point{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  touchUp(to);
}

void UiDriver::longPress(Point point, double duration) {
  touchDown(point);
  advance(duration);
  touchUp(point);
}

bool UiDriver::scrollWheel(Point at, Point delta) {
  // The result is taken before the run loop runs, so it reports what the delivery itself did.
  const bool moved = ui::deliverScrollWheel(*window_, at, delta);
  runUntilIdle();
  return moved;
}

bool UiDriver::tapRow(ui::TableView& table, ui::IndexPath path) {
  table.layoutIfNeeded();
  // An index outside the section's rows returns false without scrolling or touching.
  if (path.row < 0 || path.row >= table.numberOfRowsInSection(path.section)) return false;
  table.scrollToRowAtIndexPath(path, ui::ScrollPosition::None, false);
  // Lets the scroll and any cell creation it causes settle before the cell is asked for.
  runUntilIdle();
  const ui::TableViewCellPtr cell = table.cellForRowAtIndexPath(path);
  if (!cell) return false;
  // The middle of the row's part that is inside the table's visible bounds.
  const graphics::Rect row = table.rectForRowAtIndexPath(path);
  const graphics::Rect shown = table.bounds();
  // The row is clipped to the visible bounds, so a partly visible row is hit inside the table: a
  // row spanning y 40 to 84 with bounds from 60 to 560 is tapped at y 72.
  const double top = std::max(row.minY(), shown.minY()), bottom = std::min(row.maxY(), shown.maxY());
  tap(table.convertPointTo(Point{row.midX(), (top + bottom) / 2}, nullptr));
  return true;
}

ui::ViewPtr UiDriver::findTextInput(std::string_view placeholder) const {
  auto all = findAll([placeholder](const ui::View& v) {
    // Only these two input types are matched; any other view never matches, whatever it shows.
    if (auto* field = dynamic_cast<const ui::TextField*>(&v)) return field->placeholder() == placeholder;
    if (auto* view = dynamic_cast<const ui::TextView*>(&v)) return view->placeholder() == placeholder;
    return false;
  });
  return all.empty() ? nullptr : all.front();
}

bool UiDriver::tapTextField(std::string_view placeholder) {
  const ui::ViewPtr input = findTextInput(placeholder);
  if (!input) return false;
  tap(*input);
  return true;
}

void UiDriver::typeText(std::string_view text) {
  window_->keyboard().insertText(text);
  runUntilIdle();
}

void UiDriver::touchDown(Point point) {
  window_->touchDown(point);
  runUntilIdle();
}

void UiDriver::touchMove(Point point) {
  window_->touchMove(point);
  runUntilIdle();
}

void UiDriver::touchUp(Point point) {
  window_->touchUp(point);
  runUntilIdle();
}

void UiDriver::advance(double duration) { foundation::RunLoop::main().advance(seconds(duration)); }

void UiDriver::runUntilIdle() { foundation::RunLoop::main().runUntilIdle(); }

graphics::ImagePtr UiDriver::snapshot() const { return ui::renderImage(*window_); }

bool UiDriver::screenshot(const std::filesystem::path& path) const { return ui::renderPng(*window_, path); }

// driver_ is declared after window_, so it is built with the window already created and shares its
// ownership.
UiTest::UiTest() : window_(ui::Window::create()), driver_(window_) { window_->makeKeyAndVisible(); }

UiTest::~UiTest() {
  // The root controller is detached first; then every view inside each of the window's direct
  // subviews is removed. Each list is copied before the loop, because removeFromSuperview changes
  // the array being walked.
  window_->setRootViewController(nullptr);
  for (const auto& layer : window_->subviews()) {
    for (const auto& v : std::vector<ui::ViewPtr>(layer->subviews())) v->removeFromSuperview();
  }
}

}  // namespace testsupport
