// The one-pass index build (table/index_builder.h).
//
// Entries are kept as fixed-size items: the key's order words (index_key.h)
// and the record number, so that sorting compares numbers in place and
// never goes back to the key bytes. A character key's words are its bytes;
// a numeric key keeps its bytes in one more word after its order word.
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

// The items of one size: kWords order and key words, then the record.
template <int kWords>
struct Item {
  uint64_t words[kWords];
  uint32_t record;
};

// Item sizes in words: a key takes the first size that holds its words
// (zeros after them change no order), so that few sorts are compiled.
constexpr int kItemSizes[] = {1, 2, 4, 8, 13};
static_assert((ndx::k3MaxKeyLength + 7) / 8 <= 13, "the largest key fits the largest item");

}  // namespace

// The entries taken, sortable, and each entry's key and record back.
class IndexBuilder::Entries {
 public:
  virtual ~Entries() = default;
  virtual void Reserve(size_t count) = 0;
  // REQUIRES: words holds the item's word count.
  virtual void Add(const uint64_t* words, uint32_t record) = 0;
  // By the order words, then by record number.
  virtual void Sort() = 0;
  virtual size_t size() const = 0;
  virtual const uint64_t* Words(size_t i) const = 0;
  virtual uint32_t Record(size_t i) const = 0;
};

namespace {

// Items of kWords words of which the first kOrderWords order them: all of
// a character key's (the words after its own are zero), the first of a
// numeric key's.
template <int kWords, int kOrderWords>
class EntriesOf : public IndexBuilder::Entries {
 public:
  void Reserve(size_t count) override { items_.reserve(count); }
  void Add(const uint64_t* words, uint32_t record) override {
    Item<kWords>& item = items_.emplace_back();
    std::memcpy(item.words, words, sizeof item.words);
    item.record = record;
  }
  void Sort() override {
    std::sort(items_.begin(), items_.end(), [](const Item<kWords>& a, const Item<kWords>& b) {
      for (int w = 0; w < kOrderWords; ++w) {
        if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
      }
      return a.record < b.record;
    });
  }
  size_t size() const override { return items_.size(); }
  const uint64_t* Words(size_t i) const override { return items_[i].words; }
  uint32_t Record(size_t i) const override { return items_[i].record; }

 private:
  std::vector<Item<kWords>> items_;
};

// The items for a layout's keys: a numeric key's bytes follow its one
// order word.
std::unique_ptr<IndexBuilder::Entries> MakeEntries(const KeyLayout& layout) {
  if (layout.form != KeyForm::kCharacter) return std::make_unique<EntriesOf<2, 1>>();
  const int words = OrderWordCount(layout);
  if (words <= kItemSizes[0]) return std::make_unique<EntriesOf<kItemSizes[0], kItemSizes[0]>>();
  if (words <= kItemSizes[1]) return std::make_unique<EntriesOf<kItemSizes[1], kItemSizes[1]>>();
  if (words <= kItemSizes[2]) return std::make_unique<EntriesOf<kItemSizes[2], kItemSizes[2]>>();
  if (words <= kItemSizes[3]) return std::make_unique<EntriesOf<kItemSizes[3], kItemSizes[3]>>();
  return std::make_unique<EntriesOf<kItemSizes[4], kItemSizes[4]>>();
}

// The key bytes of an item: a character key's from its words (the first
// byte the most significant), a numeric key's from the word after its
// order word.
void KeyOfItem(const KeyLayout& layout, const uint64_t* words, uint8_t* key) {
  if (layout.form != KeyForm::kCharacter) {
    std::memcpy(key, &words[1], layout.key_length);
    return;
  }
  uint8_t bytes[8 * kItemSizes[4]];
  for (int w = 0; w < OrderWordCount(layout); ++w) PutOrderWord(bytes + 8 * w, words[w]);
  std::memcpy(key, bytes, layout.key_length);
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
  const SearchKey search = MakeSearchKey(layout, key, true);
  uint64_t words[kItemSizes[4]] = {};
  KeyOrderWords(layout, search.bytes.data(), words);
  if (layout.form != KeyForm::kCharacter)
    std::memcpy(&words[1], search.bytes.data(), layout.key_length);
  entries_->Add(words, record);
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
  const int order_words = OrderWordCount(layout);
  entries_->Sort();
  // The items the tree holds: in a unique index the first of equal keys.
  std::vector<size_t> kept;
  kept.reserve(entries_->size());
  for (size_t i = 0; i < entries_->size(); ++i) {
    if (tree.unique() && !kept.empty() &&
        std::equal(entries_->Words(i), entries_->Words(i) + order_words,
                   entries_->Words(kept.back()))) {
      ++left_out;
      continue;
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
  uint8_t key[k3MaxKeyLength];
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
      KeyOfItem(layout, entries_->Words(kept[i]), key);
      tree.MakeEntry(tree.Entry(node, static_cast<int>(i - from)), 0, entries_->Record(kept[i]),
                     key);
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
        KeyOfItem(layout, entries_->Words(below[c].largest), key);
        tree.MakeEntry(tree.Entry(node, static_cast<int>(c - from)), below[c].block,
                       entries_->Record(below[c].largest), key);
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
