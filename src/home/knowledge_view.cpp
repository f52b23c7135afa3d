/*
 * Builds the knowledge page's subject tiles from the main store context, animates them in, and
 * sends a tile tap to the library factory of HomeScreens through the parent controller's
 * navigation controller. refreshView empties the page, reloads subjectArray_ and lays out one tile
 * per subject, with the tile's tag set to its index; btnAction uses that tag to find the subject
 * again. The view is its own animation delegate, so it can make the tiles visible once an
 * animation ends.
 */
#include "home/knowledge_view.h"

#include <cstdlib>

#include "home/home_screens.h"
#include "platform/services/reachability.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toast.h"

namespace {

using graphics::Rect;

constexpr double kTileSize = 80;
constexpr double kAppearDuration = 0.4;
constexpr double kRise = 50;

}  // namespace

std::shared_ptr<KnowledgeView> KnowledgeView::create(const Rect& frame) { return std::make_shared<KnowledgeView>(frame); }

KnowledgeView::KnowledgeView(const Rect& frame) : ui::View(frame) { setBackgroundColor(graphics::Color::white()); }

std::vector<std::shared_ptr<CourseView>> KnowledgeView::tiles() const {
  std::vector<std::shared_ptr<CourseView>> found;
  for (const auto& view : subviews()) {
    if (auto tile = std::dynamic_pointer_cast<CourseView>(view)) found.push_back(tile);
  }
  return found;
}

void KnowledgeView::clearView() {
  // The loop runs over a copy, because removeFromSuperview changes subviews() while it runs.
  for (const auto& view : std::vector<ui::ViewPtr>(subviews())) view->removeFromSuperview();
}

void KnowledgeView::refreshView() {
  clearView();
  subjectArray_ = store::mainContext().findAll<Subject>();
  // Three 80-point tiles take 240 points, and the rest of the width is split into four equal gaps.
  // At width 375 each gap is 33.75, so the columns start at x 33.75, 147.5 and 261.25.
  const double gap = (bounds().size.width - 240) / 4;
  const std::weak_ptr<ui::LayerAnimationDelegate> delegate =
      std::static_pointer_cast<KnowledgeView>(shared_from_this());
  for (size_t i = 0; i < subjectArray_.size(); ++i) {
    // Rows are 100 points apart, starting at y 25; subject i = 4 lands in column 1 of row 1, at y
    // 125.
    const Rect frame(gap + double(i % 3) * (gap + kTileSize), 100.0 * double(i / 3) + 25, kTileSize, kTileSize);
    auto tile = CourseView::initWithFrame_andSubject(frame, subjectArray_[i]);
    tile->setUserInteractionEnabled(true);
    tile->setTag(int(i));
    tile->addAction(ui::ControlEvent::TouchUpInside,
                    [this](ui::Control& sender) { btnAction(static_cast<CourseView&>(sender)); });
    // Tiles start invisible; animationDidStop sets every subview's alpha to 1.
    tile->setAlpha(0);
    addSubview(tile);

    const graphics::Point place = tile->center();
    ui::AnimationGroup group;
    group.duration = kAppearDuration;
    group.delegate = delegate;
    group.animations = {
        {ui::LayerProperty::Opacity, {0, 0}, {1, 0}, 0, ui::Curve::Linear},
        {ui::LayerProperty::Position, {place.x, place.y + kRise}, place, kAppearDuration, ui::Curve::Linear},
        {ui::LayerProperty::Scale, {0.6, 0}, {1.0, 0}, kAppearDuration, ui::Curve::EaseIn},
    };
    tile->addLayerAnimation(kAnimationKey, std::move(group));
  }
}

void KnowledgeView::animationDidStop(const std::string&, bool) {
  // The finished flag is ignored, so an interrupted animation also shows the tiles, and the first
  // group to end shows all of them.
  for (const auto& view : subviews()) view->setAlpha(1);
}

void KnowledgeView::btnAction(CourseView& tile) {
  if (!services::Reachability::forInternetConnection()->isReachable()) {
    ui::showToast(kNoNetwork, 1.5);
    return;
  }
  const auto index = size_t(tile.tag());
  // A tag with no matching subject in the current list does nothing.
  if (index >= subjectArray_.size()) return;
  const auto& subject = subjectArray_[index];
  auto parent = parentController_.lock();
  auto nav = parent ? parent->navigationController() : nullptr;
  const auto& make = HomeScreens::current().library;
  // Without a navigation controller or a library factory, the tap is dropped without a message.
  if (!nav || !make) return;
  // A missing or non-numeric subjectid becomes 0 through strtoll; "12" gives 12.
  const auto subjectId = std::strtoll(subject->subjectid.value_or("").c_str(), nullptr, 10);
  nav->pushViewController(make(subjectId, subject->course_id.value_or("")), true);
}
