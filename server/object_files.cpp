/*
 * Stores each object's bytes in its own file inside one owner-only folder, with the file named by
 * the SHA-256 hex of the key rather than by the key's text. put writes the bytes to a uniquely
 * named ".part" file, created exclusively with mode 0600, and then renames it over the target, so
 * a reader sees either the old bytes or the new ones. open hands out a descriptor and the size,
 * while get reads the whole content into memory. validKey only judges the text of a key; the file
 * name is derived the same way whatever that text is.
 */
#include "server/object_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "server/crypto.h"

namespace devserver {

namespace {

// Longest key accepted, in bytes; the check comes before any component is examined.
constexpr std::size_t kMaxKeyLength = 512;

// One path component: at least one character, drawn only from ASCII letters, digits, ".", "_" and
// "-", and not "." or "..". So "a.b" passes, while "a b" and "é" are refused.
bool validComponent(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// Writes a new file of mode 0600 (whatever the process's umask lets through, never more).
bool writeOwnerOnly(const std::filesystem::path& file, std::string_view bytes) {
  // O_EXCL makes the open fail when the name already exists, so an existing file is never written
  // through.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t written = 0; ok && written < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A write interrupted by a signal is retried without counting anything as written.
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 is treated as a failure, which also ends the loop instead of
    // spinning.
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // A failed close also counts as a failure, since an error from writing can first show up there.
  return ::close(fd) == 0 && ok;
}

}  // namespace

void makePrivateFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // create_directories leaves an existing folder's mode untouched, so the mode is replaced every
  // time, including on a folder that already existed.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

ObjectFiles::ObjectFiles(std::filesystem::path folder) : folder_(std::move(folder)) { makePrivateFolder(folder_); }

bool ObjectFiles::validKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyLength) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = key.find('/', start);
    // When no slash is left, slash - start is huge and substr takes the rest of the key. So "a//b"
    // yields an empty component and "a/" a trailing empty one, and both are refused.
    if (!validComponent(key.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::filesystem::path ObjectFiles::fileFor(std::string_view key) const { return folder_ / crypto::sha256Hex(key); }

bool ObjectFiles::put(std::string_view key, std::string_view bytes) {
  const std::filesystem::path target = fileFor(key);
  std::filesystem::path temporary = target;
  // A random suffix gives concurrent puts of one key separate temporary files; whichever rename
  // comes last wins.
  temporary += "." + crypto::randomHex(8) + ".part";
  if (!writeOwnerOnly(temporary, bytes)) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (!error) return true;
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return false;
}

std::optional<ObjectFiles::OpenFile> ObjectFiles::open(std::string_view key) const {
  const int fd = ::open(fileFor(key).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // Anything other than a regular file, such as a folder, counts as no object.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // The size is taken once when the file is opened; the caller owns fd and must close it.
  return OpenFile{fd, static_cast<std::size_t>(info.st_size)};
}

std::optional<std::string> ObjectFiles::get(std::string_view key) const {
  std::ifstream in(fileFor(key), std::ios::binary);
  // A missing or unreadable file gives no value rather than an empty string.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace devserver
