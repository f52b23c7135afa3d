// The attribute tables of the eight entities, and the indexes the application's queries need.
#include "model/data_model.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/review_plain.h"
#include "model/subject.h"
#include "model/tag.h"
#include "model/today_remember.h"
#include "model/upload_image.h"
#include "model/user.h"
#include "platform/store/store.h"

// Each pair ties a column name to a member. The store reads and writes the field under that name,
// and queries such as "native_memo_id == %@" must use the same spelling.
const store::Entity<Memo>& Memo::entity() {
  // The function-local static is built once, on the first call, and every later call returns that
  // same entity. dataModel keeps its address.
  static const store::Entity<Memo> e{
      "Memo",
      {{"title", &Memo::title},
       {"content", &Memo::content},
       {"img", &Memo::img},
       {"course_id", &Memo::course_id},
       {"course_name", &Memo::course_name},
       {"create_time", &Memo::create_time},
       {"due_time", &Memo::due_time},
       {"fistswitchtoleft", &Memo::fistswitchtoleft},
       {"forgotten_times", &Memo::forgotten_times},
       {"is_upload", &Memo::is_upload},
       {"isdelete", &Memo::isdelete},
       {"last_edit_time", &Memo::last_edit_time},
       {"memo_id", &Memo::memo_id},
       {"modify", &Memo::modify},
       {"native_memo_id", &Memo::native_memo_id},
       {"native_set_id", &Memo::native_set_id},
       {"plan_update_time", &Memo::plan_update_time},
       {"reviewed_times", &Memo::reviewed_times},
       {"reviewed_times_in_plan", &Memo::reviewed_times_in_plan},
       {"reviewmodify", &Memo::reviewmodify},
       {"user_id", &Memo::user_id},
       {"wiki_id", &Memo::wiki_id},
       {"review_mode", &Memo::review_mode},
       {"review_time", &Memo::review_time},
       {"review_result", &Memo::review_result},
       {"allow_review", &Memo::allow_review},
       {"activity_status_change", &Memo::activity_status_change}},
      // The plan's subject and set queries (these two also hold every attribute the plan reads of
      // the notes they select, so that its lists are read from the index alone, and find a listed
      // note of a subject or set by its id with one seek), a subject's notes in review in the store's
      // order with what a rebuild reads of them (so that a rebuild walks them without a sort and stops
      // at its limit), a note found again by its id, the upload pass's pending notes, and today's
      // remembered count.
      {{"user_id", "course_name", "isdelete", "allow_review", "native_memo_id", "reviewed_times_in_plan", "due_time"},
       {"user_id", "native_set_id", "isdelete", "allow_review", "native_memo_id", "reviewed_times_in_plan", "due_time"},
       {"user_id", "course_name", "isdelete", "allow_review", "_id", "native_memo_id", "due_time"},
       {"user_id", "native_memo_id"},
       {"user_id", "is_upload"},
       {"user_id", "fistswitchtoleft"},
       {"memo_id"}}};
  return e;
}

// The native_set_id index on its own serves lookups that ignore the user. Examples are
// native_set_id_to_courename and the import's check that a new set id is unused.
const store::Entity<MemoSet>& MemoSet::entity() {
  static const store::Entity<MemoSet> e{"MemoSet",
                                        {{"courese_name", &MemoSet::courese_name},
                                         {"course_id", &MemoSet::course_id},
                                         {"create_time", &MemoSet::create_time},
                                         {"isupload", &MemoSet::isupload},
                                         {"last_edit_time", &MemoSet::last_edit_time},
                                         {"modify", &MemoSet::modify},
                                         {"native_set_id", &MemoSet::native_set_id},
                                         {"set_name", &MemoSet::set_name},
                                         {"user_id", &MemoSet::user_id},
                                         {"isdelete", &MemoSet::isdelete}},
                                        {{"user_id", "native_set_id"}, {"native_set_id"}}};
  return e;
}

// Declared with no index list, like TodayRemember, Tag and UploadImage. logOut deletes all Subject
// and Tag rows with an empty predicate.
const store::Entity<Subject>& Subject::entity() {
  static const store::Entity<Subject> e{
      "Subject",
      {{"course_id", &Subject::course_id}, {"name", &Subject::name}, {"subjectid", &Subject::subjectid}}};
  return e;
}

// Indexed by user and subject name, the pair that picks out one user's plan for one subject.
const store::Entity<ReviewPlain>& ReviewPlain::entity() {
  static const store::Entity<ReviewPlain> e{"ReviewPlain",
                                            {{"course_id", &ReviewPlain::course_id},
                                             {"maxCount", &ReviewPlain::maxCount},
                                             {"memos", &ReviewPlain::memos},
                                             {"name", &ReviewPlain::name},
                                             {"time", &ReviewPlain::time},
                                             {"user_id", &ReviewPlain::user_id}},
                                            {{"user_id", "name"}}};
  return e;
}

const store::Entity<UploadImage>& UploadImage::entity() {
  static const store::Entity<UploadImage> e{
      "UploadImage", {{"image_name", &UploadImage::image_name}, {"is_upload", &UploadImage::is_upload}}};
  return e;
}

// The isLogin index serves every UserManager query, each of which looks for the first record with
// isLogin true.
const store::Entity<User>& User::entity() {
  static const store::Entity<User> e{"User",
                                     {{"education_phase", &User::education_phase},
                                      {"email", &User::email},
                                      {"isLogin", &User::isLogin},
                                      {"nickname", &User::nickname},
                                      {"phone_mask", &User::phone_mask},
                                      {"photo", &User::photo},
                                      {"reminder_value", &User::reminder_value},
                                      {"session_id", &User::session_id},
                                      {"upload_token", &User::upload_token},
                                      {"user_id", &User::user_id}},
                                     {{"isLogin"}, {"user_id"}}};
  return e;
}

const store::Entity<TodayRemember>& TodayRemember::entity() {
  static const store::Entity<TodayRemember> e{"TodayRemember",
                                              {{"notremember", &TodayRemember::notremember},
                                               {"remember", &TodayRemember::remember},
                                               {"time", &TodayRemember::time},
                                               {"user_id", &TodayRemember::user_id}}};
  return e;
}

const store::Entity<Tag>& Tag::entity() {
  static const store::Entity<Tag> e{"Tag",
                                    {{"level", &Tag::level},
                                     {"name", &Tag::name},
                                     {"parent_id", &Tag::parent_id},
                                     {"profile", &Tag::profile},
                                     {"tagid", &Tag::tagid}}};
  return e;
}

// The list holds the addresses of the function statics above, so the pointers stay valid for the
// life of the process.
const store::Model& dataModel() {
  // Version 2: the plan's covering indexes. Version 3: the rebuild's index in the store's order.
  static const store::Model model{3,
                                  {&Memo::entity(), &MemoSet::entity(), &Subject::entity(), &ReviewPlain::entity(),
                                   &UploadImage::entity(), &User::entity(), &TodayRemember::entity(),
                                   &Tag::entity()}};
  return model;
}

// Opens the named store with the model and passes the store's answer on unchanged.
bool setUpDataStore() { return store::setUp(kStoreName, dataModel()); }
