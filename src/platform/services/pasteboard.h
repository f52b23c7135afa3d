// The general pasteboard: what the user last copied, as typed values.
//
// An item may carry a URL value, a text value, or both (a copied link is both). Readers ask for the type
// they want; a type that was not copied reads absent. The window's implementation is the GTK clipboard;
// MemoryPasteboard keeps the values in memory (tests, and the process until the window installs its own).
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace services {

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  // The pasteboard of the process: the installed one, else a MemoryPasteboard made on first use.
  static Pasteboard& general();
  // Replaces the general pasteboard (nullptr: back to a fresh MemoryPasteboard).
  static void install(std::shared_ptr<Pasteboard> pasteboard);

  virtual std::optional<std::string> url() const = 0;
  virtual std::optional<std::string> string() const = 0;
  // Each setter replaces the whole item: after setString the pasteboard holds no URL, and the other way
  // round (setUrl also offers the URL as text, as a copied link does).
  virtual void setUrl(std::string url) = 0;
  virtual void setString(std::string text) = 0;
};

class MemoryPasteboard final : public Pasteboard {
 public:
  std::optional<std::string> url() const override { return url_; }
  std::optional<std::string> string() const override { return string_; }
  void setUrl(std::string url) override;
  void setString(std::string text) override;

 private:
  std::optional<std::string> url_;
  std::optional<std::string> string_;
};

}  // namespace services
