// A screen: a view loaded on first use, its life cycle, its navigation-bar items, modal presentation
// and the pop-up presenter.
//
// Life cycle: viewDidLoad once, when the view is first asked for; then, each time the screen comes on
// or goes off the window, viewWillAppear/viewDidAppear and viewWillDisappear/viewDidDisappear, in pairs
// (an animated transition calls the "did" half when it ends on the clock; one reversed before its end
// calls the pending "did" half first). Containers (the window, a navigation controller, a presenting
// controller) drive these calls; screens never call them.
// The application runs in portrait only: views are laid out for the window's size and never rotated.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace ui {

class NavigationController;
class Window;

// Animated pushes, pops, presentations and dismissals last this long (seconds).
inline constexpr double kTransitionDuration = 0.35;

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Loads the view on first use (loadView, then viewDidLoad).
  const ViewPtr& view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // From viewDidAppear until viewWillDisappear.
  bool isVisible() const { return appearance_ == Appearance::Appeared; }

  // --- Navigation-bar items (shown while this controller is the top of a navigation controller) ------
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const ViewPtr& leftBarView() const { return leftBarView_; }
  void setLeftBarView(ViewPtr view);
  const ViewPtr& rightBarView() const { return rightBarView_; }
  void setRightBarView(ViewPtr view);
  // Whether the view runs under a shown navigation bar (default) or starts below it.
  bool extendsUnderTopBar() const { return extendsUnderTopBar_; }
  void setExtendsUnderTopBar(bool extends) { extendsUnderTopBar_ = extends; }

  // --- Containers ---------------------------------------------------------------------------------
  std::shared_ptr<ViewController> parent() const;
  // The nearest navigation controller holding this controller (itself included), if any.
  std::shared_ptr<NavigationController> navigationController() const;

  // --- Modal presentation -------------------------------------------------------------------------
  // Presentations belong to the outermost container of a controller (its presentation owner). Presents
  // `controller` full screen over the top of this owner's chain of presented controllers, sliding up
  // when animated; the covered controller disappears. REQUIRES: this controller is on a window.
  void present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
  // How this controller covers the one it is presented over. FullScreen: the covered controller disappears
  // and its view leaves the window once the presentation has ended. OverFullScreen: the covered view stays
  // in the window beneath (seen through what is not opaque) and the covered controller keeps its
  // appearance, also when this one is dismissed.
  enum class PresentationStyle { FullScreen, OverFullScreen };
  PresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(PresentationStyle style) { presentationStyle_ = style; }
  // Dismisses what this controller's owner presented (with everything presented above it), or, when it
  // presented nothing, the owner itself. The covered controller appears again. A screen presented again
  // before an animated dismissal ends stays presented; one dismissed before its animated presentation
  // ends gets its "did" calls (and its covered controller's) when the dismissal ends.
  void dismiss(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const;
  std::shared_ptr<ViewController> presentingViewController() const;

  // --- Pop-up presenter ---------------------------------------------------------------------------
  // Shows `popup` (in its own frame, window coordinates) over the owner's view on a dimmed backdrop,
  // fading both in over 0.3 s; a tap on the backdrop dismisses it. A new pop-up replaces the shown one.
  void presentPopupView(ViewPtr popup);
  // Fades the pop-up out over 0.3 s and removes it (unless it was shown again meanwhile). Nothing when none
  // is shown.
  void dismissPopupView();
  ViewPtr popupView() const;

 protected:
  // Makes the view; the default is a white view of the window's (main screen's) size.
  virtual void loadView();
  void setView(ViewPtr view) { view_ = std::move(view); }
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  // Controllers whose appearance follows this one's (a navigation controller's top).
  virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const { return {}; }
  // The navigation-bar items changed (a navigation controller refreshes its bar).
  virtual void barItemsDidChange() {}

  // For containers: drive a child's life cycle.
  static void beginAppearance(ViewController& controller, bool appearing, bool animated);
  static void endAppearance(ViewController& controller);
  static void setParent(ViewController& child, ViewController* parent) { child.parent_ = parent; }
  bool isAppearingOrAppeared() const;

 private:
  friend class Window;
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  struct Popup;

  ViewController& presentationOwner();
  void dismissChain(bool animated, std::function<void()> completion);

  ViewPtr view_;
  std::string title_;
  ViewPtr leftBarView_;
  ViewPtr rightBarView_;
  bool extendsUnderTopBar_ = true;
  PresentationStyle presentationStyle_ = PresentationStyle::FullScreen;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  ViewController* parent_ = nullptr;  // non-owning; cleared by the parent
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  std::unique_ptr<Popup> popup_;
};

}  // namespace ui
