#include "platform/html/dom.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/html/css.h"
#include "platform/html/text_cleaning.h"

namespace html::detail {

const std::string* Node::attribute(std::string_view attributeName) const {
  for (const auto& [key, value] : attributes) {
    if (key == attributeName) return &value;
  }
  return nullptr;
}

bool isVoidElement(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kVoid = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                             "keygen", "link", "meta", "param", "source", "track", "wbr", "basefont"};
  return std::find(kVoid.begin(), kVoid.end(), name) != kVoid.end();
}

namespace {

bool isRawText(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kRaw = {"script", "style", "title", "iframe", "textarea", "xmp", "noembed", "noframes"};
  return std::find(kRaw.begin(), kRaw.end(), name) != kRaw.end();
}

// Block elements whose start closes a p that is the current element.
bool closesParagraph(std::string_view name) {
  static constexpr std::array<std::string_view, 20> kBlocks = {
      "p",  "div", "ul", "ol", "li", "table", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "listing",
      "xmp", "plaintext", "hr", "center", "dl"};
  return std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end();
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

class Builder {
 public:
  explicit Builder(std::string_view input) : in_(input) {
    tree_.nodes.emplace_back();
    tree_.nodes[0].name = "body";
    stack_.push_back(0);
  }

  Tree run() {
    while (pos_ < in_.size()) {
      const size_t lt = in_.find('<', pos_);
      const size_t textEnd = lt == std::string_view::npos ? in_.size() : lt;
      if (textEnd > pos_) addText(in_.substr(pos_, textEnd - pos_));
      tree_.operations += textEnd - pos_;
      pos_ = textEnd;
      if (pos_ < in_.size()) markup();
    }
    tree_.operations += in_.size();
    return std::move(tree_);
  }

 private:
  // At "<".
  void markup() {
    dropLineFeed_ = false;
    const size_t start = pos_;
    const char next = start + 1 < in_.size() ? in_[start + 1] : '\0';
    if (in_.substr(start, 4) == "<!--") {
      skipComment(start + 4);
    } else if (next == '!' || next == '?') {
      skipPast(">", start + 2);
    } else if (next == '/') {
      endTag();
    } else if (isAsciiLetter(next)) {
      startTag();
    } else {
      addText("<");
      pos_ = start + 1;
    }
  }

  // Skips a comment whose text starts at `from` (just after "<!--") and its end: "-->" or "--!>" (with
  // any dashes before the ">"), or at once for "<!-->" and "<!--->"; the end of the input ends it too.
  void skipComment(size_t from) {
    size_t i = from;
    if (i < in_.size() && in_[i] == '>') {
      pos_ = i + 1;
      return;
    }
    if (i + 1 < in_.size() && in_[i] == '-' && in_[i + 1] == '>') {
      pos_ = i + 2;
      return;
    }
    // Every "-" run of two or more ends the comment when ">" or "!>" follows it; dashes within the
    // opening "<!--" do not count (they end a comment only as above).
    while (i < in_.size()) {
      const size_t dash = in_.find("--", i);
      if (dash == std::string_view::npos) break;
      size_t after = dash + 2;
      while (after < in_.size() && in_[after] == '-') ++after;
      if (after < in_.size() && in_[after] == '>') {
        pos_ = after + 1;
        return;
      }
      if (after + 1 < in_.size() && in_[after] == '!' && in_[after + 1] == '>') {
        pos_ = after + 2;
        return;
      }
      i = after;
    }
    pos_ = in_.size();
  }

  void skipPast(std::string_view end, size_t from) {
    const size_t found = in_.find(end, std::min(from, in_.size()));
    pos_ = found == std::string_view::npos ? in_.size() : found + end.size();
  }

  std::string tagName() {
    const size_t begin = pos_;
    while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>') ++pos_;
    return css::lower(in_.substr(begin, pos_ - begin));
  }

  // Reads attributes up to and past ">" (or to the end). Returns whether the tag ended in "/>".
  bool attributes(Node* element) {
    bool selfClosing = false;
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (isSpace(c)) {
        ++pos_;
        continue;
      }
      if (c == '>') {
        ++pos_;
        return selfClosing;
      }
      if (c == '/') {
        selfClosing = true;
        ++pos_;
        continue;
      }
      selfClosing = false;
      const size_t nameStart = pos_++;  // the first character may be "="
      while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>' && in_[pos_] != '=') ++pos_;
      const std::string_view name = in_.substr(nameStart, pos_ - nameStart);
      while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
      std::string_view value;
      if (pos_ < in_.size() && in_[pos_] == '=') {
        ++pos_;
        while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
        if (pos_ < in_.size() && (in_[pos_] == '"' || in_[pos_] == '\'')) {
          const char quote = in_[pos_++];
          const size_t close = in_.find(quote, pos_);
          const size_t end = close == std::string_view::npos ? in_.size() : close;
          value = in_.substr(pos_, end - pos_);
          pos_ = close == std::string_view::npos ? in_.size() : close + 1;
        } else {
          const size_t valueStart = pos_;
          while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '>') ++pos_;
          value = in_.substr(valueStart, pos_ - valueStart);
        }
      }
      if (element != nullptr) keepAttribute(*element, name, value);
    }
    return selfClosing;
  }

