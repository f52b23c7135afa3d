#include "server/object_files.h"

#include <fstream>
#include <iterator>

#include "server/crypto.h"

namespace devserver {

namespace {

constexpr std::size_t kMaxKeyLength = 512;

bool validComponent(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

ObjectFiles::ObjectFiles(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

bool ObjectFiles::validKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyLength) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = key.find('/', start);
    if (!validComponent(key.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::filesystem::path ObjectFiles::fileFor(std::string_view key) const { return folder_ / crypto::sha256Hex(key); }

bool ObjectFiles::put(std::string_view key, std::string_view bytes) {
  const std::filesystem::path target = fileFor(key);
  std::filesystem::path temporary = target;
  temporary += "." + crypto::randomHex(8) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (!error) return true;
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return false;
}

std::optional<std::string> ObjectFiles::get(std::string_view key) const {
  std::ifstream in(fileFor(key), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace devserver
