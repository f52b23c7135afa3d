// The home screen, where a logged-in user lives: a top bar with the logo, the search entry and the
// "more" menu (settings, feedback); the tabs "便签复习" and "知识库" over a two-page paging view (page 0
// the set list with its review head, page 1 the knowledge page); and the add button that opens the
// note editor for a new note. It stores nothing: it builds the views, switches pages and hands the user
// on to the other screens.
//
// The set list is reloaded when the screen is built, each time it is about to appear and when the
// application returns to the foreground; "Filter_Notification" narrows it to a subject until then. The
// knowledge page holds tiles only while page 1 is shown. A new home screen is made for every login;
// its observers live as long as it does.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "home/knowledge_view.h"
#include "home/memo_view.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/ripple_button.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

class MainPageVC : public ui::ViewController, public ui::ScrollViewDelegate {
 public:
  static constexpr const char* kFilterNotification = "Filter_Notification";

  static std::shared_ptr<MainPageVC> create() { return std::make_shared<MainPageVC>(); }

  // ---- Controls ----
  void searchImageViewTap();
  void addBtnAction();
  void showTopView();
  void hideTopView();
  void setEditingAction();  // the menu's settings item
  void deleteSetAction();   // the menu's feedback item
  void leftBtnAction();
  void rightBtnAction();
  void filterAction(const std::string& course);
  void appHasGoneInForeground();
  // The set list's hand-offs.
  void onHomeSetSelected(const std::shared_ptr<MemoSet>& set);
  void onHomeRandomReview();

  // ---- What is on screen ----
  int currentPage() const { return currentPage_; }
  const std::shared_ptr<MemoView>& memoView() const { return memoView_; }
  const std::shared_ptr<KnowledgeView>& knowledgeView() const { return knowledgeView_; }
  const std::shared_ptr<ui::ScrollView>& bottomView() const { return bottomView_; }
  const std::shared_ptr<ui::Button>& btnLeft() const { return btnLeft_; }
  const std::shared_ptr<ui::Button>& btnRight() const { return btnRight_; }
  const ui::ViewPtr& slidLabel() const { return slidLabel_; }
  const std::shared_ptr<ui::ImageView>& searchImageView() const { return searchImageView_; }
  const std::shared_ptr<ui::Button>& moreButton() const { return moreButton_; }
  const std::shared_ptr<ui::RippleButton>& rippleBtn() const { return rippleBtn_; }
  const ui::ViewPtr& topView2() const { return topView2_; }
  const std::shared_ptr<ui::Button>& settingItem() const { return settingItem_; }
  const std::shared_ptr<ui::Button>& feedbackItem() const { return feedbackItem_; }

  // ---- Paging view ----
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 protected:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  std::shared_ptr<MainPageVC> self();
  void initUI();
  void buildTopBar();
  void buildPages();
  void buildTabs();
  void buildMenu();
  void showPage(int page);
  void push(std::shared_ptr<ui::ViewController> controller);

  int currentPage_ = 0;
  std::shared_ptr<MemoView> memoView_;
  std::shared_ptr<KnowledgeView> knowledgeView_;
  std::shared_ptr<ui::ScrollView> bottomView_;
  std::shared_ptr<ui::Button> btnLeft_;
  std::shared_ptr<ui::Button> btnRight_;
  ui::ViewPtr slidLabel_;
  std::shared_ptr<ui::ImageView> searchImageView_;
  std::shared_ptr<ui::Button> moreButton_;
  std::shared_ptr<ui::RippleButton> rippleBtn_;
  ui::ViewPtr topView2_;
  std::shared_ptr<ui::Button> settingItem_;
  std::shared_ptr<ui::Button> feedbackItem_;
  std::vector<foundation::ObserverToken> observers_;
};
