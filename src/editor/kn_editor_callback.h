// The reports of the editor page: navigations to "callback-NAME:ITEMS" URLs.
//
// The part after the first colon holds items separated by "~", each a name and a value separated by the
// item's first "=". Values are decoded only where a report says so: every "+" becomes a space, then
// percent escapes are resolved as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct KNEditorCallback {
  std::string scheme;              // "callback-input"
  std::string resourceSpecifier;   // everything after the first colon
  std::vector<std::pair<std::string, std::string>> items;  // in URL order, undecoded

  // None for a text without a scheme (no colon, or an empty or malformed scheme before it).
  static std::optional<KNEditorCallback> parse(std::string_view url);
  // Items of "name=value" texts separated by "~"; an item without "=" is skipped.
  static std::vector<std::pair<std::string, std::string>> parseItems(std::string_view text);
  // None when an escape is malformed or the result is not UTF-8.
  static std::optional<std::string> decode(std::string_view value);
  // The selection's styles: the specifier without any "//", split at "~"; "link:..." becomes "link",
  // "image:..." becomes "image", every other item stays as it is.
  static std::vector<std::string> styleList(std::string_view resourceSpecifier);
};
