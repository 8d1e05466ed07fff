/*
 * Turns a run of digits into a record number and leaves the output alone on refusal; ten digits at
 * most cannot overflow the 64-bit sum.
 */
#include "tools/record_number_argument.h"

#include <cstdint>

namespace tools {

bool ParseRecordNumber(const std::string& text, table::RecordNumber& record_number) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > UINT32_MAX) return false;
  record_number = static_cast<table::RecordNumber>(value);
  return true;
}

}  // namespace tools
