/*
 * Builds the about page when its view loads: a white screen titled "关于我们", a left bar button that
 * goes back, and a text view as large as the screen showing kAboutText in grey 18-point system
 * type.
 */
#include "home/about_us.h"

#include "common/screen_layout.h"
#include "platform/graphics/image.h"
#include "platform/ui/navigation_controller.h"

const char* const AboutUs::kAboutText =
    "亲爱的同学，你好！欢迎使用墨岚。\n"
    "墨岚陪你把每天学到的知识记牢。使用中有任何表扬或者吐槽，都欢迎告诉我们的客服小岚，"
    "我们会认真倾听每一条意见。\n"
    "客服小岚QQ：800012345\n"
    "墨岚用户QQ群：300067890\n"
    "感谢一路陪伴墨岚成长的每一位同学！\n"
    "\n"
    "参与墨岚制作的伙伴：\n"
    "林晓舟\n"
    "周雨桐\n"
    "陈一鸣\n"
    "许清和\n"
    "赵星河\n"
    "孙若溪\n"
    "吴启航\n"
    "郑书瑶\n"
    "王浩然\n"
    "冯可欣\n"
    "何知远\n";

void AboutUs::viewDidLoad() {
  view()->setBackgroundColor(graphics::Color::white());
  setTitle("关于我们");
  leftButton_ = ui::Button::create(graphics::Rect(0, 0, 22, 22));
  leftButton_->setBackgroundImage(graphics::bundleImage("back2"));
  // The navigation controller is looked up at tap time, so a page shown outside a navigation stack
  // ignores the tap.
  leftButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (auto nav = navigationController()) nav->popViewController(true);
  });
  setLeftBarView(leftButton_);

  aboutusTV_ = ui::TextView::create(graphics::Rect(0, 0, screenWidth(), screenHeight()));
  aboutusTV_->setShowsVerticalScrollIndicator(true);
  aboutusTV_->setFont(graphics::Font::systemFont(18));
  aboutusTV_->setTextColor(graphics::Color{0.5, 0.5, 0.5, 1});
  aboutusTV_->setText(kAboutText);
  // The text view's frame starts at the screen's top edge, so its content is fitted to begin below
  // the top bar.
  adjustInsetsUnderTopBar(*aboutusTV_);
  view()->addSubview(aboutusTV_);
}
