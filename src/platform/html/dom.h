// Internal to platform/html: HTML text to a tree of elements and text, in time linear in the input.
//
// The tokenizer is our own rather than libxml2's HTML parser, whose known costs on hostile input are not
// linear (stray end tags, tens of thousands of attributes) and which stops at a NUL byte. It follows the
// HTML tokenizer's rules where notes depend on them: tag and attribute names are case-insensitive,
// attribute values may be quoted or bare, character references are decoded in text and values, the
// content of raw-text elements (script, style, title, iframe, textarea, xmp, noembed, noframes) is
// never parsed as markup (xmp keeps it as its text, not decoded; textarea as its text, decoded, less a
// line feed right after its start tag; the others drop it), everything after a plaintext start tag is
// that element's text, a line feed right after a pre or listing start tag is dropped, comments (ended as HTML ends them: by "-->" or "--!>", at once by "<!-->" and "<!--->", or by
// the end of the input), doctypes and processing instructions are skipped.
//
// Tree building is forgiving but simpler than HTML's: an end tag closes the nearest open element of its
// name and everything opened inside it (an end tag with no such element is ignored); a new li, tr, td or
// th closes the open one of its list, table or row; a block element closes a p that is the current
// element; a new a closes an open a; void elements (br, img, hr, ...) never hold content. Elements deeper
// than kMaxDepth are not opened (their content joins the deepest open element), so no later pass needs
// recursion or more memory per level than a few words.
//
// Every step either consumes input or opens or closes an element once, so the time is linear; each
// element keeps at most kMaxAttributes attributes (the first of each name wins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace html::detail {

inline constexpr size_t kMaxDepth = 512;
inline constexpr size_t kMaxAttributes = 64;
inline constexpr size_t kMaxAttributeNameBytes = 64;

struct Node {
  static constexpr int32_t kNone = -1;
  // Lower-case tag name; empty for a text node.
  std::string name;
  // Decoded text (text nodes) .
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;  // lower-case names, decoded values
  int32_t parent = kNone;
  int32_t firstChild = kNone;
  int32_t lastChild = kNone;
  int32_t next = kNone;

  bool isText() const { return name.empty(); }
  // The attribute's value, or nullptr.
  const std::string* attribute(std::string_view attributeName) const;
};

// The tree: nodes[0] is the root (a "body" element that holds the whole fragment).
struct Tree {
  std::deque<Node> nodes;
  // Work done, for tests that show the linear bound: input bytes examined plus elements opened and closed.
  uint64_t operations = 0;
};

// REQUIRES: `html` is valid UTF-8 without NUL or carriage returns (cleanUtf8).
Tree parseTree(std::string_view html);

bool isVoidElement(std::string_view name);

}  // namespace html::detail
