// The engine pool: B blocks of 512 bytes, block i at byte 512 × i, laid out
// as table/engine_pool.h shows.
//
// Cache lookups go through a direct map per slot from file block to the
// pool block holding it: the lowest such pool block when a block is held
// twice, so that a lookup finds what a scan of the block-number table from
// its start would find.
#include "table/engine_pool.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "table/byte_order.h"

namespace table {
namespace {

constexpr int kSignature = 0;
constexpr int kOwnLocation = 4;
constexpr int kEnd = 6;
constexpr int kBlockCount = 8;
constexpr int kClockHand = 10;
constexpr int kFileTable = 12;
constexpr int kSlotCount = 14;
constexpr int kNumberTable = 16;
constexpr int kOwnerTable = 18;
constexpr uint32_t kFixedPart = 20 + 256;
constexpr uint32_t kTableAlign = 16;

constexpr uint16_t kOwnerDirty = 0x2000;
constexpr uint16_t kMaxReservedRun = 256;

constexpr uint32_t kMinPoolKb = 8;
// From this size on the pool has the most blocks a 16-bit number addresses.
constexpr uint32_t kFullPoolKb = 32768;
constexpr uint32_t kMaxBlocks = 65535;
constexpr int kDefaultHandles = 20;
constexpr int kStandardHandles = 5;

constexpr uint8_t kSlotFree = 0;
constexpr uint8_t kSlotTaken = 0xFF;
constexpr int kSlotDescriptor = 20;

uint32_t AlignUp(uint32_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }

// A whole decimal number (blanks around it allowed); nothing for any other
// text. Values too large for 32 bits come out as UINT32_MAX.
std::optional<uint32_t> ParseNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view view = *text;
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  if (view.empty() ||
      !std::all_of(view.begin(), view.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint32_t value = 0;
  if (std::from_chars(view.data(), view.data() + view.size(), value).ec != std::errc()) {
    return UINT32_MAX;
  }
  return value;
}

// The direct map of a slot grows in steps that at least double it, from
// kFirstMapSize entries up to one entry for every block a file can have.
constexpr size_t kFirstMapSize = 64;
constexpr size_t kFullMapSize = 65536;

}  // namespace

struct EnginePool::State {
  console::PoolMemory memory;
  uint16_t blocks = 0;
  int16_t slots = 0;
  uint8_t* owners = nullptr;   // owner table
  uint8_t* numbers = nullptr;  // block-number table
  uint8_t* file_table = nullptr;
  // The pool's own runs (control area and FileTable) end here.
  uint16_t first_free = 0;
  // Per slot (from slot 1 at 0): file block -> the lowest pool block
  // holding it for that slot, 0 for none (block 0 is always the control
  // area). Grown on demand, so a small file keeps a small map.
  std::vector<std::vector<uint16_t>> where;
  // Cache blocks that hold a file block a lower pool block of the same slot
  // also holds. They arise only from TakeCacheRun and last until the block
  // is marked written; while there are none, no lookup needs a scan.
  uint32_t extra_copies = 0;
  // A pool sized for the job (DBPOOL unset) hands out cache blocks from
  // the start of its block area and takes a block it has never used only
  // when no free one is left below limit: the memory of the blocks from
  // limit on is never touched. A pool of a set size has limit = blocks
  // from the start and runs the clock search alone.
  bool sized_for_the_job = false;
  uint32_t limit = 0;
  uint32_t free_below_limit = 0;  // free blocks below limit

  uint16_t Owner(uint16_t i) const { return GetU16(owners + 2 * i); }
  void SetOwner(uint16_t i, uint16_t v) {
    if (i < limit) free_below_limit += (v == 0) - (Owner(i) == 0);
    PutU16(owners + 2 * i, v);
  }
  uint16_t Number(uint16_t i) const { return GetU16(numbers + 2 * i); }
  void SetNumber(uint16_t i, uint16_t v) { PutU16(numbers + 2 * i, v); }
  uint16_t Hand() const { return GetU16(memory.get() + kClockHand); }
  void SetHand(uint16_t v) { PutU16(memory.get() + kClockHand, v); }
  uint8_t* SlotBytes(int16_t n) { return file_table + (n - 1) * kSlotSize; }

