/*
 * Works on the top entry in place, stepping back from used_ over the trailing length to find where
 * its bytes start.
 */
#include "expr/value_stack.h"

#include <cstring>

namespace expr {

ValueStack::ValueStack() : storage_(new char[kLimit]) {}

StatusCode ValueStack::Top(char*& bytes, size_t& length) {
  if (used_ == 0) return kStackUnderflow;
  length = TopLength();
  bytes = &storage_[used_ - kLengthBytes - length];
  return kOk;
}

StatusCode ValueStack::ResizeTop(size_t length) {
  if (used_ == 0) return kStackUnderflow;
  const size_t start = used_ - kLengthBytes - TopLength();
  // Measured from the entry's own start, since its old bytes are reused: at start 0, 32765 bytes
  // just fit.
  if (length + kLengthBytes > kLimit - start) return kStackOverflow;
  SetTopLength(start, length);
  return kOk;
}

StatusCode ValueStack::AppendToTop(std::string_view bytes) {
  if (used_ == 0) return kStackUnderflow;
  const size_t old_length = TopLength();
  const size_t start = used_ - kLengthBytes - old_length;
  if (old_length + bytes.size() + kLengthBytes > kLimit - start) return kStackOverflow;
  // A value just popped begins two bytes past the destination, so the ranges may overlap; writing
  // the length first would overwrite its last bytes.
  std::memmove(&storage_[start + old_length], bytes.data(), bytes.size());
  SetTopLength(start, old_length + bytes.size());
  return kOk;
}

}  // namespace expr
