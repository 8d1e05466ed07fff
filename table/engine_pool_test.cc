#include "table/engine_pool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "console/fault_system.h"
#include "console/temp_dir_test_util.h"
#include "table/byte_order.h"

namespace table {
namespace {

class EnginePoolTest : public console::testing::TempDirTest {
 protected:
  void SetUp() override {
    for (const char* name : {"DBPOOL", "DBHEAP", "DBFILES"}) {
      system_.SetEnvironment(name, std::nullopt);
    }
  }

  // A file of count blocks; every byte of block b holds b + 1.
  std::string MakeFile(const std::string& name, int count) {
    std::string bytes;
    for (int b = 0; b < count; ++b) bytes.append(kBlockSize, static_cast<char>(b + 1));
    WriteBytes(name, bytes);
    return Path(name);
  }

  // Opens a file into a fresh slot of the pool.
  int16_t OpenSlot(EnginePool& pool, const std::string& path, bool buffered = true) {
    int16_t slot = 0;
    EXPECT_EQ(pool.TakeSlot(slot), 0);
    console::OsFile file = -1;
    EXPECT_EQ(system_.OpenFile(path, file), 0);
    pool.SetSlotFile(slot, file);
    pool.Slot(slot)[EnginePool::kSlotFlags] = buffered ? EnginePool::kFlagBuffered : 0;
    return slot;
  }

  // Changes the first byte of block of slot's file in the cache to byte.
  static void ChangeBlock(EnginePool& pool, int16_t slot, uint16_t block, char byte) {
    uint8_t* buffer = nullptr;
    ASSERT_EQ(pool.GetBlock(slot, block, buffer), 0);
    buffer[0] = static_cast<uint8_t>(byte);
    ASSERT_EQ(pool.MarkWritten(slot, block), 0);
  }

  // The pool block a buffer pointer designates.
  static int IndexOf(EnginePool& pool, const uint8_t* buffer) {
    return static_cast<int>((buffer - pool.Block(0)) / kBlockSize);
  }

  // The documented tables, read straight from the control area.
  static uint16_t Owner(EnginePool& pool, int i) {
    return GetU16(pool.Block(0) + 16 * GetU16(pool.Block(0) + 18) + 2 * i);
  }
  static uint16_t Number(EnginePool& pool, int i) {
    return GetU16(pool.Block(0) + 16 * GetU16(pool.Block(0) + 16) + 2 * i);
  }

