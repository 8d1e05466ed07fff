// The records a selection keeps, in the order of an index, found from their
// own keys. A walk in index order passes every entry of the index; when the
// selection keeps only a few records of a large file, it is cheaper to
// compute each kept record's key, seek it, and read the entries of that
// key, which gives the same records in the same order.
#pragma once

#include <vector>

#include "expr/expression_engine.h"
#include "table/table_engine.h"

namespace db {

// One entry of an index: its key as SeekKey gives it, and its record.
struct IndexEntry {
  table::HostString key;
  table::RecordNumber record = 0;
};

// What KeptInIndexOrder found.
enum class IndexOrderResult {
  kFound,        // entries holds every kept record's entry, in index order
  kWalkInstead,  // the seeks cannot stand in for the walk; walk the index
};

// kept[r] says whether the selection keeps record r (entry 0 unused), for
// every record of the data file; compiled_key is the index's key expression
// compiled against the data file, and numeric_key whether the index holds
// numbers. When it seeks, entries gets the entry of every kept record in
// index order, each record once.
//
// kWalkInstead, with entries empty, when seeking would not be cheaper (more
// than one record in kKeptPerSeekLimit kept, or too many entries share the
// keys sought), when the index holds numbers (their key texts do not sort
// as the index does), when a kept record's key cannot be computed or is
// not found among the entries of that key, or when an entry of a key sought
// names a record the data file does not have: the index is then not the
// one the records say, and only the walk shows it as it is. The seeks pass
// no other entry, so such an entry under another key goes unnoticed here.
//
// The status is the engine's when a record or the index cannot be read;
// the index's position is then undefined.
[[nodiscard]] table::StatusCode KeptInIndexOrder(
    table::TableEngine& tables, expr::ExpressionEngine& expressions, table::FileHandle data,
    table::FileHandle index, const table::HostString& compiled_key, bool numeric_key,
    const std::vector<bool>& kept, std::vector<IndexEntry>& entries, IndexOrderResult& result);

// Seeking is worth it when at most one record in this many is kept.
constexpr size_t kKeptPerSeekLimit = 64;

}  // namespace db
