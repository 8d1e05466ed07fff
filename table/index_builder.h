// Building a whole index in one pass, for an index that holds no entries
// yet (just created, or emptied by kOpenAndEmpty): every entry is handed
// over first, then Finish sorts them and writes the tree bottom-up, the
// leaves first and each level above them after it, every node once. The
// tree has the layout of table/ndx_format.h, and its entries in their
// order are those AddKey of the same keys one by one, in the order given,
// would leave: by key, equal keys by record number (the order given, when
// that ascends).
//
// Fill: the nodes of a level are as few as their capacity allows (the
// engine's capacity, table/index_tree.h), and the entries are spread over
// them evenly, so every node is full or nearly so and none holds less than
// half of what it can (an interior node has at least two children). The
// nodes take the blocks from next free on, the leaves in key order, so an
// index read in order is read from the start of the file to its end; the
// tree's empty root leaf is left as it is and falls out of the tree when
// the new root takes its place. Until Finish succeeds the index is
// unchanged: its header gains the new root and next free block last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "table/status.h"
#include "table/table_engine.h"

namespace table {

class IndexBuilder {
 public:
  // For the open index handle of tables, which must hold no entries when
  // Finish runs; room for expected_entries is made at the first Add.
  IndexBuilder(TableEngine& tables, FileHandle handle, size_t expected_entries = 0);
  IndexBuilder(const IndexBuilder&) = delete;
  IndexBuilder& operator=(const IndexBuilder&) = delete;
  ~IndexBuilder();

  // Takes one entry, checked as AddKey checks it: 104 for a handle that is
  // not an open index, 19 for one opened for reading only, 125 for a
  // character key that is not exactly the key length, 113 for a record
  // number no entry can hold. A numeric key is a number's text.
  StatusCode Add(const HostString& key, RecordNumber record_number);

  // Writes the tree of every entry taken. In a unique index only the first
  // of equal keys (the lowest record number) is written; left_out receives
  // how many were not. 105 when the index holds entries already, 113 when
  // the tree would need block numbers beyond 65534; a failure to write
  // leaves the index as it was, apart from blocks beyond its tree.
  StatusCode Finish(int64_t& left_out);

  // The entries taken (index_builder.cc).
  class Entries;

 private:
  TableEngine& tables_;
  FileHandle handle_;
  size_t expected_entries_;
  std::unique_ptr<Entries> entries_;
};

}  // namespace table