  console::FaultSystem system_;
};

TEST_F(EnginePoolTest, SizedByTheEnvironment) {
  struct Case {
    std::optional<std::string> dbpool;
    std::optional<std::string> dbfiles;
    int blocks;
    int slots;
  };
  const Case kCases[] = {
      {std::nullopt, std::nullopt, 65535, 15},
      {"64", std::nullopt, 128, 15},
      {"4", std::nullopt, 16, 15},
      {"8", std::nullopt, 16, 15},
      {"100", std::nullopt, 200, 15},
      {"lots", std::nullopt, 65535, 15},
      {"", std::nullopt, 65535, 15},
      {"32767", std::nullopt, 65534, 15},
      {"32768", std::nullopt, 65535, 15},
      {"99999999999", std::nullopt, 65535, 15},
      {"64", "40", 128, 35},
      {"64", "6", 128, 1},
      {"64", "255", 128, 250},
      {"64", "5", 128, 15},
      {"64", "300", 128, 15},
      {"64", "forty", 128, 15},
  };
  for (const Case& c : kCases) {
    console::FaultSystem system;
    system.SetEnvironment("DBPOOL", c.dbpool);
    system.SetEnvironment("DBFILES", c.dbfiles);
    EnginePool pool(system);
    ASSERT_EQ(pool.Check(), 0);
    EXPECT_EQ(pool.block_count(), c.blocks) << c.dbpool.value_or("-");
    EXPECT_EQ(pool.slot_count(), c.slots) << c.dbfiles.value_or("-");
    EXPECT_EQ(system.last_handle_limit_wanted(), c.slots + 5);
    EXPECT_EQ(std::memcmp(pool.Block(0), "POOL", 4), 0);
    EXPECT_EQ(GetU16(pool.Block(0) + 8), c.blocks);
  }
}

TEST_F(EnginePoolTest, PoolOf64KbLeaves125BlocksForRuns) {
  system_.SetEnvironment("DBPOOL", "64");
  EnginePool pool(system_);
  int runs = 0;
  uint16_t first = 0;
  while (pool.ReserveRun(1, first) == 0) ++runs;
  EXPECT_EQ(runs, 125);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(pool.ReserveRun(1, first), kPoolSegmentsDepleted);
}

// Without DBPOOL: the cache takes the free blocks it has before blocks it
// never used, and a block it never used before any block in use, so the
// files stay cached whole.
TEST_F(EnginePoolTest, PoolSizedForTheJobReusesFreeBlocksAndGrowsInsteadOfEvicting) {
  EnginePool pool(system_);
  const int16_t a = OpenSlot(pool, MakeFile("a.dbf", 40));
  const int16_t b = OpenSlot(pool, MakeFile("b.dbf", 300));
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.GetBlock(a, 0, buffer), 0);
  const int first = IndexOf(pool, buffer);
  for (uint16_t block = 1; block < 40; ++block) {
    ASSERT_EQ(pool.GetBlock(a, block, buffer), 0);
    EXPECT_EQ(IndexOf(pool, buffer), first + block);
  }
  ASSERT_EQ(pool.DropFile(a), 0);
  for (uint16_t block = 0; block < 300; ++block) {
    ASSERT_EQ(pool.GetBlock(b, block, buffer), 0);
    EXPECT_EQ(IndexOf(pool, buffer), first + block) << "the freed blocks first, then new ones";
  }
  const int reads = system_.read_calls();
  for (uint16_t block = 0; block < 300; ++block) ASSERT_EQ(pool.GetBlock(b, block, buffer), 0);
  EXPECT_EQ(system_.read_calls(), reads) << "nothing was evicted";
}

// Its memory comes from the system as it is used: setting it up and
// reading a few blocks touch a small part of its 32 MB.
TEST_F(EnginePoolTest, PoolSizedForTheJobTouchesOnlyTheMemoryItUses) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 40));
  uint16_t header = 0;
  ASSERT_EQ(pool.ReserveRun(9, header), 0);
  uint8_t* buffer = nullptr;
  for (uint16_t block = 0; block < 40; ++block) ASSERT_EQ(pool.GetBlock(slot, block, buffer), 0);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = (size_t{pool.block_count()} * kBlockSize + page - 1) / page;
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(mincore(pool.Block(0), pages * page, resident.data()), 0);
  const size_t touched =
      std::count_if(resident.begin(), resident.end(), [](unsigned char bits) { return bits & 1; });
  // The control area (about 256 KB for 65,535 blocks), the FileTable, the
  // blocks read and the reserved run at the top.
  EXPECT_LT(touched * page, size_t{400} * 1024) << touched << " of " << pages << " pages";
}

