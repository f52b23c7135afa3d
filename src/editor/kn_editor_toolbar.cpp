/*
 * Builds the formatting bar shown above the keyboard. KNEditorToolbarView lays out a row of
 * KNEditorToolbarButton items, each wrapped in an RTQBarButtonItem that pairs it with a tag and an
 * HTML property. To its right, behind a divider, sits a fixed HTML-source button. Callers reflect
 * the page's current styles on the row through selectToolbarItemsForStyles, and enable or disable
 * it through enableToolbarItems_shouldShowSourceButton. Each button tints its template image with
 * its normal or selected colour. After a 200 ms delay it slides a two-point line under itself to
 * show its selection.
 */
#include "editor/kn_editor_toolbar.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/environment.h"
#include "platform/ui/animation.h"

using graphics::Color;
using graphics::Rect;

// Keeps the template's alpha shape and fills it with `color`. The result is alpha-premultiplied,
// with alpha in the top byte. An opaque pixel tinted with red at alpha 0.5 gives alpha 0.5, so A =
// 128 and R = 1 × 0.5 × 255 + 0.5, truncated to 128, which is 0x80800000.
graphics::ImagePtr tintedTemplateImage(const graphics::Image& image, Color color) {
  std::vector<uint32_t> pixels;
  pixels.reserve(image.pixels().size());
  for (uint32_t pixel : image.pixels()) {
    const double alpha = (pixel >> 24) / 255.0 * color.alpha;
    const auto channel = [alpha](double c) { return uint32_t(std::clamp(c, 0.0, 1.0) * alpha * 255 + 0.5); };
    pixels.push_back((uint32_t(alpha * 255 + 0.5) << 24) | (channel(color.red) << 16) | (channel(color.green) << 8) |
                     channel(color.blue));
  }
  return graphics::Image::fromPixels(image.width(), image.height(), std::move(pixels));
}

// --- KNEditorToolbarButton --------------------------------------------------------------------------

std::shared_ptr<KNEditorToolbarButton> KNEditorToolbarButton::create(const Rect& frame) {
  auto button = std::make_shared<KNEditorToolbarButton>(frame);
  // The actions capture a weak pointer because the button holds its own actions, and a strong
  // capture would keep it alive forever.
  std::weak_ptr<KNEditorToolbarButton> weak = button;
  button->addAction(ui::ControlEvent::TouchDown, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->setAlpha(0.2);
  });
  button->addAction(ui::ControlEvent::TouchDragInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) ui::animate(0.3, [&] { self->setAlpha(0.2); });
  });
  button->addAction(ui::ControlEvent::TouchDragOutside, [weak](ui::Control&) {
    if (auto self = weak.lock()) ui::animate(0.3, [&] { self->setAlpha(1); });
  });
  button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) {
      self->setAlpha(1);
      // A tap that ends inside the button flips its selection.
      self->setSelected(!self->isSelected());
    }
  });
  return button;
}

KNEditorToolbarButton::KNEditorToolbarButton(const Rect& frame) : ui::Button(frame) {}

void KNEditorToolbarButton::setTemplateImage(graphics::ImagePtr image) {
  template_ = std::move(image);
  applyTint(tint_);
}

// The tint is stored even when there is no template yet, so a template set later is drawn with it.
// No tint shows the template unchanged.
void KNEditorToolbarButton::applyTint(std::optional<Color> tint) {
  tint_ = tint;
  if (!template_) return;
  setImage(tint ? tintedTemplateImage(*template_, *tint) : template_, ui::ControlStates::Normal);
}

void KNEditorToolbarButton::setNormalTintColor(Color color) {
  if (normalTint_ == color) return;
  normalTint_ = color;
  setTitleColor(color, ui::ControlStates::Normal);
  // Only the colour of the state currently shown is redrawn at once. The other colour is used at
  // the next switch.
  if (!shownSelected_) applyTint(color);
}

void KNEditorToolbarButton::setSelectedTintColor(Color color) {
  if (selectedTint_ == color) return;
  selectedTint_ = color;
  setTitleColor(color, ui::ControlStates::Selected);
  if (shownSelected_) applyTint(color);
}

ui::ViewPtr KNEditorToolbarButton::bottomLine() {
  if (!bottomLine_) {
    // The line is created lazily, 2 points tall, inset 4 points on each side. It starts at y =
    // height, just below the bounds, so it is hidden until showSelected raises it.
    bottomLine_ = ui::View::create(Rect(4, bounds().height(), bounds().width() - 8, 2));
    bottomLine_->setBackgroundColor(selectedTint_);
    bottomLine_->setUserInteractionEnabled(false);
    addSubview(bottomLine_);
  }
  return bottomLine_;
}

void KNEditorToolbarButton::showSelected(bool selected) {
  if (selected == shownSelected_) return;
  shownSelected_ = selected;
  applyTint(selected ? selectedTint_ : normalTint_);
  ui::ViewPtr line = bottomLine();
  line->setBackgroundColor(selectedTint_);
  const double height = bounds().height();
  ui::animate(0.1, [&] {
    Rect frame = line->frame();
    frame.origin.y = selected ? height - 2 : height;
    line->setFrame(frame);
  });
}

