/*
 * Runs the set editor screen. viewDidLoad reads the user id and builds the bar buttons, the title
 * field and the subject buttons; when a set is being changed, it also preselects the subject found
 * from that set's course id. Subject taps go through chooseSubject, which keeps currentIndex_ and
 * the buttons' selected state in step. The check button validates the input and calls writeSet,
 * which creates or updates the MemoSet in the main store context and moves notes along for a
 * changed set. The context is then saved, the upload notification posted, the delegate told and
 * the screen closed. isRevise_ only takes effect together with reviseMemoSet_, through
 * changesASet.
 */
#include "sets/creat_set_vc.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "common/screen_layout.h"
#include "model/memo.h"
#include "model/user_manager.h"
#include "plan/course_utils.h"
#include "plan/time_uitls.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toast.h"

namespace {

using graphics::Rect;

constexpr const char* kNeedUploadNotification = "NeedUpload_Notification";
constexpr const char* kEmptyTitleMessage = "知识集标题不能为空！";
constexpr const char* kNoSubjectMessage = "请选择学科！";
constexpr double kToastDuration = 1.0;
constexpr size_t kSavedGroup = 1;  // course ids are saved from the group "15".."24"

int64_t parseDecimal(std::string_view text) {
  int64_t value = 0;
  // from_chars stops at the first non-digit and leaves value untouched on failure, so "12ab" gives
  // 12 and "" gives 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string trimSpacesAndTabs(const std::string& text) {
  // Only spaces and tabs are trimmed; newlines and other blanks stay. For example, "  ab\t" gives
  // "ab", and an all-blank text gives "".
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The catalogue index of the subject whose group holds `course_id`, or −1.
int32_t subjectIndexOf(const std::optional<std::string>& course_id) {
  // Every group of every subject is searched, so an id from any group maps to its subject.
  if (!course_id) return -1;
  for (size_t i = 0; i < kCourseCatalogue.size(); ++i) {
    for (std::string_view id : kCourseCatalogue[i].course_ids) {
      if (id == *course_id) return int32_t(i);
    }
  }
  return -1;
}

// The first epoch-seconds text at or after `seconds` that no set in the store holds as its id.
std::string freeNativeSetId(store::Context& context, int64_t seconds) {
  std::string text = std::to_string(seconds);
  while (context.count<MemoSet>("native_set_id == %@", {text}) > 0) text = std::to_string(++seconds);
  return text;
}

// Files the set's live notes that are filed under another subject under the set's subject, as an edit.
// Notes already under the subject keep their course id (another group's id names the same subject), so
// a change of title alone sends no note.
void moveNotesWithSet(store::Context& context, const MemoSet& set, int64_t now) {
  // A set without a course name compares as "", so only notes with some other name are moved.
  const std::string name = set.courese_name.value_or("");
  for (const auto& memo : context.findAll<Memo>("user_id == %@ AND native_set_id == %@ AND isdelete == %@",
                                                {set.user_id.get(), set.native_set_id.get(), false})) {
    // Notes are compared by name, not by id.
    if (memo->course_name == name) continue;
    memo->course_id = set.course_id.get();
    memo->course_name = name;
    memo->modify = true;
    memo->is_upload = false;
    // Gets the same epoch seconds as the set's last_edit_time.
    memo->last_edit_time = now;
  }
}

}  // namespace

void CreatSetVC::viewDidLoad() {
  const ui::ViewPtr& root = view();
  root->setBackgroundColor(graphics::Color::white());
  // The user id is read once, when the screen loads, and is "" when there is no user.
  user_id_ = UserManager::sharedInstance().getUser_id().value_or("");
  setTitle(changesASet() ? "修改知识集" : "添加知识集");

  leftButton_ = ui::Button::create(Rect(0, 0, 22, 22));
  leftButton_->setBackgroundImage(graphics::bundleImage("back2"));
  leftButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { leftBarAction(); });
  setLeftBarView(leftButton_);
  rightButton_ = ui::Button::create(Rect(0, 0, 22, 22));
  rightButton_->setImage(graphics::bundleImage("gou2"));
  rightButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { rightBarAction(); });
  setRightBarView(rightButton_);

  const double W = screenWidth();
  const double H = screenHeight();
  textField_ = ui::TextField::create(Rect(10, 10, W - 20, 40));
  textField_->setBackgroundColor(std::nullopt);
  textField_->setFont(graphics::Font::systemFont(18));
  textField_->setAdjustsFontSizeToFitWidth(true);
  textField_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
  textField_->setPlaceholder("知识集标题");
  // The stored name is shown only when a set is being changed; otherwise the placeholder shows.
  if (changesASet()) textField_->setText(reviseMemoSet_->set_name.value_or(""));
  // The text is cut back on every edit, not only when it is saved.
  textField_->addAction(ui::ControlEvent::EditingChanged, [this](ui::Control&) { titleDidChange(); });
  root->addSubview(textField_);

  auto line = ui::View::create(Rect(0, 53, W, 0.5));
  line->setBackgroundColor(graphics::Color::lightGray());
  root->addSubview(line);
  // The container starts at 53, level with the line and under the title field that ends at 50.
  containerView_ = ui::View::create(Rect(0, 53, W, H - 53));
  root->addSubview(containerView_);
  buildSubjectButtons();
  if (changesASet()) {
    // A course id that is not in the catalogue leaves no button chosen, so saving asks for a
    // subject.
    const int32_t preselected = subjectIndexOf(reviseMemoSet_->course_id.get());
    if (preselected >= 0) chooseSubject(preselected);
  }
}

