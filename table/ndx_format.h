// Layout of the index files (NDX): B-trees of fixed-length keys in 512-byte
// blocks. Block b lies at file offset b * 512; block 0 is the header, every
// other block a node. All multi-byte numbers are little-endian
// (table/byte_order.h). Block numbers are 16-bit: of the 4-byte block fields
// of the dBASE III layout only the low word is read, and the entries written
// here carry 0 in the high word.
//
// dBASE III header (index type 3), block 0:
//   OFFSET SIZE  MEANING
//        0    4  root block number (low word < next-free low word)
//        4    4  next free block number (= blocks in use)
//        8    4  reserved, 0
//       12    2  key length, 1..101 (8 for a numeric key)
//       14    2  maximum keys per node, = 509 / entry size
//       16    2  key type: 0 character, other values numeric (IEEE double)
//       18    2  entry size, 9..109; entry size - key length - 8 is 0..3
//       20    2  reserved
//       22    1  reserved, written as 0 with the header
//       23    1  unique flag: non-zero = unique keys
//       24  101  key expression, zero-terminated within bytes 24..124
//
// dBASE III node:
//   OFFSET SIZE  MEANING
//        0    4  number of entries n (only byte 0 is read and written)
//        4  n*es entries: left child (4), record number (4), key, padding
//   4+n*es    4  rightmost child pointer
//
// dBASE II header (index type 2), block 0:
//   OFFSET SIZE  MEANING
//        0    2  reserved, 0
//        2    2  root block number (< next free)
//        4    2  next free block number
//        6    1  key length + 2, 2..104 (8 for a numeric key)
//        7    1  entry size, 4..106; entry size - byte 6 - 2 is 0 or 1
//        8    1  maximum keys per node, = 509 / entry size
//        9    1  key type: 0 character, else numeric (6-byte packed decimal)
//                whose value is the width of the key's text form
//       10  101  key expression, zero-terminated within bytes 10..110
//
// dBASE II node:
//   OFFSET SIZE  MEANING
//        0    1  number of entries n
//        1  n*es entries: left child (2), record number (2), key, padding
//   1+n*es    2  rightmost child pointer
//
// A node is a leaf when the left child of its entry 0 (the rightmost pointer
// when n is 0) is 0. All keys live in the leaves in ascending order; an
// interior entry holds a copy of the largest key (and its record number) of
// its left child's subtree, and the rightmost pointer leads to the keys above
// the last interior key. A zero child pointer in an interior node (written by
// other programs) is read as an empty subtree, and an interior entry whose
// left child is 0 as an entry of its own.
//
// IndexFile slot of the FileTable (table/engine_pool.h owns bytes 0 and
// 20-23 and the buffer field):
//   OFFSET SIZE  MEANING
//        0    1  slot state mark
//        1    1  flags: bit 0 type 3 layout, bit 2 buffered, bit 3 unique,
//                bit 4 header changed, bit 6 index slot
//        2    2  unused for indexes
//        4    2  pool block of the current buffer
//        6    2  pool block of the path stack, 0 = none taken yet
//        8    1  maximum keys per node
//        9    1  key type: 0 character; type 3: 1 numeric; type 2: the width
//       10    2  root block number
//       12    2  next free block number
//       14    2  current node
//       16    1  current entry: 0-based; 255 before the first entry or not
//                positioned; 254 past the last entry
//       17    2  entry size
//       19    1  key length
//
// Path stack (one reserved pool block): the way from the root down to the
// current node, one item per interior level.
//   OFFSET SIZE  MEANING
//        0    2  previous stack block, always 0 (one block holds the deepest
//                tree the engine follows)
//        2    2  offset of the newest item; below 4 when the stack is empty
//        4  3*d  items: node block number (2), entry index followed (1)
#pragma once

#include <cstdint>

namespace table::ndx {

constexpr uint32_t kNodeSize = 512;
// Entries and the rightmost pointer of a node share this many bytes.
constexpr int kNodeCapacityBytes = 509;
constexpr int kMaxExpressionLength = 100;
constexpr int kMaxKeyLength = 100;
// The deepest tree the engine follows; deeper ones are damaged (or cyclic).
constexpr int kMaxDepth = 64;
constexpr uint16_t kMaxBlockNumber = 0xFFFF;

// dBASE III header.
constexpr int k3Root = 0;
constexpr int k3NextFree = 4;
constexpr int k3KeyLength = 12;
constexpr int k3MaxKeys = 14;
constexpr int k3KeyType = 16;
constexpr int k3EntrySize = 18;
constexpr int k3Reserved22 = 22;
constexpr int k3Unique = 23;
constexpr int k3Expression = 24;
constexpr int k3MinKeyLength = 1;
constexpr int k3MaxKeyLength = 101;
constexpr int k3MinEntrySize = 9;
constexpr int k3MaxEntrySize = 109;
constexpr int k3NumericKeyLength = 8;
// dBASE III node.
constexpr int k3NodeEntries = 4;
constexpr int k3EntryChild = 0;
constexpr int k3EntryRecord = 4;
constexpr int k3EntryKey = 8;

// dBASE II header.
constexpr int k2Root = 2;
constexpr int k2NextFree = 4;
constexpr int k2KeyLengthPlus2 = 6;
constexpr int k2EntrySize = 7;
constexpr int k2MaxKeys = 8;
constexpr int k2KeyType = 9;
constexpr int k2Expression = 10;
constexpr int k2MinKeyLengthPlus2 = 2;
constexpr int k2MaxKeyLengthPlus2 = 104;
constexpr int k2MinEntrySize = 4;
constexpr int k2MaxEntrySize = 106;
constexpr int k2NumericKeyLength = 6;
// dBASE II node.
constexpr int k2NodeEntries = 1;
constexpr int k2EntryChild = 0;
constexpr int k2EntryRecord = 2;
constexpr int k2EntryKey = 4;

// The expression field holds at most this many bytes with its terminator.
constexpr int kExpressionField = 101;

// IndexFile slot.
constexpr int kSlotFlags = 1;
constexpr int kSlotPathStack = 6;
constexpr int kSlotMaxKeys = 8;
constexpr int kSlotKeyType = 9;
constexpr int kSlotRoot = 10;
constexpr int kSlotNextFree = 12;
constexpr int kSlotCurrentNode = 14;
constexpr int kSlotCurrentEntry = 16;
constexpr int kSlotEntrySize = 17;
constexpr int kSlotKeyLength = 19;

constexpr uint8_t kFlagType3 = 0x01;
constexpr uint8_t kFlagBuffered = 0x04;
constexpr uint8_t kFlagUnique = 0x08;
constexpr uint8_t kFlagHeaderChanged = 0x10;
constexpr uint8_t kFlagIndex = 0x40;

constexpr uint8_t kBeforeFirst = 255;
constexpr uint8_t kPastLast = 254;

// Path stack block.
constexpr int kStackTop = 2;
constexpr int kStackItems = 4;
constexpr int kStackItemSize = 3;

}  // namespace table::ndx
