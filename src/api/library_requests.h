// Requests of the knowledge library.
#pragma once

#include <string>
#include <utility>

#include "api/server_request.h"

// "/tag/tag_list": the tag tree of a subject; "subject_id" is the integer in decimal.
class GetchapterRequest : public ServerRequest {
 public:
  explicit GetchapterRequest(int subjectID) : subjectID_(subjectID) {}
  std::string path() const override { return "/tag/tag_list"; }

 protected:
  net::FormFields fields() const override { return {{"subject_id", std::to_string(subjectID_)}}; }

 private:
  int subjectID_;
};

// "/wiki/wiki_list": the library entries under a tag.
class GetwikiRequest : public ServerRequest {
 public:
  explicit GetwikiRequest(std::string tagID) : tagID_(std::move(tagID)) {}
  std::string path() const override { return "/wiki/wiki_list"; }

 protected:
  net::FormFields fields() const override { return {{"tag_id", tagID_}}; }

 private:
  std::string tagID_;
};
