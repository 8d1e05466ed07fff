#include "expr/value_stack.h"

#include <cstring>

#include "table/byte_order.h"

namespace expr {

namespace {

constexpr size_t kLengthBytes = 2;
constexpr size_t kNumberBytes = 8;

}  // namespace

bool IsTrue(std::string_view value) {
  if (value.empty()) return false;
  const char c = value[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

ValueStack::ValueStack() : storage_(new char[kLimit]) {}

size_t ValueStack::TopLength() const {
  return table::GetU16(reinterpret_cast<const uint8_t*>(&storage_[used_ - kLengthBytes]));
}

void ValueStack::SetTopLength(size_t start, size_t length) {
  used_ = start + length + kLengthBytes;
  table::PutU16(reinterpret_cast<uint8_t*>(&storage_[start + length]),
                static_cast<uint16_t>(length));
}

StatusCode ValueStack::Push(std::string_view value) {
  if (value.size() + kLengthBytes > kLimit - used_) return kStackOverflow;
  const size_t start = used_;
  std::memmove(&storage_[start], value.data(), value.size());
  SetTopLength(start, value.size());
  return kOk;
}

StatusCode ValueStack::PushNumber(double value) {
  if (kNumberBytes + kLengthBytes > kLimit - used_) return kStackOverflow;
  const size_t start = used_;
  table::PutDouble(reinterpret_cast<uint8_t*>(&storage_[start]), value);
  SetTopLength(start, kNumberBytes);
  return kOk;
}

StatusCode ValueStack::PushLogical(bool value) { return Push(value ? "T" : "F"); }

StatusCode ValueStack::Pop(std::string_view& value) {
  if (used_ == 0) return kStackUnderflow;
  const size_t length = TopLength();
  used_ -= length + kLengthBytes;
  value = std::string_view(&storage_[used_], length);
  return kOk;
}

StatusCode ValueStack::PopNumber(double& value) {
  std::string_view bytes;
  if (StatusCode status = Pop(bytes); status != kOk) return status;
  if (bytes.size() != kNumberBytes) return kMacroCorrupted;
  value = table::GetDouble(reinterpret_cast<const uint8_t*>(bytes.data()));
  return kOk;
}

StatusCode ValueStack::PopLogical(bool& value) {
  std::string_view bytes;
  if (StatusCode status = Pop(bytes); status != kOk) return status;
  value = IsTrue(bytes);
  return kOk;
}

StatusCode ValueStack::Top(char*& bytes, size_t& length) {
  if (used_ == 0) return kStackUnderflow;
  length = TopLength();
  bytes = &storage_[used_ - kLengthBytes - length];
  return kOk;
}

StatusCode ValueStack::ResizeTop(size_t length) {
  if (used_ == 0) return kStackUnderflow;
  const size_t start = used_ - kLengthBytes - TopLength();
  if (length + kLengthBytes > kLimit - start) return kStackOverflow;
  SetTopLength(start, length);
  return kOk;
}

StatusCode ValueStack::AppendToTop(std::string_view bytes) {
  if (used_ == 0) return kStackUnderflow;
  const size_t old_length = TopLength();
  const size_t start = used_ - kLengthBytes - old_length;
  if (old_length + bytes.size() + kLengthBytes > kLimit - start) return kStackOverflow;
  std::memmove(&storage_[start + old_length], bytes.data(), bytes.size());
  SetTopLength(start, old_length + bytes.size());
  return kOk;
}

}  // namespace expr
