// The one-pass index build (table/index_builder.h).
//
// Entries are kept as fixed-size items of 64-bit words that order as the
// entries do, compared one after the other as unsigned numbers, so that
// sorting compares numbers in place and never goes back to the key bytes:
//
//   character key:  its bytes, then the record number (4 bytes, the most
//                   significant first), zero-padded, read eight bytes at a
//                   time, the first byte the most significant
//   numeric key:    its order word (index_key.h), the record number, and
//                   a third word that keeps the key's bytes, not compared
//
// The tree of n sorted entries with capacity C per node:
//
//   leaves:   ceil(n / C) nodes, the entries spread evenly, blocks f, f+1, ...
//   level 1:  ceil(leaves / (C + 1)) nodes over the leaves, spread evenly;
//             each child but the last becomes an entry (the child and the
//             largest entry of its subtree), the last the rightmost pointer
//   ...       until a level of one node: the root
//
// Node j of a level of k items in m nodes takes items j * k / m up to
// (j + 1) * k / m. With C = 4 and 10 entries a..j, from f = 2:
//
//   block 5 (root):  [c -> 2, f -> 3 | rightmost 4]
//   blocks 2, 3, 4:  [a b c]  [d e f]  [g h i j]
#include "table/index_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "table/byte_order.h"
#include "table/index_key.h"
#include "table/index_tree.h"
#include "table/ndx_format.h"

namespace table {

using namespace ndx;

namespace {

constexpr int kRecordBytes = 4;

// Item sizes in words: a character key takes the first that holds its
// bytes and record number (zeros after them change no order), so that few
// sorts are compiled.
constexpr int kItemSizes[] = {1, 2, 3, 4, 6, 8, 14};
constexpr int kLargestItem = kItemSizes[std::size(kItemSizes) - 1];
static_assert(ndx::k3MaxKeyLength + kRecordBytes <= 8 * kLargestItem,
              "the largest key fits the largest item");

template <int kWords>
struct Item {
  uint64_t words[kWords];
};

// Two order words as one number, the first the more significant.
inline unsigned __int128 Pair(const uint64_t* words) {
  return static_cast<unsigned __int128>(words[0]) << 64 | words[1];
}

}  // namespace

// The entries taken, sortable, and each entry's key and record back.
class IndexBuilder::Entries {
 public:
  virtual ~Entries() = default;
  virtual void Reserve(size_t count) = 0;
  // REQUIRES: key holds the key length's bytes of an entry.
  virtual void Add(const uint8_t* key, uint32_t record) = 0;
  // By key, then by record number.
  virtual void Sort() = 0;
  virtual size_t size() const = 0;
  // The key bytes and record number of item i.
  virtual void Get(size_t i, uint8_t* key, uint32_t& record) const = 0;
};

namespace {

// Items of kWords words of a character key (kNumeric false) or of a
// numeric key (kWords 3).
template <int kWords, bool kNumeric>
class EntriesOf : public IndexBuilder::Entries {
 public:
  explicit EntriesOf(const KeyLayout& layout) : layout_(layout) {}
  void Reserve(size_t count) override { items_.reserve(count); }
  void Add(const uint8_t* key, uint32_t record) override {
    Item<kWords>& item = items_.emplace_back();
    if constexpr (kNumeric) {
      KeyOrderWords(layout_, key, &item.words[0]);
      item.words[1] = record;
      item.words[2] = 0;
      std::memcpy(&item.words[2], key, layout_.key_length);
    } else {
      uint8_t bytes[8 * kWords] = {};
      std::memcpy(bytes, key, layout_.key_length);
      uint8_t* after = bytes + layout_.key_length;
      for (int k = 0; k < kRecordBytes; ++k) {
        after[k] = static_cast<uint8_t>(record >> (8 * (kRecordBytes - 1 - k)));
      }
      for (int w = 0; w < kWords; ++w) item.words[w] = OrderWord(bytes + 8 * w);
    }
  }
  void Sort() override {
    constexpr int kOrderWords = kNumeric ? 2 : kWords;
    std::sort(items_.begin(), items_.end(), [](const Item<kWords>& a, const Item<kWords>& b) {
      // Two words at a time as one 128-bit number: a comparison without a
      // branch the processor could guess wrong.
      int w = 0;
      for (; w + 2 < kOrderWords; w += 2) {
        if (a.words[w] != b.words[w] || a.words[w + 1] != b.words[w + 1]) break;
      }
      if (w + 1 < kOrderWords) return Pair(a.words + w) < Pair(b.words + w);
      return a.words[w] < b.words[w];
    });
  }
  size_t size() const override { return items_.size(); }
  void Get(size_t i, uint8_t* key, uint32_t& record) const override {
    const Item<kWords>& item = items_[i];
    if constexpr (kNumeric) {
      std::memcpy(key, &item.words[2], layout_.key_length);
      record = static_cast<uint32_t>(item.words[1]);
    } else {
      uint8_t bytes[8 * kWords];
      for (int w = 0; w < kWords; ++w) PutOrderWord(bytes + 8 * w, item.words[w]);
      std::memcpy(key, bytes, layout_.key_length);
      const uint8_t* after = bytes + layout_.key_length;
      record = 0;
      for (int k = 0; k < kRecordBytes; ++k) record = record << 8 | after[k];
    }
  }

