// ValueStack: the evaluator's stack of values. Every value is a byte string;
// its type is what the compiler proved for it: a text, a number (the 8 bytes
// of a double), or a logical (a one-character text).
//
// Entries lie end to end in one fixed storage, each its bytes followed by
// their 16-bit length (little-endian), so the top entry is found from the
// end. The entries together never pass kLimit bytes (129). The storage is
// taken once and reused by every evaluation; a popped value stays readable
// until the next push or change of the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "expr/status_codes.h"

namespace expr {

class ValueStack {
 public:
  // The most bytes all entries may take, their lengths included.
  static constexpr size_t kLimit = 32767;

  ValueStack();

  void Clear() { used_ = 0; }
  bool empty() const { return used_ == 0; }

  // 129 when the entry would not fit. value may be a popped value.
  [[nodiscard]] StatusCode Push(std::string_view value);
  [[nodiscard]] StatusCode PushNumber(double value);
  // Pushes "T" or "F".
  [[nodiscard]] StatusCode PushLogical(bool value);

  // 130 when the stack is empty.
  [[nodiscard]] StatusCode Pop(std::string_view& value);
  // 139 when the top entry is not 8 bytes long (damaged code).
  [[nodiscard]] StatusCode PopNumber(double& value);
  // True when the first byte is one of T, t, Y, y.
  [[nodiscard]] StatusCode PopLogical(bool& value);

  // The top entry's bytes, to be changed in place. 130 when empty.
  [[nodiscard]] StatusCode Top(char*& bytes, size_t& length);
  // Makes the top entry length bytes long, keeping its first bytes; new
  // bytes are unset. 129 when it would not fit, 130 when empty.
  [[nodiscard]] StatusCode ResizeTop(size_t length);
  // Appends bytes (which may be a popped value) to the top entry.
  [[nodiscard]] StatusCode AppendToTop(std::string_view bytes);

 private:
  size_t TopLength() const;
  void SetTopLength(size_t start, size_t length);

  std::unique_ptr<char[]> storage_;
  size_t used_ = 0;
};

// True for a logical value whose first byte is T, t, Y or y.
bool IsTrue(std::string_view value);

}  // namespace expr
