#include "table/index_tree.h"

#include <climits>
#include <cstring>

#include "table/byte_order.h"

namespace table {

using namespace ndx;

constexpr uint8_t kSlotOpen = 1;

StatusCode FindIndexSlot(EnginePool& pool, FileHandle handle) {
  uint8_t* slot = nullptr;
  if (StatusCode status = pool.SlotOfHandle(handle, slot)) return status;
  if (slot[0] != kSlotOpen || !(slot[kSlotFlags] & kFlagIndex)) return kInvalidHandle;
  return 0;
}

namespace {

KeyLayout LayoutOfSlot(const uint8_t* slot) {
  KeyLayout layout;
  layout.key_length = slot[kSlotKeyLength];
  uint8_t key_type = slot[kSlotKeyType];
  if (key_type != 0) {
    layout.form = (slot[kSlotFlags] & kFlagType3) ? KeyForm::kDouble : KeyForm::kPacked;
    layout.text_width = key_type;
  }
  return layout;
}

}  // namespace

IndexTree::IndexTree(EnginePool& pool, int16_t slot)
    : pool_(pool),
      slot_number_(slot),
      slot_(pool.Slot(slot)),
      type3_(slot_[kSlotFlags] & kFlagType3),
      entry_size_(GetU16(slot_ + kSlotEntrySize)),
      max_keys_(slot_[kSlotMaxKeys]),
      first_entry_(type3_ ? k3NodeEntries : k2NodeEntries),
      child_width_(type3_ ? 4 : 2),
      key_offset_(type3_ ? k3EntryKey : k2EntryKey),
      layout_(LayoutOfSlot(slot_)) {
  capacity_ = max_keys_;
  while (capacity_ > 0 &&
         first_entry_ + capacity_ * entry_size_ + child_width_ > static_cast<int>(kNodeSize)) {
    --capacity_;
  }
}

uint16_t IndexTree::root() const { return GetU16(slot_ + kSlotRoot); }
uint16_t IndexTree::next_free() const { return GetU16(slot_ + kSlotNextFree); }
void IndexTree::SetRoot(uint16_t block) { PutU16(slot_ + kSlotRoot, block); }
void IndexTree::SetNextFree(uint16_t block) { PutU16(slot_ + kSlotNextFree, block); }
uint16_t IndexTree::current_node() const { return GetU16(slot_ + kSlotCurrentNode); }

void IndexTree::SetPosition(uint16_t node, uint8_t entry) {
  PutU16(slot_ + kSlotCurrentNode, node);
  slot_[kSlotCurrentEntry] = entry;
}

uint16_t IndexTree::ChildAt(const uint8_t* bytes, int i) const {
  const uint8_t* entry = EntryAt(bytes, i);
  if (entry + 2 > bytes + kNodeSize) return 0;
  return GetU16(entry);
}

void IndexTree::SetChildAt(uint8_t* bytes, int i, uint16_t child) const {
  uint8_t* entry = EntryAt(bytes, i);
  PutU16(entry, child);
  if (type3()) PutU16(entry + 2, 0);
}

uint32_t IndexTree::RecordAt(const uint8_t* bytes, int i) const {
  const uint8_t* entry = EntryAt(bytes, i);
  return type3() ? GetU32(entry + k3EntryRecord) : GetU16(entry + k2EntryRecord);
}

void IndexTree::MakeEntry(uint8_t* entry, uint16_t child, uint32_t record,
                          const uint8_t* key) const {
  PutU16(entry, child);
  if (type3()) {
    PutU16(entry + 2, 0);
    PutU32(entry + k3EntryRecord, record);
  } else {
    PutU16(entry + k2EntryRecord, static_cast<uint16_t>(record));
  }
  std::memcpy(entry + key_offset(), key, key_length());
  // The padding after the key: a few bytes at most.
  for (int at = key_offset() + key_length(); at < entry_size(); ++at) entry[at] = 0;
}

uint8_t* IndexTree::OpenAt(uint8_t* bytes, int i) const {
  int count = bytes[0];
  uint8_t* at = EntryAt(bytes, i);
  std::memmove(at + entry_size_, at, (count - i) * entry_size_ + child_width_);
  bytes[0] = static_cast<uint8_t>(count + 1);
  return at;
}

void IndexTree::InsertAt(uint8_t* bytes, int i, const uint8_t* entry) const {
  std::memcpy(OpenAt(bytes, i), entry, entry_size_);
}

uint8_t* IndexTree::OpenEntry(NodeView& node, int i) const { return OpenAt(node.bytes, i); }

void IndexTree::InsertEntry(IndexNode& node, int i, const uint8_t* entry) const {
  InsertAt(node.bytes.data(), i, entry);
}

void IndexTree::InsertEntry(NodeView& node, int i, const uint8_t* entry) const {
  InsertAt(node.bytes, i, entry);
}

void IndexTree::RemoveEntry(IndexNode& node, int i) const {
  int count = Count(node);
  uint8_t* at = Entry(node, i);
  std::memmove(at, at + entry_size(), (count - i - 1) * entry_size() + child_width());
  // The bytes the rightmost pointer left behind.
  std::memset(Entry(node, count - 1) + child_width(), 0, entry_size());
  SetCount(node, count - 1);
}

StatusCode IndexTree::GetNodeBlock(uint16_t block, uint8_t*& buffer) {
  buffer = pool_.CachedBlock(slot_number_, block);
  if (buffer) return 0;
  // While the pool has free blocks for a whole run, a node not cached comes
  // with the blocks after it: a walk in order reads on into them, and an
  // index read whole takes a few large reads. Then a node is read alone,
  // as reading on would push useful blocks out of the cache.
  const uint16_t last = pool_.FreeBlocks() >= EnginePool::kReadAheadBlocks
                            ? static_cast<uint16_t>(next_free() - 1)
                            : block;
  return pool_.GetBlockAhead(slot_number_, block, last, buffer);
}

StatusCode IndexTree::ReadNode(uint16_t block, IndexNode& node) {
  if (block == 0 || block >= next_free()) return kNotIndexFile;
  uint8_t* buffer = nullptr;
  if (StatusCode status = GetNodeBlock(block, buffer)) return status;
  node.block = block;
  std::memcpy(node.bytes.data(), buffer, kNodeSize);
  std::memset(node.bytes.data() + kNodeSize, 0, node.bytes.size() - kNodeSize);
  if (Count(node) > max_keys()) return kNotIndexFile;
  return 0;
}

StatusCode IndexTree::ViewNode(uint16_t block, NodeView& node) {
  if (block == 0 || block >= next_free()) return kNotIndexFile;
  uint8_t* buffer = nullptr;
  if (StatusCode status = GetNodeBlock(block, buffer)) return status;
  node.block = block;
  node.bytes = buffer;
  if (Count(node) > max_keys()) return kNotIndexFile;
  return 0;
}

StatusCode IndexTree::WriteNode(const IndexNode& node) {
  uint8_t* buffer = nullptr;
  if (StatusCode status = pool_.GetBlock(slot_number_, node.block, buffer)) return status;
  std::memcpy(buffer, node.bytes.data(), kNodeSize);
  StatusCode status = pool_.MarkWritten(slot_number_, node.block);
  if (write_error_ == 0) write_error_ = status;
  return 0;
}

StatusCode IndexTree::WriteNewNode(const IndexNode& node) {
  uint8_t* buffer = nullptr;
  if (StatusCode status = pool_.TakeCacheRun(slot_number_, node.block, 1, buffer)) return status;
  std::memcpy(buffer, node.bytes.data(), kNodeSize);
  StatusCode status = pool_.MarkWritten(slot_number_, node.block);
  if (write_error_ == 0) write_error_ = status;
  return 0;
}

StatusCode IndexTree::WriteView(const NodeView& node) {
  StatusCode status = pool_.MarkWritten(slot_number_, node.block);
  if (write_error_ == 0) write_error_ = status;
  return 0;
}

uint8_t* IndexTree::StackBlock() {
  if (stack_ == nullptr) {
    const uint16_t block = GetU16(slot_ + kSlotPathStack);
    if (block != 0) stack_ = pool_.Block(block);
  }
  return stack_;
}

StatusCode IndexTree::ClearPath() {
  entered_ = 0;
  if (uint8_t* stack = StackBlock()) PutU16(stack + kStackTop, 0);
  return 0;
}

StatusCode IndexTree::Push(uint16_t block, int index) {
  uint8_t* stack = StackBlock();
  if (stack == nullptr) {
    uint16_t first = 0;
    if (StatusCode status = pool_.ReserveRun(1, first)) return status;
    PutU16(slot_ + kSlotPathStack, first);
    stack = stack_ = pool_.Block(first);
    std::memset(stack, 0, kNodeSize);
  }
  uint16_t top = GetU16(stack + kStackTop);
  uint16_t next = top < kStackItems ? kStackItems : top + kStackItemSize;
  if (next >= kStackItems + kMaxDepth * kStackItemSize) return kNotIndexFile;
  PutU16(stack + next, block);
  stack[next + 2] = static_cast<uint8_t>(index);
  PutU16(stack + kStackTop, next);
  return 0;
}

bool IndexTree::Pop(uint16_t& block, int& index) {
  uint8_t* stack = StackBlock();
  if (stack == nullptr) return false;
  uint16_t top = GetU16(stack + kStackTop);
  if (top < kStackItems) return false;
  block = GetU16(stack + top);
  index = stack[top + 2];
  PutU16(stack + kStackTop, top == kStackItems ? 0 : top - kStackItemSize);
  return true;
}

int IndexTree::PathDepth() {
  uint8_t* stack = StackBlock();
  if (stack == nullptr) return 0;
  uint16_t top = GetU16(stack + kStackTop);
  return top < kStackItems ? 0 : (top - kStackItems) / kStackItemSize + 1;
}

void IndexTree::PathItem(int d, uint16_t& block, int& index) {
  const uint8_t* item = StackBlock() + kStackItems + d * kStackItemSize;
  block = GetU16(item);
  index = item[2];
}

StatusCode IndexTree::ReleasePath() {
  uint16_t block = GetU16(slot_ + kSlotPathStack);
  if (block == 0) return 0;
  PutU16(slot_ + kSlotPathStack, 0);
  stack_ = nullptr;
  return pool_.ReleaseReservedRun(block);
}

StatusCode IndexTree::Enter() {
  if (++entered_ > next_free() + kMaxDepth) return kNotIndexFile;
  return 0;
}

StatusCode IndexTree::Forward(uint16_t block, int j) {
  NodeView node;
  for (;;) {
    if (StatusCode status = ViewNode(block, node)) return status;
    int count = Count(node);
    if (j <= count) {
      uint16_t child = Child(node, j);
      if (child != 0) {
        if (StatusCode status = Enter()) return status;
        if (StatusCode status = Push(block, j)) return status;
        block = child;
        j = 0;
        continue;
      }
      if (j < count) {
        SetPosition(block, static_cast<uint8_t>(j));
        return 0;
      }
    }
    uint16_t parent = 0;
    int index = 0;
    if (!Pop(parent, index)) {
      SetPosition(root(), kPastLast);
      return kEndOfIndex;
    }
    block = parent;
    j = index + 1;
  }
}

StatusCode IndexTree::Backward(uint16_t block, int j) {
  NodeView node;
  for (;;) {
    if (StatusCode status = ViewNode(block, node)) return status;
    int count = Count(node);
    if (j > count) j = count;
    while (j >= 0) {
      uint16_t child = Child(node, j);
      if (child != 0) break;
      if (j < count) {
        SetPosition(block, static_cast<uint8_t>(j));
        return 0;
      }
      --j;
    }
    if (j >= 0) {
      uint16_t child = Child(node, j);
      if (StatusCode status = Enter()) return status;
      if (StatusCode status = Push(block, j)) return status;
      block = child;
      j = INT_MAX;
      continue;
    }
    uint16_t parent = 0;
    int index = 0;
    if (!Pop(parent, index)) {
      SetPosition(root(), kBeforeFirst);
      return kEndOfIndex;
    }
    block = parent;
    j = index - 1;
  }
}

StatusCode IndexTree::First() {
  if (StatusCode status = ClearPath()) return status;
  return Forward(root(), 0);
}

StatusCode IndexTree::Last() {
  if (StatusCode status = ClearPath()) return status;
  return Backward(root(), INT_MAX);
}

StatusCode IndexTree::Next() {
  uint8_t entry = current_entry();
  if (entry == kPastLast) return kEndOfIndex;
  if (entry == kBeforeFirst) return First();
  return Forward(current_node(), entry + 1);
}

StatusCode IndexTree::Previous() {
  uint8_t entry = current_entry();
  if (entry == kBeforeFirst) return kEndOfIndex;
  if (entry == kPastLast) return Last();
  return Backward(current_node(), entry - 1);
}

namespace {

// The first of count keys, stride bytes apart from first_key on, for which
// after(key) is false, where after is true for the keys up to some point
// and false from there on. Every key below index lies before that point,
// and none from index + left on does. left halves at every step whatever
// the comparison says and only where the range starts depends on it: a
// step made without a branch, which the processor would mispredict every
// other step.
template <typename After>
int PartitionPoint(const uint8_t* first_key, int stride, int count, After after) {
  if (count == 0) return 0;
  const uint8_t* first = first_key;
  int index = 0;
  for (int left = count; left > 1;) {
    const int half = left / 2;
    // All ones when the range moves on to its upper half, else zero: the
    // step is masked in, as a compiler may turn a choice between two
    // values back into a branch.
    const int move = -static_cast<int>(after(first + half * stride));
    first += (half * stride) & move;
    index += half & move;
    left -= half;
  }
  return index + (after(first) ? 1 : 0);
}

}  // namespace

int IndexTree::SearchNode(const NodeView& node, const SearchKey& key, bool after_equal) const {
  // The search by halves touches lines all over the block: ask for all of
  // them at once rather than wait for each in turn.
  for (uint32_t line = 0; line < kNodeSize; line += 64) __builtin_prefetch(node.bytes + line);
  // The answer lies after entry i when the key is above it, or, with
  // after_equal, equal to it.
  const int threshold = after_equal ? 0 : 1;
  if (layout_.form == KeyForm::kCharacter && key.length >= 8) {
    // The search key's first and last eight bytes are taken as numbers
    // once. The first decide most comparisons; for keys of up to sixteen
    // bytes the last decide the others, as the bytes they share with the
    // first are equal by then.
    const uint8_t* bytes = key.bytes.data();
    const int length = key.length;
    const uint64_t head = OrderWord(bytes);
    const uint64_t tail = OrderWord(bytes + length - 8);
    return PartitionPoint(Key(node, 0), entry_size_, Count(node), [&](const uint8_t* entry_key) {
      const uint64_t word = OrderWord(entry_key);
      if (word != head) return word < head;
      if (length > 16) return CompareBytes(bytes, entry_key, length) >= threshold;
      const uint64_t last = OrderWord(entry_key + length - 8);
      return last < tail || (after_equal && last == tail);
    });
  }
  return PartitionPoint(Key(node, 0), entry_size_, Count(node), [&](const uint8_t* entry_key) {
    return CompareKey(layout_, key, entry_key) >= threshold;
  });
}

StatusCode IndexTree::LowerBound(const SearchKey& key) {
  if (StatusCode status = ClearPath()) return status;
  const KeyLayout& layout = layout_;
  uint16_t block = root();
  NodeView node;
  for (;;) {
    if (StatusCode status = ViewNode(block, node)) return status;
    int count = Count(node);
    int i = SearchNode(node, key, false);
    uint16_t child = Child(node, i);
    if (child != 0) {
      if (StatusCode status = Enter()) return status;
      if (StatusCode status = Push(block, i)) return status;
      block = child;
      continue;
    }
    if (i < count) {
      SetPosition(block, static_cast<uint8_t>(i));
      return CompareKey(layout, key, Key(node, i)) == 0 ? 0 : kKeyNotFound;
    }
    // Every key of this subtree is smaller: the answer is the entry after it.
    if (StatusCode status = Forward(block, count + 1)) return status;
    if (StatusCode status = CurrentView(node)) return status;
    return CompareKey(layout, key, Key(node, current_entry())) == 0 ? 0 : kKeyNotFound;
  }
}

StatusCode IndexTree::InsertionPoint(const SearchKey& key, NodeView& node, int& index) {
  if (StatusCode status = ClearPath()) return status;
  uint16_t at = root();
  for (;;) {
    if (StatusCode status = ViewNode(at, node)) return status;
    int i = SearchNode(node, key, true);
    uint16_t child = Child(node, i);
    if (child == 0) {
      index = i;
      return 0;
    }
    if (StatusCode status = Enter()) return status;
    if (StatusCode status = Push(at, i)) return status;
    at = child;
  }
}

StatusCode IndexTree::CurrentEntry(IndexNode& node) {
  if (StatusCode status = ReadNode(current_node(), node)) return status;
  if (current_entry() >= Count(node)) return kNotIndexFile;
  return 0;
}

StatusCode IndexTree::CurrentView(NodeView& node) {
  if (StatusCode status = ViewNode(current_node(), node)) return status;
  if (current_entry() >= Count(node)) return kNotIndexFile;
  return 0;
}

}  // namespace table
