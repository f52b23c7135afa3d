// Secrets of the development service: random ids, digests and password hashing (OpenSSL).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devserver::crypto {

// `bytes` random bytes from the system's CSPRNG, as 2 * bytes lowercase hex characters.
std::string randomHex(std::size_t bytes);

// SHA-256 of the bytes, as 64 lowercase hex characters. Session ids and upload tokens are stored
// only in this form, so a copy of the database file hands out no working credential.
std::string sha256Hex(std::string_view bytes);

// A password as stored: PBKDF2-HMAC-SHA256 of what the client sent, with a random salt per account.
struct PasswordHash {
  std::string salt;  // 16 raw bytes
  std::string hash;  // 32 raw bytes
  int iterations = 0;
};

PasswordHash hashPassword(std::string_view secret, int iterations);

// Constant-time comparison of the derived key with the stored one.
bool verifyPassword(std::string_view secret, const PasswordHash& stored);

}  // namespace devserver::crypto
