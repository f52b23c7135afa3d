// Requests of the upload pass: sets, notes and review data.
//
// A request made from a record keeps the record and reads its attributes when the fields are built
// (inside start(), which must therefore run on the thread of the record's context). Texts go out as
// stored (an absent text as the empty text); the integers "reviewed_times", "plan_reviewed_times",
// "forgotten_times" and "last_edit_time" as signed decimal text of their 32-bit value.
#pragma once

#include <memory>
#include <string>

#include "api/server_request.h"
#include "model/memo.h"
#include "model/memo_set.h"

// "/memo_set/create": a set new to the server.
class AddMemoSetRequest : public ServerRequest {
 public:
  // REQUIRES: set != nullptr.
  explicit AddMemoSetRequest(std::shared_ptr<const MemoSet> set) : set_(std::move(set)) {}
  std::string path() const override { return "/memo_set/create"; }

 protected:
  net::FormFields fields() const override;

 private:
  std::shared_ptr<const MemoSet> set_;
};

// "/memo_set/modify": a set whose name or subject changed; the same fields as the create.
class ReviseMemosetReuquest : public ServerRequest {
 public:
  // REQUIRES: set != nullptr.
  explicit ReviseMemosetReuquest(std::shared_ptr<const MemoSet> set) : set_(std::move(set)) {}
  std::string path() const override { return "/memo_set/modify"; }

 protected:
  net::FormFields fields() const override;

 private:
  std::shared_ptr<const MemoSet> set_;
};

// "/memo_set/discard": a deleted set.
class DeleteMemosetRequest : public ServerRequest {
 public:
  explicit DeleteMemosetRequest(std::string native_set_id) : native_set_id_(std::move(native_set_id)) {}
  std::string path() const override { return "/memo_set/discard"; }

 protected:
  net::FormFields fields() const override { return {{"native_set_id", native_set_id_}}; }

 private:
  std::string native_set_id_;
};

// "/memo/add_memo": a note new to the server, with its review state; "img" only when the note's img
// has 6 or more characters.
class AddMemoRequest : public ServerRequest {
 public:
  // REQUIRES: memo != nullptr.
  explicit AddMemoRequest(std::shared_ptr<const Memo> memo) : memo_(std::move(memo)) {}
  std::string path() const override { return "/memo/add_memo"; }

 protected:
  net::FormFields fields() const override;

 private:
  std::shared_ptr<const Memo> memo_;
};

// "/memo/update_all_fields": a note edited and reviewed; "img" is the note's img when it has 4 or more
// characters, else the empty text.
class UpdatememoRequest : public ServerRequest {
 public:
  // REQUIRES: memo != nullptr.
  explicit UpdatememoRequest(std::shared_ptr<const Memo> memo) : memo_(std::move(memo)) {}
  std::string path() const override { return "/memo/update_all_fields"; }

 protected:
  net::FormFields fields() const override;

 private:
  std::shared_ptr<const Memo> memo_;
};

// "/memo/modify_memo": a note edited; "img" as for "/memo/update_all_fields".
class ModifyMemoRequest : public ServerRequest {
 public:
  // REQUIRES: memo != nullptr.
  explicit ModifyMemoRequest(std::shared_ptr<const Memo> memo) : memo_(std::move(memo)) {}
  std::string path() const override { return "/memo/modify_memo"; }

 protected:
  net::FormFields fields() const override;

 private:
  std::shared_ptr<const Memo> memo_;
};

// "/memo/discard": a deleted note the server knows.
class DeleteMemoRequest : public ServerRequest {
 public:
  explicit DeleteMemoRequest(std::string memo_id) : memo_id_(std::move(memo_id)) {}
  std::string path() const override { return "/memo/discard"; }

 protected:
  net::FormFields fields() const override { return {{"memo_id", memo_id_}}; }

 private:
  std::string memo_id_;
};

// "/memo/change_review_status": a note taken into or out of review. "action" is "activate" when the
// note's allow_review is the text "1" at creation, else "inactivate".
class ModifyActivityRequest : public ServerRequest {
 public:
  // REQUIRES: memo != nullptr.
  explicit ModifyActivityRequest(std::shared_ptr<const Memo> memo);
  std::string path() const override { return "/memo/change_review_status"; }

 protected:
  net::FormFields fields() const override;

 private:
  std::shared_ptr<const Memo> memo_;
  std::string action_;
};

// "/memo/update_review": the review data of a batch of notes, as a JSON array text.
class UpdateReviewRequest : public ServerRequest {
 public:
  explicit UpdateReviewRequest(std::string memo_review_data) : data_(std::move(memo_review_data)) {}
  std::string path() const override { return "/memo/update_review"; }

 protected:
  net::FormFields fields() const override { return {{"memo_review_data", data_}}; }

 private:
  std::string data_;
};

// "/review/log_detail": the latest answers of a batch of notes, as a JSON array text.
class ReviewLogRequest : public ServerRequest {
 public:
  explicit ReviewLogRequest(std::string memo_review_log) : log_(std::move(memo_review_log)) {}
  std::string path() const override { return "/review/log_detail"; }

 protected:
  net::FormFields fields() const override { return {{"review_log", log_}}; }

 private:
  std::string log_;
};
