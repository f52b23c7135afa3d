#include "plan/string_sha1.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/foundation/text.h"

std::string sha1(std::string_view utf8) {
  // A UTF-16 unit never takes fewer UTF-8 bytes than one, so the prefix lies within the text.
  size_t n = foundation::utf16Length(utf8);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(utf8.data(), n, digest, &size, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

std::optional<std::string> dictionaryToJson(const nlohmann::ordered_json& dictionary) {
  if (!dictionary.is_object()) return std::nullopt;
  try {
    return dictionary.dump(2);
  } catch (const nlohmann::json::type_error&) {  // text that is not valid UTF-8
    return std::nullopt;
  }
}
