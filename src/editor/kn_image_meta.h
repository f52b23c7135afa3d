// The metadata of an image tapped in the editor page, read from the JSON object the page sends.
#pragma once

#include <optional>
#include <string>

struct KNImageMeta {
  std::string align;
  std::string alt;
  std::string attachmentId;  // a positive integer in decimal, or empty
  std::string caption;
  std::string captionClassName;
  std::string captionId;  // "attachment_" + attachmentId, or empty with it
  std::string classes;
  std::string height;
  std::string linkClassName;
  std::string linkRel;
  std::string linkURL;
  std::string size;
  std::string src;
  std::string title;
  std::string width;
  std::string naturalWidth;
  std::string naturalHeight;
  bool linkTargetBlank = false;

  // Each property from the key of its name ("attachment_id" and "linkUrl" for attachmentId and linkURL):
  // a text as it is, a number as its decimal text, anything else empty. No text, text that does not
  // parse (logged) or a value that is not an object gives a record with every field empty.
  static KNImageMeta imageMetaFromJSONString(const std::optional<std::string>& json);
};
