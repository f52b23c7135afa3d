/*
 * Turns the JSON text the editor page sends for a tapped image into a KNImageMeta record. Each
 * text field passes through textOf, which keeps strings and writes numbers as decimal text.
 * linkTargetBlank passes through truthOf, and the attachment id is cut down to a positive integer
 * from which captionId follows. No text, a parse error or a non-object value returns the default
 * record.
 */
#include "editor/kn_image_meta.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/log.h"

namespace {

// Booleans, null, arrays, objects and a missing key all give empty text.
std::string textOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  if (it->is_number_float()) {
    // A whole number without a fraction ("640"), any other as the shortest text that reads back ("2.5").
    const double value = it->get<double>();
    // The 1e15 bound keeps the value inside int64_t before the cast. 640.0 gives "640", while 1e20
    // falls through to the dump.
    if (std::floor(value) == value && std::fabs(value) < 1e15) return std::to_string(int64_t(value));
    return nlohmann::json(value).dump();
  }
  return {};
}

// The integer at the start of `text` (white space and a sign allowed first); 0 without digits.
long leadingInteger(const std::string& text) {
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  // Only an out-of-range value is turned into 0 here: "12px" gives 12, and "x" gives 0.
  return errno == ERANGE ? 0 : value;
}

// A number, or a text that starts as one, read as a truth value.
bool truthOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  // A text counts by its leading number: "1" and "0.5" are true, "0" and "yes" are false.
  if (it->is_string()) return std::strtod(it->get<std::string>().c_str(), nullptr) != 0;
  return false;
}

}  // namespace

KNImageMeta KNImageMeta::imageMetaFromJSONString(const std::optional<std::string>& json) {
  KNImageMeta meta;
  if (!json) return meta;
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(*json);
  } catch (const nlohmann::json::parse_error& error) {
    foundation::debugLogf("Error parsing JSON string: %s", error.what());
    return meta;
  }
  if (!object.is_object()) return meta;
  meta.align = textOf(object, "align");
  meta.alt = textOf(object, "alt");
  meta.caption = textOf(object, "caption");
  meta.captionClassName = textOf(object, "captionClassName");
  meta.classes = textOf(object, "classes");
  meta.height = textOf(object, "height");
  meta.linkClassName = textOf(object, "linkClassName");
  meta.linkRel = textOf(object, "linkRel");
  meta.linkURL = textOf(object, "linkUrl");
  meta.size = textOf(object, "size");
  meta.src = textOf(object, "src");
  meta.title = textOf(object, "title");
  meta.width = textOf(object, "width");
  meta.naturalWidth = textOf(object, "naturalWidth");
  meta.naturalHeight = textOf(object, "naturalHeight");
  meta.linkTargetBlank = truthOf(object, "linkTargetBlank");
  // An id of 0 or below, or one without leading digits, leaves both attachmentId and captionId
  // empty. "42" gives "42" and "attachment_42".
  const long attachment = leadingInteger(textOf(object, "attachment_id"));
  meta.attachmentId = attachment >= 1 ? std::to_string(attachment) : std::string();
  meta.captionId = meta.attachmentId.empty() ? std::string() : "attachment_" + meta.attachmentId;
  return meta;
}
