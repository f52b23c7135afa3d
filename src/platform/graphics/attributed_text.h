// Text whose runs carry their own font and colour.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/color.h"
#include "platform/graphics/font.h"

namespace graphics {

// One stretch of text with a single style: by default the 17-point system font, black, not
// underlined.
struct TextRun {
  std::string text;  // UTF-8
  Font font = Font::systemFont(17);
  Color color = Color::black();
  bool underline = false;
  bool operator==(const TextRun&) const = default;
};

struct AttributedText {
  std::vector<TextRun> runs;

  // Joins the runs' texts in order, with nothing between them.
  std::string plainText() const {
    std::string all;
    for (const TextRun& run : runs) all += run.text;
    return all;
  }
  // True when every run's text is empty, even if runs are present.
  bool empty() const { return plainText().empty(); }
  bool operator==(const AttributedText&) const = default;
};

}  // namespace graphics