  static void keepAttribute(Node& element, std::string_view name, std::string_view value) {
    if (element.attributes.size() >= kMaxAttributes || name.size() > kMaxAttributeNameBytes) return;
    std::string key = css::lower(name);
    if (element.attribute(key) != nullptr) return;
    std::string decoded;
    decoded.reserve(value.size());
    appendDecoded(decoded, value, true);
    element.attributes.emplace_back(std::move(key), std::move(decoded));
  }

  void startTag() {
    ++pos_;  // "<"
    Node element;
    element.name = tagName();
    attributes(&element);
    const std::string name = element.name;
    prepareFor(name);
    const int32_t index = append(std::move(element));
    // HTML ignores a line feed that is the very next token after these start tags (so that the content
    // may start on the tag's next line); any other token in between keeps it.
    dropLineFeed_ = name == "pre" || name == "listing";
    if (name == "plaintext") {  // everything after its start tag is its text; no end tag ends it
      addRawText(index, in_.substr(pos_));
      pos_ = in_.size();
      return;
    }
    if (isRawText(name)) {
      const std::string_view content = rawText(name);
      // xmp shows its content as text, undecoded. A textarea's (RCDATA) is its value, with character
      // references decoded and, as after pre, a line feed right after the start tag dropped. The others
      // show none of theirs (hidden, or an iframe's fallback).
      if (name == "xmp") addRawText(index, content);
      else if (name == "textarea") addRawText(index, content.starts_with('\n') ? content.substr(1) : content, true);
      return;
    }
    if (isVoidElement(name) || stack_.size() >= kMaxDepth) return;
    open(index);
  }

  // Adds `raw`, decoded or not, as the text of element `index` (to the deepest open element when `index`
  // is too deep to be opened).
  void addRawText(int32_t index, std::string_view raw, bool decode = false) {
    if (raw.empty()) return;
    const bool opened = stack_.size() < kMaxDepth;
    if (opened) open(index);
    addText(raw, decode);
    if (opened) popTo(stack_.size());
  }

  void endTag() {
    pos_ += 2;  // "</"
    if (pos_ < in_.size() && in_[pos_] == '>') {
      ++pos_;
      return;
    }
    if (pos_ >= in_.size() || !isAsciiLetter(in_[pos_])) {
      skipPast(">", pos_);
      return;
    }
    const std::string name = tagName();
    attributes(nullptr);
    if (name == "br") {  // "</br>" is read as "<br>"
      Node br;
      br.name = "br";
      append(std::move(br));
      return;
    }
    closeNearest(name);
  }

