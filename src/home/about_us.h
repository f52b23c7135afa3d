// The about page "关于我们": one fixed text about the product and the people who built it.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

class AboutUs : public ui::ViewController {
 public:
  static const char* const kAboutText;

  static std::shared_ptr<AboutUs> create() { return std::make_shared<AboutUs>(); }

  const std::shared_ptr<ui::TextView>& aboutusTV() const { return aboutusTV_; }
  const std::shared_ptr<ui::Button>& leftButton() const { return leftButton_; }

 protected:
  void viewDidLoad() override;

 private:
  std::shared_ptr<ui::TextView> aboutusTV_;
  std::shared_ptr<ui::Button> leftButton_;
};
