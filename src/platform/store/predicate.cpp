/*
 * Compiles a predicate text for one entity into two forms that give the same result: an SQL WHERE
 * clause with one "?" per "%@", and a tree of nodes that is evaluated on rows in memory. A
 * recursive-descent parser builds both in one pass, appending SQL to the clause as it returns each
 * node and recording one slot per argument in the order its "?" appears. compile keeps each result
 * per entity address and text under a mutex, so repeated compiles share one Predicate. values
 * turns the arguments of one use into bound cells and sorted IN lists, which the statement and
 * matches both read.
 */
#include "platform/store/predicate.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/store/sqlite.h"

namespace store::detail {
namespace {

using Op = Predicate::Op;
using Node = Predicate::Node;

// One entry of the operator table: the spelling, matched case-insensitively against a whole token,
// the node's op, and the SQL template.
struct Comparison {
  std::string_view token;
  Op op;
  std::string_view sql;  // "%s" stands for the column
};

// "==" and "!=" are null-safe (IS, IS NOT), so an absent text compares like any other value. CONTAINS
// compares bytes: instr() on texts steps by whole UTF-8 characters (it never finds a needle that starts
// inside a character), on blobs by bytes, like the test in memory. IN reads its list from one bound
// JSON array, so a list of any length is one statement text and one query.
constexpr Comparison kComparisons[] = {
    {"==", Op::Equal, "%s IS ?"},
    {"=", Op::Equal, "%s IS ?"},
    {"!=", Op::NotEqual, "%s IS NOT ?"},
    {"<=", Op::LessEqual, "%s <= ?"},
    {">=", Op::GreaterEqual, "%s >= ?"},
    {"<", Op::Less, "%s < ?"},
    {">", Op::Greater, "%s > ?"},
    {"CONTAINS", Op::Contains, "instr(CAST(%s AS BLOB), CAST(? AS BLOB)) > 0"},
    {"IN", Op::In, "%s IN (SELECT value FROM json_each(?))"},
};

// Compares byte by byte through toupper on unsigned char, so keywords are accepted in any case
// ("and" matches "AND"); texts of different lengths never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Recursive descent over: or := and ("OR" and)*; and := factor ("AND" factor)*;
// factor := "(" or ")" | attribute comparison "%@".
class Parser {
 public:
  // Reads the first token at once, so token_ is filled before parse starts; text_ is a view, so
  // the caller's text must outlive the parser.
  Parser(const EntityDescription& entity, std::string_view text) : entity_(entity), text_(text) { next(); }

  Node parse(std::string& where, std::vector<Predicate::Slot>& slots) {
    where_ = &where;
    slots_ = &slots;
    Node root = parseJoin(Op::Or);
    // Anything left after a full expression is an error, e.g. the ")" in "a == %@ )"; the end of
    // the text is the empty token.
    if (!token_.empty()) error("unexpected \"" + std::string(token_) + "\"");
    return root;
  }

 private:
  // start marks where this join's SQL begins, so the whole join can be wrapped in parentheses once
  // its last operand is known. Traced: "a == %@ OR b == %@ AND c == %@" gives ("a" IS ? OR ("b" IS
  // ? AND "c" IS ?)), with AND binding tighter.
  Node parseJoin(Op join) {
    std::string_view keyword = join == Op::Or ? "OR" : "AND";
    size_t start = where_->size();
    Node first = join == Op::Or ? parseJoin(Op::And) : parseFactor();
    // A single operand returns as it is: no join node and no parentheses in the clause.
    if (!equalsIgnoringCase(token_, keyword)) return first;
    Node node{join};
    node.children.push_back(std::move(first));
    while (equalsIgnoringCase(token_, keyword)) {
      next();
      *where_ += join == Op::Or ? " OR " : " AND ";
      node.children.push_back(join == Op::Or ? parseJoin(Op::And) : parseFactor());
    }
    where_->insert(start, "(");
    *where_ += ")";
    return node;
  }

