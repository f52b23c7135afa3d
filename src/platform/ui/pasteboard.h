// The general pasteboard that copy, cut and paste go through.
//
// One process-wide pasteboard, in memory until the window installs the desktop clipboard in its place.
// A pasteboard holds a text, and may hold a URL besides (a URL copied as such). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  virtual std::optional<std::string> string() const = 0;
  // Replaces the contents with the text.
  virtual void setString(std::string text) = 0;
  // A value of the URL kind, when one was copied as a URL.
  virtual std::optional<std::string> url() const = 0;
  // Replaces the contents with the URL (its text is the URL too).
  virtual void setUrl(std::string url) = 0;

  static Pasteboard& general();
  // nullptr puts back a fresh in-memory pasteboard.
  static void setGeneral(std::shared_ptr<Pasteboard> pasteboard);
};

class MemoryPasteboard final : public Pasteboard {
 public:
  std::optional<std::string> string() const override { return text_; }
  void setString(std::string text) override {
    text_ = std::move(text);
    url_.reset();
  }
  std::optional<std::string> url() const override { return url_; }
  void setUrl(std::string url) override {
    text_ = url;
    url_ = std::move(url);
  }

 private:
  std::optional<std::string> text_;
  std::optional<std::string> url_;
};

}  // namespace ui
