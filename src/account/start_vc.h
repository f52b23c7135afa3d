// The start screen: the root of the navigation stack whenever nobody is logged in. A full-screen
// picture for the screen's size, "注册" and "已有账号？点此登录", which push the registration and login
// screens. Loading it records that the intro pages were seen ("donGuide").
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

class StartVC : public ui::ViewController {
 public:
  static std::shared_ptr<StartVC> create() { return std::make_shared<StartVC>(); }

  // The picture for a view of this size in points; empty for sizes without one.
  static std::string pictureNameForSize(graphics::Size size);

  void registetAction();
  void loginAction();

  const std::shared_ptr<ui::ImageView>& pictureView() const { return pictureView_; }

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  void initUI();

  std::shared_ptr<ui::ImageView> pictureView_;
};
