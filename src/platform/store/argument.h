// The values that fill the "%@" places of a predicate, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/store/field.h"

namespace store {

// A text, an integer or a flag (YES/NO), or a list of texts for "IN". An absent text (std::nullopt)
// matches only absent texts under "==". A text is compared with text attributes, an integer with
// integer attributes, a flag with flag attributes; an integer 0 or 1 is also accepted for a flag.
class Argument {
 public:
  using Texts = std::vector<std::string>;
  using Data = std::variant<std::monostate, std::string, int64_t, bool, Texts>;

  Argument(const char* text) : data_(std::string(text)) {}
  Argument(std::string text) : data_(std::move(text)) {}
  Argument(std::string_view text) : data_(std::string(text)) {}
  Argument(const std::optional<std::string>& text) : data_(text ? Data(*text) : Data()) {}
  Argument(std::nullopt_t) {}
  Argument(bool flag) : data_(flag) {}
  Argument(int number) : data_(int64_t{number}) {}
  Argument(long number) : data_(int64_t{number}) {}
  Argument(long long number) : data_(int64_t{number}) {}
  Argument(Texts texts) : data_(std::move(texts)) {}
  Argument(const std::vector<std::string_view>& texts) : data_(Texts(texts.begin(), texts.end())) {}
  // The value of a record's attribute.
  template <class T>
  Argument(const Field<T>& attribute) : Argument(attribute.get()) {}

  const Data& data() const { return data_; }

 private:
  Data data_;
};

using Arguments = std::vector<Argument>;

}  // namespace store
