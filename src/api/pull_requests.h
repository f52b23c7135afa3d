// Requests of the first pull after login and of the upload-token refresh.
#pragma once

#include <optional>
#include <string>

#include "api/server_request.h"

// "/memo_set/all_sets": every set of the user.
class GetMemosetRequest : public ServerRequest {
 public:
  std::string path() const override { return "/memo_set/all_sets"; }

 protected:
  net::FormFields fields() const override { return {}; }
};

// "/memo/all_my_memos": every note of the user, with its review record.
class GetallmemoRequest : public ServerRequest {
 public:
  std::string path() const override { return "/memo/all_my_memos"; }

 protected:
  net::FormFields fields() const override { return {}; }
};

// "/tag/subject_list": the subjects of the current user's education phase, read at creation.
class GetsubjectsetRequest : public ServerRequest {
 public:
  GetsubjectsetRequest() : phase_(api::currentEducationPhase().value_or("")) {}
  std::string path() const override { return "/tag/subject_list"; }

 protected:
  net::FormFields fields() const override { return {{"phase", phase_}}; }

 private:
  std::string phase_;
};

// "/memo/upload_token": the object store's upload token. The session is read when the fields are built.
class GettokenRequest : public ServerRequest {
 public:
  GettokenRequest() : ServerRequest(SessionRule::WhenBuilt) {}
  std::string path() const override { return "/memo/upload_token"; }

 protected:
  net::FormFields fields() const override { return {}; }
};
