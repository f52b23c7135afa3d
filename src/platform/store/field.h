// The attribute members of records: a value that tells its record's context when it is written.
//
// A record a context hands out has every attribute attached to that record's change mark; the first
// write that changes a value marks the record, so a save (and every query that must see unsaved
// changes) visits the marked records only, whatever the number of records the context holds. Every
// way of writing goes through the field: assignment, the integer operators, reset(). Reading gives
// the value as const (conversion, get(), and for texts the optional's reading operations), so the
// value can never be changed behind the field's back.
//
// A field made any other way (a record on the stack, a copy of a record) belongs to no context and
// tracks nothing: copying a field copies its value only.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace store {

template <class R>
class Entity;

namespace detail {

// The change mark of one record handed out by a context (the record's deleter derives from it).
struct Tracker {
  // The record was written since it last matched what the file holds. Tracked for saved rows only:
  // a record not saved yet is written whole by the next save anyway.
  bool changed = false;
};

// Marks the record of `tracker` changed and tells its context. Called on the record's thread, before
// the first change is made.
void recordWritten(Tracker& tracker) noexcept;

}  // namespace detail

template <class T>
class Field;

template <class T>
inline constexpr bool kIsField = false;
template <class T>
inline constexpr bool kIsField<Field<T>> = true;

template <class T>
class Field {
 public:
  using value_type = T;

  Field() = default;
  template <class U = T>
    requires(!kIsField<std::remove_cvref_t<U>> && std::constructible_from<T, U &&>)
  Field(U&& value) : value_(std::forward<U>(value)) {}
  Field(const Field& other) : value_(other.value_) {}
  Field(Field&& other) noexcept : value_(std::move(other.value_)) {}
  ~Field() = default;

  Field& operator=(const Field& other) {
    if (this != &other) assign(T(other.value_));
    return *this;
  }
  Field& operator=(Field&& other) {
    if (this != &other) assign(std::move(other.value_));
    return *this;
  }
  template <class U = T>
    requires(!kIsField<std::remove_cvref_t<U>> && std::constructible_from<T, U &&>)
  Field& operator=(U&& value) {
    assign(T(std::forward<U>(value)));
    return *this;
  }

  const T& get() const noexcept { return value_; }
  operator const T&() const noexcept { return value_; }

  // Texts: the reading side of std::optional, and reset().
  bool has_value() const noexcept
    requires requires(const T& t) { t.has_value(); }
  {
    return value_.has_value();
  }
  explicit operator bool() const noexcept
    requires requires(const T& t) { t.has_value(); }
  {
    return value_.has_value();
  }
  const auto& operator*() const noexcept
    requires requires(const T& t) { *t; }
  {
    return *value_;
  }
  const auto* operator->() const noexcept
    requires requires(const T& t) { t.operator->(); }
  {
    return value_.operator->();
  }
  const auto& value() const
    requires requires(const T& t) { t.value(); }
  {
    return value_.value();
  }
  template <class U>
  auto value_or(U&& fallback) const
    requires requires(const T& t) { t.value_or(std::forward<U>(fallback)); }
  {
    return value_.value_or(std::forward<U>(fallback));
  }
  void reset()
    requires requires(T& t) { t.reset(); }
  {
    assign(T());
  }

  // Integers.
  Field& operator+=(T n)
    requires(std::integral<T> && !std::same_as<T, bool>)
  {
    assign(static_cast<T>(value_ + n));
    return *this;
  }
  Field& operator-=(T n)
    requires(std::integral<T> && !std::same_as<T, bool>)
  {
    assign(static_cast<T>(value_ - n));
    return *this;
  }
  Field& operator++()
    requires(std::integral<T> && !std::same_as<T, bool>)
  {
    return *this += 1;
  }
  Field& operator--()
    requires(std::integral<T> && !std::same_as<T, bool>)
  {
    return *this -= 1;
  }
  T operator++(int)
    requires(std::integral<T> && !std::same_as<T, bool>)
  {
    T old = value_;
    *this += 1;
    return old;
  }
  T operator--(int)
    requires(std::integral<T> && !std::same_as<T, bool>)
  {
    T old = value_;
    *this -= 1;
    return old;
  }

  friend bool operator==(const Field& a, const Field& b) { return a.value_ == b.value_; }
  friend bool operator==(const Field& a, const T& b) { return a.value_ == b; }
  // Other values the attribute's value can be made from ("x", std::nullopt, 3).
  template <class U>
    requires(!kIsField<U> && std::constructible_from<T, const U&> && requires(const T& t, const U& u) {
      { t == u } -> std::convertible_to<bool>;
    })
  friend bool operator==(const Field& a, const U& b) {
    return a.value_ == b;
  }
  friend auto operator<=>(const Field& a, const Field& b)
    requires std::three_way_comparable<T>
  {
    return a.value_ <=> b.value_;
  }
  friend auto operator<=>(const Field& a, const T& b)
    requires std::three_way_comparable<T>
  {
    return a.value_ <=> b;
  }
  template <class U>
    requires(!kIsField<U> && std::constructible_from<T, const U&> && std::three_way_comparable<T>)
  friend auto operator<=>(const Field& a, const U& b) {
    return a.value_ <=> T(b);
  }

 private:
  template <class R>
  friend class Entity;

  // Writes without marking: the store's own writes of what the file holds.
  T& raw() noexcept { return value_; }
  void attach(detail::Tracker* tracker) noexcept { tracker_ = tracker; }

  void assign(T&& value) {
    if (value == value_) return;
    // Before the change: the first write lets the context keep the record's unchanged row.
    if (tracker_ != nullptr && !tracker_->changed) detail::recordWritten(*tracker_);
    value_ = std::move(value);
  }

  T value_{};
  detail::Tracker* tracker_ = nullptr;
};

// A text attribute: absent (never set, NULL in the file) is not the same as empty.
using Text = Field<std::optional<std::string>>;
// An integer attribute (0 when never set).
using Integer = Field<int64_t>;
// A flag (NO when never set).
using Flag = Field<bool>;

// For test failure messages and logs: a text prints its value or "(absent)".
std::ostream& operator<<(std::ostream& out, const Text& text);
std::ostream& operator<<(std::ostream& out, const Integer& number);
std::ostream& operator<<(std::ostream& out, const Flag& flag);

}  // namespace store
