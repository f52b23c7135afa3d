// Pictures of the set screens: the set editor (a new set, a set being changed), the set-choice pop-ups
// (the editor's list, the import's proposal and its list) and the subject filter. Each picture starts
// from a fresh store with one logged-in user and a few sets, at a fixed local time on a manual clock.
#include <memory>
#include <string>

#include "gallery.h"
#include "model/memo_set.h"
#include "model/user.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "seed.h"
#include "sets/creat_set_vc.h"
#include "sets/filter_pop_view.h"
#include "sets/pop_view.h"

namespace gallery {
namespace {

constexpr const char* kUser = "gallery-user";

struct SampleSet {
  const char* id;
  const char* name;
  const char* course_id;
  const char* subject;
  bool deleted;
};

// A fresh store with the user and the sample sets (one deleted, so it shows nowhere).
void seedStore() {
  freshStore(kUser);
  auto& context = store::mainContext();
  const SampleSet samples[] = {
      {"1773000001", "唐诗三百首", "15", "语文", false}, {"1773000002", "函数与导数", "16", "数学", false},
      {"1773000003", "高考核心词汇", "17", "英语", false}, {"1773000004", "牛顿力学", "18", "物理", false},
      {"1773000005", "元素周期表", "19", "化学", false},  {"1773000006", "旧的笔记", "20", "生物", true},
      {"1773000007", "细胞与遗传", "20", "生物", false},  {"1773000008", "中国近代史", "21", "历史", false},
  };
  for (const SampleSet& sample : samples) {
    auto set = context.create<MemoSet>();
    set->native_set_id = sample.id;
    set->set_name = sample.name;
    set->course_id = sample.course_id;
    set->courese_name = sample.subject;
    set->user_id = kUser;
    set->isupload = true;
    set->isdelete = sample.deleted;
  }
  context.saveIntoParent();
}

// A screen with a title, standing in for the screen that opens a pop-up.
std::shared_ptr<ui::ViewController> openerScreen(const std::string& title) {
  auto screen = std::make_shared<ui::ViewController>();
  screen->setTitle(title);
  return screen;
}

ui::ViewPtr setEditorNew(const Context&) {
  seedStore();
  return phoneWith(CreatSetVC::create());
}

ui::ViewPtr setEditorEdit(const Context&) {
  seedStore();
  auto editor = CreatSetVC::create();
  editor->setIsRevise(true);
  editor->setReviseMemoSet(store::mainContext().findFirst<MemoSet>("native_set_id == %@", {"1773000004"}));
  return phoneWith(editor);
}

ui::ViewPtr popView(const Context&) {
  seedStore();
  auto opener = openerScreen("添加便签");
  auto phone = phoneWith(opener);
  auto popup = PopView::defaultPopupView();
  popup->setParentVC(opener);
  opener->presentPopupView(popup);
  advance(1);
  return phone;
}

ui::ViewPtr reviewPopView(bool proposal) {
  seedStore();
  auto opener = openerScreen("知识库");
  auto phone = phoneWith(opener);
  auto popup = ReviewPopView::defaultPopupView();
  popup->setIsOut(true);
  popup->setOutDic({"力学·牛顿运动定律", "398"});
  popup->setParentVC(opener);
  opener->presentPopupView(popup);
  advance(1);
  if (!proposal) {
    popup->chooseOtherAction();
    advance(0.5);
  }
  return phone;
}

// Counts for seven subjects; 地理, 政治 and 其他 have no live set and are grey.
ui::ViewPtr filterPopView(const Context&) {
  seedStore();
  auto opener = openerScreen("墨岚");
  auto phone = phoneWith(opener);
  auto popup = FilterPopView::defaultPopupView();
  popup->setParentVC(opener);
  opener->presentPopupView(popup);
  advance(1);
  return phone;
}

const Registration kEditorNew("set-editor-new", setEditorNew);
const Registration kEditorEdit("set-editor-edit", setEditorEdit);
const Registration kPopView("set-choice-popview", popView);
const Registration kReviewProposal("set-choice-reviewpopview-proposal",
                                   [](const Context&) { return reviewPopView(true); });
const Registration kFilter("subject-filter-popview", filterPopView);
const Registration kReviewList("set-choice-reviewpopview-list", [](const Context&) { return reviewPopView(false); });

}  // namespace
}  // namespace gallery
