// The SHA-1 digest of a text and the JSON text of a dictionary.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

// 40 lowercase hexadecimal digits: the SHA-1 digest of the first N bytes of the UTF-8 text, where N is
// the text's length in UTF-16 code units. For ASCII text that is the whole text; for other text only a
// prefix of its bytes is digested. Passwords reach the server in this form, and the stored accounts
// depend on it, so the rule must not change.
std::string sha1(std::string_view utf8);

// The JSON text (UTF-8) of `dictionary`, with line breaks and an indentation of two spaces, members in
// insertion order. Nullopt when `dictionary` is not an object or holds text that is not valid UTF-8.
std::optional<std::string> dictionaryToJson(const nlohmann::ordered_json& dictionary);