// Once it has used every block, the clock search takes over.
TEST_F(EnginePoolTest, PoolSizedForTheJobEvictsByTheClockOnceFull) {
  system_.LimitPool(8);
  EnginePool pool(system_);
  ASSERT_EQ(pool.Check(), 0);
  ASSERT_EQ(pool.block_count(), 16);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 20));
  uint8_t* buffer = nullptr;
  for (uint16_t block = 0; block < 14; ++block) {
    ASSERT_EQ(pool.GetBlock(slot, block, buffer), 0);
    EXPECT_EQ(IndexOf(pool, buffer), block + 2);
  }
  ASSERT_EQ(pool.GetBlock(slot, 14, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 2);
  ASSERT_EQ(pool.GetBlock(slot, 15, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 3);
}

TEST_F(EnginePoolTest, SmallerPoolWhenMemoryIsShort) {
  system_.LimitPool(20);
  EnginePool pool(system_);
  ASSERT_EQ(pool.Check(), 0);
  EXPECT_EQ(pool.block_count(), 40);
}

TEST_F(EnginePoolTest, NoMemoryIsInsufficientMemoryEveryTime) {
  system_.LimitPool(4);
  EnginePool pool(system_);
  EXPECT_EQ(pool.Check(), kInsufficientMemory);
  int16_t slot = 0;
  EXPECT_EQ(pool.TakeSlot(slot), kInsufficientMemory);
}

TEST_F(EnginePoolTest, DamagedSignatureFailsEveryOperation) {
  EnginePool pool(system_);
  ASSERT_EQ(pool.Check(), 0);
  pool.Block(0)[0] = 'X';
  int16_t slot = 0;
  uint16_t first = 0;
  EXPECT_EQ(pool.Check(), kPoolAnchorDamaged);
  EXPECT_EQ(pool.TakeSlot(slot), kPoolAnchorDamaged);
  EXPECT_EQ(pool.ReserveRun(1, first), kPoolAnchorDamaged);
}

TEST_F(EnginePoolTest, SlotsAreTakenInOrderAndChecked) {
  system_.SetEnvironment("DBFILES", "8");
  EnginePool pool(system_);
  int16_t slot = 0;
  for (int16_t expected = 1; expected <= 3; ++expected) {
    ASSERT_EQ(pool.TakeSlot(slot), 0);
    EXPECT_EQ(slot, expected);
    EXPECT_EQ(pool.Slot(slot)[0], 0xFF);
  }
  EXPECT_EQ(pool.TakeSlot(slot), 4);
  ASSERT_EQ(pool.FreeSlot(2), 0);
  ASSERT_EQ(pool.TakeSlot(slot), 0);
  EXPECT_EQ(slot, 2);
  uint8_t* bytes = nullptr;
  for (int16_t bad : {0, -1, 4}) {
    EXPECT_EQ(pool.SlotOfHandle(bad, bytes), kInvalidHandle) << bad;
    EXPECT_EQ(pool.FreeSlot(bad), kInvalidHandle) << bad;
  }
  ASSERT_EQ(pool.SlotOfHandle(3, bytes), 0);
  EXPECT_EQ(bytes, pool.Slot(3));
  // Any descriptor, 0 included, is a real file kept beside the state mark.
  pool.SetSlotFile(3, 0);
  EXPECT_EQ(pool.SlotFile(3), 0);
  EXPECT_EQ(pool.Slot(3)[0], 1);
  ASSERT_EQ(pool.FreeSlot(3), 0);
  EXPECT_EQ(pool.Slot(3)[0], 0);
}

TEST_F(EnginePoolTest, EndOfThePoolClosesOpenFilesWithoutWriting) {
  {
    EnginePool pool(system_);
    const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 1));
    ChangeBlock(pool, slot, 0, 'X');
    EXPECT_EQ(system_.open_files(), 1);
  }
  EXPECT_EQ(system_.open_files(), 0);
  EXPECT_EQ(FileBytes("a.dbf")[0], 1);
}

TEST_F(EnginePoolTest, ReservedRunsArePlacedFromTheTopAndReleasedExactly) {
  system_.SetEnvironment("DBPOOL", "64");
  EnginePool pool(system_);
  uint16_t header = 0;
  uint16_t path = 0;
  EXPECT_EQ(pool.ReserveRun(257, header), kTooManySegments);
  ASSERT_EQ(pool.ReserveRun(9, header), 0);
  EXPECT_EQ(header, 119);
  EXPECT_EQ(Owner(pool, 119), 0x8009);
  EXPECT_EQ(Owner(pool, 127), 0x8000);
  // Candidates of 2 stand at 126, 124, ... 118; the first clear one is 116.
  ASSERT_EQ(pool.ReserveRun(2, path), 0);
  EXPECT_EQ(path, 116);
  EXPECT_EQ(pool.ReleaseReservedRun(120), kPoolSegmentsDepleted);
  EXPECT_EQ(pool.ReleaseReservedRun(0), kPoolSegmentsDepleted);
  EXPECT_EQ(pool.ReleaseReservedRun(1), kPoolSegmentsDepleted);
  EXPECT_EQ(pool.ReleaseReservedRun(60), kPoolSegmentsDepleted);
  EXPECT_EQ(pool.ReleaseReservedRun(200), kPoolSegmentsDepleted);
  ASSERT_EQ(pool.ReleaseReservedRun(119), 0);
  EXPECT_EQ(Owner(pool, 119), 0);
  EXPECT_EQ(pool.ReleaseReservedRun(119), kPoolSegmentsDepleted);
  ASSERT_EQ(pool.ReserveRun(9, header), 0);
  EXPECT_EQ(header, 119);
}

TEST_F(EnginePoolTest, SmallPoolHoldsOneHeaderImage) {
  system_.SetEnvironment("DBPOOL", "8");
  EnginePool pool(system_);
  uint16_t first = 0;
  ASSERT_EQ(pool.ReserveRun(9, first), 0);
  EXPECT_EQ(pool.ReserveRun(9, first), kPoolSegmentsDepleted);
  EXPECT_EQ(pool.ReserveRun(17, first), kPoolSegmentsDepleted);
}

