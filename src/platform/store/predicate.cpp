#include "platform/store/predicate.h"

#include <cctype>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/store/sqlite.h"

namespace store::detail {
namespace {

using Op = Predicate::Op;
using Node = Predicate::Node;

struct Comparison {
  std::string_view token;
  Op op;
  std::string_view sql;  // "%s" stands for the column
};

// "==" and "!=" are null-safe (IS, IS NOT), so an absent text compares like any other value.
constexpr Comparison kComparisons[] = {
    {"==", Op::Equal, "%s IS ?"},        {"=", Op::Equal, "%s IS ?"},       {"!=", Op::NotEqual, "%s IS NOT ?"},
    {"<=", Op::LessEqual, "%s <= ?"},    {">=", Op::GreaterEqual, "%s >= ?"}, {"<", Op::Less, "%s < ?"},
    {">", Op::Greater, "%s > ?"},        {"CONTAINS", Op::Contains, "instr(%s, ?) > 0"},
};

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
  Parser(const EntityDescription& entity, std::string_view text) : entity_(entity), text_(text) { next(); }

  Node parse(std::string& where, std::vector<AttributeType>& slotTypes) {
    where_ = &where;
    slotTypes_ = &slotTypes;
    Node root = parseJoin(Op::Or);
    if (!token_.empty()) error("unexpected \"" + std::string(token_) + "\"");
    return root;
  }

 private:
  Node parseJoin(Op join) {
    std::string_view keyword = join == Op::Or ? "OR" : "AND";
    size_t start = where_->size();
    Node first = join == Op::Or ? parseJoin(Op::And) : parseFactor();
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
    if (token_ == "(") {
      next();
      Node inner = parseJoin(Op::Or);
      expect(")");
      return inner;
    }
    auto attribute = entity_.indexOf(token_);
    if (!attribute) error("unknown attribute \"" + std::string(token_) + "\" of " + entity_.name());
    std::string column = sql::quoted(token_);
    next();
    const Comparison* comparison = nullptr;
    for (const auto& c : kComparisons) {
      if (equalsIgnoringCase(token_, c.token)) comparison = &c;
    }
    if (comparison == nullptr) error("expected a comparison, found \"" + std::string(token_) + "\"");
    AttributeType type = entity_.attributes()[*attribute].type;
    if (comparison->op == Op::Contains && type != AttributeType::Text) error("CONTAINS needs a text attribute");
    next();
    expect("%@");
    std::string_view sql = comparison->sql;
    size_t at = sql.find("%s");
    *where_ += std::string(sql.substr(0, at)) + column + std::string(sql.substr(at + 2));
    slotTypes_->push_back(type);
    return Node{comparison->op, *attribute, slotTypes_->size() - 1, {}};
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
    if (position_ < text_.size()) {
      char c = text_[position_];
      if (isName(c)) {
        while (position_ < text_.size() && isName(text_[position_])) ++position_;
      } else if (isOperator(c)) {
        while (position_ < text_.size() && isOperator(text_[position_])) ++position_;
      } else if (c == '%' && position_ + 1 < text_.size() && text_[position_ + 1] == '@') {
        position_ += 2;
      } else {
        ++position_;
      }
    }
    token_ = text_.substr(start, position_ - start);
  }

  [[noreturn]] void error(const std::string& what) const {
    throw std::logic_error("predicate \"" + std::string(text_) + "\": " + what);
  }

  const EntityDescription& entity_;
  std::string_view text_;
  size_t position_ = 0;
  std::string_view token_;
  std::string* where_ = nullptr;
  std::vector<AttributeType>* slotTypes_ = nullptr;
};

Value cellOf(const Argument& argument, AttributeType type, size_t position) {
  auto mismatch = [&]() -> Value {
    throw std::logic_error("predicate argument " + std::to_string(position + 1) + " does not fit its attribute");
  };
  return std::visit(
      [&](const auto& v) -> Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return Value();
        } else if constexpr (std::is_same_v<T, std::string>) {
          return type == AttributeType::Text ? Value(v) : mismatch();
        } else if constexpr (std::is_same_v<T, bool>) {
          return type == AttributeType::Text ? mismatch() : Value(int64_t{v});
        } else {
          if (type == AttributeType::Text || (type == AttributeType::Flag && v != 0 && v != 1)) return mismatch();
          return Value(v);
        }
      },
      argument.data());
}

}  // namespace

std::shared_ptr<const Predicate> Predicate::compile(const EntityDescription& entity, std::string_view text) {
  static std::mutex mutex;
  static std::map<std::pair<const EntityDescription*, std::string>, std::shared_ptr<const Predicate>, std::less<>>
      cache;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(&entity, std::string(text));
  if (auto found = cache.find(key); found != cache.end()) return found->second;

  auto compiled = std::shared_ptr<Predicate>(new Predicate());
  compiled->text_ = text;
  bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank) {
    compiled->where_ = "1";
  } else {
    compiled->root_ = Parser(entity, text).parse(compiled->where_, compiled->slotTypes_);
  }
  cache.emplace(std::move(key), compiled);
  return compiled;
}

std::vector<Value> Predicate::values(const Arguments& arguments) const {
  if (arguments.size() != slotTypes_.size()) {
    throw std::logic_error("predicate \"" + text_ + "\" takes " + std::to_string(slotTypes_.size()) +
                           " arguments, given " + std::to_string(arguments.size()));
  }
  std::vector<Value> out;
  out.reserve(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) out.push_back(cellOf(arguments[i], slotTypes_[i], i));
  return out;
}

bool Predicate::matches(const Row& row, const std::vector<Value>& values) const {
  return !root_ || evaluate(*root_, row, values);
}

bool Predicate::evaluate(const Node& node, const Row& row, const std::vector<Value>& values) const {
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
  const Value& value = values[node.slot];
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
      return std::get<std::string>(cell).find(std::get<std::string>(value)) != std::string::npos;
    default:
      return false;
  }
}

}  // namespace store::detail
