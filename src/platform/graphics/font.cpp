/*
 * Turns a phone-style font name into a family and a weight by splitting it at its last hyphen.
 */
#include "platform/graphics/font.h"

namespace graphics {

Font Font::named(const std::string& name, double size) {
  const size_t hyphen = name.rfind('-');
  // With no hyphen, or only a leading one, the whole name is kept as a regular family.
  if (hyphen == std::string::npos || hyphen == 0) return Font(name, size, Weight::Regular);
  const std::string style = name.substr(hyphen + 1);
  const bool heavy = style.starts_with("Bold") || style.find("Black") != std::string::npos ||
                     style.find("Heavy") != std::string::npos;
  const Weight weight = heavy ? Weight::Bold : Weight::Regular;
  return Font(name.substr(0, hyphen), size, weight);
}

}  // namespace graphics
