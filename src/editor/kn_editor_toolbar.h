// The bar above the keyboard while a field of the editor page is edited: item buttons on the left (in a
// horizontally scrolling strip) and, pinned on the right, the keyboard button that ends editing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/graphics/color.h"
#include "platform/graphics/image.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

// A 40 x 40 button whose image is drawn in its tint: the normal tint, or the selected tint with a 2-point
// line under the button. Touch down dims it at once; dragging out and in fades it back and forth; a tap
// flips the selected state. A change of the selected state shows 0.2 s later.
class KNEditorToolbarButton : public ui::Button {
 public:
  explicit KNEditorToolbarButton(const graphics::Rect& frame);
  static std::shared_ptr<KNEditorToolbarButton> create(const graphics::Rect& frame);

  // The image is used as a template: its shape, in the current tint.
  void setTemplateImage(graphics::ImagePtr image);
  const std::optional<graphics::Color>& normalTintColor() const { return normalTint_; }
  void setNormalTintColor(graphics::Color color);
  const std::optional<graphics::Color>& selectedTintColor() const { return selectedTint_; }
  void setSelectedTintColor(graphics::Color color);
  // The tint shown now.
  const std::optional<graphics::Color>& tintColor() const { return tint_; }
  // The line that marks the selected state; none before it was first needed.
  ui::ViewPtr bottomLineView() const { return bottomLine_; }

 protected:
  void stateDidChange() override;

 private:
  void applyTint(std::optional<graphics::Color> tint);
  void showSelected(bool selected);
  ui::ViewPtr bottomLine();

  graphics::ImagePtr template_;
  std::optional<graphics::Color> normalTint_;
  std::optional<graphics::Color> selectedTint_;
  std::optional<graphics::Color> tint_;
  ui::ViewPtr bottomLine_;
  bool recordedSelected_ = false;
  bool shownSelected_ = false;
  bool recordedHighlighted_ = false;
  foundation::TimerHandle pendingShow_;
};

// One item of the bar: a tag, the page style for which it shows as selected, and its button.
class RTQBarButtonItem {
 public:
  RTQBarButtonItem(int tag, std::string htmlProperty, std::string accessibilityLabel,
                   std::shared_ptr<KNEditorToolbarButton> customView);

  int tag() const { return tag_; }
  const std::string& htmlProperty() const { return htmlProperty_; }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  const std::shared_ptr<KNEditorToolbarButton>& customView() const { return customView_; }
  bool selected() const { return customView_->isSelected(); }
  void setSelected(bool selected) { customView_->setSelected(selected); }
  bool isEnabled() const { return customView_->isEnabled(); }
  void setEnabled(bool enabled) { customView_->setEnabled(enabled); }
  // The title shown when the item has no image (the keyboard item's "HTML").
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }

 private:
  int tag_;
  std::string htmlProperty_;
  std::string accessibilityLabel_;
  std::shared_ptr<KNEditorToolbarButton> customView_;
  std::string title_;
};
using RTQBarButtonItemPtr = std::shared_ptr<RTQBarButtonItem>;

class KNEditorToolbarView;

struct KNEditorToolbarViewDelegate {
  std::function<void(KNEditorToolbarView&, RTQBarButtonItem& item)> editorToolbarView_showHTMLSource;
};

class KNEditorToolbarView : public ui::View {
 public:
  // The bits of the options a phone offers (0, 18, 19, 23, 24, 30).
  static constexpr uint32_t kPhoneToolbarItems = 1099694081u;
  static constexpr uint32_t kAllToolbarItems = 1u << 31;
  static double height() { return 40; }

  explicit KNEditorToolbarView(const graphics::Rect& frame);
  static std::shared_ptr<KNEditorToolbarView> create(const graphics::Rect& frame);

  void setDelegate(KNEditorToolbarViewDelegate delegate) { delegate_ = std::move(delegate); }
  uint32_t enabledToolbarItems() const { return enabledToolbarItems_; }
  void setEnabledToolbarItems(uint32_t items) { enabledToolbarItems_ = items; }
  bool canShowToolbarOption(uint32_t option) const;
  bool hasSomeEnabledToolbarItems() const;

  const std::vector<RTQBarButtonItemPtr>& items() const { return items_; }
  void setItems(std::vector<RTQBarButtonItemPtr> items);
  // One item whose button shows the bundle image `imageName` in the item tint; `action` runs on a tap.
  // The tints must be set before.
  RTQBarButtonItemPtr barButtonItemWithTag_htmlProperty_imageName_target_selector_accessibilityLabel(
      int tag, const std::string& htmlProperty, const std::string& imageName, std::function<void()> action,
      const std::string& accessibilityLabel);

  // Items of tag 24 follow `showSource`, every other item `enabled`; a disabled item is deselected.
  void enableToolbarItems_shouldShowSourceButton(bool enabled, bool showSource);
  // Each item is selected exactly when `styles` names its HTML property.
  void selectToolbarItemsForStyles(const std::vector<std::string>& styles);
  // Tells the delegate (the keyboard button's action).
  void showHTMLSource(RTQBarButtonItem& sender);

  void setToolbarBackgroundColor(graphics::Color color);
  const std::optional<graphics::Color>& borderColor() const { return borderColor_; }
  void setBorderColor(graphics::Color color);
  const std::optional<graphics::Color>& itemTintColor() const { return itemTint_; }
  void setItemTintColor(graphics::Color color);
  const std::optional<graphics::Color>& selectedItemTintColor() const { return selectedItemTint_; }
  void setSelectedItemTintColor(graphics::Color color) { selectedItemTint_ = color; }

  const ui::ViewPtr& leftToolbar() const { return leftToolbar_; }
  const ui::ViewPtr& toolbarScroll() const { return toolbarScroll_; }
  const RTQBarButtonItemPtr& htmlBarButtonItem() const { return htmlItem_; }
  // The width the left items take (the scroll strip's content width).
  double leftContentWidth() const { return leftToolbar_->bounds().width(); }

 protected:
  void layoutSubviews() override;

 private:
  void buildToolbar();
  void reloadItems();
  static double itemSpacing();

  KNEditorToolbarViewDelegate delegate_;
  uint32_t enabledToolbarItems_ = kPhoneToolbarItems;
  std::vector<RTQBarButtonItemPtr> items_;
  std::optional<graphics::Color> borderColor_;
  std::optional<graphics::Color> itemTint_;
  std::optional<graphics::Color> selectedItemTint_;
  ui::ViewPtr contentView_;
  ui::ViewPtr topBorderView_;
  ui::ViewPtr toolbarScroll_;
  ui::ViewPtr leftToolbar_;
  ui::ViewPtr rightHolder_;
  ui::ViewPtr rightToolbarDivider_;
  ui::ViewPtr rightToolbar_;
  RTQBarButtonItemPtr htmlItem_;
};

// `image` as a template: every pixel in `color`, with the image's alpha.
graphics::ImagePtr tintedTemplateImage(const graphics::Image& image, graphics::Color color);
