// TokenReader: splits an expression's text into tokens. Only blanks (code
// 32) separate tokens. Each call of Next skips blanks and reads one token:
//   - a text literal between " and ", ' and ' or [ and ] (no escapes; the
//     other delimiters are ordinary characters inside);
//   - an identifier: a letter, then characters that continue identifiers,
//     upper-cased, a "$" ending it and belonging to it, at most 10 in all;
//     it is resolved to a function, a system variable or a field;
//   - a number: digits, then a "." and digits ("." followed by a letter is
//     left alone, so 2.AND.X is 2, .AND., X); also "." and digits;
//   - an operator of the OperatorTable, or an unknown operator for any
//     other spelling or character;
//   - the end token (precedence 6) when only blanks remain.
#pragma once

#include <string_view>
#include <vector>

#include "expr/status_codes.h"
#include "table/table_engine.h"

namespace expr {

// Operator numbers: the index in the OperatorTable.
enum OperatorNumber : int {
  kOpenParen = 0,
  kMultiply = 1,
  kDivide = 2,
  kPlus = 3,
  kMinus = 4,
  kLess = 5,
  kEqual = 6,
  kGreater = 7,
  kHash = 8,
  kNotEqual = 9,
  kLessEqual = 10,
  kGreaterEqual = 11,
  kDotLT = 12,
  kDotEQ = 13,
  kDotGT = 14,
  kDotNE = 15,
  kDotLE = 16,
  kDotGE = 17,
  kExactEqual = 18,
  kDotAND = 19,
  kDotOR = 20,
  kDotNOT = 21,
  kCloseParen = 22,
  kComma = 23,
};

// Precedence: 1 multiplicative, 2 additive, 3 comparison, 4 .AND., 5 .OR.;
// 0 for the operators that are not binary; 6 the end token.
constexpr int kComparisonPrecedence = 3;
constexpr int kEndPrecedence = 6;

enum class TokenKind {
  kText,
  kNumber,
  kFunction,
  kSystemVariable,
  kField,
  kOperator,
  kUnknownOperator,
  kEnd,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  int op = -1;  // kOperator: the operator number
  int precedence = kEndPrecedence;
  std::string_view text;  // kText: the literal's bytes
  double number = 0;      // kNumber
  int index = 0;          // kFunction, kSystemVariable: function number; kField: field index
};

class TokenReader {
 public:
  // fields may be nullptr: no data file, every field name fails.
  TokenReader(std::string_view source, const std::vector<table::FieldDescriptor>* fields);

  // 132 for an unclosed literal, 133 for an identifier over 10 characters,
  // 106 for an identifier that names nothing.
  [[nodiscard]] StatusCode Next(Token& token);
  // The next call of Next returns token again.
  void GiveBack(const Token& token);

 private:
  StatusCode ReadLiteral(Token& token);
  StatusCode ReadIdentifier(Token& token);
  void ReadNumber(Token& token);
  void ReadOperator(Token& token);
  // Resolves the upper-cased identifier: aliases and functions (only before
  // a "("), system variables, fields; 106 otherwise.
  StatusCode Resolve(std::string_view name, Token& token);

  std::string_view source_;
  size_t position_ = 0;
  const std::vector<table::FieldDescriptor>* fields_;
  Token given_back_;
  bool has_given_back_ = false;
};

}  // namespace expr