  // The content of a raw-text element, up to its end tag (case-insensitive), which is consumed too; the
  // whole rest of the input without one.
  std::string_view rawText(std::string_view name) {
    const size_t start = pos_;
    while (pos_ < in_.size()) {
      const size_t lt = in_.find("</", pos_);
      if (lt == std::string_view::npos) break;
      size_t k = 0;
      while (k < name.size() && lt + 2 + k < in_.size() && lowerAscii(in_[lt + 2 + k]) == name[k]) ++k;
      const size_t after = lt + 2 + k;
      if (k == name.size() && (after >= in_.size() || isSpace(in_[after]) || in_[after] == '/' || in_[after] == '>')) {
        pos_ = after;
        attributes(nullptr);
        return in_.substr(start, lt - start);
      }
      pos_ = lt + 2;
    }
    pos_ = in_.size();
    return in_.substr(start);
  }

  // The implicit closes a start tag of `name` causes.
  void prepareFor(const std::string& name) {
    if (closesParagraph(name) && tree_.nodes[size_t(stack_.back())].name == "p") popTo(stack_.size() - 1);
    if (name == "li") closeWithin("li", {"ul", "ol"});
    else if (name == "tr") closeWithin("tr", {"table"});
    else if (name == "td" || name == "th") {
      closeWithin("td", {"tr", "table"});
      closeWithin("th", {"tr", "table"});
    } else if (name == "a") closeWithin("a", {});
  }

  // Closes the nearest open `name` when it lies deeper than every open element of `boundaries`.
  void closeWithin(const std::string& name, std::initializer_list<const char*> boundaries) {
    const size_t depth = nearest(name);
    if (depth == 0) return;
    for (const char* boundary : boundaries) {
      if (nearest(boundary) > depth) return;
    }
    popTo(depth);
  }

  // The stack depth (index + 1) of the nearest open element of that name; 0 when none.
  size_t nearest(const std::string& name) const {
    const auto found = open_.find(name);
    return found == open_.end() || found->second.empty() ? 0 : found->second.back() + 1;
  }

  void closeNearest(const std::string& name) {
    const size_t depth = nearest(name);
    if (depth != 0) popTo(depth);
  }

  // Pops every open element from the top down to and including the one at stack index depth - 1.
  void popTo(size_t depth) {
    while (stack_.size() >= depth && stack_.size() > 1) {
      const int32_t top = stack_.back();
      open_[tree_.nodes[size_t(top)].name].pop_back();
      stack_.pop_back();
      ++tree_.operations;
    }
  }

  void open(int32_t index) {
    open_[tree_.nodes[size_t(index)].name].push_back(stack_.size());
    stack_.push_back(index);
    ++tree_.operations;
  }

  int32_t append(Node node) {
    const int32_t parent = stack_.back();
    const auto index = int32_t(tree_.nodes.size());
    node.parent = parent;
    tree_.nodes.push_back(std::move(node));
    Node& p = tree_.nodes[size_t(parent)];
    if (p.lastChild == Node::kNone) p.firstChild = index;
    else tree_.nodes[size_t(p.lastChild)].next = index;
    p.lastChild = index;
    return index;
  }

  // Text, with its character references decoded unless `decode` is false (raw text).
  void addText(std::string_view raw, bool decode = true) {
    Node& parent = tree_.nodes[size_t(stack_.back())];
    std::string* text = nullptr;
    if (parent.lastChild != Node::kNone && tree_.nodes[size_t(parent.lastChild)].isText()) {
      text = &tree_.nodes[size_t(parent.lastChild)].text;
    } else {
      Node node;
      text = &tree_.nodes[size_t(append(std::move(node)))].text;
    }
    if (!decode) {
      text->append(raw);
      return;
    }
    if (!dropLineFeed_) {
      appendDecoded(*text, raw, false);
      return;
    }
    dropLineFeed_ = false;
    std::string decoded;
    appendDecoded(decoded, raw, false);
    text->append(decoded, !decoded.empty() && decoded.front() == '\n' ? 1 : 0);
  }

  std::string_view in_;
  size_t pos_ = 0;
  bool dropLineFeed_ = false;  // just after a pre or listing start tag
  Tree tree_;
  std::vector<int32_t> stack_;  // open elements, the root first
  std::unordered_map<std::string, std::vector<size_t>> open_;  // name -> stack indices, innermost last
};

}  // namespace

Tree parseTree(std::string_view html) { return Builder(html).run(); }

}  // namespace html::detail
