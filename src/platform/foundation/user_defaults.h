// Typed values (flag, integer, text) kept in a file of the data folder.
//
// Reads and writes are thread-safe and immediate in memory; synchronize() writes the file atomically
// (a temporary file renamed over it). A missing file starts empty; a file that cannot be read as
// defaults starts empty too, is moved aside as "<name>.corrupt" and is reported in the debug log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace foundation {

class UserDefaults {
 public:
  using Value = std::variant<bool, int64_t, std::string>;

  explicit UserDefaults(std::filesystem::path file);

  // The defaults of the application, in "defaults.json" of the data folder.
  static UserDefaults& standard();
  // Tests: forgets the standard instance so the next standard() reads the (new) data folder again.
  static void resetStandard();

  // A key never set, or set to another type, reads NO / 0 / absent.
  bool boolForKey(const std::string& key) const;
  int64_t integerForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;

  void setBool(const std::string& key, bool value);
  void setInteger(const std::string& key, int64_t value);
  void setString(const std::string& key, std::string value);
  void remove(const std::string& key);

  // Writes every value to the file. Thread-safe: concurrent calls write one after the other, so the
  // file ends with the values of the last call. Bytes of a text that are not UTF-8 are written as
  // U+FFFD. Returns false (and logs) when the file could not be written; the previous file is then
  // left whole.
  bool synchronize();

 private:
  void load();

  std::filesystem::path file_;
  std::mutex writeMutex_;  // serialises synchronize(); taken before mutex_
  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
};

}  // namespace foundation
