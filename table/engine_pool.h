// The engine's memory: one pool of 512-byte blocks holding the control
// area, the FileTable of open-file slots, reserved runs (header images,
// path stacks) and a clock-style cache of file blocks.
//
// FileTable slot (kSlotSize bytes, numbered from 1). Bytes 0-19 are the
// layout of a data-file or index slot; byte 0 is the slot's state mark
// (0 free, 0xFF being taken, 1 open) and bytes 20-23 hold the operating
// system's file descriptor, wide enough for any descriptor. Both kinds keep
// their flags at byte 1 (bit 2 = buffered access, bit 6 = index slot) and
// the pool block of their current buffer at bytes 4-5 (0 = none).
//
// Control area (the first k blocks, reserved as one run):
//   offset  size      meaning
//   0       4         signature "POOL"
//   4       2         own location: the pool's first block (always 0 here)
//   6       2         end: the block after the last (own location + B)
//   8       2         block count B
//   10      2         clock hand: owner-table entry where the next search starts
//   12      2         file table: pool block where the FileTable begins
//   14      2         slot count
//   16      2         block-number table: position in 16-byte units
//   18      2         owner table: position in 16-byte units
//   20      256       scratch area (zeroed)
//   288     2 × B     owner table, then padding to a 16-byte boundary
//   ...     2 × B     block-number table
// The FileTable follows: ceil(24 × slots / 512) blocks, reserved as one run.
//
// Owner entry: 0 free; a cache block has its slot in bits 0-12, bit 13
// dirty, bit 14 referenced; a reserved block has bit 15 set, the first of a
// run holding 0x8000 + its length (at most 256 for runs handed out; the
// pool's own two runs may be longer), the others exactly 0x8000.
// Block-number entry: the file block a cache block holds; 0xFFFF for free
// and reserved blocks (in a pool sized for the job, the blocks it has not
// used yet keep 0 in both tables, as the memory comes, until it does). A cache block may hold file
// block 65535, so a block number alone never tells a cache block: its owner entry does.
//
// Size. DBPOOL (KB, 8 to 32768) sets the pool's size, and the clock
// search hands out its blocks as the layout above describes. Without it
// the pool is sized for the job: it has the most blocks a 16-bit number
// addresses (65,535, 32 MB), of which only what the open files need is
// used. Its memory is taken from the system page by page as it is first
// touched, and its cache takes a block it has never used only when no free
// block is left among those it has (so a small database costs little and a
// large one is read once); once every block has been used, the clock
// search takes over. (The pool of a set size of 64 KB was the default.)
//
// All multi-byte values in the pool are little-endian (table/byte_order.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/system.h"
#include "table/byte_order.h"
#include "table/status.h"

namespace table {

constexpr uint32_t kBlockSize = 512;
constexpr uint16_t kNoBlock = 0xFFFF;

class EnginePool {
 public:
  static constexpr int kSlotSize = 24;
  static constexpr int kSlotFlags = 1;
  static constexpr int kSlotBuffer = 4;
  static constexpr uint8_t kFlagBuffered = 0x04;
  static constexpr uint8_t kFlagIndex = 0x40;
  // A file opened for reading only, because it cannot be written: every
  // operation that would change it answers kWriteProtected.
  static constexpr uint8_t kFlagReadOnly = 0x80;
  // The most blocks GetBlockAhead reads in one transfer.
  static constexpr uint16_t kReadAheadBlocks = 256;

  explicit EnginePool(console::System& system);
  // Closes the files of open slots; writes nothing back.
  ~EnginePool();

  // Sets the pool up on first use (sized by DBPOOL, or for the job, and
  // by DBFILES);
  // 126 when no memory, 127 when the signature is damaged. Every operation
  // starts with it, so the test of a pool set up is inline.
  StatusCode Check() {
    if (memory_) return std::memcmp(memory_, "POOL", 4) == 0 ? 0 : kPoolAnchorDamaged;
    return SetUp();
  }

  uint16_t block_count() const;
  int16_t slot_count() const;
  // REQUIRES: index < block_count().
  uint8_t* Block(uint16_t index) { return memory_ + kBlockSize * index; }