  static bool IsCache(uint16_t owner) { return owner != 0 && !(owner & kOwnerReserved); }
  bool IsCacheOf(uint16_t i, int16_t slot) const {
    const uint16_t owner = Owner(i);
    return IsCache(owner) && (owner & kOwnerSlotMask) == slot;
  }

  // The pool block holding file block b for slot, 0 when none does.
  uint16_t Lookup(int16_t slot, uint16_t b) const {
    const std::vector<uint16_t>& map = where[slot - 1];
    return b < map.size() ? map[b] : 0;
  }

  // The lowest pool block other than skip that holds file block b for slot,
  // 0 when none does.
  uint16_t ScanFor(int16_t slot, uint16_t b, uint16_t skip) const {
    for (uint32_t i = first_free; i < limit; ++i) {
      const auto index = static_cast<uint16_t>(i);
      if (index != skip && IsCacheOf(index, slot) && Number(index) == b) return index;
    }
    return 0;
  }

  // Moves limit up to new_limit (at most blocks), counting the free blocks
  // it takes in.
  void Extend(uint32_t new_limit) {
    for (; limit < new_limit; ++limit) free_below_limit += Owner(static_cast<uint16_t>(limit)) == 0;
  }

  // Whether count blocks from limit on are free: then the pool can grow by
  // them.
  bool RoomAtLimit(uint16_t count) const {
    if (limit + count > blocks) return false;
    for (uint32_t i = limit; i < limit + count; ++i) {
      if (Owner(static_cast<uint16_t>(i)) != 0) return false;
    }
    return true;
  }

  // For a pool sized for the job: a run of count free blocks that takes no
  // block from another use, below limit (searched from the hand, as the
  // clock searches) or else at limit, which moves past it; first is its
  // first block. false when there is none: then, if the pool could not
  // grow by the run, it has grown to its end, and the clock search takes
  // over.
  bool FindFreeRun(uint16_t count, uint32_t& first) {
    if (!sized_for_the_job) return false;
    if (free_below_limit >= count) {
      const uint16_t hand = Hand();
      for (const auto& [from, to] : {std::pair<uint32_t, uint32_t>{hand, limit}, {0, hand}}) {
        uint32_t run = 0;
        for (uint32_t i = from; i < to; ++i) {
          run = Owner(static_cast<uint16_t>(i)) == 0 ? run + 1 : 0;
          if (run == count) {
            first = i + 1 - count;
            return true;
          }
        }
      }
    }
    if (limit == blocks) return false;
    if (!RoomAtLimit(count)) {
      Extend(blocks);
      return false;
    }
    first = limit;
    Extend(limit + count);
    return true;
  }

  // Whether the clock search would find count consecutive blocks: a free
  // run or room at limit in a pool sized for the job, or, without the
  // referenced bits, which its first pass clears, a run of blocks that are
  // not reserved, from the hand to the end or from the start to the hand.
  bool RunFits(uint16_t count) const {
    if (sized_for_the_job && RoomAtLimit(count)) return true;
    const uint16_t hand = Hand();
    for (const auto& [from, to] : {std::pair<uint32_t, uint32_t>{hand, limit}, {0, hand}}) {
      uint32_t run = 0;
      for (uint32_t i = from; i < to; ++i) {
        run = (Owner(static_cast<uint16_t>(i)) & kOwnerReserved) ? 0 : run + 1;
        if (run == count) return true;
      }
    }
    return false;
  }

  // How many blocks from b a read for slot takes, given the last block the
  // reader wants: see GetBlockAhead.
  uint16_t ReadAheadCount(int16_t slot, uint16_t b, uint16_t last_block) const {
    if (last_block <= b) return 1;
    const uint32_t most =
        std::min({uint32_t{EnginePool::kReadAheadBlocks}, (uint32_t{blocks} - first_free) / 4,
                  uint32_t{last_block} - b + 1});
    uint32_t count = 1;
    while (count < most && Lookup(slot, static_cast<uint16_t>(b + count)) == 0) ++count;
    return count > 1 && RunFits(static_cast<uint16_t>(count)) ? static_cast<uint16_t>(count) : 1;
  }