TEST_F(EnginePoolTest, ReleasingACacheRunNeedsTheSlotsOwnPoolRun) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.ndx", 2));
  EXPECT_EQ(pool.ReleaseCacheRun(slot, 1), kBadBuffer);
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.TakeCacheRun(slot, 5, 2, buffer), 0);
  EXPECT_EQ(pool.ReleaseCacheRun(slot, 200), kBadBuffer);
  EXPECT_EQ(pool.ReleaseCacheRun(slot, 3), kBadBuffer);
  ASSERT_EQ(pool.ReleaseCacheRun(slot, 2), 0);
  EXPECT_EQ(pool.ReleaseCacheRun(slot, 1), kBadBuffer);
  // Released blocks are gone from the cache: block 5 is read again.
  const int reads = system_.read_calls();
  ASSERT_EQ(pool.GetBlock(slot, 5, buffer), 0);
  EXPECT_EQ(system_.read_calls(), reads + 1);
}

TEST_F(EnginePoolTest, ReadingABlockTwiceReadsTheFileOnce) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 3));
  const int reads = system_.read_calls();
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 1, first), 0);
  ASSERT_EQ(pool.GetBlock(slot, 1, second), 0);
  EXPECT_EQ(system_.read_calls(), reads + 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[0], 2);
  EXPECT_EQ(first[511], 2);
  EXPECT_EQ(GetU16(pool.Slot(slot) + EnginePool::kSlotBuffer), IndexOf(pool, first));
}

TEST_F(EnginePoolTest, BlockPastTheEndReadsAsZeros) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 1));
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 0, buffer), 0);
  std::memset(buffer, 0x55, kBlockSize);
  ASSERT_EQ(pool.MarkWritten(slot, 0), 0);
  ASSERT_EQ(pool.DropFile(slot), 0);
  // The dropped block is reused for a block beyond the end of the file.
  ASSERT_EQ(pool.GetBlock(slot, 7, buffer), 0);
  for (uint32_t i = 0; i < kBlockSize; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST_F(EnginePoolTest, FailedReadReleasesTheBlock) {
  system_.SetEnvironment("DBPOOL", "64");
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 2));
  system_.FailRead(1, kReadFault);
  uint8_t* buffer = nullptr;
  EXPECT_EQ(pool.GetBlock(slot, 0, buffer), 30);
  EXPECT_EQ(Owner(pool, 3), 0);
  EXPECT_EQ(GetU16(pool.Slot(slot) + EnginePool::kSlotBuffer), 0);
  ASSERT_EQ(pool.GetBlock(slot, 0, buffer), 0);
  EXPECT_EQ(buffer[0], 1);
}