  Node parseFactor() {
    // A group restarts at the lowest precedence; its SQL needs no parentheses of its own, because
    // every join it contains is wrapped already.
    if (token_ == "(") {
      next();
      Node inner = parseJoin(Op::Or);
      expect(")");
      return inner;
    }
    // The token must name an attribute of the entity; this also rejects a stray token or the end
    // of the text in this position.
    auto attribute = entity_.indexOf(token_);
    if (!attribute) error("unknown attribute \"" + std::string(token_) + "\" of " + entity_.name());
    std::string column = sql::quoted(token_);
    next();
    const Comparison* comparison = nullptr;
    // Tokens are whole runs of operator characters, so "<=" never matches "<", and a run such as
    // "=<" matches no entry and is reported.
    for (const auto& c : kComparisons) {
      if (equalsIgnoringCase(token_, c.token)) comparison = &c;
    }
    if (comparison == nullptr) error("expected a comparison, found \"" + std::string(token_) + "\"");
    AttributeType type = entity_.attributes()[*attribute].type;
    // CONTAINS and IN are accepted only on text attributes, because the in-memory tests read the
    // cell as a string.
    const bool textOnly = comparison->op == Op::Contains || comparison->op == Op::In;
    if (textOnly && type != AttributeType::Text) error(std::string(comparison->token) + " needs a text attribute");
    next();
    // The only operand is "%@", so values never enter the SQL text; each one is bound as a
    // parameter.
    expect("%@");
    std::string_view sql = comparison->sql;
    // Splices the column in at "%s", e.g. "%s <= ?" with "age" gives "age" <= ? (quoted).
    size_t at = sql.find("%s");
    *where_ += std::string(sql.substr(0, at)) + column + std::string(sql.substr(at + 2));
    // The slot index is this argument's position, because clause text and slots are appended left
    // to right together.
    slots_->push_back({type, comparison->op == Op::In});
    return Node{comparison->op, *attribute, slots_->size() - 1, {}};
  }

  void expect(std::string_view token) {
    if (token_ != token) error("expected \"" + std::string(token) + "\"");
    next();
  }

  // Tokens: names, "%@", parentheses, and runs of comparison characters.
  void next() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) ++position_;
    size_t start = position_;
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto isOperator = [](char c) { return c == '=' || c == '!' || c == '<' || c == '>'; };
    // At the end of the text no character is consumed and the token is empty.
    if (position_ < text_.size()) {
      char c = text_[position_];
      if (isName(c)) {
        while (position_ < text_.size() && isName(text_[position_])) ++position_;
      } else if (isOperator(c)) {
        while (position_ < text_.size() && isOperator(text_[position_])) ++position_;
      } else if (c == '%' && position_ + 1 < text_.size() && text_[position_ + 1] == '@') {
        position_ += 2;
      } else {
        // Any other character is a one-character token: "(", ")" or a stray character that the
        // grammar then rejects.
        ++position_;
      }
    }
    token_ = text_.substr(start, position_ - start);
  }

  // Every parse error carries the whole predicate text.
  [[noreturn]] void error(const std::string& what) const {
    throw std::logic_error("predicate \"" + std::string(text_) + "\": " + what);
  }

  const EntityDescription& entity_;
  std::string_view text_;
  size_t position_ = 0;
  std::string_view token_;
  // Null until parse points them at the caller's clause and slots.
  std::string* where_ = nullptr;
  std::vector<Predicate::Slot>* slots_ = nullptr;
};

// position is 0-based; the message counts arguments from 1.
[[noreturn]] void mismatch(size_t position) {
  throw std::logic_error("predicate argument " + std::to_string(position + 1) + " does not fit its attribute");
}

// An absent argument becomes an absent cell for any type. A text fits only a text attribute; a
// bool becomes 0 or 1 and an integer fits any other attribute, with a Flag taking only 0 or 1, so
// 2 against a Flag throws.
Value cellOf(const Argument& argument, AttributeType type, size_t position) {
  return std::visit(
      [&](const auto& v) -> Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return Value();
        } else if constexpr (std::is_same_v<T, std::string>) {
          if (type != AttributeType::Text) mismatch(position);
          return Value(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          if (type == AttributeType::Text) mismatch(position);
          return Value(int64_t{v});
        } else if constexpr (std::is_same_v<T, int64_t>) {
          if (type == AttributeType::Text || (type == AttributeType::Flag && v != 0 && v != 1)) mismatch(position);
          return Value(v);
        } else {
          mismatch(position);  // a list where one value belongs
        }
      },
      argument.data());
}

