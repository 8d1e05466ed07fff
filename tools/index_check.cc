#include "tools/index_check.h"

#include <cmath>

#include "console/number_text.h"
#include "tools/swdb_files.h"

namespace tools {
namespace {

// -1, 0 or 1 as a is below, equal to or above b in index order.
int CompareKeys(const table::HostString& a, const table::HostString& b, bool numeric) {
  if (!numeric) {
    const int order = a.compare(b);  // std::string compares as unsigned bytes
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  const double x = console::TextToNumber(a);
  const double y = console::TextToNumber(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return std::signbit(y) - std::signbit(x);
}

// A stored key is right when it is the expected key or, for a number, the
// key the index itself makes of the expected number (a type-2 key keeps
// ten significant digits): the index finds the stored key for it.
bool KeyMatches(table::TableEngine& tables, table::FileHandle index,
                const table::HostString& stored, const table::HostString& expected, bool numeric,
                table::StatusCode& status) {
  status = 0;
  if (CompareKeys(stored, expected, numeric) == 0) return true;
  if (!numeric) return false;
  table::HostString found = expected;
  table::RecordNumber record_number = 0;
  tables.SeekKey(index, status, found, record_number, table::SeekEqual);
  // Not found, or a text longer than the index takes: not this key.
  if (status == table::kKeyNotFound || status == table::kEndOfIndex ||
      status == table::kBadKeyLength) {
    status = 0;
    return false;
  }
  return status == 0 && found == stored;
}

}  // namespace

table::StatusCode CheckIndex(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                             table::FileHandle data, table::FileHandle index,
                             const table::HostString& compiled_key, bool numeric_key,
                             std::vector<IndexProblem>& problems) {
  problems.clear();
  table::RecordNumber count = 0;
  table::StatusCode status = ReadRecordCount(tables, data, count);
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

  // The whole index first: the key checks below seek in it.
  struct Entry {
    table::HostString key;
    table::RecordNumber record_number;
  };
  std::vector<Entry> entries;
  for (int16_t operation = table::SeekFirst;; operation = table::SeekNext) {
    Entry entry;
    tables.SeekKey(index, status, entry.key, entry.record_number, operation);
    if (status == table::kEndOfIndex) break;
    if (status != 0) return status;
    entries.push_back(entry);
  }

  std::vector<bool> seen(records + 1, false);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (i > 0 && CompareKeys(entry.key, entries[i - 1].key, numeric_key) < 0) {
      problems.push_back({entry.record_number, "out of order"});
    }
    if (entry.record_number < 1 || entry.record_number > count) {
      problems.push_back({entry.record_number, "beyond the file"});
      continue;
    }
    const size_t number = static_cast<size_t>(entry.record_number);
    if (seen[number]) {
      problems.push_back({entry.record_number, "extra"});
      continue;
    }
    seen[number] = true;
    if (!KeyMatches(tables, index, entry.key, expected[number], numeric_key, status)) {
      if (status != 0) return status;
      problems.push_back(
          {entry.record_number, "wrong key [" + entry.key + "] [" + expected[number] + "]"});
    }
  }
  for (size_t number = 1; number <= records; ++number) {
    if (!seen[number]) problems.push_back({static_cast<table::RecordNumber>(number), "missing"});
  }
  return 0;
}

}  // namespace tools