// A 16-block pool: the control area and the FileTable take blocks 0 and 1,
// leaving blocks 2-15 (14 of them) for the cache.
TEST_F(EnginePoolTest, ClockGivesUsedBlocksASecondChance) {
  system_.SetEnvironment("DBPOOL", "8");
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 20));
  uint8_t* buffer = nullptr;
  for (uint16_t b = 0; b < 14; ++b) {
    ASSERT_EQ(pool.GetBlock(slot, b, buffer), 0);
    EXPECT_EQ(IndexOf(pool, buffer), b + 2);
  }
  // Every block is referenced: the first pass clears them all and the
  // second pass takes the first one, block 2 (file block 0).
  ASSERT_EQ(pool.GetBlock(slot, 14, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 2);
  // File block 1 (pool block 3) is used again; the next search starts at
  // block 3, clears its referenced bit and takes block 4 (file block 2).
  ASSERT_EQ(pool.GetBlock(slot, 1, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 3);
  ASSERT_EQ(pool.GetBlock(slot, 15, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 4);
  EXPECT_EQ(Owner(pool, 3) & 0x4000, 0);
  // The next victim is block 5 (file block 3): the hand stands after block 4.
  ASSERT_EQ(pool.GetBlock(slot, 16, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 5);
  const int reads = system_.read_calls();
  ASSERT_EQ(pool.GetBlock(slot, 1, buffer), 0);
  EXPECT_EQ(system_.read_calls(), reads);
  ASSERT_EQ(pool.GetBlock(slot, 0, buffer), 0);
  EXPECT_EQ(system_.read_calls(), reads + 1);
}

TEST_F(EnginePoolTest, ClockRunsNeverSpanReservedBlocks) {
  system_.SetEnvironment("DBPOOL", "8");
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.ndx", 1));
  uint16_t first = 0;
  ASSERT_EQ(pool.ReserveRun(9, first), 0);  // blocks 7-15
  uint8_t* buffer = nullptr;
  EXPECT_EQ(pool.TakeCacheRun(slot, 0, 17, buffer), kTooManySegments);
  EXPECT_EQ(pool.TakeCacheRun(slot, 0, 6, buffer), kPoolSegmentsDepleted);
  ASSERT_EQ(pool.TakeCacheRun(slot, 0, 5, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 2);
  for (int i = 2; i < 7; ++i) EXPECT_EQ(Number(pool, i), i - 2);
}

TEST_F(EnginePoolTest, LookupNeverTakesAReservedRunForBlock65535) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.ndx", 1));
  ASSERT_EQ(slot, 1);
  // A one-block reserved run has owner 0x8001 (slot bits 1) and block
  // number 0xFFFF; it must not pass for file block 65535 of slot 1.
  uint16_t reserved = 0;
  ASSERT_EQ(pool.ReserveRun(1, reserved), 0);
  const int reads = system_.read_calls();
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 65535, buffer), 0);
  EXPECT_NE(IndexOf(pool, buffer), reserved);
  EXPECT_EQ(system_.read_calls(), reads + 1);
  uint8_t* again = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 65535, again), 0);
  EXPECT_EQ(again, buffer);
  EXPECT_EQ(system_.read_calls(), reads + 1);
}

TEST_F(EnginePoolTest, BufferedWritesWaitForTheDropUnbufferedGoAtOnce) {
  EnginePool pool(system_);
  const int16_t buffered = OpenSlot(pool, MakeFile("b.dbf", 2));
  const int16_t direct = OpenSlot(pool, MakeFile("d.dbf", 2), false);
  ChangeBlock(pool, buffered, 1, 'B');
  const int writes = system_.write_calls();
  ChangeBlock(pool, direct, 1, 'D');
  EXPECT_EQ(system_.write_calls(), writes + 1);
  EXPECT_EQ(FileBytes("d.dbf")[512], 'D');
  EXPECT_EQ(FileBytes("b.dbf")[512], 2);
  ASSERT_EQ(pool.WriteBackFile(buffered), 0);
  EXPECT_EQ(FileBytes("b.dbf")[512], 'B');
  // Written back and kept: no second write, no read.
  const int reads = system_.read_calls();
  ASSERT_EQ(pool.DropFile(buffered), 0);
  EXPECT_EQ(system_.write_calls(), writes + 2);
  EXPECT_EQ(system_.read_calls(), reads);
}

TEST_F(EnginePoolTest, BlockOperationsNeedAnOpenSlotAndItsCurrentBlock) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 2));
  EXPECT_EQ(pool.MarkWritten(slot, 0), kBadBuffer);
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 0, buffer), 0);
  EXPECT_EQ(pool.MarkWritten(slot, 1), kBadBuffer);
  EXPECT_EQ(pool.MarkWritten(0, 0), kInvalidHandle);
  EXPECT_EQ(pool.GetBlock(16, 0, buffer), kInvalidHandle);
  int16_t taken = 0;
  ASSERT_EQ(pool.TakeSlot(taken), 0);
  EXPECT_EQ(pool.GetBlock(taken, 0, buffer), kInvalidHandle);
  EXPECT_EQ(pool.TakeCacheRun(taken, 0, 1, buffer), kInvalidHandle);
}

TEST_F(EnginePoolTest, MarkWrittenDropsOtherCopiesOfTheBlock) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.ndx", 2));
  uint8_t* old_copy = nullptr;
  uint8_t* new_copy = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 1, old_copy), 0);
  ASSERT_EQ(pool.TakeCacheRun(slot, 1, 1, new_copy), 0);
  ASSERT_NE(old_copy, new_copy);
  new_copy[0] = 'N';
  ASSERT_EQ(pool.MarkWritten(slot, 1), 0);
  EXPECT_EQ(Owner(pool, IndexOf(pool, old_copy)), 0);
  uint8_t* found = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 1, found), 0);
  EXPECT_EQ(found, new_copy);
}

