// The colours the screens share. A screen takes a shared colour from here rather than spelling its text, so
// that one colour has one value everywhere (compare with ==, draw pixel for pixel the same).
// Colours that belong to one screen alone stay with that screen; the subjects' colours are in course_utils.h.
#pragma once

#include "platform/graphics/color.h"

namespace palette {

// The product's green ("#1abc87"): the review screen, buttons and links, highlighted numbers, the account
// screens' actions, the settings' header.
inline constexpr graphics::Color kGreen = graphics::Color::fromRGBA8(0x1a, 0xbc, 0x87);
// The light bar grey ("#efefef"): the navigation bar, the home tab bar and title rows, the search and review
// result backgrounds.
inline constexpr graphics::Color kBarGrey = graphics::Color::fromRGBA8(0xef, 0xef, 0xef);
// The page grey ("#eeeeee"): screen backgrounds and the bands between list rows.
inline constexpr graphics::Color kPageGrey = graphics::Color::fromRGBA8(0xee, 0xee, 0xee);
// The bar title grey ("#7d7d7d"): navigation bar titles and the selected home tab.
inline constexpr graphics::Color kBarTitleGrey = graphics::Color::fromRGBA8(0x7d, 0x7d, 0x7d);
// The name grey ("#8d8d8d"): subject and set names and captions.
inline constexpr graphics::Color kNameGrey = graphics::Color::fromRGBA8(0x8d, 0x8d, 0x8d);
// The header grey ("#ececec"): the review result's header and separators, the subject filter's empty badge.
inline constexpr graphics::Color kHeaderGrey = graphics::Color::fromRGBA8(0xec, 0xec, 0xec);
// The form grey ("#f1f1f1"): the account screens' background.
inline constexpr graphics::Color kFormGrey = graphics::Color::fromRGBA8(0xf1, 0xf1, 0xf1);
// The platform's light grey ("#aaaaaa"): separator lines and faint labels.
inline constexpr graphics::Color kLightGrey = graphics::Color::fromRGBA8(0xaa, 0xaa, 0xaa);

}  // namespace palette