void KNEditorToolbarButton::stateDidChange() {
  ui::Button::stateDidChange();
  if (isHighlighted() != recordedHighlighted_) {
    recordedHighlighted_ = isHighlighted();
    // While the button is pressed, its title, its image and its line are dimmed to half.
    const double alpha = recordedHighlighted_ ? 0.5 : 1;
    titleLabel()->setAlpha(alpha);
    imageView()->setAlpha(alpha);
    if (bottomLine_) bottomLine_->setAlpha(alpha);
  }
  if (isSelected() == recordedSelected_) return;
  recordedSelected_ = isSelected();
  // A quick series of toggles cancels each earlier pending update, so only the selection that
  // holds for 200 ms is drawn.
  if (pendingShow_) pendingShow_->cancel();
  std::weak_ptr<KNEditorToolbarButton> weak = std::static_pointer_cast<KNEditorToolbarButton>(shared_from_this());
  pendingShow_ = foundation::RunLoop::main().postAfter(std::chrono::milliseconds(200), [weak] {
    if (auto self = weak.lock()) self->showSelected(self->recordedSelected_);
  });
}

// --- RTQBarButtonItem -------------------------------------------------------------------------------

RTQBarButtonItem::RTQBarButtonItem(int tag, std::string htmlProperty, std::string accessibilityLabel,
                                   std::shared_ptr<KNEditorToolbarButton> customView)
    : tag_(tag),
      htmlProperty_(std::move(htmlProperty)),
      accessibilityLabel_(std::move(accessibilityLabel)),
      customView_(std::move(customView)) {}

// --- KNEditorToolbarView ----------------------------------------------------------------------------

std::shared_ptr<KNEditorToolbarView> KNEditorToolbarView::create(const Rect& frame) {
  auto view = std::make_shared<KNEditorToolbarView>(frame);
  std::weak_ptr<KNEditorToolbarView> weak = view;
  // This is wired here and not in the constructor because a weak pointer to the view needs the
  // shared_ptr that make_shared has just returned.
  view->htmlItem_->customView()->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->showHTMLSource(*self->htmlItem_);
  });
  return view;
}

KNEditorToolbarView::KNEditorToolbarView(const Rect& frame) : ui::View(frame) { buildToolbar(); }

// Screen width is matched exactly: 414 gives 2, 375 gives 6, and any other width gives 12.
double KNEditorToolbarView::itemSpacing() {
  const double width = foundation::mainScreenSize().width;
  if (width == 414) return 2;
  if (width == 375) return 6;
  return 12;
}

void KNEditorToolbarView::buildToolbar() {
  const double width = bounds().width();
  contentView_ = ui::View::create(Rect(0, 0, width, height()));
  topBorderView_ = ui::View::create(Rect(0, 0, width, 1));
  toolbarScroll_ = ui::View::create(Rect(0, 0, width - 40, height()));
  toolbarScroll_->setClipsToBounds(true);
  leftToolbar_ = ui::View::create(Rect(0, 0, 7, height()));
  leftToolbar_->setClipsToBounds(true);
  toolbarScroll_->addSubview(leftToolbar_);

  const double dividerWidth = 0.6;
  const double spacer = 10;
  // The right holder is 0.6 + 40 + 10 = 50.6 points wide, pinned to the right edge. It holds the
  // divider and then the 40-point HTML button after a 10-point gap.
  const double holderWidth = dividerWidth + 40 + spacer;
  rightHolder_ = ui::View::create(Rect(width - holderWidth, 0, holderWidth, height()));
  rightHolder_->setClipsToBounds(true);
  rightToolbarDivider_ = ui::View::create(Rect(0, 6, dividerWidth, 28));
  rightToolbarDivider_->setAlpha(0.7);
  rightToolbar_ = ui::View::create(Rect(dividerWidth + spacer, 0, 40, height()));
  auto keyboard = KNEditorToolbarButton::create(Rect(0, 0, 40, 40));
  keyboard->setTemplateImage(graphics::bundleImage("keyboard"));
  htmlItem_ = std::make_shared<RTQBarButtonItem>(0, "", "Display HTML", keyboard);
  htmlItem_->setTitle("HTML");
  rightToolbar_->addSubview(keyboard);
  rightHolder_->addSubview(rightToolbarDivider_);
  rightHolder_->addSubview(rightToolbar_);

  contentView_->addSubview(toolbarScroll_);
  contentView_->addSubview(rightHolder_);
  // The top border is added last so it draws above both toolbars.
  contentView_->addSubview(topBorderView_);
  addSubview(contentView_);
}