TEST_F(EnginePoolTest, FailedWriteBackKeepsTheBlockDirtyAndFailsTheTaker) {
  system_.SetEnvironment("DBPOOL", "8");
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 16));
  for (uint16_t b = 0; b < 14; ++b) ChangeBlock(pool, slot, b, 'W');
  uint8_t* buffer = nullptr;
  system_.FailWrite(1, kWriteFault);
  EXPECT_EQ(pool.GetBlock(slot, 14, buffer), 29);
  EXPECT_EQ(Owner(pool, 2) & 0x2000, 0x2000);
  EXPECT_EQ(Number(pool, 2), 0);
  uint16_t first = 0;
  system_.FailWrite(1, kWriteFault);
  EXPECT_EQ(pool.ReserveRun(14, first), kWriteFault);
  // A close that fails keeps the block; the next one writes it.
  system_.FailWrite(1, kWriteProtected);
  EXPECT_EQ(pool.DropFile(slot), 19);
  ASSERT_EQ(pool.DropFile(slot), 0);
  const std::string bytes = FileBytes("a.dbf");
  for (int b = 0; b < 14; ++b) EXPECT_EQ(bytes[512 * b], 'W') << b;
  for (int i = 2; i < 16; ++i) EXPECT_EQ(Owner(pool, i), 0) << i;
}

TEST_F(EnginePoolTest, FreedSlotLeavesNoBlocksToItsNextFile) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 1));
  ChangeBlock(pool, slot, 0, 'X');
  system_.FailWrite(1, kWriteFault);
  EXPECT_EQ(pool.DropFile(slot), 29);
  system_.CloseFile(pool.SlotFile(slot));
  ASSERT_EQ(pool.FreeSlot(slot), 0);
  const int16_t next = OpenSlot(pool, MakeFile("b.dbf", 1));
  ASSERT_EQ(next, slot);
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.GetBlock(next, 0, buffer), 0);
  EXPECT_EQ(buffer[0], 1);
}

// The pool block indexes of the cache blocks that hold file blocks of slot,
// by file block; -1 for a block not cached.
std::vector<int> Cached(EnginePool& pool, int16_t slot, int file_blocks) {
  std::vector<int> where(file_blocks, -1);
  for (int i = 0; i < pool.block_count(); ++i) {
    const uint16_t owner = GetU16(pool.Block(0) + 16 * GetU16(pool.Block(0) + 18) + 2 * i);
    const uint16_t number = GetU16(pool.Block(0) + 16 * GetU16(pool.Block(0) + 16) + 2 * i);
    if (owner != 0 && !(owner & 0x8000) && (owner & 0x1FFF) == slot && number < file_blocks) {
      where[number] = i;
    }
  }
  return where;
}

// A block not cached is read with the blocks after it that the reader
// wants, in one transfer: at most 32 blocks and a quarter of the pool's
// cache (125 or 14 blocks here).
TEST_F(EnginePoolTest, ReadingAheadFillsARunWithOneRead) {
  struct Case {
    const char* pool_kb;
    int run;
  };
  for (const Case c : {Case{"64", 31}, Case{"8", 3}}) {
    system_.SetEnvironment("DBPOOL", c.pool_kb);
    EnginePool pool(system_);
    const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 100));
    uint8_t* buffer = nullptr;
    int reads = system_.read_calls();
    ASSERT_EQ(pool.GetBlockAhead(slot, 1, 99, buffer), 0);
    EXPECT_EQ(system_.read_calls(), reads + 1);
    const std::vector<int> cached = Cached(pool, slot, 100);
    for (int b = 1; b <= c.run; ++b) EXPECT_EQ(cached[b], cached[1] + b - 1) << c.pool_kb << b;
    EXPECT_EQ(cached[c.run + 1], -1) << c.pool_kb;
    EXPECT_EQ(cached[0], -1) << c.pool_kb;
    EXPECT_EQ(GetU16(pool.Slot(slot) + EnginePool::kSlotBuffer), cached[1]);
    EXPECT_EQ(buffer[0], 2);
    reads = system_.read_calls();
    for (uint16_t b = 2; b <= c.run; ++b) {
      ASSERT_EQ(pool.GetBlockAhead(slot, b, 99, buffer), 0);
      EXPECT_EQ(buffer[0], b + 1);
      EXPECT_EQ(buffer[511], b + 1);
    }
    EXPECT_EQ(system_.read_calls(), reads) << "blocks read ahead come from the cache";
  }
}

