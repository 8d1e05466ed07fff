// Arbitrary bytes as an index file. The first input byte chooses buffered
// or direct access and the keys added, the rest is the file. An open either
// fails with 120 or gives an index that lists in both directions to an end
// within a bounded number of steps, answers SeekEqual and SeekAfter, and
// takes added and deleted keys with a status. When the tree checks out
// before the changes, the seeks answer as the listing says, and the tree
// must still check out after the changes and list the same entries once the
// added keys are gone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/memory_system.h"
#include "fuzz/require.h"
#include "table/index_check.h"
#include "table/index_key.h"
#include "table/index_tree.h"
#include "table/table_engine.h"

namespace {

using table::FileHandle;
using table::RecordNumber;
using table::StatusCode;

// An entry as SeekKey returns it, with the key bytes it was read from.
struct Entry {
  std::string key;
  RecordNumber record = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const Entry&) const = default;
};
using Listing = std::vector<Entry>;

// The key bytes of the entry the index is positioned on.
std::vector<uint8_t> CurrentKeyBytes(table::TableEngine& engine, FileHandle handle) {
  table::IndexTree tree(engine.pool(), handle);
  table::NodeView node;
  Require(tree.CurrentView(node) == 0);
  const uint8_t* key = tree.Key(node, tree.current_entry());
  return std::vector<uint8_t>(key, key + tree.key_length());
}

// Every entry in one direction; the status that ended the walk goes to end.
Listing List(table::TableEngine& engine, FileHandle handle, int16_t start, int16_t step,
             StatusCode& end) {
  Listing entries;
  std::string key;
  RecordNumber record = 0;
  engine.SeekKey(handle, end, key, record, start);
  // A 4 MB file holds at most 8192 nodes of 127 entries.
  while (end == 0 && entries.size() <= 8192u * 127u) {
    entries.push_back({key, record, CurrentKeyBytes(engine, handle)});
    engine.SeekKey(handle, end, key, record, step);
  }
  Require(end == table::kEndOfIndex || end == table::kNotIndexFile);
  return entries;
}

// What a seek of a sound tree must answer: the first listed entry whose key
// compares to the search key as wanted says (equal for SeekEqual, above it
// for SeekAfter), or 122 when a larger key follows and 123 when none does.
// A key text need not name the key it was read from (a packed decimal's
// text holds only the key-type width), so the search key is built from the
// text as the engine builds it.
void RequireSeek(table::TableEngine& engine, FileHandle handle, const Listing& listing,
                 const table::KeyLayout& layout, const std::string& text, int16_t operation) {
  const bool after = operation == table::SeekAfter;
  const table::SearchKey search = table::MakeSearchKey(layout, text, after);
  size_t at = 0;
  while (at < listing.size() &&
         table::CompareKey(layout, search, listing[at].bytes.data()) >= (after ? 0 : 1)) {
    ++at;
  }
  std::string key = text;
  RecordNumber record = 0;
  StatusCode status = -1;
  engine.SeekKey(handle, status, key, record, operation);
  if (at == listing.size()) {
    Require(status == table::kEndOfIndex);
  } else if (!after && table::CompareKey(layout, search, listing[at].bytes.data()) != 0) {
    Require(status == table::kKeyNotFound);
  } else {
    Require(status == 0 && key == listing[at].key && record == listing[at].record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int16_t mode =
      (data[0] & 1) ? table::kOpenExisting | table::kBufferedAccess : table::kOpenExisting;
  fuzz::MemorySystem system;
  system.SetFile("F.NDX", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  table::TableEngine engine(system);

  FileHandle handle = -1;
  StatusCode status = -1;
  int16_t type = 0, unique = 0, key_length = 0;
  std::string expression, key_type;
  engine.OpenIndex(handle, status, "F.NDX", type, unique, expression, key_length, key_type, mode);
  if (status != 0) {
    Require(status == table::kNotIndexFile && handle == 0);
    return 0;
  }
  Require((type == 2 || type == 3) && (key_type == "C" || key_type == "N"));
  const bool sound = table::CheckIndexTree(engine.pool(), handle).empty();
  StatusCode forward_end = 0, backward_end = 0;
  const Listing forward = List(engine, handle, table::SeekFirst, table::SeekNext, forward_end);
  const Listing backward = List(engine, handle, table::SeekLast, table::SeekPrevious, backward_end);
  if (sound) {
    Require(forward_end == table::kEndOfIndex && backward_end == table::kEndOfIndex);
    Require(Listing(backward.rbegin(), backward.rend()) == forward);
  }

  // Finding keys: each of three listed keys, sought by its text with
  // SeekEqual and SeekAfter; in a damaged file the seeks only have to end.
  const table::KeyLayout layout = table::IndexTree(engine.pool(), handle).key_layout();
  for (size_t at : {size_t{0}, forward.size() / 2, forward.size() - 1}) {
    if (at >= forward.size()) continue;
    for (int16_t operation : {table::SeekEqual, table::SeekAfter}) {
      if (sound) {
        RequireSeek(engine, handle, forward, layout, forward[at].key, operation);
      } else {
        std::string key = forward[at].key;
        RecordNumber record = 0;
        engine.SeekKey(handle, status, key, record, operation);
      }
    }
  }

  // Keys made of the first byte, added with record numbers no listed entry
  // has, so that each DeleteKey can only take the entry its AddKey made.
  std::set<RecordNumber> listed;
  for (const Entry& entry : forward) listed.insert(entry.record);
  std::vector<std::string> keys;
  std::vector<RecordNumber> records;
  for (RecordNumber record = 60000; keys.size() < 40; ++record) {
    if (listed.count(record)) continue;
    const int k = static_cast<int>(keys.size());
    if (key_type == "N") {
      keys.push_back(std::to_string((data[0] >> 1) * 7 - 300 + k * 13));
    } else {
      keys.push_back(std::string(key_length, static_cast<char>('A' + (data[0] + k * 5) % 26)));
    }
    records.push_back(record);
  }
  // A change whose write fails (the file may not grow past the memory
  // system's limit) is reported; its block stays cached, so the change may
  // still show.
  bool write_failed = false;
  std::vector<bool> added(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    engine.AddKey(handle, status, keys[k], records[k]);
    added[k] = status == 0 || status == table::kWriteFault;
    write_failed |= status == table::kWriteFault;
    if (sound)
      Require(status == 0 || status == table::kDuplicateKey ||
              status == table::kErroneousRecordNumber || status == table::kWriteFault);
  }
  for (size_t k = 0; k < keys.size(); ++k) {
    if (!added[k]) continue;
    engine.DeleteKey(handle, status, keys[k], records[k]);
    write_failed |= status == table::kWriteFault;
    if (sound)
      Require(status == 0 || status == table::kWriteFault ||
              (write_failed && (status == table::kKeyNotFound || status == table::kEndOfIndex)));
  }
  if (sound && !write_failed) {
    Require(table::CheckIndexTree(engine.pool(), handle).empty());
    StatusCode end = 0;
    Require(List(engine, handle, table::SeekFirst, table::SeekNext, end) == forward);
  }
  engine.CloseIndex(handle, status);
  if (status != 0) return 0;
  // A damaged file may have led its root to a block past the end of the
  // file, which the next open refuses.
  engine.OpenIndex(handle, status, "F.NDX", type, unique, expression, key_length, key_type, mode);
  Require(status == 0 || (!sound && status == table::kNotIndexFile));
  engine.CloseIndex(handle, status);
  return 0;
}
