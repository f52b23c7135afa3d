// Fonts: a family, a size in points and a weight. A family that is not installed falls back to a similar
// installed one when the text is measured or drawn (fontconfig's matching), so any name is accepted.
#pragma once

#include <string>

namespace graphics {

class Font {
 public:
  enum class Weight { Regular, Bold };

  // The system font (a sans-serif family covering Chinese) of `size` points.
  static Font systemFont(double size) { return Font(kSystemFamily, size, Weight::Regular); }
  static Font boldSystemFont(double size) { return Font(kSystemFamily, size, Weight::Bold); }
  // A font by the phone's name, such as "Helvetica-Bold": a "-Bold" suffix (or "Bold" after a hyphen,
  // like "-BoldMT") selects the bold weight of the family before the hyphen, and so does a heavier style
  // ("-CondensedBlack", "-Heavy"), the heaviest weight there is.
  static Font named(const std::string& name, double size);

  const std::string& family() const { return family_; }
  double pointSize() const { return size_; }
  Weight weight() const { return weight_; }
  bool isBold() const { return weight_ == Weight::Bold; }
  bool isSystemFont() const { return family_ == kSystemFamily; }
  Font withSize(double size) const { return Font(family_, size, weight_); }

  bool operator==(const Font&) const = default;

  // The family list of the system font (pango syntax, first installed match wins).
  static constexpr const char* kSystemFamily = "Noto Sans CJK SC, sans-serif";

 private:
  Font(std::string family, double size, Weight weight) : family_(std::move(family)), size_(size), weight_(weight) {}

  std::string family_;
  double size_;
  Weight weight_;
};

}  // namespace graphics