void KNEditorToolbarView::layoutSubviews() {
  const double width = bounds().width();
  contentView_->setFrame(Rect(0, 0, width, height()));
  topBorderView_->setFrame(Rect(0, 0, width, 1));
  toolbarScroll_->setFrame(Rect(0, 0, width - 40, height()));
  // The holder keeps the width it was built with and is only moved back to the new right edge.
  const double holderWidth = rightHolder_->bounds().width();
  rightHolder_->setFrame(Rect(width - holderWidth, 0, holderWidth, height()));
}

bool KNEditorToolbarView::canShowToolbarOption(uint32_t option) const {
  return (enabledToolbarItems_ & option) != 0 || (enabledToolbarItems_ & kAllToolbarItems) != 0;
}

bool KNEditorToolbarView::hasSomeEnabledToolbarItems() const { return (enabledToolbarItems_ & kAllToolbarItems) == 0; }

void KNEditorToolbarView::setItems(std::vector<RTQBarButtonItemPtr> items) {
  // The vectors hold shared_ptrs, so comparing them compares pointers. The same items in the same
  // order do nothing.
  if (items == items_) return;
  items_ = std::move(items);
  reloadItems();
}

void KNEditorToolbarView::reloadItems() {
  // The loop walks a copy of the list, because removing a view changes its parent's subview list.
  for (const ui::ViewPtr& old : std::vector<ui::ViewPtr>(leftToolbar_->subviews())) old->removeFromSuperview();
  // Each button is 40 points wide and centred in a slot of 50 − spacing points, after a 3.5-point
  // margin. At a width of 375, the slots are 44 points, so five items make the row 5 × 44 + 7 =
  // 227 points wide, and the first button starts at 5.5.
  const double step = 50 - itemSpacing();
  const double width = double(items_.size()) * step + 7;
  leftToolbar_->setFrame(Rect(0, 0, width, height()));
  double x = 3.5 + (step - 40) / 2;
  for (const RTQBarButtonItemPtr& item : items_) {
    item->customView()->setFrame(Rect(x, 0, 40, 40));
    leftToolbar_->addSubview(item->customView());
    x += step;
  }
}

RTQBarButtonItemPtr
KNEditorToolbarView::barButtonItemWithTag_htmlProperty_imageName_target_selector_accessibilityLabel(
    int tag, const std::string& htmlProperty, const std::string& imageName, std::function<void()> action,
    const std::string& accessibilityLabel) {
  auto button = KNEditorToolbarButton::create(Rect(0, 0, 40, 40));
  // The tints are set before the template. With no template yet, applyTint only stores the tint,
  // and setTemplateImage then draws with it.
  if (itemTint_) button->setNormalTintColor(*itemTint_);
  if (selectedItemTint_) button->setSelectedTintColor(*selectedItemTint_);
  button->setTemplateImage(graphics::bundleImage(imageName));
  button->setTag(tag);
  if (action) button->addAction(ui::ControlEvent::TouchUpInside, [action](ui::Control&) { action(); });
  return std::make_shared<RTQBarButtonItem>(tag, htmlProperty, accessibilityLabel, button);
}

void KNEditorToolbarView::enableToolbarItems_shouldShowSourceButton(bool enabled, bool showSource) {
  for (const RTQBarButtonItemPtr& item : items_) {
    // Tag 24 follows `showSource` and every other tag follows `enabled`. Any disabled item also
    // loses its selection.
    const bool on = item->tag() == 24 ? showSource : enabled;
    item->setEnabled(on);
    if (!on) item->setSelected(false);
  }
}

void KNEditorToolbarView::selectToolbarItemsForStyles(const std::vector<std::string>& styles) {
  for (const RTQBarButtonItemPtr& item : items_) {
    // Items match the names returned by styleList, such as "link" or "image". An item with an
    // empty property is selected only when the list holds an empty style, which happens with a
    // trailing "~".
    item->setSelected(std::find(styles.begin(), styles.end(), item->htmlProperty()) != styles.end());
  }
}

void KNEditorToolbarView::showHTMLSource(RTQBarButtonItem& sender) {
  if (delegate_.editorToolbarView_showHTMLSource) delegate_.editorToolbarView_showHTMLSource(*this, sender);
}

void KNEditorToolbarView::setToolbarBackgroundColor(Color color) {
  if (backgroundColor() == color) return;
  setBackgroundColor(color);
  leftToolbar_->setBackgroundColor(color);
  rightToolbar_->setBackgroundColor(color);
}

void KNEditorToolbarView::setBorderColor(Color color) {
  if (borderColor_ == color) return;
  borderColor_ = color;
  topBorderView_->setBackgroundColor(color);
  rightToolbarDivider_->setBackgroundColor(color);
}

void KNEditorToolbarView::setItemTintColor(Color color) {
  itemTint_ = color;
  // Items added later get this colour through itemTint_. The HTML button, which is not in items_,
  // is tinted separately.
  for (const RTQBarButtonItemPtr& item : items_) item->customView()->setNormalTintColor(color);
  htmlItem_->customView()->setNormalTintColor(color);
}
