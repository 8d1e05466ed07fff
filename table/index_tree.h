// The B-tree machinery shared by the index operations: an open index's slot
// fields, node copies, the path stack and the moves through the tree. The
// layouts are in table/ndx_format.h.
//
// Order of the entries: a node lists its items left to right, item i being
// the subtree of entry i's left child, or entry i itself when that child is
// 0, and the rightmost pointer's subtree last (none when it is 0). In a leaf
// every child is 0, so its items are its entries.
//
// Position: the current node and entry of the slot, with the path stack
// holding, for every level above the current node, the node passed and the
// item index followed.
#pragma once

#include <array>
#include <cstdint>

#include "table/engine_pool.h"
#include "table/index_key.h"
#include "table/ndx_format.h"

namespace table {

// A node block copied out of the cache, with zeros after it: another
// program's full node may leave its rightmost pointer past the block's end,
// where it reads as 0. The bytes are set by ReadNode, or, for a node made
// from nothing, cleared by its maker (bytes.fill(0)): a node about to be
// read is not cleared first.
struct IndexNode {
  uint16_t block = 0;
  std::array<uint8_t, ndx::kNodeSize + ndx::k3MaxEntrySize> bytes;
};

// The bytes of one entry (the largest entry size of both layouts).
using EntryBytes = std::array<uint8_t, ndx::k3MaxEntrySize>;

// A node read in place in its cache block: valid until the next operation
// of the pool (a read, a write, a reservation) may reuse the block. The
// moves only look at it; an insert into a node with room changes it there.
struct NodeView {
  uint16_t block = 0;
  uint8_t* bytes = nullptr;
};

// The slot of an open index named by handle; 104 for any other handle.
[[nodiscard]] StatusCode FindIndexSlot(EnginePool& pool, FileHandle handle);

// REQUIRES: slot is an open index slot of pool. Writes back the index's
// dirty node blocks, then its header when the root or next free block
// changed, and hands the file to the device; the index stays open.
[[nodiscard]] StatusCode FlushIndexFile(EnginePool& pool, console::System& system, int16_t slot);

class IndexTree;

// Checks the arguments of an entry to add or remove (AddKey, DeleteKey, the
// index builder): 125 for a character key not of the key length,
// bad_record for a record number no entry can store; record receives the
// entry's record number.
[[nodiscard]] StatusCode CheckEntryArguments(const IndexTree& tree, const HostString& key,
                                             RecordNumber record_number, StatusCode bad_record,
                                             uint32_t& record);

class IndexTree {
 public:
  // REQUIRES: slot is an open index slot of pool. The layout fields of the
  // slot are read once here: they stay as they are while the index is open.
  IndexTree(EnginePool& pool, int16_t slot);

  bool type3() const { return type3_; }
  bool unique() const { return flags() & ndx::kFlagUnique; }
  uint8_t flags() const { return slot_[ndx::kSlotFlags]; }
  void SetFlag(uint8_t flag) { slot_[ndx::kSlotFlags] |= flag; }
  uint16_t root() const;
  uint16_t next_free() const;
  void SetRoot(uint16_t block);
  void SetNextFree(uint16_t block);
  int entry_size() const { return entry_size_; }
  int key_length() const { return layout_.key_length; }
  int max_keys() const { return max_keys_; }
  const KeyLayout& key_layout() const { return layout_; }
  // Entries a node may hold when this engine writes it: the maximum keys,
  // less one where a full node would leave no room for the rightmost pointer.
  int capacity() const { return capacity_; }

  uint16_t current_node() const;
  uint8_t current_entry() const { return slot_[ndx::kSlotCurrentEntry]; }
  void SetPosition(uint16_t node, uint8_t entry);

  // Node fields. Child(node, n) is the rightmost pointer; a pointer that
  // would lie beyond the node's block reads as 0.
  int Count(const IndexNode& node) const { return node.bytes[0]; }
  int Count(const NodeView& node) const { return node.bytes[0]; }
  void SetCount(IndexNode& node, int count) const { node.bytes[0] = static_cast<uint8_t>(count); }
  uint8_t* Entry(IndexNode& node, int i) const { return EntryAt(node.bytes.data(), i); }
  const uint8_t* Entry(const IndexNode& node, int i) const { return EntryAt(node.bytes.data(), i); }
  uint16_t Child(const IndexNode& node, int i) const { return ChildAt(node.bytes.data(), i); }
  uint16_t Child(const NodeView& node, int i) const { return ChildAt(node.bytes, i); }
  void SetChild(IndexNode& node, int i, uint16_t child) const {
    SetChildAt(node.bytes.data(), i, child);
  }
  // REQUIRES: in a node in place, i < capacity().
  void SetChild(NodeView& node, int i, uint16_t child) const { SetChildAt(node.bytes, i, child); }
  uint32_t Record(const IndexNode& node, int i) const { return RecordAt(node.bytes.data(), i); }
  uint32_t Record(const NodeView& node, int i) const { return RecordAt(node.bytes, i); }
  const uint8_t* Key(const IndexNode& node, int i) const {
    return EntryAt(node.bytes.data(), i) + key_offset_;
  }
  const uint8_t* Key(const NodeView& node, int i) const {
    return EntryAt(node.bytes, i) + key_offset_;
  }
  int child_width() const { return child_width_; }
  int key_offset() const { return key_offset_; }