 private:
  KeyLayout layout_;
  std::vector<Item<kWords>> items_;
};

template <size_t kSize = 0>
std::unique_ptr<IndexBuilder::Entries> CharacterEntries(const KeyLayout& layout) {
  constexpr int kWords = kItemSizes[kSize];
  if constexpr (kSize + 1 < std::size(kItemSizes)) {
    if (layout.key_length + kRecordBytes > 8 * kWords) {
      return CharacterEntries<kSize + 1>(layout);
    }
  }
  return std::make_unique<EntriesOf<kWords, false>>(layout);
}

std::unique_ptr<IndexBuilder::Entries> MakeEntries(const KeyLayout& layout) {
  if (layout.form != KeyForm::kCharacter) return std::make_unique<EntriesOf<3, true>>(layout);
  return CharacterEntries(layout);
}

// The nodes of a level above `count` nodes (or entries, for the leaves,
// with capacity C instead of C + 1 children): node j takes the items from
// Start(j) to Start(j + 1).
struct LevelSpread {
  size_t count;
  size_t nodes;
  size_t Start(size_t j) const { return j * count / nodes; }
};

LevelSpread Spread(size_t count, size_t per_node) {
  return {count, (count + per_node - 1) / per_node};
}

// One written node of a level: its block and the item of its subtree's
// largest entry.
struct Written {
  uint16_t block;
  size_t largest;
};

}  // namespace

IndexBuilder::IndexBuilder(TableEngine& tables, FileHandle handle, size_t expected_entries)
    : tables_(tables), handle_(handle), expected_entries_(expected_entries) {}

IndexBuilder::~IndexBuilder() = default;

StatusCode IndexBuilder::Add(const HostString& key, RecordNumber record_number) {
  EnginePool& pool = tables_.pool();
  if (const StatusCode status = FindIndexSlot(pool, handle_)) return status;
  if (pool.Slot(handle_)[kSlotFlags] & EnginePool::kFlagReadOnly) return kWriteProtected;
  IndexTree tree(pool, handle_);
  uint32_t record = 0;
  if (const StatusCode status =
          CheckEntryArguments(tree, key, record_number, kErroneousRecordNumber, record)) {
    return status;
  }
  const KeyLayout& layout = tree.key_layout();
  if (!entries_) {
    entries_ = MakeEntries(layout);
    entries_->Reserve(expected_entries_);
  }
  entries_->Add(MakeSearchKey(layout, key, true).bytes.data(), record);
  return 0;
}

StatusCode IndexBuilder::Finish(int64_t& left_out) {
  left_out = 0;
  EnginePool& pool = tables_.pool();
  if (const StatusCode status = FindIndexSlot(pool, handle_)) return status;
  if (pool.Slot(handle_)[kSlotFlags] & EnginePool::kFlagReadOnly) return kWriteProtected;
  IndexTree tree(pool, handle_);
  NodeView root;
  if (const StatusCode status = tree.ViewNode(tree.root(), root)) return status;
  if (tree.Count(root) != 0 || tree.Child(root, 0) != 0) return kImproperFileState;
  if (!entries_ || entries_->size() == 0) return 0;

  const KeyLayout& layout = tree.key_layout();
  entries_->Sort();
  uint8_t key[k3MaxKeyLength];
  uint32_t record = 0;
  // The items the tree holds: in a unique index the first of equal keys.
  std::vector<size_t> kept;
  kept.reserve(entries_->size());
  SearchKey previous;
  for (size_t i = 0; i < entries_->size(); ++i) {
    if (tree.unique()) {
      entries_->Get(i, key, record);
      if (!kept.empty() && CompareKey(layout, previous, key) == 0) {
        ++left_out;
        continue;
      }
      previous = SearchKeyOfEntry(layout, key);
    }
    kept.push_back(i);
  }

  // Every block number must fit 16 bits, with the next free one after it.
  const size_t capacity = static_cast<size_t>(tree.capacity());
  size_t nodes = 0;
  for (LevelSpread level = Spread(kept.size(), capacity);;
       level = Spread(level.nodes, capacity + 1)) {
    nodes += level.nodes;
    if (level.nodes == 1) break;
  }
  const uint32_t first_block = tree.next_free();
  if (first_block + nodes > kMaxBlockNumber) return kErroneousRecordNumber;

  uint16_t block = static_cast<uint16_t>(first_block);
  IndexNode node;
  // Writes node as the next block of the file.
  auto write = [&]() -> StatusCode {
    node.block = block++;
    if (const StatusCode status = tree.WriteNewNode(node)) return status;
    return tree.write_error();
  };

  std::vector<Written> below;
  const LevelSpread leaves = Spread(kept.size(), capacity);
  below.reserve(leaves.nodes);
  for (size_t j = 0; j < leaves.nodes; ++j) {
    node.bytes.fill(0);
    const size_t from = leaves.Start(j);
    const size_t to = leaves.Start(j + 1);
    for (size_t i = from; i < to; ++i) {
      entries_->Get(kept[i], key, record);
      tree.MakeEntry(tree.Entry(node, static_cast<int>(i - from)), 0, record, key);
    }
    tree.SetCount(node, static_cast<int>(to - from));
    below.push_back({block, kept[to - 1]});
    if (const StatusCode status = write()) return status;
  }
  while (below.size() > 1) {
    const LevelSpread level = Spread(below.size(), capacity + 1);
    std::vector<Written> above;
    above.reserve(level.nodes);
    for (size_t j = 0; j < level.nodes; ++j) {
      node.bytes.fill(0);
      const size_t from = level.Start(j);
      const size_t to = level.Start(j + 1);
      for (size_t c = from; c + 1 < to; ++c) {
        entries_->Get(below[c].largest, key, record);
        tree.MakeEntry(tree.Entry(node, static_cast<int>(c - from)), below[c].block, record, key);
      }
      tree.SetCount(node, static_cast<int>(to - from - 1));
      tree.SetChild(node, static_cast<int>(to - from - 1), below[to - 1].block);
      above.push_back({block, below[to - 1].largest});
      if (const StatusCode status = write()) return status;
    }
    below = std::move(above);
  }
  tree.SetRoot(below[0].block);
  tree.SetNextFree(block);
  tree.SetFlag(kFlagHeaderChanged);
  tree.SetPosition(tree.root(), kBeforeFirst);
  return tree.ClearPath();
}

}  // namespace table
