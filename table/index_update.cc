// Inserting and removing index entries.
//
// Split of a full node (capacity M, insertion index i, split point
// s = M/2, or M/2 + 1 when i > M/2). With M = 4, i = 4 (s = 3):
//
//   before:  old [a b c d]            pending e
//   after:   old [a b c]   new [d e]  separator c -> old, parent pointer
//                                      that led to old -> new
//
// In an interior node the separator's entry also leaves the old node, and
// its child becomes the old node's rightmost pointer. A split of the root
// makes a new root [c -> old | rightmost new].
//
// An insert into a leaf with room changes the leaf in its cache block. A
// split takes and writes its new blocks before it changes any node of the
// tree, so that running out of pool blocks or of block numbers leaves the
// index as it was.
#include <cmath>
#include <cstring>

#include "table/byte_order.h"
#include "table/index_key.h"
#include "table/index_tree.h"
#include "table/ndx_format.h"
#include "table/table_engine.h"

namespace table {

using namespace ndx;

namespace {

// The record number an entry stores, or false when it has none: negative,
// not a number, or too large for the layout's record field.
bool EntryRecord(const IndexTree& tree, RecordNumber value, uint32_t& record) {
  if (!(value >= 0)) return false;
  double whole = std::trunc(value);
  double limit = tree.type3() ? 4294967295.0 : 65535.0;
  if (whole > limit) return false;
  record = static_cast<uint32_t>(whole);
  return true;
}

// The entry bytes of a node's separator: its last entry's key and record
// number, with the node as left child.
EntryBytes Separator(const IndexTree& tree, const IndexNode& node) {
  EntryBytes entry{};
  int last = tree.Count(node) - 1;
  tree.MakeEntry(entry.data(), node.block, tree.Record(node, last), tree.Key(node, last));
  return entry;
}

// Splits full node old into old and fresh (numbered already) and inserts
// entry at index i. Returns the separator entry for the parent.
EntryBytes Split(const IndexTree& tree, IndexNode& old, IndexNode& fresh, int i,
                 const uint8_t* entry) {
  int count = tree.Count(old);
  int half = count / 2;
  int s = i > half ? half + 1 : half;
  int moved = (count - s) * tree.entry_size() + tree.child_width();
  std::memcpy(tree.Entry(fresh, 0), tree.Entry(old, s), moved);
  tree.SetCount(fresh, count - s);
  std::memset(tree.Entry(old, s), 0, moved);
  tree.SetCount(old, s);
  if (s >= i) {
    tree.InsertEntry(old, i, entry);
  } else {
    tree.InsertEntry(fresh, i - s, entry);
  }
  EntryBytes separator = Separator(tree, old);
  int last = tree.Count(old) - 1;
  uint16_t child = tree.Child(old, last);
  if (child != 0) {
    // Interior: the separator's entry moves up; its child stays as the
    // rightmost pointer.
    std::memset(tree.Entry(old, last), 0, tree.entry_size());
    tree.SetChild(old, last, child);
    tree.SetCount(old, last);
  }
  return separator;
}

// The entry bytes of entry i: the largest key of a subtree when i is the
// last entry of its node and no rightmost subtree follows.
EntryBytes EntryOf(const IndexTree& tree, const IndexNode& node, int i) {
  EntryBytes bytes{};
  std::memcpy(bytes.data(), tree.Entry(node, i), tree.entry_size());
  return bytes;
}

// Stores the record number and key of largest into entry i of node; the
// entry keeps its child.
void StoreSeparator(const IndexTree& tree, IndexNode& node, int i, const EntryBytes& largest) {
  std::memcpy(tree.Entry(node, i) + tree.child_width(), largest.data() + tree.child_width(),
              tree.entry_size() - tree.child_width());
}

// The largest key of the subtree the path ends in changed to largest: it is
// stored into the first entry up the path that is not a rightmost pointer,
// the separator of that subtree.
StatusCode CarryLargestKey(IndexTree& tree, const EntryBytes& largest) {
  uint16_t block = 0;
  int index = 0;
  IndexNode parent;
  while (tree.Pop(block, index)) {
    if (StatusCode status = tree.ReadNode(block, parent)) return status;
    if (index < tree.Count(parent)) {
      StoreSeparator(tree, parent, index, largest);
      return tree.WriteNode(parent);
    }
  }
  return 0;
}

// Puts the position back to "not positioned": after a change the path no
// longer leads to it.
StatusCode Unposition(IndexTree& tree) {
  tree.SetPosition(tree.root(), kBeforeFirst);
  return tree.ClearPath();
}

// Inserts entry at index of the full leaf the path leads to, splitting it
// and every full node above it. The chain of changes is worked out twice
// from the unchanged tree: the first time only the new nodes (the upper
// halves and a new root) are written, the second time the tree's own nodes
// are, from the leaf up, so that a failure to get a block for a new node
// or a failed write of one leaves the index as it was.
StatusCode InsertSplitting(IndexTree& tree, uint16_t leaf, int index, const EntryBytes& entry) {
  const int depth = tree.PathDepth();
  // Count the levels that split: the leaf and every full parent above it;
  // when all of them do, a new root is needed as well.
  int splits = 1;
  for (; splits <= depth; ++splits) {
    uint16_t block = 0;
    int i = 0;
    tree.PathItem(depth - splits, block, i);
    NodeView node;
    if (StatusCode status = tree.ViewNode(block, node)) return status;
    if (tree.Count(node) < tree.capacity()) break;
  }
  const bool new_root = splits > depth;
  const uint32_t first_new = tree.next_free();
  // Block numbers are 16-bit: the file cannot grow past block 65534.
  if (first_new + splits + (new_root ? 1 : 0) > kMaxBlockNumber) return kErroneousRecordNumber;

  IndexNode node;
  IndexNode fresh;
  // The leaf splits every time: its halves are worked out once, its old
  // half and separator kept for the second pass. The levels above, which
  // split seldom, are worked out again.
  IndexNode leaf_half;
  EntryBytes leaf_separator;
  for (const bool tree_nodes : {false, true}) {
    EntryBytes pending = entry;
    uint16_t block = leaf;
    int i = index;
    for (int level = 0; level <= splits && level <= depth; ++level) {
      // The parent with room changes only with the tree's own nodes.
      if (level == splits && !tree_nodes) break;
      IndexNode& changed = level == 0 ? leaf_half : node;
      // The pointer that led to the node below now leads to its new half.
      const auto below = static_cast<uint16_t>(first_new + level - 1);
      if (level == 0 && tree_nodes) {
        pending = leaf_separator;
      } else if (level == splits) {
        // The parent with room takes the separator in its cache block.
        NodeView parent;
        if (StatusCode status = tree.ViewNode(block, parent)) return status;
        tree.SetChild(parent, i, below);
        tree.InsertEntry(parent, i, pending.data());
        if (StatusCode status = tree.WriteView(parent)) return status;
        break;
      } else {
        if (StatusCode status = tree.ReadNode(block, changed)) return status;
        if (level > 0) tree.SetChild(changed, i, below);
        fresh.bytes.fill(0);
        fresh.block = static_cast<uint16_t>(first_new + level);
        pending = Split(tree, changed, fresh, i, pending.data());
        if (level == 0) leaf_separator = pending;
      }
      if (tree_nodes) {
        if (StatusCode status = tree.WriteNode(changed)) return status;
      } else {
        if (StatusCode status = tree.WriteNewNode(fresh)) return status;
        if (StatusCode status = tree.write_error()) return status;
      }
      if (level < depth) tree.PathItem(depth - 1 - level, block, i);
    }
    if (new_root && !tree_nodes) {
      IndexNode top;
      top.bytes.fill(0);
      top.block = static_cast<uint16_t>(first_new + splits);
      tree.SetChild(top, 0, fresh.block);
      tree.InsertEntry(top, 0, pending.data());
      if (StatusCode status = tree.WriteNewNode(top)) return status;
      if (StatusCode status = tree.write_error()) return status;
    }
  }
  tree.SetNextFree(static_cast<uint16_t>(first_new + splits + (new_root ? 1 : 0)));
  if (new_root) tree.SetRoot(static_cast<uint16_t>(first_new + splits));
  tree.SetFlag(kFlagHeaderChanged);
  return 0;
}

}  // namespace

StatusCode CheckEntryArguments(const IndexTree& tree, const HostString& key,
                               RecordNumber record_number, StatusCode bad_record,
                               uint32_t& record) {
  const KeyLayout& layout = tree.key_layout();
  if (layout.form == KeyForm::kCharacter && key.size() != static_cast<size_t>(layout.key_length)) {
    return kBadKeyLength;
  }
  if (!EntryRecord(tree, record_number, record)) return bad_record;
  return 0;
}

void TableEngine::AddKey(const FileHandle& handle, StatusCode& status, const HostString& key,
                         const RecordNumber& record_number) {
  if ((status = FindIndexSlot(pool_, handle))) return;
  if (pool_.Slot(handle)[kSlotFlags] & EnginePool::kFlagReadOnly) {
    status = kWriteProtected;
    return;
  }
  IndexTree tree(pool_, handle);
  uint32_t record = 0;
  if ((status = CheckEntryArguments(tree, key, record_number, kErroneousRecordNumber, record)))
    return;
  const SearchKey search = MakeSearchKey(tree.key_layout(), key, true);
  if (tree.unique()) {
    status = tree.LowerBound(search);
    if (status == 0) status = kDuplicateKey;
    if (status != kKeyNotFound && status != kEndOfIndex) return;
  }
  NodeView leaf;
  int index = 0;
  if ((status = tree.InsertionPoint(search, leaf, index))) return;

  if (tree.Count(leaf) < tree.capacity()) {
    // A leaf with room takes the entry in its cache block, made in place.
    tree.MakeEntry(tree.OpenEntry(leaf, index), 0, record, search.bytes.data());
    if ((status = tree.WriteView(leaf))) return;
  } else {
    EntryBytes entry;
    tree.MakeEntry(entry.data(), 0, record, search.bytes.data());
    if ((status = InsertSplitting(tree, leaf.block, index, entry))) return;
  }
  status = Unposition(tree);
  if (status == 0) status = tree.write_error();
}

void TableEngine::DeleteKey(const FileHandle& handle, StatusCode& status, const HostString& key,
                            const RecordNumber& record_number) {
  if ((status = FindIndexSlot(pool_, handle))) return;
  if (pool_.Slot(handle)[kSlotFlags] & EnginePool::kFlagReadOnly) {
    status = kWriteProtected;
    return;
  }
  IndexTree tree(pool_, handle);
  uint32_t record = 0;
  if ((status = CheckEntryArguments(tree, key, record_number, kKeyNotFound, record))) return;
  const SearchKey search = MakeSearchKey(tree.key_layout(), key, true);
  if ((status = tree.LowerBound(search))) return;
  IndexNode node;
  for (;;) {
    if ((status = tree.CurrentEntry(node))) return;
    int i = tree.current_entry();
    if (CompareKey(tree.key_layout(), search, tree.Key(node, i)) != 0) {
      status = kKeyNotFound;
      return;
    }
    if (record == 0 || tree.Record(node, i) == record) break;
    if ((status = tree.Next())) return;
  }

  // Walks up from node, changed in memory. When carry is set, largest is
  // the new largest key of node's subtree, still to be stored in the
  // separator above.
  EntryBytes largest{};
  bool carry = false;
  auto lost_last = [&](int removed) {
    int count = tree.Count(node);
    carry = removed == count && count > 0 && tree.Child(node, count) == 0;
    if (carry) largest = EntryOf(tree, node, count - 1);
  };
  int removed = tree.current_entry();
  tree.RemoveEntry(node, removed);
  lost_last(removed);
  for (;;) {
    int count = tree.Count(node);
    uint16_t only_child = count == 0 ? tree.Child(node, 0) : 0;
    if (node.block == tree.root()) {
      // A root left with nothing but its rightmost pointer gives way to
      // that child.
      if (only_child == 0) {
        if ((status = tree.WriteNode(node))) return;
        break;
      }
      for (int depth = 0; depth < kMaxDepth; ++depth) {
        // The child must be a node of the file before it becomes the root.
        if ((status = tree.ReadNode(only_child, node))) return;
        tree.SetRoot(only_child);
        tree.SetFlag(kFlagHeaderChanged);
        only_child = tree.Count(node) == 0 ? tree.Child(node, 0) : 0;
        if (only_child == 0) break;
      }
      break;
    }
    if (count > 0) {
      if ((status = tree.WriteNode(node))) return;
      if (carry && (status = CarryLargestKey(tree, largest))) return;
      break;
    }
    uint16_t parent = 0;
    int index = 0;
    if (!tree.Pop(parent, index)) break;
    if ((status = tree.ReadNode(parent, node))) return;
    int parent_count = tree.Count(node);
    if (only_child != 0) {
      // An interior node left with its rightmost pointer only is bypassed:
      // its parent points to that child instead.
      tree.SetChild(node, index, only_child);
      if (carry && index < parent_count) {
        StoreSeparator(tree, node, index, largest);
        carry = false;
      }
      continue;
    }
    // An emptied node leaves the tree: its parent forgets it.
    if (index < parent_count) {
      tree.RemoveEntry(node, index);
      lost_last(index);
      continue;
    }
    // It was the rightmost subtree. The last entry's subtree takes its
    // place, its key being the parent's new largest; an entry without a
    // child (written by other programs) stays, and so does its key.
    carry = parent_count > 0;
    if (carry) largest = EntryOf(tree, node, parent_count - 1);
    if (parent_count > 0 && tree.Child(node, parent_count - 1) != 0) {
      tree.SetChild(node, parent_count, tree.Child(node, parent_count - 1));
      tree.RemoveEntry(node, parent_count - 1);
    } else {
      tree.SetChild(node, parent_count, 0);
    }
  }
  status = Unposition(tree);
  if (status == 0) status = tree.write_error();
}

}  // namespace table
