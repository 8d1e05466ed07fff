#include "tools/index_check.h"

#include <cmath>
#include <string_view>

#include "expr/number_text.h"

namespace tools {
namespace {

// -1, 0 or 1 as a is below, equal to or above b in index order.
int CompareKeys(const table::HostString& a, const table::HostString& b, bool numeric) {
  if (!numeric) {
    const int order = a.compare(b);  // std::string compares as unsigned bytes
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  const double x = expr::TextToNumber(a);
  const double y = expr::TextToNumber(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return std::signbit(y) - std::signbit(x);
}

// The value a type-2 numeric key keeps of a number text: blanks before it
// skipped, one "-" before the digits, one ".", at most ten significant
// digits (further ones become 0 before the point and are dropped after
// it), ended by any other character; -0 is 0.
double TypeTwoKeyValue(std::string_view text) {
  std::string kept;
  int significant = 0;
  bool started = false;
  bool point = false;
  for (char c : text) {
    if (c == ' ' && !started) continue;
    if (c == '-' && !started) {
      kept += c;
      started = true;
    } else if (c == '.' && !point) {
      kept += c;
      started = point = true;
    } else if (c >= '0' && c <= '9') {
      started = true;
      if (significant > 0 || c != '0') ++significant;
      if (significant <= 10) {
        kept += c;
      } else if (!point) {
        kept += '0';
      }
    } else {
      break;
    }
  }
  return expr::TextToNumber(kept) + 0.0;
}

// A stored key is right when it is the expected key, or for a number the
// value a type-2 key keeps of it.
bool KeyMatches(const table::HostString& stored, const table::HostString& expected, bool numeric) {
  if (CompareKeys(stored, expected, numeric) == 0) return true;
  return numeric && expr::TextToNumber(stored) == TypeTwoKeyValue(expected);
}

}  // namespace

table::StatusCode CheckIndex(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                             table::FileHandle data, table::FileHandle index,
                             const table::HostString& compiled_key, bool numeric_key,
                             std::vector<IndexProblem>& problems) {
  problems.clear();
  table::StatusCode status = 0;
  int16_t file_type = 0, memo = 0, field_count = 0, record_length = 0;
  table::RecordNumber count = 0;
  table::HostString date;
  tables.GetFileInfo(data, status, file_type, memo, count, field_count, record_length, date);
  if (status != 0) return status;

  const size_t records = static_cast<size_t>(count);
  std::vector<table::HostString> expected(records + 1);
  for (size_t number = 1; number <= records; ++number) {
    const table::RecordNumber record_number = static_cast<table::RecordNumber>(number);
    table::HostString image;
    tables.ReadRecord(data, status, record_number, image);
    if (status != 0) return status;
    expressions.EvaluateExpression(status, compiled_key, record_number, image, expected[number]);
    if (status != 0) return status;
  }

  std::vector<bool> seen(records + 1, false);
  table::HostString previous;
  bool first = true;
  int16_t operation = table::SeekFirst;
  for (;;) {
    table::HostString key;
    table::RecordNumber record_number = 0;
    tables.SeekKey(index, status, key, record_number, operation);
    if (status == 123) break;
    if (status != 0) return status;
    operation = table::SeekNext;
    if (!first && CompareKeys(key, previous, numeric_key) < 0) {
      problems.push_back({record_number, "out of order"});
    }
    first = false;
    previous = key;
    if (record_number < 1 || record_number > count) {
      problems.push_back({record_number, "beyond the file"});
      continue;
    }
    const size_t number = static_cast<size_t>(record_number);
    if (seen[number]) {
      problems.push_back({record_number, "extra"});
      continue;
    }
    seen[number] = true;
    if (!KeyMatches(key, expected[number], numeric_key)) {
      problems.push_back({record_number, "wrong key [" + key + "] [" + expected[number] + "]"});
    }
  }
  for (size_t number = 1; number <= records; ++number) {
    if (!seen[number]) problems.push_back({static_cast<table::RecordNumber>(number), "missing"});
  }
  return 0;
}

}  // namespace tools