// The run ends at the last block wanted and before a block that is cached
// already; GetBlock reads one block.
TEST_F(EnginePoolTest, ReadAheadStopsAtTheLastBlockWantedAndAtACachedBlock) {
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 100));
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 5, buffer), 0);
  const int five = IndexOf(pool, buffer);
  EXPECT_EQ(Cached(pool, slot, 100)[6], -1) << "GetBlock never reads ahead";
  int reads = system_.read_calls();
  ASSERT_EQ(pool.GetBlockAhead(slot, 2, 99, buffer), 0);
  EXPECT_EQ(system_.read_calls(), reads + 1);
  std::vector<int> cached = Cached(pool, slot, 100);
  EXPECT_EQ(cached[3], cached[2] + 1);
  EXPECT_EQ(cached[4], cached[2] + 2);
  EXPECT_EQ(cached[5], five) << "the run ends before the cached block";
  EXPECT_EQ(Number(pool, cached[4] + 1), kNoBlock);
  reads = system_.read_calls();
  ASSERT_EQ(pool.GetBlockAhead(slot, 60, 62, buffer), 0);
  ASSERT_EQ(pool.GetBlockAhead(slot, 70, 70, buffer), 0);
  EXPECT_EQ(system_.read_calls(), reads + 2);
  cached = Cached(pool, slot, 100);
  EXPECT_NE(cached[62], -1);
  EXPECT_EQ(cached[63], -1) << "nothing past the last block wanted";
  EXPECT_EQ(cached[71], -1);
}

TEST_F(EnginePoolTest, FailedRunReadReleasesTheRun) {
  system_.SetEnvironment("DBPOOL", "64");
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 100));
  uint8_t* buffer = nullptr;
  system_.FailRead(1, kReadFault);
  EXPECT_EQ(pool.GetBlockAhead(slot, 1, 99, buffer), 30);
  const std::vector<int> cached = Cached(pool, slot, 100);
  EXPECT_EQ(std::count(cached.begin(), cached.end(), -1), 100);
  for (int i = 3; i < pool.block_count(); ++i) ASSERT_EQ(Owner(pool, i), 0) << i;
  EXPECT_EQ(GetU16(pool.Slot(slot) + EnginePool::kSlotBuffer), 0);
  ASSERT_EQ(pool.GetBlockAhead(slot, 1, 99, buffer), 0);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_NE(Cached(pool, slot, 100)[31], -1);
}

// A 16-block pool: cache blocks 2-15, runs of 3.
TEST_F(EnginePoolTest, RunReadWritesDirtyBlocksBackFirst) {
  system_.SetEnvironment("DBPOOL", "8");
  EnginePool pool(system_);
  const int16_t other = OpenSlot(pool, MakeFile("b.dbf", 14));
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 20));
  for (uint16_t b = 0; b < 14; ++b) ChangeBlock(pool, other, b, 'W');
  // Every cache block is dirty and referenced: the second pass of the clock
  // takes blocks 2-4, which hold blocks 0-2 of the other file.
  const int writes = system_.write_calls();
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.GetBlockAhead(slot, 1, 19, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 2);
  EXPECT_EQ(system_.write_calls(), writes + 3);
  const std::string bytes = FileBytes("b.dbf");
  for (int b = 0; b < 3; ++b) EXPECT_EQ(bytes[512 * b], 'W') << b;
  EXPECT_EQ(bytes[512 * 3], 4) << "blocks outside the run stay in the cache";
  for (uint16_t b = 1; b <= 3; ++b) {
    ASSERT_EQ(pool.GetBlock(slot, b, buffer), 0);
    EXPECT_EQ(buffer[0], b + 1);
  }
}

