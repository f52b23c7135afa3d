/*
 * Small helpers over OpenSSL: random bytes as lowercase hex, SHA-256 as hex, and
 * PBKDF2-HMAC-SHA256 password hashing with a random 16-byte salt. hashPassword and verifyPassword
 * share derive, so a stored PasswordHash is checked by deriving again with its own salt and
 * iteration count. Each OpenSSL failure becomes a std::runtime_error.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace devserver::crypto {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// Each byte becomes two digits, high nibble first: 0x3c gives "3c", so the output is twice the
// input length.
std::string toHex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0f]);
  }
  return out;
}

std::string randomBytes(std::size_t size) {
  std::string out(size, '\0');
  // RAND_bytes returns 1 only on success; anything else throws rather than hand back zeros.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(size)) != 1) {
    throw std::runtime_error("no random bytes available");
  }
  return out;
}

std::string derive(std::string_view secret, std::string_view salt, int iterations) {
  std::string key(kHashBytes, '\0');
  // Always derives a 32-byte key, the length verifyPassword requires of a stored hash.
  const int ok = PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                                   reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                   iterations, EVP_sha256(), static_cast<int>(key.size()),
                                   reinterpret_cast<unsigned char*>(key.data()));
  if (ok != 1) throw std::runtime_error("password hashing failed");
  return key;
}

}  // namespace

std::string randomHex(std::size_t bytes) {
  const std::string raw = randomBytes(bytes);
  return toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  return toHex(digest, size);
}

PasswordHash hashPassword(std::string_view secret, int iterations) {
  PasswordHash result;
  result.salt = randomBytes(kSaltBytes);
  result.iterations = iterations;
  result.hash = derive(secret, result.salt, iterations);
  return result;
}

bool verifyPassword(std::string_view secret, const PasswordHash& stored) {
  // A malformed stored record is rejected before any hashing; the size check also guarantees the
  // comparison reads exactly kHashBytes from each side.
  if (stored.iterations <= 0 || stored.hash.size() != kHashBytes) return false;
  const std::string key = derive(secret, stored.salt, stored.iterations);
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
  // much of the hash matched.
  return CRYPTO_memcmp(key.data(), stored.hash.data(), kHashBytes) == 0;
}

}  // namespace devserver::crypto