  // Frees the clean cache blocks of slot that hold the file blocks of the
  // two runs before b.
  void ReleaseBehind(int16_t slot, uint16_t b) {
    const std::vector<uint16_t>& map = where[slot - 1];
    const uint32_t from =
        b > 2 * EnginePool::kReadAheadBlocks ? b - 2 * EnginePool::kReadAheadBlocks : 0;
    for (uint32_t block = from; block < b && block < map.size(); ++block) {
      const uint16_t i = map[block];
      if (i != 0 && !(Owner(i) & kOwnerDirty)) Free(i);
    }
  }

  // Enters cache block i, just given its owner and block number, in the map.
  void MapAdd(uint16_t i) {
    std::vector<uint16_t>& map = where[(Owner(i) & kOwnerSlotMask) - 1];
    const uint16_t b = Number(i);
    if (b >= map.size()) {
      map.resize(std::min(std::max({size_t{b} + 1, 2 * map.size(), kFirstMapSize}), kFullMapSize));
    }
    if (map[b] == 0) {
      map[b] = i;
      return;
    }
    ++extra_copies;
    if (i < map[b]) map[b] = i;
  }

  // Takes cache block i out of the map; a second copy of its file block
  // then takes its place.
  void MapRemove(uint16_t i) {
    const int16_t slot = Owner(i) & kOwnerSlotMask;
    const uint16_t b = Number(i);
    uint16_t& entry = where[slot - 1][b];
    if (entry != i) {
      --extra_copies;
      return;
    }
    entry = 0;
    if (extra_copies == 0) return;
    entry = ScanFor(slot, b, i);
    if (entry != 0) --extra_copies;
  }

