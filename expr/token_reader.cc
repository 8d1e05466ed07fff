/*
 * Cuts an expression into tokens on demand. Next skips blanks, looks at the first character and
 * hands over to one of the Read methods, which all advance the shared position_ past what they
 * took. Names are resolved while reading, so a token already carries a function number or field
 * index. Literal tokens are views into the source text, which must therefore outlive them.
 */
#include "expr/token_reader.h"

#include "console/number_text.h"
#include "expr/char_class.h"
#include "expr/functions.h"

namespace expr {

namespace {

struct OperatorEntry {
  std::string_view spelling;
  int precedence;
};

// The OperatorTable, indexed by operator number.
constexpr OperatorEntry kOperatorTable[] = {
    {"(", 0},    {"*", 1},     {"/", 1},    {"+", 2},     {"-", 2},    {"<", 3},
    {"=", 3},    {">", 3},     {"#", 3},    {"<>", 3},    {"<=", 3},   {">=", 3},
    {".LT.", 3}, {".EQ.", 3},  {".GT.", 3}, {".NE.", 3},  {".LE.", 3}, {".GE.", 3},
    {"==", 3},   {".AND.", 4}, {".OR.", 5}, {".NOT.", 0}, {")", 0},    {",", 0},
};

// Includes a closing "$"; ten other characters followed by "$" are too long.
constexpr size_t kLongestIdentifier = 10;
// The length of .AND. and .NOT., both points counted.
constexpr size_t kLongestDotted = 5;

}  // namespace

TokenReader::TokenReader(std::string_view source, const std::vector<table::FieldDescriptor>* fields)
    : source_(source), fields_(fields) {}

// There is one slot: a second token given back before Next is called replaces the first.
void TokenReader::GiveBack(const Token& token) {
  given_back_ = token;
  has_given_back_ = true;
}

StatusCode TokenReader::Next(Token& token) {
  if (has_given_back_) {
    has_given_back_ = false;
    token = given_back_;
    return kOk;
  }
  while (position_ < source_.size() && source_[position_] == ' ') ++position_;
  // A fresh Token is the end token, so Next keeps returning it once the text is used up.
  token = Token{};
  if (position_ >= source_.size()) return kOk;
  const char c = source_[position_];
  if (c == '"' || c == '\'' || c == '[') return ReadLiteral(token);
  if (IsLetter(c)) return ReadIdentifier(token);
  if (IsDigitChar(c) ||
      (c == '.' && position_ + 1 < source_.size() && IsDigitChar(source_[position_ + 1]))) {
    ReadNumber(token);
    return kOk;
  }
  ReadOperator(token);
  return kOk;
}

StatusCode TokenReader::ReadLiteral(Token& token) {
  const char open = source_[position_];
  const char close = open == '[' ? ']' : open;
  const size_t start = position_ + 1;
  const size_t end = source_.find(close, start);
  // position_ still stands at the opening delimiter here.
  if (end == std::string_view::npos) return kQuotationMarkMissing;
  token.kind = TokenKind::kText;
  token.text = source_.substr(start, end - start);
  position_ = end + 1;
  return kOk;
}

StatusCode TokenReader::ReadIdentifier(Token& token) {
  char name[kLongestIdentifier];
  size_t length = 0;
  while (position_ < source_.size() && (CharClass(source_[position_]) & kIdentifierChar) != 0) {
    // Checked before storing, which keeps the write inside name.
    if (length == kLongestIdentifier) return kInvalidFieldOrFunction;
    name[length++] = UpperCased(source_[position_++]);
  }
  if (position_ < source_.size() && source_[position_] == '$') {
    if (length == kLongestIdentifier) return kInvalidFieldOrFunction;
    name[length++] = '$';
    ++position_;
  }
  return Resolve(std::string_view(name, length), token);
}

StatusCode TokenReader::Resolve(std::string_view name, Token& token) {
  // Looks ahead without moving position_, so LEN ( is a call too and the parenthesis remains the
  // next token.
  size_t next = position_;
  while (next < source_.size() && source_[next] == ' ') ++next;
  const bool call = next < source_.size() && source_[next] == '(';
  if (call) {
    for (const FunctionAlias& alias : kAliases) {
      if (name == alias.name) {
        token.kind = TokenKind::kFunction;
        token.index = alias.number;
        return kOk;
      }
    }
    for (const FunctionInfo& function : kFunctions) {
      if (!function.in_function_table) continue;
      const std::string_view full(function.name);
      // A shortened name takes the first row it begins, so row order decides between functions
      // sharing their first four letters.
      if (name == full || (name.size() >= 4 && full.starts_with(name))) {
        token.kind = TokenKind::kFunction;
        token.index = function.number;
        return kOk;
      }
    }
  }
  // Tried before the fields, so a field of the same name is hidden. A name before "(" that is no
  // function also gets this far.
  for (const FunctionAlias& variable : kSystemVariables) {
    if (name == variable.name) {
      token.kind = TokenKind::kSystemVariable;
      token.index = variable.number;
      return kOk;
    }
  }
  if (fields_ != nullptr) {
    for (size_t i = 0; i < fields_->size(); ++i) {
      // name is upper-cased and the comparison exact; among equal field names the first wins.
      if ((*fields_)[i].name == name) {
        token.kind = TokenKind::kField;
        token.index = static_cast<int>(i);
        return kOk;
      }
    }
  }
  return kFieldNameError;
}

void TokenReader::ReadNumber(Token& token) {
  const size_t start = position_;
  while (position_ < source_.size() && IsDigitChar(source_[position_])) ++position_;
  // A point at the very end, as in "2.", is taken into the number.
  if (position_ < source_.size() && source_[position_] == '.' &&
      !(position_ + 1 < source_.size() && IsLetter(source_[position_ + 1]))) {
    ++position_;
    while (position_ < source_.size() && IsDigitChar(source_[position_])) ++position_;
  }
  token.kind = TokenKind::kNumber;
  // Exponents are not collected: 1e5 reads as the number 1 and then the identifier E5.
  token.number = console::TextToNumber(source_.substr(start, position_ - start));
}

void TokenReader::ReadOperator(Token& token) {
  const char c = source_[position_];
  // Stands unless the table search below finds the spelling.
  token.kind = TokenKind::kUnknownOperator;
  token.precedence = 0;
  if ((CharClass(c) & kOperatorChar) == 0) {
    // Stepping over the character lets the next call make progress.
    ++position_;
    return;
  }
  char spelling[kLongestDotted];
  size_t length = 0;
  spelling[length++] = c;
  ++position_;
  const auto next_is = [&](char wanted) {
    return position_ < source_.size() && source_[position_] == wanted;
  };
  if (c == '<' && (next_is('=') || next_is('>'))) {
    spelling[length++] = source_[position_++];
  } else if ((c == '=' || c == '>') && next_is('=')) {
    spelling[length++] = source_[position_++];
  } else if (c == '.') {
    // The limit protects spelling: .ANDY. stops after .ANDY, matches nothing and leaves the last
    // point for the next token.
    while (length < kLongestDotted && position_ < source_.size() && IsLetter(source_[position_])) {
      spelling[length++] = UpperCased(source_[position_++]);
    }
    if (length < kLongestDotted && next_is('.')) spelling[length++] = source_[position_++];
  }
  const std::string_view spelt(spelling, length);
  for (int number = 0; number < static_cast<int>(std::size(kOperatorTable)); ++number) {
    if (kOperatorTable[number].spelling == spelt) {
      token.kind = TokenKind::kOperator;
      // The row index is the operator number, so the rows must keep the order of OperatorNumber.
      token.op = number;
      token.precedence = kOperatorTable[number].precedence;
      return;
    }
  }
}

}  // namespace expr
