// Opening, creating, positioning and closing index files.
#include <cstring>

#include "table/byte_order.h"
#include "table/index_header.h"
#include "table/index_key.h"
#include "table/index_tree.h"
#include "table/ndx_format.h"
#include "table/table_engine.h"

namespace table {

using namespace ndx;

namespace {

constexpr int kMaxNumericText = 255;

// Fills an index slot from a header; the buffered flag is set last, by the
// caller, so that the blocks written while opening go to the file at once.
void FillSlot(uint8_t* slot, const IndexHeader& header) {
  uint8_t flags = kFlagIndex;
  if (header.index_type == 3) flags |= kFlagType3;
  if (header.unique) flags |= kFlagUnique;
  slot[kSlotFlags] = flags;
  PutU16(slot + kSlotPathStack, 0);
  slot[kSlotMaxKeys] = static_cast<uint8_t>(header.max_keys);
  uint8_t key_type = 0;
  if (header.key_type != 0) {
    key_type = header.index_type == 3 ? 1 : static_cast<uint8_t>(header.key_type);
  }
  slot[kSlotKeyType] = key_type;
  PutU16(slot + kSlotRoot, header.root);
  PutU16(slot + kSlotNextFree, header.next_free);
  PutU16(slot + kSlotCurrentNode, header.root);
  slot[kSlotCurrentEntry] = kBeforeFirst;
  PutU16(slot + kSlotEntrySize, static_cast<uint16_t>(header.entry_size));
  slot[kSlotKeyLength] = static_cast<uint8_t>(header.key_length);
}

// Builds block 0 of a new index.
void BuildHeader(uint8_t* block, const IndexHeader& header) {
  std::memset(block, 0, kNodeSize);
  if (header.index_type == 3) {
    PutU32(block + k3Root, header.root);
    PutU32(block + k3NextFree, header.next_free);
    PutU16(block + k3KeyLength, static_cast<uint16_t>(header.key_length));
    PutU16(block + k3MaxKeys, static_cast<uint16_t>(header.max_keys));
    PutU16(block + k3KeyType, static_cast<uint16_t>(header.key_type));
    PutU16(block + k3EntrySize, static_cast<uint16_t>(header.entry_size));
    block[k3Unique] = header.unique ? 0xFF : 0;
    std::memcpy(block + k3Expression, header.expression.data(), header.expression.size());
  } else {
    PutU16(block + k2Root, header.root);
    PutU16(block + k2NextFree, header.next_free);
    block[k2KeyLengthPlus2] = static_cast<uint8_t>(header.key_length + 2);
    block[k2EntrySize] = static_cast<uint8_t>(header.entry_size);
    block[k2MaxKeys] = static_cast<uint8_t>(header.max_keys);
    block[k2KeyType] = static_cast<uint8_t>(header.key_type);
    std::memcpy(block + k2Expression, header.expression.data(), header.expression.size());
  }
}

bool NumericKeyType(const HostString& key_type) {
  return !key_type.empty() && (key_type[0] == 'N' || key_type[0] == 'n');
}

// Writes file block number as a zeroed block (an empty leaf).
StatusCode WriteEmptyLeaf(EnginePool& pool, int16_t slot, uint16_t number) {
  uint8_t* buffer = nullptr;
  if (StatusCode status = pool.TakeCacheRun(slot, number, 1, buffer)) return status;
  return pool.MarkWritten(slot, number);
}

// 0 when the file holds at least the first byte of the root block, 120
// when it ends before, or the system's error.
StatusCode RootInFile(console::System& system, console::OsFile file, uint16_t root) {
  uint8_t byte = 0;
  size_t done = 0;
  int error = system.SeekFile(file, root * kNodeSize);
  if (error == 0) error = system.ReadFile(file, &byte, 1, done);
  if (error != 0) return static_cast<StatusCode>(error);
  return done == 1 ? 0 : kNotIndexFile;
}

}  // namespace

void TableEngine::OpenIndex(FileHandle& handle, StatusCode& status, const HostString& name,
                            int16_t& index_type, int16_t& unique_flag, HostString& key_expression,
                            int16_t& key_length, HostString& key_type, const int16_t& mode) {
  if ((status = pool_.Check())) return;
  if (mode < 0 || mode > kLargestMode) {
    status = kErroneousMode;
    return;
  }
  const int variant = mode & kModeVariant;
  const bool buffered = mode & kBufferedAccess;
  std::string prepared;
  if ((status = ParseFileName(name, ".NDX", prepared))) return;

  const bool create = variant == kCreateNew || variant == kCreateReplacing;
  IndexHeader header;
  if (create) {
    if (index_type != 2 && index_type != 3) {
      status = kErroneousFileType;
      return;
    }
    if (key_expression.size() > static_cast<size_t>(kMaxExpressionLength)) {
      status = kExpressionTooLong;
      return;
    }
    if (key_length < 1 || key_length > kMaxKeyLength) {
      status = kBadKeyLength;
      return;
    }
    if (variant == kCreateNew && system_.FileExists(prepared) == 1) {
      status = kFileExists;
      return;
    }
    header.index_type = index_type;
    header.key_length = key_length;
    if (NumericKeyType(key_type)) {
      // A numeric key's length is its binary form's; the key type field
      // keeps the caller's length (for type 2 the width of its text).
      header.key_length = index_type == 3 ? k3NumericKeyLength : k2NumericKeyLength;
      header.key_type = key_length;
    }
    header.entry_size = index_type == 3 ? (header.key_length + 11) / 4 * 4 : header.key_length + 4;
    header.max_keys = kNodeCapacityBytes / header.entry_size;
    header.root = 1;
    header.next_free = 2;
    header.unique = unique_flag != 0;
    header.expression = key_expression;
  }

  int16_t slot = 0;
  if ((status = pool_.TakeSlot(slot))) return;
  console::OsFile file = 0;
  int error = create ? system_.CreateFile(prepared, file) : system_.OpenFile(prepared, file);
  // An index that cannot be written can still be read; emptying it cannot.
  bool read_only = false;
  if (!create && variant != 3 && (error == kAccessDenied || error == kWriteProtected)) {
    read_only = system_.OpenFileForReading(prepared, file) == 0;
    if (read_only) error = 0;
  }
  if (error != 0) {
    pool_.FreeSlot(slot);
    handle = 0;
    status = static_cast<StatusCode>(error);
    return;
  }
  pool_.SetSlotFile(slot, file);
  uint8_t* slot_bytes = pool_.Slot(slot);

  // Gives everything back after a failure once the file is open.
  auto fail = [&](StatusCode code) {
    system_.CloseFile(file);
    if (create) system_.RemoveFile(prepared);
    pool_.FreeSlot(slot);
    handle = 0;
    status = code;
  };

  if (create) {
    uint8_t* buffer = nullptr;
    if (StatusCode code = pool_.TakeCacheRun(slot, 0, 1, buffer)) return fail(code);
    BuildHeader(buffer, header);
    if (StatusCode code = pool_.MarkWritten(slot, 0)) return fail(code);
    if (StatusCode code = WriteEmptyLeaf(pool_, slot, 1)) return fail(code);
    FillSlot(slot_bytes, header);
  } else {
    uint8_t* buffer = nullptr;
    if (StatusCode code = pool_.GetBlock(slot, 0, buffer)) return fail(code);
    // A header whose key is sound but whose root leads nowhere is still
    // no index the engine can use (only reindex, which reads the header
    // alone, makes something of it).
    if (!DecodeIndexHeader(buffer, header) || !HasTreeFields(header)) return fail(kNotIndexFile);
    if (header.index_type == 2) header.unique = unique_flag != 0;
    if (variant == kOpenAndEmpty) {
      header.root = 1;
      header.next_free = 2;
      if (int code = system_.SeekFile(file, 2 * kNodeSize)) return fail(code);
      if (int code = system_.WriteFile(file, nullptr, 0)) return fail(code);
      if (StatusCode code = WriteEmptyLeaf(pool_, slot, 1)) return fail(code);
    } else {
      // A root block beyond the end of the file belongs to a file cut short.
      if (StatusCode code = RootInFile(system_, file, header.root)) return fail(code);
    }
    FillSlot(slot_bytes, header);
    if (variant == kOpenAndEmpty) slot_bytes[kSlotFlags] |= kFlagHeaderChanged;
    index_type = static_cast<int16_t>(header.index_type);
    unique_flag = header.unique ? kTrue : kFalse;
    key_expression = header.expression;
    key_length = static_cast<int16_t>(header.key_length);
    key_type.assign(1, header.key_type == 0 ? 'C' : 'N');
  }
  if (buffered) slot_bytes[kSlotFlags] |= kFlagBuffered;
  if (read_only) slot_bytes[kSlotFlags] |= EnginePool::kFlagReadOnly;
  handle = slot;
  status = 0;
}

namespace {

// Puts a changed root and next free block into block 0 through the cache
// (dirty there for a buffered index, written at once otherwise).
[[nodiscard]] StatusCode PutChangedHeader(EnginePool& pool, IndexTree& tree, int16_t slot) {
  if (!(tree.flags() & kFlagHeaderChanged)) return 0;
  uint8_t* buffer = nullptr;
  if (const StatusCode status = pool.GetBlock(slot, 0, buffer)) return status;
  if (tree.type3()) {
    PutU16(buffer + k3Root, tree.root());
    PutU16(buffer + k3NextFree, tree.next_free());
    buffer[k3Reserved22] = 0;
  } else {
    PutU16(buffer + k2Root, tree.root());
    PutU16(buffer + k2NextFree, tree.next_free());
  }
  if (const StatusCode status = pool.MarkWritten(slot, 0)) return status;
  pool.Slot(slot)[kSlotFlags] &= static_cast<uint8_t>(~kFlagHeaderChanged);
  return 0;
}

}  // namespace

StatusCode FlushIndexFile(EnginePool& pool, console::System& system, int16_t slot) {
  IndexTree tree(pool, slot);
  // The nodes first, then the header that leads to them.
  if (const StatusCode status = pool.WriteBackFile(slot)) return status;
  if (tree.flags() & kFlagHeaderChanged) {
    if (const StatusCode status = PutChangedHeader(pool, tree, slot)) return status;
    if (const StatusCode status = pool.WriteBackFile(slot)) return status;
  }
  return static_cast<StatusCode>(system.SyncFile(pool.SlotFile(slot)));
}

void TableEngine::CloseIndex(FileHandle& handle, StatusCode& status) {
  if ((status = FindIndexSlot(pool_, handle))) return;
  IndexTree tree(pool_, handle);
  if ((status = PutChangedHeader(pool_, tree, handle))) return;
  // A block that cannot be written stays cached and dirty, and the handle
  // stays open, so that a later close can try again.
  if ((status = pool_.DropFile(handle))) return;
  if ((status = tree.ReleasePath())) return;
  system_.CloseFile(pool_.SlotFile(handle));
  pool_.FreeSlot(handle);
  handle = 0;
  status = 0;
}

void TableEngine::SeekKey(const FileHandle& handle, StatusCode& status, HostString& key,
                          RecordNumber& record_number, const int16_t& operation) {
  if ((status = FindIndexSlot(pool_, handle))) return;
  if (operation < SeekFirst || operation > SeekAfter) {
    status = kErroneousMode;
    return;
  }
  IndexTree tree(pool_, handle);
  KeyLayout layout = tree.key_layout();
  int16_t op = operation;
  if (op == SeekEqual) {
    size_t longest = layout.key_length;
    if (layout.form == KeyForm::kDouble) longest = kMaxNumericText;
    if (layout.form == KeyForm::kPacked) longest = layout.text_width;
    if (key.size() > longest) {
      status = kBadKeyLength;
      return;
    }
  }
  if ((op == SeekEqual || op == SeekAfter) && key.empty()) op = SeekFirst;

  switch (op) {
    case SeekFirst:
      status = tree.First();
      break;
    case SeekLast:
      status = tree.Last();
      break;
    case SeekNext:
      status = tree.Next();
      break;
    case SeekPrevious:
      status = tree.Previous();
      break;
    case SeekEqual:
      status = tree.LowerBound(MakeSearchKey(layout, key, false));
      break;
    case SeekAfter: {
      SearchKey search = MakeSearchKey(layout, key, true);
      status = tree.LowerBound(search);
      if (status == kKeyNotFound) {
        status = 0;
        break;
      }
      NodeView node;
      while (status == 0) {
        if ((status = tree.CurrentView(node))) break;
        if (CompareKey(layout, search, tree.Key(node, tree.current_entry())) != 0) break;
        status = tree.Next();
      }
      break;
    }
  }
  if (status != 0) return;
  NodeView node;
  if ((status = tree.CurrentView(node))) return;
  key = KeyText(layout, tree.Key(node, tree.current_entry()));
  record_number = tree.Record(node, tree.current_entry());
}

}  // namespace table