  // Returns cache block i to free, forgetting it in the map and as its
  // slot's current buffer.
  void Free(uint16_t i) {
    const uint16_t owner = Owner(i);
    if (IsCache(owner)) {
      const int16_t slot = owner & kOwnerSlotMask;
      MapRemove(i);
      if (slot >= 1 && slot <= slots && GetU16(SlotBytes(slot) + kSlotBuffer) == i) {
        PutU16(SlotBytes(slot) + kSlotBuffer, 0);
      }
    }
    SetOwner(i, 0);
    SetNumber(i, kNoBlock);
  }
};

EnginePool::EnginePool(console::System& system) : system_(system) {}

// Open files are closed without writing anything back: only the close
// operations write.
EnginePool::~EnginePool() {
  if (!state_) return;
  for (int16_t n = 1; n <= state_->slots; ++n) {
    if (state_->SlotBytes(n)[0] == kSlotOpen) system_.CloseFile(SlotFile(n));
  }
}

StatusCode EnginePool::SetUp() {
  // DBHEAP, the memory to leave to the host's own heap, takes nothing from
  // the pool: this host's heap is separate from it.
  // Without DBPOOL the pool is as large as the block numbers go and is
  // sized for the job as it goes (State::sized_for_the_job).
  const std::optional<uint32_t> set_kb = ParseNumber(system_.EnvironmentValue("DBPOOL"));
  const uint32_t wanted_kb = std::clamp(set_kb.value_or(kFullPoolKb), kMinPoolKb, kFullPoolKb);
  uint32_t kb = std::max(std::min(wanted_kb, system_.LargestPoolKb()), kMinPoolKb);
  console::PoolMemory memory = system_.AllocatePool(kb);
  if (!memory) {
    kb = std::min(system_.LargestPoolKb(), kFullPoolKb);
    if (kb < kMinPoolKb) return kInsufficientMemory;
    memory = system_.AllocatePool(kb);
    if (!memory) return kInsufficientMemory;
  }
  const uint32_t blocks = std::min(kb * 2, kMaxBlocks);

  const std::optional<uint32_t> files = ParseNumber(system_.EnvironmentValue("DBFILES"));
  const int handles =
      files && *files >= 6 && *files <= 255 ? static_cast<int>(*files) : kDefaultHandles;
  system_.FileHandleLimit(handles);
  const int slots = handles - kStandardHandles;

  auto state = std::make_unique<State>();
  uint8_t* base = memory.get();
  const uint32_t owner_table = AlignUp(kFixedPart, kTableAlign);
  const uint32_t number_table = AlignUp(owner_table + 2 * blocks, kTableAlign);
  const uint32_t control_blocks = AlignUp(number_table + 2 * blocks, kBlockSize) / kBlockSize;
  const uint32_t table_blocks = AlignUp(kSlotSize * slots, kBlockSize) / kBlockSize;
  std::memcpy(base + kSignature, "POOL", 4);
  PutU16(base + kOwnLocation, 0);
  PutU16(base + kEnd, static_cast<uint16_t>(blocks));
  PutU16(base + kBlockCount, static_cast<uint16_t>(blocks));
  PutU16(base + kFileTable, static_cast<uint16_t>(control_blocks));
  PutU16(base + kSlotCount, static_cast<uint16_t>(slots));
  PutU16(base + kNumberTable, static_cast<uint16_t>(number_table / kTableAlign));
  PutU16(base + kOwnerTable, static_cast<uint16_t>(owner_table / kTableAlign));
  state->blocks = static_cast<uint16_t>(blocks);
  state->slots = static_cast<int16_t>(slots);
  state->owners = base + owner_table;
  state->numbers = base + number_table;
  state->file_table = base + kBlockSize * control_blocks;
  state->first_free = static_cast<uint16_t>(control_blocks + table_blocks);
  state->sized_for_the_job = !set_kb;
  state->where.resize(slots);
  memory_ = memory.get();
  file_table_ = state->file_table;
  slots_ = state->slots;
  owners_ = state->owners;
  numbers_ = state->numbers;
  block_count_ = state->blocks;
  where_ = &state->where;
  extra_copies_ = &state->extra_copies;
  state->memory = std::move(memory);
  state->SetHand(0);
  for (uint32_t i = 0; i < blocks; ++i) {
    state->SetOwner(static_cast<uint16_t>(i), 0);
    state->SetNumber(static_cast<uint16_t>(i), kNoBlock);
  }
  state->SetOwner(0, static_cast<uint16_t>(kOwnerReserved + control_blocks));
  for (uint32_t i = 1; i < control_blocks; ++i) state->SetOwner(i, kOwnerReserved);
  state->SetOwner(control_blocks, static_cast<uint16_t>(kOwnerReserved + table_blocks));
  for (uint32_t i = 1; i < table_blocks; ++i) {
    state->SetOwner(static_cast<uint16_t>(control_blocks + i), kOwnerReserved);
  }
  // The FileTable's slots start free, whatever the memory held.
  std::memset(state->file_table, 0, kBlockSize * table_blocks);
  state->Extend(state->sized_for_the_job ? state->first_free : blocks);
  state_ = std::move(state);
  return 0;
}

uint16_t EnginePool::block_count() const { return state_ ? state_->blocks : 0; }

uint32_t EnginePool::FreeBlocks() const {
  if (!state_) return 0;
  const State& s = *state_;
  return s.free_below_limit + (s.sized_for_the_job ? s.blocks - s.limit : 0);
}

int16_t EnginePool::slot_count() const { return state_ ? state_->slots : 0; }

StatusCode EnginePool::TakeSlot(int16_t& number) {
  if (const StatusCode status = Check()) return status;
  for (int16_t n = 1; n <= state_->slots; ++n) {
    uint8_t* slot = state_->SlotBytes(n);
    if (slot[0] == kSlotFree) {
      slot[0] = kSlotTaken;
      number = n;
      return 0;
    }
  }
  return kTooManyOpenFiles;
}

console::OsFile EnginePool::SlotFile(int16_t number) {
  return GetI32(state_->SlotBytes(number) + kSlotDescriptor);
}

void EnginePool::SetSlotFile(int16_t number, console::OsFile file) {
  uint8_t* slot = state_->SlotBytes(number);
  PutI32(slot + kSlotDescriptor, file);
  slot[0] = kSlotOpen;
}

StatusCode EnginePool::FreeSlot(int16_t number) {
  if (const StatusCode status = Check()) return status;
  if (number < 1 || number > state_->slots) return kInvalidHandle;
  // Blocks the slot still owns (a write-back that failed at close) can no
  // longer reach their file; they must not pass to the slot's next file.
  for (uint32_t i = state_->first_free; i < state_->limit; ++i) {
    if (state_->IsCacheOf(static_cast<uint16_t>(i), number)) state_->Free(static_cast<uint16_t>(i));
  }
  state_->where[number - 1] = {};
  std::memset(state_->SlotBytes(number), 0, kSlotSize);
  return 0;
}

StatusCode EnginePool::WriteBack(uint16_t index) {
  const uint16_t owner = state_->Owner(index);
  const int16_t slot = owner & kOwnerSlotMask;
  const uint16_t number = state_->Number(index);
  const console::OsFile file = SlotFile(slot);
  if (const int error = system_.SeekFile(file, kBlockSize * number)) return error;
  if (const int error = system_.WriteFile(file, Block(index), kBlockSize)) return error;
  state_->SetOwner(index, owner & ~kOwnerDirty);
  return 0;
}

StatusCode EnginePool::WriteBackRun(uint16_t index, uint16_t& count) {
  State& s = *state_;
  const uint16_t owner = s.Owner(index);
  const int16_t slot = owner & kOwnerSlotMask;
  const uint16_t number = s.Number(index);
  count = 1;
  while (uint32_t{index} + count < s.limit && uint32_t{number} + count <= kNoBlock) {
    const auto next = static_cast<uint16_t>(index + count);
    if (!s.IsCacheOf(next, slot) || !(s.Owner(next) & kOwnerDirty) ||
        s.Number(next) != number + count) {
      break;
    }
    ++count;
  }
  const console::OsFile file = SlotFile(slot);
  if (const int error = system_.SeekFile(file, kBlockSize * number)) return error;
  if (const int error = system_.WriteFile(file, Block(index), kBlockSize * count)) return error;
  for (uint32_t i = index; i < uint32_t{index} + count; ++i) {
    const auto block = static_cast<uint16_t>(i);
    s.SetOwner(block, s.Owner(block) & ~kOwnerDirty);
  }
  return 0;
}

StatusCode EnginePool::ClockSearch(int16_t slot, uint16_t first_block, uint16_t count,
                                   uint16_t& first) {
  State& s = *state_;
  if (count > s.blocks) return kTooManySegments;
  if (count == 0) return kPoolSegmentsDepleted;
  uint32_t free_run = 0;
  if (s.FindFreeRun(count, free_run)) {
    s.SetHand(static_cast<uint16_t>(free_run + count >= s.limit ? 0 : free_run + count));
    return TakeRun(slot, first_block, free_run, count, first);
  }
  const uint16_t start = s.Hand();
  for (int pass = 0; pass < 2; ++pass) {
    // The part from the hand to the end of the table, then the part from
    // the start up to the hand; a run never spans the two.
    for (int part = 0; part < 2; ++part) {
      const uint32_t from = part == 0 ? start : 0;
      const uint32_t to = part == 0 ? s.limit : start;
      uint32_t run = from;
      for (uint32_t i = from; i < to; ++i) {
        const uint16_t owner = s.Owner(static_cast<uint16_t>(i));
        if (owner & (kOwnerReferenced | kOwnerReserved)) {
          if (!(owner & kOwnerReserved)) {
            s.SetOwner(static_cast<uint16_t>(i), owner & ~kOwnerReferenced);
          }
          run = i + 1;
          continue;
        }
        if (i + 1 - run < count) continue;
        s.SetHand(static_cast<uint16_t>(i + 1 >= to ? 0 : i + 1));
        return TakeRun(slot, first_block, run, count, first);
      }
    }
  }
  return kPoolSegmentsDepleted;
}

StatusCode EnginePool::TakeRun(int16_t slot, uint16_t first_block, uint32_t run, uint16_t count,
                               uint16_t& first) {
  State& s = *state_;
  for (uint32_t b = run; b < run + count; ++b) {
    if (s.Owner(static_cast<uint16_t>(b)) & kOwnerDirty) {
      if (const StatusCode status = WriteBack(static_cast<uint16_t>(b))) return status;
    }
  }
  for (uint32_t b = run; b < run + count; ++b) {
    const auto index = static_cast<uint16_t>(b);
    s.Free(index);
    s.SetOwner(index, static_cast<uint16_t>(slot | kOwnerReferenced));
    s.SetNumber(index, static_cast<uint16_t>(first_block + (b - run)));
    s.MapAdd(index);
  }
  first = static_cast<uint16_t>(run);
  PutU16(Slot(slot) + kSlotBuffer, first);
  return 0;
}

// Reading ahead is this cache's one departure from reading a block at a
// time: the blocks a reader will want next (the rest of a record, or of a
// file read in order) are read in one transfer into a run of cache blocks,
// cached (and referenced) before they are asked for. GetBlock reads one
// block as ever.
StatusCode EnginePool::ReadIntoCache(int16_t slot, uint16_t block_number, uint16_t last_block,
                                     Reading reading, uint8_t*& buffer) {
  State& s = *state_;
  if (reading == Reading::kInOrder) s.ReleaseBehind(slot, block_number);
  const uint16_t count = s.ReadAheadCount(slot, block_number, last_block);
  uint16_t index = 0;
  if (const StatusCode status = ClockSearch(slot, block_number, count, index)) return status;
  uint8_t* block = Block(index);
  const console::OsFile file = SlotFile(slot);
  const size_t size = size_t{kBlockSize} * count;
  size_t done = 0;
  int error = system_.SeekFile(file, kBlockSize * block_number);
  if (error == 0) error = system_.ReadFile(file, block, size, done);
  if (error != 0) {
    for (uint32_t i = index; i < uint32_t{index} + count; ++i) s.Free(static_cast<uint16_t>(i));
    return static_cast<StatusCode>(error);
  }
  // Past the end of the file a block reads as zeros, never as the data of
  // the block's previous use.
  std::memset(block + done, 0, size - done);
  buffer = block;
  return 0;
}

StatusCode EnginePool::MarkWritten(int16_t slot, uint16_t block_number) {
  if (const StatusCode status = Check()) return status;
  if (!OpenSlot(slot)) return kInvalidHandle;
  State& s = *state_;
  const uint16_t index = GetU16(Slot(slot) + kSlotBuffer);
  if (index == 0 || index >= s.blocks || !s.IsCacheOf(index, slot) ||
      s.Number(index) != block_number) {
    return kBadBuffer;
  }
  while (s.extra_copies > 0) {
    const uint16_t copy = s.ScanFor(slot, block_number, index);
    if (copy == 0) break;
    s.Free(copy);
  }
  s.SetOwner(index, s.Owner(index) | kOwnerDirty);
  if (Slot(slot)[kSlotFlags] & kFlagBuffered) return 0;
  // Unbuffered: written at once; a block whose write fails stays dirty.
  return WriteBack(index);
}

StatusCode EnginePool::TakeCacheRun(int16_t slot, uint16_t first_block, uint16_t count,
                                    uint8_t*& buffer) {
  if (const StatusCode status = Check()) return status;
  if (!OpenSlot(slot)) return kInvalidHandle;
  uint16_t first = 0;
  if (const StatusCode status = ClockSearch(slot, first_block, count, first)) return status;
  buffer = Block(first);
  std::memset(buffer, 0, kBlockSize * count);
  return 0;
}

StatusCode EnginePool::ReleaseCacheRun(int16_t slot, uint16_t count) {
  if (const StatusCode status = Check()) return status;
  if (!ValidSlot(slot)) return kInvalidHandle;
  State& s = *state_;
  const uint16_t first = GetU16(Slot(slot) + kSlotBuffer);
  if (first == 0 || count == 0 || uint32_t{first} + count > s.blocks) return kBadBuffer;
  for (uint32_t i = first; i < uint32_t{first} + count; ++i) {
    if (!s.IsCacheOf(static_cast<uint16_t>(i), slot)) return kBadBuffer;
  }
  for (uint32_t i = first; i < uint32_t{first} + count; ++i) s.Free(static_cast<uint16_t>(i));
  PutU16(Slot(slot) + kSlotBuffer, 0);
  return 0;
}

StatusCode EnginePool::ReserveRun(uint16_t count, uint16_t& first) {
  if (const StatusCode status = Check()) return status;
  State& s = *state_;
  if (count > kMaxReservedRun) return kTooManySegments;
  if (count == 0) return kPoolSegmentsDepleted;
  for (int32_t start = int32_t{s.blocks} - count; start >= 0; start -= count) {
    const auto begin = static_cast<uint16_t>(start);
    const uint32_t end = uint32_t{begin} + count;
    bool free = true;
    for (uint32_t i = begin; i < end && free; ++i) {
      free = !(s.Owner(static_cast<uint16_t>(i)) & kOwnerReserved);
    }
    if (!free) continue;
    for (uint32_t i = begin; i < end; ++i) {
      if (s.Owner(static_cast<uint16_t>(i)) & kOwnerDirty) {
        if (const StatusCode status = WriteBack(static_cast<uint16_t>(i))) return status;
      }
    }
    for (uint32_t i = begin; i < end; ++i) {
      s.Free(static_cast<uint16_t>(i));
      s.SetOwner(static_cast<uint16_t>(i), kOwnerReserved);
    }
    s.SetOwner(begin, static_cast<uint16_t>(kOwnerReserved + count));
    std::memset(Block(begin), 0, kBlockSize * count);
    first = begin;
    return 0;
  }
  return kPoolSegmentsDepleted;
}

StatusCode EnginePool::ReleaseReservedRun(uint16_t first) {
  if (const StatusCode status = Check()) return status;
  State& s = *state_;
  // The pool's own runs are never handed out and never released.
  if (first < s.first_free || first >= s.blocks) return kPoolSegmentsDepleted;
  const uint16_t head = s.Owner(first);
  const uint16_t count = head & ~kOwnerReserved;
  if (!(head & kOwnerReserved) || count == 0 || count > kMaxReservedRun ||
      uint32_t{first} + count > s.blocks) {
    return kPoolSegmentsDepleted;
  }
  for (uint32_t i = first; i < uint32_t{first} + count; ++i) {
    const auto index = static_cast<uint16_t>(i);
    if ((i > first && s.Owner(index) != kOwnerReserved) || s.Number(index) != kNoBlock) {
      return kPoolSegmentsDepleted;
    }
  }
  for (uint32_t i = first; i < uint32_t{first} + count; ++i) {
    s.SetOwner(static_cast<uint16_t>(i), 0);
  }
  return 0;
}

StatusCode EnginePool::WriteBehind(int16_t slot, uint16_t block_number) {
  if (const StatusCode status = Check()) return status;
  if (!OpenSlot(slot)) return kInvalidHandle;
  State& s = *state_;
  const std::vector<uint16_t>& map = s.where[slot - 1];
  const uint32_t window = 2 * kReadAheadBlocks;
  const uint32_t from = block_number > window ? block_number - window : 0;
  StatusCode result = 0;
  for (uint32_t block = from; block < block_number && block < map.size(); ++block) {
    const uint16_t index = map[block];
    if (index == 0) continue;
    uint16_t count = 1;
    if (s.Owner(index) & kOwnerDirty) {
      const StatusCode status = WriteBackRun(index, count);
      if (status != 0) {
        if (result == 0) result = status;
        continue;
      }
    }
    // The run written holds the file blocks from block on; those from
    // block_number on, which the writer is still in, stay (clean).
    for (uint32_t k = 0; k < count && block + k < block_number; ++k) {
      s.Free(static_cast<uint16_t>(index + k));
    }
    block += count - 1;
  }
  return result;
}

StatusCode EnginePool::WriteBackFile(int16_t slot) {
  if (const StatusCode status = Check()) return status;
  if (!ValidSlot(slot)) return kInvalidHandle;
  StatusCode result = 0;
  for (uint32_t i = state_->first_free; i < state_->limit; ++i) {
    const auto index = static_cast<uint16_t>(i);
    if (state_->IsCacheOf(index, slot) && (state_->Owner(index) & kOwnerDirty)) {
      uint16_t count = 1;
      const StatusCode status = WriteBackRun(index, count);
      if (result == 0) result = status;
      i += count - 1;
    }
  }
  return result;
}

StatusCode EnginePool::DropFile(int16_t slot) {
  if (const StatusCode status = Check()) return status;
  if (!ValidSlot(slot)) return kInvalidHandle;
  StatusCode result = 0;
  for (uint32_t i = state_->first_free; i < state_->limit; ++i) {
    const auto index = static_cast<uint16_t>(i);
    if (!state_->IsCacheOf(index, slot)) continue;
    uint16_t count = 1;
    if (state_->Owner(index) & kOwnerDirty) {
      if (const StatusCode status = WriteBackRun(index, count)) {
        if (result == 0) result = status;
        i += count - 1;
        continue;
      }
    }
    for (uint16_t k = 0; k < count; ++k) state_->Free(static_cast<uint16_t>(index + k));
    i += count - 1;
  }
  return result;
}

}  // namespace table
