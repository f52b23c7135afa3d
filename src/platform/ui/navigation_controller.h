// A stack of screens under a navigation bar.
//
// The top controller's view fills the content area; the bar (64 points: a 20-point status strip and a
// 44-point bar) shows the top controller's title and its left and right bar views. When the top has no
// left bar view and is not the root, the bar shows a standard back button that pops, animated.
// Pushes and pops asked for during an animated transition run, in order, when it ends.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace ui {

// The application's bar look, shared by every navigation bar.
struct BarAppearance {
  graphics::Color barTintColor = graphics::Color{0.97, 0.97, 0.97, 1};
  graphics::Color titleColor = graphics::Color::black();
  graphics::Font titleFont = graphics::Font::boldSystemFont(17);
};

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 64;
  static constexpr double kStatusHeight = 20;

  explicit NavigationBar(const graphics::Rect& frame);
  static const BarAppearance& appearance();
  // Applies to bars made afterwards and to every bar refreshed afterwards.
  static void setAppearance(const BarAppearance& look);

  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  // The left view shown (the back button or a screen's own), or none.
  const ViewPtr& leftView() const { return left_; }
  // Shows a title and the left and right views (none: empty).
  void show(const std::string& title, ViewPtr left, ViewPtr right);

 protected:
  void layoutSubviews() override;

 private:
  std::shared_ptr<Label> titleLabel_;
  ViewPtr left_;
  ViewPtr right_;
};

class NavigationController : public ViewController {
 public:
  static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);
  ~NavigationController() override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }

  // Does nothing for a controller already in a container or presented.
  void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  // Pops the top (never the root).
  void popViewController(bool animated);
  void popToRootViewController(bool animated);

  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  const std::shared_ptr<NavigationBar>& navigationBar();

 protected:
  NavigationController() = default;
  void loadView() override;
  std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;
  void barItemsDidChange() override;

 private:
  // Replaces `from` (on screen) by `to` with a slide; `forward` slides in from the right.
  void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                  bool forward, bool animated, std::vector<std::shared_ptr<ViewController>> dropped);
  void runOrQueue(std::function<void()> operation);
  void transitionEnded();
  graphics::Rect contentFrame(const ViewController& controller) const;
  void refreshBar();
  ViewPtr backButton();

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
  bool transitioning_ = false;
  std::deque<std::function<void()>> queued_;
};

}  // namespace ui