  // The first free slot, marked taken; 4 when none is free.
  StatusCode TakeSlot(int16_t& number);
  // The slot of a handle, the pool checked first (Check's codes); 104 when
  // the handle is below 1 or above the slot count.
  StatusCode SlotOfHandle(int16_t handle, uint8_t*& slot) {
    if (const StatusCode status = Check()) return status;
    if (handle < 1 || handle > slots_) return kInvalidHandle;
    slot = Slot(handle);
    return 0;
  }
  // REQUIRES: 1 <= number <= slot_count().
  uint8_t* Slot(int16_t number) { return file_table_ + (number - 1) * kSlotSize; }
  console::OsFile SlotFile(int16_t number);
  // Records the file's descriptor and marks the slot open.
  void SetSlotFile(int16_t number, console::OsFile file);
  // Zeroes the slot and forgets any cache blocks it still owns; 104 when
  // number is not a slot of the table.
  StatusCode FreeSlot(int16_t number);

  // The block operations below answer 104 for a slot number outside the
  // table; GetBlock, MarkWritten and TakeCacheRun also for a slot whose file
  // is not set (SetSlotFile).
  //
  // The cache block holding file block block_number of the slot's file,
  // read from the file when needed; it becomes the slot's current buffer.
  // A descent of an index gets a block at every level: the cache hit is
  // inline.
  StatusCode GetBlock(int16_t slot, uint16_t block_number, uint8_t*& buffer) {
    return GetBlockAhead(slot, block_number, block_number, buffer);
  }
  // The cache block holding file block block_number of the slot's file, as
  // GetBlock finds it (it becomes the slot's current buffer), when one
  // does; null when the block is not cached. Reads nothing, so it never
  // takes a cache block from another. REQUIRES: the slot is open (GetBlock
  // answered for it).
  uint8_t* CachedBlock(int16_t slot, uint16_t block_number) {
    uint8_t* current = Slot(slot) + kSlotBuffer;
    uint16_t index = GetU16(current);
    // Reading on in the block last used needs no lookup: while no block is
    // held twice, the slot's current buffer is what the lookup would find.
    if (*extra_copies_ != 0 || !HoldsBlock(index, slot, block_number)) {
      const std::vector<uint16_t>& map = (*where_)[slot - 1];
      index = block_number < map.size() ? map[block_number] : 0;
      if (index == 0) return nullptr;
      PutU16(current, index);
    }
    PutU16(owners_ + 2 * index, GetU16(owners_ + 2 * index) | kOwnerReferenced);
    return Block(index);
  }
  // The cache block holding file block block_number of the slot's file,
  // or null, as CachedBlock finds it but without using it: the slot's
  // current buffer and the clock's marks stay as they were. REQUIRES: the
  // slot is open.
  const uint8_t* HeldBlock(int16_t slot, uint16_t block_number) const {
    const std::vector<uint16_t>& map = (*where_)[slot - 1];
    const uint16_t index = block_number < map.size() ? map[block_number] : 0;
    return index == 0 ? nullptr : memory_ + kBlockSize * index;
  }
  // How the reads of a file go on from the block asked for (see
  // GetBlockAhead).
  enum class Reading : uint8_t {
    kAhead,    // the blocks after it are wanted next
    kInOrder,  // the file is read from start to end, each block once
  };
  // As GetBlock; when the block is not cached, the blocks after it up to
  // last_block, which the caller will want next, are read with it in one
  // transfer into a cache run: at most kReadAheadBlocks and a quarter of
  // the pool's cache, ending before the first of them that is cached. When
  // the clock search would find no run that long, the block is read alone.
  // kInOrder first gives up the slot's clean cache blocks of the
  // 2 × kReadAheadBlocks file blocks before block_number, which the reader
  // has passed: a file read from start to end then takes the memory of a
  // few runs, not of the whole file.
  StatusCode GetBlockAhead(int16_t slot, uint16_t block_number, uint16_t last_block,
                           uint8_t*& buffer, Reading reading = Reading::kAhead) {
    if (const StatusCode status = Check()) return status;
    if (!OpenSlot(slot)) return kInvalidHandle;
    buffer = CachedBlock(slot, block_number);
    return buffer ? 0 : ReadIntoCache(slot, block_number, last_block, reading, buffer);
  }
  // The blocks a run could take without taking a block from another use:
  // the free ones, and in a pool sized for the job those it has not used
  // yet.
  uint32_t FreeBlocks() const;
  // After the caller changed the slot's current buffer (which holds
  // block_number): other copies are dropped and the block is dirty, or
  // written at once for an unbuffered file (118 when the slot's buffer is
  // not that cache block).
  StatusCode MarkWritten(int16_t slot, uint16_t block_number);
  // count consecutive cache blocks for consecutive file blocks from first,
  // not read from the file; they become the slot's current buffer run.
  StatusCode TakeCacheRun(int16_t slot, uint16_t first_block, uint16_t count, uint8_t*& buffer);
  // Frees the slot's current buffer run without writing it (118 when the
  // slot's buffer is not a pool run).
  StatusCode ReleaseCacheRun(int16_t slot, uint16_t count);
  // A run of count reserved blocks placed from the top; first is its first
  // pool block. 100 above 256 blocks, 101 when no run is free.
  StatusCode ReserveRun(uint16_t count, uint16_t& first);
  // 101 when first does not begin a valid reserved run.
  StatusCode ReleaseReservedRun(uint16_t first);
  // Writes every dirty cache block of the slot back and keeps them cached.
  StatusCode WriteBackFile(int16_t slot);
  // For a file written from start to end, at block_number: the slot's
  // cache blocks of the 2 × kReadAheadBlocks file blocks before it, which
  // the writer has passed, are written back, in one transfer for each run
  // of consecutive ones, and given up, so that the file takes the memory
  // of a few runs, not of its whole length. A block whose write fails
  // stays cached and dirty, for a later write-back to try again; the
  // status is the first failure's.
  StatusCode WriteBehind(int16_t slot, uint16_t block_number);
  // Writes back every dirty cache block of the slot and frees them all. A
  // block whose write fails stays cached and dirty and the status is the
  // write's, so that a later close can try again.
  StatusCode DropFile(int16_t slot);

