// The view placed for an iframe attachment (an embedded video page).
//
// For now it is a poster: a dark rounded panel with a play mark, the size of the attachment, that keeps
// the attachment (its URL and attributes) for whoever backs it with a real page later. It loads
// nothing itself, so rendering a note never opens a connection.
#pragma once

#include <memory>

#include "platform/html/attributed_string.h"
#include "platform/ui/view.h"

namespace html {

class WebVideoView : public ui::View {
 public:
  WebVideoView(const graphics::Rect& frame, Attachment attachment);
  static std::shared_ptr<WebVideoView> create(const graphics::Rect& frame, Attachment attachment) {
    return std::make_shared<WebVideoView>(frame, std::move(attachment));
  }

  const Attachment& attachment() const { return attachment_; }
  void drawContent(graphics::Canvas& canvas) const override;

 private:
  Attachment attachment_;
};

}  // namespace html
