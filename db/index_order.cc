#include "db/index_order.h"

#include <algorithm>

namespace db {
namespace {

// The entries the seeks may pass, as a share of the records: beyond it the
// keys sought share so many entries that the walk costs about as much.
constexpr size_t kPassedEntriesPerRecord = 8;

}  // namespace

table::StatusCode KeptInIndexOrder(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                                   table::FileHandle data, table::FileHandle index,
                                   const table::HostString& compiled_key, bool numeric_key,
                                   const std::vector<bool>& kept, std::vector<IndexEntry>& entries,
                                   IndexOrderResult& result) {
  entries.clear();
  result = IndexOrderResult::kWalkInstead;
  if (numeric_key || compiled_key.empty() || kept.empty()) return table::kOk;
  const size_t records = kept.size() - 1;
  const size_t kept_count = static_cast<size_t>(std::count(kept.begin() + 1, kept.end(), true));
  if (kept_count * kKeptPerSeekLimit > records) return table::kOk;

  // The distinct keys of the kept records, in the order of the index: a
  // character index orders its keys byte by byte, as std::string does.
  std::vector<table::HostString> keys;
  keys.reserve(kept_count);
  table::HostString image;
  for (size_t record = 1; record <= records; ++record) {
    if (!kept[record]) continue;
    table::StatusCode status = table::kOk;
    const auto number = static_cast<table::RecordNumber>(record);
    tables.ReadRecord(data, status, number, image);
    if (status != table::kOk) return status;
    table::HostString key;
    expressions.EvaluateExpression(status, compiled_key, number, image, key);
    if (status != table::kOk) return table::kOk;
    keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  // Each key's entries, from the first whose key begins with it: a key
  // computed shorter than the index's is the start of the keys stored. Every
  // entry of a stored key is passed in one seek, in index order, so a
  // record found twice (under a key and under its start) is taken once.
  std::vector<bool> found(kept.size(), false);
  size_t found_count = 0;
  size_t passed = 0;
  const size_t pass_limit = records / kPassedEntriesPerRecord + kKeptPerSeekLimit;
  for (const table::HostString& key : keys) {
    table::HostString entry_key = key;
    table::RecordNumber entry_record = 0;
    table::StatusCode status = table::kOk;
    tables.SeekKey(index, status, entry_key, entry_record, table::SeekEqual);
    if (status == table::kKeyNotFound || status == table::kEndOfIndex ||
        status == table::kBadKeyLength) {
      entries.clear();
      return table::kOk;
    }
    while (status == table::kOk && entry_key.compare(0, key.size(), key) == 0) {
      if (++passed > pass_limit) {
        entries.clear();
        return table::kOk;
      }
      // An entry naming a record the file does not have is the walk's to
      // show.
      if (entry_record < 1 || entry_record >= static_cast<table::RecordNumber>(kept.size())) {
        entries.clear();
        return table::kOk;
      }
      const auto record = static_cast<size_t>(entry_record);
      if (kept[record] && !found[record]) {
        found[record] = true;
        ++found_count;
        entries.push_back({entry_key, entry_record});
      }
      tables.SeekKey(index, status, entry_key, entry_record, table::SeekNext);
    }
    if (status != table::kOk && status != table::kEndOfIndex) {
      entries.clear();
      return status;
    }
  }
  if (found_count != kept_count) {
    entries.clear();
    return table::kOk;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
  result = IndexOrderResult::kFound;
  return table::kOk;
}

}  // namespace db
