// The columns of the browse grid: per field (numbered from 1, at most 128)
// its heading, type, display width, length and decimals, and the display
// order (the field shown at each column position).
#pragma once

#include <array>
#include <string>

namespace app {

constexpr int kMaxColumns = 128;

struct Column {
  std::string heading;  // the trimmed name, padded or cut to 10 characters
  std::string type;     // the type letter
  int width = 0;        // max(trimmed name length, field length) + 1
  int length = 0;
  int decimals = 0;
};

struct ColumnTable {
  // REQUIRES: 1 <= field <= kMaxColumns.
  Column& Field(int field) { return fields[field - 1]; }
  const Column& Field(int field) const { return fields[field - 1]; }
  // The field number shown at column position 1..kMaxColumns.
  int& Order(int position) { return order[position - 1]; }
  int Order(int position) const { return order[position - 1]; }
  // Empty fields, order i at position i.
  void Reset() {
    for (int i = 0; i < kMaxColumns; ++i) {
      fields[i] = Column{};
      order[i] = i + 1;
    }
  }

  std::array<Column, kMaxColumns> fields{};
  std::array<int, kMaxColumns> order{};
};

}  // namespace app