  // Inserts an entry at i, shifting the later entries and the rightmost
  // pointer one entry right. REQUIRES: entry holds entry_size() bytes; in
  // a node in place, fewer than capacity() entries.
  void InsertEntry(IndexNode& node, int i, const uint8_t* entry) const;
  void InsertEntry(NodeView& node, int i, const uint8_t* entry) const;
  // As InsertEntry, leaving the new entry i for the caller to fill (all of
  // its entry_size() bytes); returns it.
  uint8_t* OpenEntry(NodeView& node, int i) const;
  // Removes entry i, shifting the later entries and the rightmost pointer
  // one entry left.
  void RemoveEntry(IndexNode& node, int i) const;
  // Fills entry bytes: child, record number, key, zero padding.
  void MakeEntry(uint8_t* entry, uint16_t child, uint32_t record, const uint8_t* key) const;

  // Reads a node: 120 for a block number outside 1..next free - 1 or an
  // entry count above the maximum. ViewNode checks the same and reads it in
  // place.
  [[nodiscard]] StatusCode ReadNode(uint16_t block, IndexNode& node);
  [[nodiscard]] StatusCode ViewNode(uint16_t block, NodeView& node);
  // Writes a node of the tree back into the cache block that holds it (read
  // again should the pool have given that block away), so that a change
  // takes no other block from the cache. A failure to get the
  // block is returned: the node is unchanged. A failed file write is not:
  // the block keeps the new content, stays dirty for a later write-back,
  // and the error is kept in write_error(), so that the caller completes
  // its change in the cache and reports the error at the end.
  [[nodiscard]] StatusCode WriteNode(const IndexNode& node);
  // Writes a node at a block number new to the tree into a fresh cache
  // block (its whole content is in hand, so the block is not read first);
  // failures as for WriteNode.
  [[nodiscard]] StatusCode WriteNewNode(const IndexNode& node);
  // Marks a node changed in place written. REQUIRES: node is the view the
  // last pool operation of this index gave.
  [[nodiscard]] StatusCode WriteView(const NodeView& node);
  // The first file-write error since this object was made, or 0.
  StatusCode write_error() const { return write_error_; }

  // Path stack.
  [[nodiscard]] StatusCode ClearPath();
  // 120 beyond the deepest tree the engine follows; the pool's code when no
  // block can be reserved for the stack.
  [[nodiscard]] StatusCode Push(uint16_t block, int index);
  bool Pop(uint16_t& block, int& index);
  // The items on the stack, and item d of them (0 = the root's) without
  // taking it off. REQUIRES: d < PathDepth().
  int PathDepth();
  void PathItem(int d, uint16_t& block, int& index);
  // Gives the stack's block back to the pool.
  [[nodiscard]] StatusCode ReleasePath();

  // Moves. Each positions the index on an entry (status 0), or past the
  // end (254) / before the first entry (255) with 123.
  [[nodiscard]] StatusCode First();
  [[nodiscard]] StatusCode Last();
  [[nodiscard]] StatusCode Next();
  [[nodiscard]] StatusCode Previous();
  // The first entry at or after item j of block (j == count: the rightmost
  // subtree; above it: what follows the block's subtree).
  [[nodiscard]] StatusCode Forward(uint16_t block, int j);
  // The last entry at or before item j of block (j above the count: the
  // whole node).
  [[nodiscard]] StatusCode Backward(uint16_t block, int j);
  // The first entry not below key: 0 when it equals the key, 122 when it is
  // larger, 123 when every key is smaller.
  [[nodiscard]] StatusCode LowerBound(const SearchKey& key);
  // Where a new key goes: after every entry not above it. node is the leaf
  // (in place) and index the entry position; the path leads to it.
  [[nodiscard]] StatusCode InsertionPoint(const SearchKey& key, NodeView& node, int& index);

  // The node of the position, which must be on an entry (else 120).
  [[nodiscard]] StatusCode CurrentEntry(IndexNode& node);
  [[nodiscard]] StatusCode CurrentView(NodeView& node);

 private:
  uint8_t* EntryAt(uint8_t* bytes, int i) const { return bytes + first_entry_ + i * entry_size_; }
  const uint8_t* EntryAt(const uint8_t* bytes, int i) const {
    return bytes + first_entry_ + i * entry_size_;
  }
  uint16_t ChildAt(const uint8_t* bytes, int i) const;
  void SetChildAt(uint8_t* bytes, int i, uint16_t child) const;
  uint32_t RecordAt(const uint8_t* bytes, int i) const;
  uint8_t* OpenAt(uint8_t* bytes, int i) const;
  void InsertAt(uint8_t* bytes, int i, const uint8_t* entry) const;
  // The first entry of node above key, or, unless after_equal, equal to it;
  // Count(node) when there is none. Entries ascend within a node, so the
  // search goes by halves.
  int SearchNode(const NodeView& node, const SearchKey& key, bool after_equal) const;
  uint8_t* StackBlock();
  // The cache block of a node of the file (GetBlockAhead).
  [[nodiscard]] StatusCode GetNodeBlock(uint16_t block, uint8_t*& buffer);
  // Counts a node entered by a move or a descent; 120 once a single
  // operation has entered more nodes than a tree of this file can hold
  // (only a damaged file with shared or cyclic children gets there).
  [[nodiscard]] StatusCode Enter();

  EnginePool& pool_;
  int16_t slot_number_;
  uint8_t* slot_;
  bool type3_;
  int entry_size_;
  int max_keys_;
  int first_entry_;  // offset of entry 0 in a node
  int child_width_;
  int key_offset_;
  KeyLayout layout_;
  int capacity_;
  // The path stack's reserved block, once looked up: it stays where it is
  // until the stack is released.
  uint8_t* stack_ = nullptr;
  int entered_ = 0;
  StatusCode write_error_ = 0;
};

}  // namespace table
