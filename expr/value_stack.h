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
#include <cstring>
#include <memory>
#include <string_view>

#include "expr/status_codes.h"
#include "table/byte_order.h"

namespace expr {

// True for a logical value whose first byte is T, t, Y or y.
inline bool IsTrue(std::string_view value) {
  if (value.empty()) return false;
  const char c = value[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

class ValueStack {
 public:
  // The most bytes all entries may take, their lengths included.
  static constexpr size_t kLimit = 32767;

  ValueStack();

  void Clear() { used_ = 0; }
  bool empty() const { return used_ == 0; }
  // The bytes an entry of a value of value_bytes takes.
  static constexpr size_t EntryBytes(size_t value_bytes) { return value_bytes + kLengthBytes; }
  // True when entries of these bytes, lengths included, fit on the stack.
  bool HasRoom(size_t bytes) const { return bytes <= kLimit - used_; }

  // The evaluator pushes and pops for every instruction, so these are
  // inline.

  // 129 when the entry would not fit. value may be a popped value.
  [[nodiscard]] StatusCode Push(std::string_view value) {
    if (!HasRoom(EntryBytes(value.size()))) return kStackOverflow;
    const size_t start = used_;
    std::memmove(&storage_[start], value.data(), value.size());
    SetTopLength(start, value.size());
    return kOk;
  }
  [[nodiscard]] StatusCode PushNumber(double value) {
    if (!HasRoom(EntryBytes(kNumberBytes))) return kStackOverflow;
    const size_t start = used_;
    table::PutDouble(reinterpret_cast<uint8_t*>(&storage_[start]), value);
    SetTopLength(start, kNumberBytes);
    return kOk;
  }
  // Pushes an entry of length bytes, left for the caller to write at
  // bytes. 129 when it would not fit.
  [[nodiscard]] StatusCode PushUnset(size_t length, char*& bytes) {
    if (!HasRoom(EntryBytes(length))) return kStackOverflow;
    bytes = &storage_[used_];
    SetTopLength(used_, length);
    return kOk;
  }
  // Pushes "T" or "F".
  [[nodiscard]] StatusCode PushLogical(bool value) {
    if (!HasRoom(EntryBytes(1))) return kStackOverflow;
    const size_t start = used_;
    storage_[start] = value ? 'T' : 'F';
    SetTopLength(start, 1);
    return kOk;
  }

  // 130 when the stack is empty.
  [[nodiscard]] StatusCode Pop(std::string_view& value) {
    if (used_ == 0) return kStackUnderflow;
    const size_t length = TopLength();
    used_ -= length + kLengthBytes;
    value = std::string_view(&storage_[used_], length);
    return kOk;
  }
  // 139 when the top entry is not 8 bytes long (damaged code).
  [[nodiscard]] StatusCode PopNumber(double& value) {
    std::string_view bytes;
    if (StatusCode status = Pop(bytes); status != kOk) return status;
    if (bytes.size() != kNumberBytes) return kMacroCorrupted;
    value = table::GetDouble(reinterpret_cast<const uint8_t*>(bytes.data()));
    return kOk;
  }
  // True when the first byte is one of T, t, Y, y.
  [[nodiscard]] StatusCode PopLogical(bool& value) {
    std::string_view bytes;
    if (StatusCode status = Pop(bytes); status != kOk) return status;
    value = IsTrue(bytes);
    return kOk;
  }

  // The top entry's bytes, to be changed in place. 130 when empty.
  [[nodiscard]] StatusCode Top(char*& bytes, size_t& length);
  // Makes the top entry length bytes long, keeping its first bytes; new
  // bytes are unset. 129 when it would not fit, 130 when empty.
  [[nodiscard]] StatusCode ResizeTop(size_t length);
  // Appends bytes (which may be a popped value) to the top entry.
  [[nodiscard]] StatusCode AppendToTop(std::string_view bytes);

 private:
  static constexpr size_t kLengthBytes = 2;
  static constexpr size_t kNumberBytes = 8;

  size_t TopLength() const {
    return table::GetU16(reinterpret_cast<const uint8_t*>(&storage_[used_ - kLengthBytes]));
  }
  void SetTopLength(size_t start, size_t length) {
    used_ = start + length + kLengthBytes;
    table::PutU16(reinterpret_cast<uint8_t*>(&storage_[start + length]),
                  static_cast<uint16_t>(length));
  }

  std::unique_ptr<char[]> storage_;
  size_t used_ = 0;
};

}  // namespace expr