void CreatSetVC::buildSubjectButtons() {
  // Example: a screen 375 wide gives (375 − 100) / 5 = 55, which leaves 10 points on each side of
  // five buttons with 20-point gaps.
  const float b = (float(screenWidth()) - 20 - 80) / 5;  // the width, in single precision
  for (int i = 0; i < kSubjectCount; ++i) {
    const CourseInfo& course = kCourseCatalogue[size_t(i)];
    // Row i / 5 and column i % 5: row 0 sits at y 25 and row 1 at y 120.9.
    auto button = ui::Button::create(Rect((b + 20) * (i % 5) + 10, (i / 5) * 95.9 + 25, b, 75.9));
    button->setTag(i);
    button->setImage(graphics::bundleImage(course.set_image_normal));
    button->setImage(graphics::bundleImage(course.set_image_checked), ui::ControlStates::Selected);
    button->addAction(ui::ControlEvent::TouchUpInside, [this, i](ui::Control&) { chooseSubject(i); });
    containerView_->addSubview(button);
    buttons_[size_t(i)] = button;
  }
}

void CreatSetVC::chooseSubject(int index) {
  // An index out of range is ignored and leaves the selection unchanged.
  if (index < 0 || index >= kSubjectCount) return;
  currentIndex_ = index;
  // Every button is cleared before one is selected, so at most one is ever selected.
  for (const auto& button : buttons_) button->setSelected(false);
  buttons_[size_t(index)]->setSelected(true);
}

void CreatSetVC::titleDidChange() { textField_->truncateText(kMaxTitleLength); }

void CreatSetVC::rightBarAction() {
  // The trimmed title is the one that gets saved.
  const std::string title = trimSpacesAndTabs(textField_->text());
  if (title.empty()) {
    ui::showToast(kEmptyTitleMessage, kToastDuration);
    return;
  }
  if (currentIndex_ < 0) {
    ui::showToast(kNoSubjectMessage, kToastDuration);
    return;
  }
  // A null result (the set to change is gone) is still saved and posted, and the screen still
  // closes, but the receiver is not told.
  const std::shared_ptr<MemoSet> set = writeSet(title);
  store::mainContext().saveIntoParent();
  foundation::NotificationCenter::defaultCenter().post(kNeedUploadNotification);
  if (set) {
    if (auto receiver = delegate_.lock()) {
      receiver->changetitleAction(set);
      // Absent fields are passed on as "".
      receiver->makeSure(SetChoice{set->set_name.value_or(""), set->course_id.value_or("")});
    }
  }
  close();
}

std::shared_ptr<MemoSet> CreatSetVC::writeSet(const std::string& title) {
  store::Context& context = store::mainContext();
  const std::string nowText = TimeUitls::miao();
  // The text form becomes create_time; the number is used for last_edit_time and the new id.
  const int64_t now = parseDecimal(nowText);
  std::shared_ptr<MemoSet> set;
  if (changesASet()) {
    // The set is looked up afresh by its native id, so one deleted since the screen opened yields
    // null.
    set = context.findFirst<MemoSet>("user_id == %@ AND native_set_id == %@ AND isdelete == %@",
                                     {user_id_, reviseMemoSet_->native_set_id.get(), false});
    if (!set) return nullptr;
    // A new set gets modify false below.
    set->modify = true;
  } else {
    set = context.create<MemoSet>();
    set->user_id = user_id_;
    set->create_time = nowText;
    set->native_set_id = freeNativeSetId(context, now);
    set->modify = false;
  }
  set->set_name = title;
  set->last_edit_time = now;
  set->isupload = false;
  set->isdelete = false;
  // kSavedGroup picks the same group for every subject.
  const std::string course_id(kCourseCatalogue[size_t(currentIndex_)].course_ids[kSavedGroup]);
  set->course_id = course_id;
  set->courese_name = CourseUtils::courseid_to_courename(course_id);
  // This runs after the course fields are set, because moveNotesWithSet reads them from the set.
  if (changesASet()) moveNotesWithSet(context, *set, now);
  return set;
}

void CreatSetVC::leftBarAction() { close(); }

void CreatSetVC::close() {
  // A pushed screen outside any navigation controller does not close.
  if (isPresentVC_) {
    dismiss(true);
  } else if (auto navigation = navigationController()) {
    navigation->popViewController(true);
  }
}
