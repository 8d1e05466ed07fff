/*
 * Recognizes which of the two index layouts block 0 of a file has and unpacks it into an
 * IndexHeader. ReadIndexHeader fetches the block and passes it to DecodeIndexHeader, which tries
 * both layouts on the same bytes and picks one. The layout checks judge the description of the
 * key, and HasTreeFields judges the root separately, so a damaged tree does not hide a usable key.
 */
#include "table/index_header.h"

#include <cstring>

#include "table/byte_order.h"
#include "table/ndx_format.h"

namespace table {

using namespace ndx;

namespace {

// The zero-terminated expression at from, or false when no terminator lies
// within the expression field.
bool ReadExpression(const uint8_t* block, int from, std::string& expression) {
  const void* end = std::memchr(block + from, 0, kExpressionField);
  if (end == nullptr) return false;
  expression.assign(reinterpret_cast<const char*>(block + from),
                    static_cast<const uint8_t*>(end) - (block + from));
  return true;
}

// Fills in header even when it returns false, so callers must pass a scratch object.
bool CheckType3(const uint8_t* block, IndexHeader& header) {
  header.index_type = 3;
  header.root = GetU16(block + k3Root);
  header.next_free = GetU16(block + k3NextFree);
  header.key_length = GetU16(block + k3KeyLength);
  header.max_keys = GetU16(block + k3MaxKeys);
  header.key_type = GetU16(block + k3KeyType);
  header.entry_size = GetU16(block + k3EntrySize);
  header.unique = block[k3Unique] != 0;
  // An entry is the key, 8 more bytes and the padding: a 10-byte key with entry size 20 has 2.
  // Requiring at least 0 also keeps the division below from meeting an entry size of 0.
  int padding = header.entry_size - header.key_length - 8;
  return header.key_length >= k3MinKeyLength && header.key_length <= k3MaxKeyLength &&
         header.entry_size >= k3MinEntrySize && header.entry_size <= k3MaxEntrySize &&
         padding >= 0 && padding <= 3 &&
         header.max_keys == kNodeCapacityBytes / header.entry_size &&
         (header.key_type == 0 || header.key_length == k3NumericKeyLength) &&
         ReadExpression(block, k3Expression, header.expression);
}

bool CheckType2(const uint8_t* block, IndexHeader& header) {
  header.index_type = 2;
  header.root = GetU16(block + k2Root);
  header.next_free = GetU16(block + k2NextFree);
  int length_plus_2 = block[k2KeyLengthPlus2];
  header.key_length = length_plus_2 - 2;
  header.entry_size = block[k2EntrySize];
  header.max_keys = block[k2MaxKeys];
  header.key_type = block[k2KeyType];
  header.unique = false;
  // The stored length already includes 2, so a 10-byte key reads as 12 and fits an entry of 14 or
  // 15.
  int padding = header.entry_size - length_plus_2 - 2;
  return length_plus_2 >= k2MinKeyLengthPlus2 && length_plus_2 <= k2MaxKeyLengthPlus2 &&
         header.entry_size >= k2MinEntrySize && header.entry_size <= k2MaxEntrySize &&
         padding >= 0 && padding <= 1 &&
         header.max_keys == kNodeCapacityBytes / header.entry_size &&
         (header.key_type == 0 || header.key_length == k2NumericKeyLength) &&
         ReadExpression(block, k2Expression, header.expression);
}

}  // namespace

bool HasTreeFields(const IndexHeader& header) {
  return header.root >= 1 && header.root < header.next_free;
}

bool DecodeIndexHeader(const uint8_t* block, IndexHeader& header) {
  IndexHeader type3;
  IndexHeader type2;
  const bool is_type3 = CheckType3(block, type3);
  const bool is_type2 = CheckType2(block, type2);
  // A block can pass both key checks, so a usable root decides first. Only when neither layout has
  // one is a header with a bad root accepted.
  if (is_type3 && HasTreeFields(type3)) {
    header = type3;
  } else if (is_type2 && HasTreeFields(type2)) {
    header = type2;
  } else if (is_type3) {
    header = type3;
  } else if (is_type2) {
    header = type2;
  } else {
    return false;
  }
  return true;
}

StatusCode ReadIndexHeader(console::System& system, const std::string& name, IndexHeader& header) {
  console::OsFile file = -1;
  if (const int error = system.OpenFileForReading(name, file)) {
    return static_cast<StatusCode>(error);
  }
  uint8_t block[kNodeSize];
  size_t done = 0;
  const int error = system.ReadFile(file, block, kNodeSize, done);
  // Closing before the error is looked at leaves no path with the file open.
  system.CloseFile(file);
  if (error != 0) return static_cast<StatusCode>(error);
  if (done < kNodeSize || !DecodeIndexHeader(block, header)) return kNotIndexFile;
  return 0;
}

}  // namespace table
