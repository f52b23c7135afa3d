/*
 * Builds and drives the feedback screen: a contact field, a message box, and bar buttons that go
 * back and submit. Submitting checks both texts, locks further submissions through sending_ and
 * the disabled button, and starts a ContactusRequest whose handlers hold the screen until the
 * server answers. A successful reply shows a thank-you toast and schedules popAction after
 * kPopDelay. A failure or a refusal unlocks submission again. Keyboard show and hide notifications
 * reset the message box's bottom inset through fitMessageAboveKeyboard.
 */
#include "home/contractus_vc.h"

#include <algorithm>
#include <any>
#include <chrono>

#include "api/account_requests.h"
#include "common/screen_layout.h"
#include "plan/palette.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toast.h"

namespace {

using graphics::Rect;

// Bar buttons are 22 by 22 points; `background` chooses whether the bundled image becomes the
// background image or the button's image.
std::shared_ptr<ui::Button> barButton(const char* image, bool background) {
  auto button = ui::Button::create(Rect(0, 0, 22, 22));
  if (background) {
    button->setBackgroundImage(graphics::bundleImage(image));
  } else {
    button->setImage(graphics::bundleImage(image));
  }
  return button;
}

}  // namespace

void ContractusVC::viewDidLoad() {
  const double w = screenWidth();
  const double h = screenHeight();
  view()->setBackgroundColor(palette::kGreen);
  setTitle("联系开发者");
  leftButton_ = barButton("back2", true);
  leftButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto nav = navigationController()) nav->popViewController(true);
  });
  setLeftBarView(leftButton_);
  rightButton_ = barButton("gou2", false);
  rightButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { rightBarAction(); });
  setRightBarView(rightButton_);

  emailTextField_ = ui::TextField::create(Rect(10, 156, w - 20, 40));
  emailTextField_->setPlaceholder("手机号&QQ号");
  view()->addSubview(emailTextField_);

  // A top of 206 and a height of h - 100 put the box's bottom 106 points below the screen's bottom
  // edge; fitMessageAboveKeyboard's inset makes up for that overhang.
  contentTV_ = ui::TextView::create(Rect(0, 206, w, h - 100));
  contentTV_->setBackgroundColor(graphics::Color::white());
  contentTV_->setFont(graphics::Font::systemFont(20));
  contentTV_->setPlaceholder("有什么想对我们说的就写在这");
  view()->addSubview(contentTV_);

  // A hidden keyboard's end frame lies just below the window, so one rule serves both notifications.
  std::weak_ptr<ContractusVC> weak = std::static_pointer_cast<ContractusVC>(shared_from_this());
  auto& center = foundation::NotificationCenter::defaultCenter();
  for (const char* name : {ui::kKeyboardWillShowNotification, ui::kKeyboardWillHideNotification}) {
    // Each observer holds the screen weakly, and its token is kept in keyboardObservers_; a
    // notification without KeyboardNotificationInfo is ignored.
    keyboardObservers_.push_back(center.addObserver(name, [weak](const foundation::Notification& n) {
      auto self = weak.lock();
      const auto* info = std::any_cast<ui::KeyboardNotificationInfo>(&n.object);
      if (self && info) self->fitMessageAboveKeyboard(info->frameEnd.minY());
    }));
  }
}

void ContractusVC::fitMessageAboveKeyboard(double keyboardTop) {
  if (!contentTV_->window()) return;  // another screen's keyboard
  // The box's bottom in window coordinates. On a 667-point screen it is 773: a keyboard whose top
  // is 451 gives an inset of 322, and a hidden keyboard (top 667) gives 106, the part beyond the
  // window.
  const double bottom = contentTV_->convertRectTo(contentTV_->bounds(), nullptr).maxY();
  graphics::EdgeInsets inset = contentTV_->contentInset();
  // The inset never goes negative, even when the keyboard's top lies below the box.
  inset.bottom = std::max(0.0, bottom - keyboardTop);
  contentTV_->setContentInset(inset);
  // The caret is scrolled into view only while the box is being typed in, so a keyboard raised by
  // the contact field changes the inset but leaves the scroll position alone.
  if (contentTV_->isFirstResponder()) contentTV_->scrollCaretToVisible(false);
}

void ContractusVC::viewWillAppear(bool) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
}

void ContractusVC::rightBarAction() {
  // A second tap while a request is in flight does nothing, on top of the disabled button.
  if (sending_) return;
  const std::string contact = emailTextField_->text();
  const std::string message = contentTV_->text();
  // The texts are not trimmed, so a single space passes this check.
  if (contact.empty() || message.empty()) {
    ui::showToast(kEmpty, kToastDuration);
    return;
  }
  sending_ = true;
  rightButton_->setEnabled(false);
  auto request = std::make_shared<ContactusRequest>(contact, message);
  // The handlers hold a strong pointer, so the screen outlives a back tap until the request
  // answers.
  auto screen = std::static_pointer_cast<ContractusVC>(shared_from_this());
  request->start([screen](net::Request& done) { screen->onFeedbackReply(ServerReply::of(done)); },
                 [screen](net::Request&) { screen->onFeedbackFailure(); });
}

void ContractusVC::onFeedbackReply(const ServerReply& reply) {
  // A reply the server marks as failed is handled exactly like a network failure.
  if (!reply.succeeded()) {
    onFeedbackFailure();
    return;
  }
  // sending_ stays true after a success, so the screen cannot submit again before it pops.
  ui::showToast(kThanks, kToastDuration);
  // The delayed pop holds the screen only weakly, so a screen released meanwhile is not kept alive
  // for it.
  std::weak_ptr<ContractusVC> weak = std::static_pointer_cast<ContractusVC>(shared_from_this());
  foundation::RunLoop::main().postAfter(
      std::chrono::duration_cast<foundation::Duration>(std::chrono::duration<double>(kPopDelay)), [weak] {
        if (auto screen = weak.lock()) screen->popAction();
      });
}

void ContractusVC::onFeedbackFailure() {
  sending_ = false;
  rightButton_->setEnabled(true);
}

void ContractusVC::popAction() {
  auto nav = navigationController();
  // The screen pops only while it is still on top, so a user who already went back or moved on to
  // another screen is not pulled away by the delayed pop.
  if (nav && nav->topViewController().get() == this) nav->popViewController(true);
}
