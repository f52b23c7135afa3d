/*
 * Turns set and note records into the ordered form fields of the upload calls. The helpers in the
 * unnamed namespace do the shared work: `text` flattens a stored text, `imgOfAtLeast` applies a
 * length floor to a note's img, and `setFields` and `appendReviewFields` hold field lists that two
 * requests each share. Every `fields()` reads its record through the kept pointer when it is
 * called, so it sends the values the record has at that moment. The one exception is
 * `ModifyActivityRequest`'s action, which is fixed when the request is constructed.
 */
#include "api/upload_requests.h"

#include "platform/foundation/text.h"

namespace {

using api::int32Text;

// With `value_or("")`, an absent text and a stored empty text go out the same way.
std::string text(const store::Text& value) { return value.value_or(""); }

// The note's img when it has at least `minimum` characters (UTF-16 units), else none.
std::optional<std::string> imgOfAtLeast(const Memo& memo, size_t minimum) {
  // The length counts UTF-16 units, not bytes. For example, an img of three CJK characters is nine
  // UTF-8 bytes but only 3 units, so a floor of 4 drops it.
  if (!memo.img || foundation::utf16Length(*memo.img) < minimum) return std::nullopt;
  return memo.img;
}

// The create and the modify of a set both use this, so the two calls send the same five fields in
// the same order.
net::FormFields setFields(const MemoSet& set) {
  return {{"set_name", text(set.set_name)},
          {"create_time", text(set.create_time)},
          {"course_id", text(set.course_id)},
          {"native_set_id", text(set.native_set_id)},
          {"last_edit_time", int32Text(set.last_edit_time)}};
}

// The note's review record, in the order the add and the full update send it.
void appendReviewFields(net::FormFields& fields, const Memo& memo) {
  // The fields are appended after whatever the caller has already placed, so each caller calls
  // this last.
  fields.insert(fields.end(), {{"reviewed_times", int32Text(memo.reviewed_times)},
                               {"plan_reviewed_times", int32Text(memo.reviewed_times_in_plan)},
                               {"forgotten_times", int32Text(memo.forgotten_times)},
                               {"plan_update_time", text(memo.plan_update_time)},
                               {"due_time", text(memo.due_time)},
                               {"allow_review", text(memo.allow_review)},
                               {"last_edit_time", int32Text(memo.last_edit_time)}});
}

}  // namespace

net::FormFields AddMemoSetRequest::fields() const { return setFields(*set_); }

net::FormFields ReviseMemosetReuquest::fields() const { return setFields(*set_); }

net::FormFields AddMemoRequest::fields() const {
  const Memo& memo = *memo_;
  net::FormFields fields = {{"title", text(memo.title)}, {"content", text(memo.content)}};
  // Here the "img" key is left out entirely when the img is too short. For example, an img of 5
  // units gives no "img" field at all, while the full update would send it.
  if (auto img = imgOfAtLeast(memo, 6)) fields.emplace_back("img", *img);
  fields.insert(fields.end(), {{"create_time", text(memo.create_time)},
                               {"native_memo_id", text(memo.native_memo_id)},
                               {"native_set_id", text(memo.native_set_id)}});
  appendReviewFields(fields, memo);
  return fields;
}

net::FormFields UpdatememoRequest::fields() const {
  const Memo& memo = *memo_;
  net::FormFields fields = {{"title", text(memo.title)},
                            {"memo_id", text(memo.memo_id)},
                            {"content", text(memo.content)},
                            {"img", imgOfAtLeast(memo, 4).value_or("")},
                            {"native_memo_id", text(memo.native_memo_id)},
                            {"native_set_id", text(memo.native_set_id)}};
  appendReviewFields(fields, memo);
  return fields;
}

net::FormFields ModifyMemoRequest::fields() const {
  const Memo& memo = *memo_;
  // This call sends no review record and no create time; "last_edit_time" is its only integer.
  return {{"title", text(memo.title)},
          {"content", text(memo.content)},
          {"img", imgOfAtLeast(memo, 4).value_or("")},
          {"memo_id", text(memo.memo_id)},
          {"native_set_id", text(memo.native_set_id)},
          {"last_edit_time", int32Text(memo.last_edit_time)}};
}

// `action_` is initialised from `memo_`, which is already set because it is declared first in the
// class; reversing the two members would read the moved-from parameter. An absent allow_review, or
// any value other than "1", gives "inactivate".
ModifyActivityRequest::ModifyActivityRequest(std::shared_ptr<const Memo> memo)
    : memo_(std::move(memo)), action_(memo_->allow_review == "1" ? "activate" : "inactivate") {}

net::FormFields ModifyActivityRequest::fields() const {
  return {{"memo_id", text(memo_->memo_id)}, {"action", action_}};
}