 private:
  struct State;
  // Writes cache block index to its file; clears dirty only on success.
  StatusCode WriteBack(uint16_t index);
  // The dirty cache blocks of the same slot from index on that hold the
  // file blocks following index's, one after the other (at least 1), are
  // written to the file in one transfer; count receives how many there
  // are. Their dirty marks are cleared only on success.
  StatusCode WriteBackRun(uint16_t index, uint16_t& count);
  // The first Check: takes the memory and lays the pool out.
  StatusCode SetUp();
  // GetBlockAhead for a block not cached.
  StatusCode ReadIntoCache(int16_t slot, uint16_t block_number, uint16_t last_block,
                           Reading reading, uint8_t*& buffer);
  // Takes count consecutive cache blocks for the slot's file blocks from
  // first_block by the clock search; first is the first pool block.
  StatusCode ClockSearch(int16_t slot, uint16_t first_block, uint16_t count, uint16_t& first);
  // Gives the count pool blocks from run to the slot for its file blocks
  // from first_block, the dirty ones written back first; first = run.
  StatusCode TakeRun(int16_t slot, uint16_t first_block, uint32_t run, uint16_t count,
                     uint16_t& first);
  bool ValidSlot(int16_t slot) const { return slot >= 1 && slot <= slots_; }
  bool OpenSlot(int16_t slot) const {
    return ValidSlot(slot) && file_table_[(slot - 1) * kSlotSize] == kSlotOpen;
  }

  // The state mark of an open slot; owner-entry bits.
  static constexpr uint8_t kSlotOpen = 1;
  static constexpr uint16_t kOwnerSlotMask = 0x1FFF;
  static constexpr uint16_t kOwnerReferenced = 0x4000;
  static constexpr uint16_t kOwnerReserved = 0x8000;

  // Whether pool block index is a cache block of slot holding file block
  // block_number.
  bool HoldsBlock(uint16_t index, int16_t slot, uint16_t block_number) const {
    if (index == 0 || index >= block_count_) return false;
    const uint16_t owner = GetU16(owners_ + 2 * index);
    return !(owner & kOwnerReserved) && (owner & kOwnerSlotMask) == slot &&
           GetU16(numbers_ + 2 * index) == block_number;
  }

  console::System& system_;
  std::unique_ptr<State> state_;
  // Fixed once the pool is set up, for the accessors above: the pool's
  // first byte (its signature), the FileTable and the slot count, and for
  // the cache hit: the owner and block-number tables, the block count, the
  // map from file block to pool block of each slot and the count of blocks
  // held twice (all of them the State's).
  uint8_t* memory_ = nullptr;
  uint8_t* file_table_ = nullptr;
  int16_t slots_ = 0;
  uint8_t* owners_ = nullptr;
  uint8_t* numbers_ = nullptr;
  uint16_t block_count_ = 0;
  const std::vector<std::vector<uint16_t>>* where_ = nullptr;
  const uint32_t* extra_copies_ = nullptr;
};

// Prepares a file name for the operating system: 1-127 bytes without a
// zero byte (else 102), blanks dropped, bit 5 cleared in every byte from
// 0x61 up, and default_extension (".DBF" or ".NDX") appended when the name
// holds no "." anywhere, which needs a result shorter than 123 characters.
StatusCode ParseFileName(const HostString& name, const char* default_extension,
                         std::string& prepared);

}  // namespace table
