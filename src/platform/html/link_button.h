// The button placed over a link run (or over a linked image): it carries the link's URL and identifier,
// shows the run as it is drawn normally and, while pressed, as it is drawn highlighted, and takes touches
// in at least its minimum hit size around its centre even when the run is smaller. Tap targets are the
// control's touch-up-inside actions; long-press targets run from a long-press recogniser.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/html/layout.h"
#include "platform/ui/button.h"

namespace html {

class LinkButton : public ui::Button {
 public:
  explicit LinkButton(const graphics::Rect& frame = {});
  static std::shared_ptr<LinkButton> create(const graphics::Rect& frame = {}) { return std::make_shared<LinkButton>(frame); }

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const std::string& guid() const { return guid_; }
  void setGuid(std::string guid) { guid_ = std::move(guid); }

  graphics::Size minimumHitSize() const { return minimumHitSize_; }
  void setMinimumHitSize(graphics::Size size) { minimumHitSize_ = size; }

  // The normal and highlighted images: the layout's link run drawn normally and with links highlighted.
  void showLinkRun(const Layout& layout, size_t linkRun);

  // Runs `action` when a long press on the button begins.
  void addLongPressAction(std::function<void(LinkButton& button)> action);

  // Inside the bounds grown (around their centre) to at least the minimum hit size.
  bool pointInside(graphics::Point point) const override;
  std::string displayedText() const override { return {}; }

 private:
  std::string url_;
  std::string guid_;
  graphics::Size minimumHitSize_{44, 44};
};

}  // namespace html