// Reserved runs leave no three free blocks in a row: the block is read alone.
TEST_F(EnginePoolTest, ReadAheadWithoutARunReadsOneBlock) {
  system_.SetEnvironment("DBPOOL", "8");
  EnginePool pool(system_);
  const int16_t slot = OpenSlot(pool, MakeFile("a.dbf", 20));
  uint16_t first = 0;
  ASSERT_EQ(pool.ReserveRun(9, first), 0);  // blocks 7-15
  ASSERT_EQ(pool.ReserveRun(1, first), 0);  // block 6
  ASSERT_EQ(pool.ReserveRun(1, first), 0);  // block 5
  uint8_t* buffer = nullptr;
  ASSERT_EQ(pool.GetBlock(slot, 0, buffer), 0);
  EXPECT_EQ(IndexOf(pool, buffer), 2);
  const int reads = system_.read_calls();
  ASSERT_EQ(pool.GetBlockAhead(slot, 1, 19, buffer), 0);
  EXPECT_EQ(system_.read_calls(), reads + 1);
  EXPECT_EQ(IndexOf(pool, buffer), 3);
  EXPECT_EQ(Owner(pool, 4), 0);
  EXPECT_NE(Owner(pool, 2), 0) << "the clock kept block 0";
}

// Random work on three files, with reserved runs, duplicate copies,
// released runs and failed reads coming and going: every lookup (CachedBlock
// and GetBlock) finds the block a scan of the block-number table from its
// start finds, and a block not in the table is read.
TEST_F(EnginePoolTest, LookupAgreesWithTheBlockNumberTable) {
  system_.SetEnvironment("DBPOOL", "12");
  EnginePool pool(system_);
  int16_t slots[3];
  for (int f = 0; f < 3; ++f) {
    slots[f] = OpenSlot(pool, MakeFile("f" + std::to_string(f) + ".dbf", 40), f != 2);
  }
  std::vector<uint16_t> reserved;
  std::mt19937 random(7);
  for (int step = 0; step < 3000; ++step) {
    const int16_t slot = slots[random() % 3];
    const uint16_t block = random() % 10 == 0 ? 65535 : random() % 40;
    const int action = random() % 20;
    if (action == 0 && reserved.size() < 2) {
      uint16_t first = 0;
      if (pool.ReserveRun(static_cast<uint16_t>(1 + random() % 3), first) == 0) {
        reserved.push_back(first);
      }
      continue;
    }
    if (action == 1 && !reserved.empty()) {
      ASSERT_EQ(pool.ReleaseReservedRun(reserved.back()), 0);
      reserved.pop_back();
      continue;
    }
    if (action == 2) {
      ASSERT_EQ(pool.DropFile(slot), 0);
      continue;
    }
    if (action == 3 && block != 65535) {
      // A second copy of the block, filled as the file holds it, becomes
      // the slot's current buffer; lookups, the next one first, must still
      // find the copy lowest in the table.
      uint8_t* copy = nullptr;
      ASSERT_EQ(pool.TakeCacheRun(slot, block, 1, copy), 0);
      std::memset(copy, block + 1, kBlockSize);
    }
    if (action == 4 && block != 65535) {
      uint8_t* run = nullptr;
      ASSERT_EQ(pool.TakeCacheRun(slot, block, 2, run), 0);
      ASSERT_EQ(pool.ReleaseCacheRun(slot, 2), 0);
      continue;
    }
    int expected = -1;
    for (int i = 0; i < pool.block_count() && expected < 0; ++i) {
      const uint16_t owner = Owner(pool, i);
      if (owner != 0 && !(owner & 0x8000) && (owner & 0x1FFF) == slot && Number(pool, i) == block) {
        expected = i;
      }
    }
    const uint8_t* cached = pool.CachedBlock(slot, block);
    ASSERT_EQ(cached ? IndexOf(pool, cached) : -1, expected) << step;
    uint8_t* buffer = nullptr;
    if (action == 5 && expected < 0) {
      system_.FailRead(1, kReadFault);
      ASSERT_EQ(pool.GetBlock(slot, block, buffer), 30) << step;
    }
    const int reads = system_.read_calls();
    ASSERT_EQ(pool.GetBlock(slot, block, buffer), 0);
    if (expected >= 0) {
      ASSERT_EQ(IndexOf(pool, buffer), expected) << step;
      ASSERT_EQ(system_.read_calls(), reads) << step;
    } else {
      ASSERT_EQ(system_.read_calls(), reads + 1) << step;
    }
    ASSERT_EQ(buffer[1], block == 65535 ? 0 : block + 1) << step;
    if (action < 8) {
      ASSERT_EQ(pool.MarkWritten(slot, block), 0);
    }
  }
}

}  // namespace
}  // namespace table