// `texts` as a JSON array of strings. Bytes from 0x80 up pass unchanged, so every text comes back out of
// json_each() byte for byte.
std::string jsonArray(const std::vector<std::string>& texts) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (const auto& text : texts) {
    // After the "[" the size exceeds 1, so a comma goes before every element but the first; an
    // empty list gives "[]", which no row matches.
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (byte < 0x20) {
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
      } else {
        out += c;
      }
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace

std::shared_ptr<const Predicate> Predicate::compile(const EntityDescription& entity, std::string_view text) {
  // Entries are never removed, so a compiled predicate lives as long as the program.
  static std::mutex mutex;
  static std::map<std::pair<const EntityDescription*, std::string>, std::shared_ptr<const Predicate>, std::less<>>
      cache;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(&entity, std::string(text));
  if (auto found = cache.find(key); found != cache.end()) return found->second;

  // The constructor is private, which make_shared cannot reach.
  auto compiled = std::shared_ptr<Predicate>(new Predicate());
  compiled->text_ = text;
  // A text of only whitespace compiles to "1" with no tree and no slots, so it takes no arguments
  // and matches every row.
  bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank) {
    compiled->where_ = "1";
  } else {
    // When the parser throws, nothing is cached, and the same text throws again at its next
    // compile.
    compiled->root_ = Parser(entity, text).parse(compiled->where_, compiled->slots_);
  }
  cache.emplace(std::move(key), compiled);
  return compiled;
}

Predicate::Values Predicate::values(const Arguments& arguments) const {
  // The count must equal the number of "%@" in the text.
  if (arguments.size() != slots_.size()) {
    throw std::logic_error("predicate \"" + text_ + "\" takes " + std::to_string(slots_.size()) +
                           " arguments, given " + std::to_string(arguments.size()));
  }
  Values out;
  out.bound.reserve(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (!slots_[i].list) {
      out.bound.push_back(cellOf(arguments[i], slots_[i].type, i));
      continue;
    }
    // An IN slot takes only a list of texts; any other argument throws.
    const auto* texts = std::get_if<Argument::Texts>(&arguments[i].data());
    if (texts == nullptr) mismatch(i);
    // The whole list is bound as one JSON text, so its "?" still counts as a single parameter.
    out.bound.emplace_back(jsonArray(*texts));
    // lists is sized only once an IN appears, and indexed by argument position, so evaluate
    // reaches it through the node's slot.
    out.lists.resize(slots_.size());
    auto& list = out.lists[i];
    list = *texts;
    // Sorted for the binary search in evaluate.
    std::sort(list.begin(), list.end());
  }
  return out;
}

bool Predicate::matches(const Row& row, const Values& values) const {
  // Without a tree (blank text) every row matches.
  return !root_ || evaluate(*root_, row, values);
}

// Join nodes stop at the first child that decides: a false child for AND, a true one for OR.
bool Predicate::evaluate(const Node& node, const Row& row, const Values& values) const {
  switch (node.op) {
    case Op::And:
      for (const auto& child : node.children) {
        if (!evaluate(child, row, values)) return false;
      }
      return true;
    case Op::Or:
      for (const auto& child : node.children) {
        if (evaluate(child, row, values)) return true;
      }
      return false;
    default:
      break;
  }
  const Value& cell = row[node.attribute];
  if (node.op == Op::In) {
    const auto* text = std::get_if<std::string>(&cell);
    const auto& list = values.lists[node.slot];
    // An absent cell is in no list, as SQL NULL IN (...) is never true.
    return text != nullptr && std::binary_search(list.begin(), list.end(), *text);
  }
  const Value& value = values.bound[node.slot];
  // Value equality treats two absent values as equal, as SQL's IS does.
  if (node.op == Op::Equal) return cell == value;
  if (node.op == Op::NotEqual) return cell != value;
  // As in SQL, an ordering or substring test with an absent value is false.
  if (std::holds_alternative<std::monostate>(cell) || std::holds_alternative<std::monostate>(value)) return false;
  switch (node.op) {
    case Op::Less:
      return cell < value;
    case Op::LessEqual:
      return cell <= value;
    case Op::Greater:
      return cell > value;
    case Op::GreaterEqual:
      return cell >= value;
    case Op::Contains:
      // Only text attributes reach here, and both sides were checked present, so both hold
      // strings.
      return std::get<std::string>(cell).find(std::get<std::string>(value)) != std::string::npos;
    default:
      return false;
  }
}

}  // namespace store::detail
