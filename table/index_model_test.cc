// A randomized run of AddKey and DeleteKey against a std::multimap model,
// over short keys (many per node), long keys (few per node), numeric keys of
// both types, with many duplicates, unique and not.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/number_text.h"
#include "table/index_key.h"
#include "table/index_test_fixture.h"

namespace table {
namespace {

struct ModelConfig {
  const char* name;
  int16_t type;
  int16_t key_length;  // for numeric keys: the key-type value (type 2: width)
  bool numeric;
  bool unique;
  int distinct;  // how many different keys the run draws from (at most
                 // 7 to the power of the key length for character keys)
};

std::ostream& operator<<(std::ostream& out, const ModelConfig& c) { return out << c.name; }

class IndexModelTest : public IndexTest, public ::testing::WithParamInterface<ModelConfig> {
 protected:
  // The model orders entries by an ordinal of their key; equal keys keep
  // insertion order, as the index does.
  using Model = std::multimap<double, RecordNumber>;

  // The key text for ordinal k (0 <= k < distinct), whose order is k's.
  std::string KeyTextOf(int k) const {
    const ModelConfig& c = GetParam();
    if (c.numeric) {
      // Negative and positive values with fractions.
      double value = (k - c.distinct / 2) * 0.25;
      return console::NumberToText(value);
    }
    // Characters from a small alphabet including bytes above 0x7F, so that
    // the order is that of unsigned bytes.
    static const char kAlphabet[] = {' ', '0', 'A', 'Z', 'a', '\x80', '\xE9'};
    std::string text;
    int v = k;
    for (int i = 0; i < std::min<int>(4, c.key_length); ++i) {
      text.insert(text.begin(), kAlphabet[v % 7]);
      v /= 7;
    }
    return Pad(text, c.key_length);
  }

  // What SeekKey returns for ordinal k.
  std::string ReturnedKey(int k) const {
    const ModelConfig& c = GetParam();
    std::string text = KeyTextOf(k);
    if (!c.numeric) return text;
    if (c.type == 3) return console::NumberToText(console::TextToNumber(text));
    auto packed = TextToPacked(text);
    return PackedToText(packed.data(), c.key_length);
  }

  std::vector<IndexEntry> Expected(const Model& model) const {
    std::vector<IndexEntry> entries;
    for (auto [k, record] : model) entries.emplace_back(ReturnedKey(static_cast<int>(k)), record);
    return entries;
  }

  void Verify(FileHandle h, const Model& model, std::mt19937& random) {
    const ModelConfig& c = GetParam();
    ASSERT_EQ(Check(h), "");
    std::vector<IndexEntry> expected = Expected(model);
    ASSERT_EQ(Forward(h), expected);
    ASSERT_EQ(Backward(h), std::vector<IndexEntry>(expected.rbegin(), expected.rend()));
    for (int probe = 0; probe < 20; ++probe) {
      int k = static_cast<int>(random() % c.distinct);
      auto first = model.lower_bound(k);
      auto after = model.upper_bound(k);
      IndexEntry want_equal = Failed(kEndOfIndex);
      if (first != model.end()) {
        want_equal =
            first->first == k ? IndexEntry(ReturnedKey(k), first->second) : Failed(kKeyNotFound);
      }
      IndexEntry want_after = Failed(kEndOfIndex);
      if (after != model.end()) {
        want_after = {ReturnedKey(static_cast<int>(after->first)), after->second};
      }
      std::string text = KeyTextOf(k);
      if (c.numeric && c.type == 2) text = ReturnedKey(k);
      ASSERT_EQ(SeekEntry(h, SeekEqual, text), want_equal) << "SeekEqual " << k;
      ASSERT_EQ(SeekEntry(h, SeekAfter, text), want_after) << "SeekAfter " << k;
      if (want_after.second >= 0) {
        // The position goes on from the entry found.
        auto next = std::next(after);
        IndexEntry want_next =
            next == model.end()
                ? Failed(kEndOfIndex)
                : IndexEntry(ReturnedKey(static_cast<int>(next->first)), next->second);
        ASSERT_EQ(SeekEntry(h, SeekNext), want_next) << "SeekNext after SeekAfter " << k;
      }
    }
  }
};

TEST_P(IndexModelTest, AgreesWithTheModelThroughThousandsOfChanges) {
  const ModelConfig& c = GetParam();
  std::mt19937 random(20261222u + c.type * 100 + c.key_length + (c.unique ? 7 : 0));
  FileHandle h = Create("M.NDX", c.type, c.key_length, c.numeric, c.unique,
                        kCreateReplacing | kBufferedAccess);
  Model model;
  RecordNumber next_record = 1;
  const int kBatches = 16;
  const int kBatchSize = 500;
  for (int batch = 0; batch < kBatches; ++batch) {
    // The first batch only adds, the next ones mostly grow the tree, later
    // ones mostly shrink it.
    int add_percent = batch == 0 ? 100 : (batch < kBatches / 2 ? 75 : 30);
    for (int op = 0; op < kBatchSize; ++op) {
      int k = static_cast<int>(random() % c.distinct);
      std::string text = KeyTextOf(k);
      if (static_cast<int>(random() % 100) < add_percent) {
        RecordNumber record = next_record++;
        StatusCode status = Add(h, text, record);
        if (c.unique && model.count(k)) {
          ASSERT_EQ(status, kDuplicateKey) << "batch " << batch << " op " << op;
        } else {
          ASSERT_EQ(status, 0) << "batch " << batch << " op " << op;
          model.emplace(k, record);
        }
        continue;
      }
      auto [begin, end] = model.equal_range(k);
      if (begin == end) {
        StatusCode status = Delete(h, text, 0);
        auto above = model.upper_bound(k);
        ASSERT_EQ(status, above == model.end() ? kEndOfIndex : kKeyNotFound)
            << "batch " << batch << " op " << op;
        continue;
      }
      // Any of the key's entries by its record number, or the first by 0.
      auto victim = begin;
      std::advance(victim, random() % std::distance(begin, end));
      bool by_zero = random() % 4 == 0;
      if (by_zero) victim = begin;
      ASSERT_EQ(Delete(h, text, by_zero ? 0 : victim->second), 0)
          << "batch " << batch << " op " << op;
      model.erase(victim);
    }
    if (batch == 0) {
      ASSERT_EQ(CheckGrown(h), "");
    }
    Verify(h, model, random);
    if (batch % 3 == 2) {
      Close(h);
      h = OpenOk("M.NDX", kOpenExisting | kBufferedAccess, c.unique ? kTrue : kFalse);
      Verify(h, model, random);
    }
  }
  Close(h);
}

const ModelConfig kConfigs[] = {
    {"short_keys", 3, 4, false, false, 150},  {"short_keys_unique", 3, 4, false, true, 2401},
    {"long_keys", 3, 100, false, false, 60},  {"long_keys_unique", 3, 100, false, true, 900},
    {"doubles", 3, 10, true, false, 80},      {"doubles_unique", 3, 10, true, true, 2000},
    {"type2_short", 2, 3, false, false, 150}, {"type2_short_unique", 2, 3, false, true, 343},
    {"type2_long", 2, 100, false, false, 60}, {"type2_long_unique", 2, 100, false, true, 900},
    {"type2_numbers", 2, 9, true, false, 80}, {"type2_numbers_unique", 2, 9, true, true, 2000},
};

INSTANTIATE_TEST_SUITE_P(Configs, IndexModelTest, ::testing::ValuesIn(kConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace table
