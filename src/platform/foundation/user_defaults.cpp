/*
 * Implements UserDefaults as a map from key to flag, integer or text. The map is loaded once from
 * a JSON object file in the constructor, read and changed in memory under mutex_, and written back
 * whole by synchronize(). standard() lazily creates one shared instance over defaults.json in the
 * data folder; resetStandard() destroys it, so the next call loads the file again. synchronize()
 * takes writeMutex_ first and holds mutex_ only while copying values into a JSON document, so
 * setters are not blocked during file output.
 */
#include "platform/foundation/user_defaults.h"

#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"

namespace foundation {
namespace {

std::mutex& standardMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<UserDefaults>& standardInstance() {
  static std::unique_ptr<UserDefaults> instance;
  return instance;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { load(); }

UserDefaults& UserDefaults::standard() {
  std::lock_guard lock(standardMutex());
  auto& instance = standardInstance();
  // The instance is created under standardMutex, so two threads making the first call do not both
  // construct it.
  if (!instance) instance = std::make_unique<UserDefaults>(dataFolder() / "defaults.json");
  return *instance;
}

void UserDefaults::resetStandard() {
  std::lock_guard lock(standardMutex());
  // References returned by earlier standard() calls must not be used after this.
  standardInstance().reset();
}

void UserDefaults::load() {
  std::error_code ec;
  // A missing file, or an error while checking for it, leaves values_ empty and moves nothing
  // aside.
  if (!std::filesystem::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions turns malformed JSON into a discarded value. That value is not an
  // object, so the file counts as invalid.
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  bool valid = doc.is_object();
  std::map<std::string, Value> loaded;
  if (valid) {
    for (const auto& [key, value] : doc.items()) {
      if (value.is_boolean()) {
        loaded[key] = value.get<bool>();
      } else if (value.is_number_integer()) {
        loaded[key] = value.get<int64_t>();
      } else if (value.is_string()) {
        loaded[key] = value.get<std::string>();
      } else {
        // Floats, nulls, arrays and nested objects cannot be stored, so one such entry rejects the
        // whole file instead of loading part of it.
        valid = false;
        break;
      }
    }
  }
  if (!valid) {
    auto aside = file_;
    aside += ".corrupt";
    // The rename error is ignored. The file at file_ is written afresh by the next synchronize().
    std::filesystem::rename(file_, aside, ec);
    debugLogf("user defaults: %s could not be read; starting empty, kept aside as %s", file_.c_str(),
              aside.c_str());
    return;
  }
  // The values replace the map only when every entry was valid.
  values_ = std::move(loaded);
}

bool UserDefaults::boolForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  // A nonzero integer reads as true; a text always reads as false.
  if (auto* i = std::get_if<int64_t>(&it->second)) return *i != 0;
  return false;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  if (auto* i = std::get_if<int64_t>(&it->second)) return *i;
  // A flag reads as 1 or 0; a text reads as 0.
  if (auto* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
  return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Only a stored text is returned; a flag or integer stored under the key reads as absent.
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

void UserDefaults::setBool(const std::string& key, bool value) {
  std::lock_guard lock(mutex_);
  // Setting a key replaces both its value and its type, whatever was stored there before.
  values_[key] = value;
}

void UserDefaults::setInteger(const std::string& key, int64_t value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
}

void UserDefaults::setString(const std::string& key, std::string value) {
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
}

void UserDefaults::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

bool UserDefaults::synchronize() {
  // One write at a time: writers share the temporary file, and a later snapshot must land last.
  std::lock_guard writing(writeMutex_);
  nlohmann::json doc = nlohmann::json::object();
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : values_) {
      // Each variant alternative becomes a JSON boolean, integer or string. k rebinds the key as
      // an ordinary reference so the lambda can capture it.
      std::visit([&, &k = key](const auto& v) { doc[k] = v; }, value);
    }
  }
  std::error_code ec;
  // A failure to create the folder is not checked here; it shows up as a failed write below.
  std::filesystem::create_directories(file_.parent_path(), ec);
  auto temp = file_;
  // Writing beside the target and then renaming keeps the old file whole if the write fails
  // partway.
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // A text that is not valid UTF-8 is written with U+FFFD for its bad bytes instead of throwing.
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    out.flush();
    // The stream state after flush reflects failures to open, write and flush. The partial
    // temporary file is removed.
    if (!out) {
      debugLogf("user defaults: could not write %s", temp.c_str());
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  // On POSIX file systems the rename replaces the target in one step, so readers see either the
  // old file or the new one.
  std::filesystem::rename(temp, file_, ec);
  if (ec) {
    debugLogf("user defaults: could not replace %s", file_.c_str());
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace foundation
