// Data files: open (with the header checks) and create, describe, read and
// write whole records, and close with the header written back. Records go
// straight to the file, or through the pool's block cache when the file was
// opened buffered; a record may span several 512-byte blocks.

#include "table/data_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "table/table_engine.h"

namespace table {

namespace dbf {

void DataFileView::SetFieldOffsets() const {
  uint16_t offset = 1;
  for (int i = 0, n = FieldCount(); i < n; ++i) {
    PutU16(Field(i) + layout->address_at, offset);
    offset = static_cast<uint16_t>(offset + Field(i)[layout->length_at]);
  }
}

void DataFileView::ClearFieldOffsets() const {
  for (int i = 0, n = FieldCount(); i < n; ++i) PutU16(Field(i) + layout->address_at, 0);
}

}  // namespace dbf

namespace {

using dbf::DataFileView;
using dbf::Layout;

// The integer part of a record number, toward zero; NaN and values too large
// for any file come out as numbers no range check accepts.
int64_t RecordOf(RecordNumber number) {
  constexpr double kBeyondAnyFile = 1e12;
  if (std::isnan(number)) return -1;
  return static_cast<int64_t>(std::clamp(number, -kBeyondAnyFile, kBeyondAnyFile));
}

// Two characters for a header date byte: its value modulo 100, so that the
// year byte of 2026 (126) reads "26".
void AppendTwoDigits(HostString& text, uint8_t value) {
  text.push_back(static_cast<char>('0' + value % 100 / 10));
  text.push_back(static_cast<char>('0' + value % 10));
}

// Puts today's date into the HeaderImage, the year as year - 1900.
void StampDate(console::System& system, const DataFileView& view) {
  const console::Date today = system.Today();
  view.image[view.layout->year_at] = static_cast<uint8_t>(today.year - 1900);
  view.image[view.layout->month_at] = static_cast<uint8_t>(today.month);
  view.image[view.layout->day_at] = static_cast<uint8_t>(today.day);
}

// Checks that the records the header counts are in the file (the last
// one's last byte is), and counts the whole records past them.
StatusCode MeasureRecords(console::System& system, console::OsFile file, uint16_t header_length,
                          uint16_t record_length, uint32_t record_count, uint32_t& past_count,
                          uint64_t& length) {
  past_count = 0;
  if (int error = system.FileSize(file, length)) return static_cast<StatusCode>(error);
  const uint64_t end = header_length + uint64_t{record_count} * record_length;
  if (end > UINT32_MAX || (record_count > 0 && length < end)) return kNotDataFile;
  if (length <= end || record_length == 0) return 0;
  uint8_t last = 0;
  size_t done = 0;
  if (int error = system.SeekFile(file, static_cast<uint32_t>(length - 1))) {
    return static_cast<StatusCode>(error);
  }
  if (int error = system.ReadFile(file, &last, 1, done)) return static_cast<StatusCode>(error);
  const uint64_t whole = dbf::WholeRecordsIn(length, header_length, record_length, last);
  if (whole > record_count) {
    past_count = static_cast<uint32_t>(std::min<uint64_t>(whole - record_count, UINT32_MAX));
  }
  return 0;
}

// Opens an existing file (mode variant kOpenExisting).
StatusCode OpenExisting(EnginePool& pool, console::System& system, const std::string& path,
                        int16_t mode, FileHandle& handle, int16_t& file_type) {
  int16_t number = 0;
  if (const StatusCode status = pool.TakeSlot(number)) return status;
  handle = number;
  console::OsFile file = 0;
  bool read_only = false;
  int error = system.OpenFile(path, file);
  // A file that cannot be written can still be read.
  if (error == kAccessDenied || error == kWriteProtected) {
    read_only = system.OpenFileForReading(path, file) == 0;
    if (read_only) error = 0;
  }
  if (error != 0) {
    pool.FreeSlot(number);
    handle = 0;
    return static_cast<StatusCode>(error);
  }
  pool.SetSlotFile(number, file);

  // Gives the slot up again after a failed check.
  const auto fail = [&](StatusCode status, bool image_taken, uint16_t run) {
    if (image_taken) pool.ReleaseReservedRun(run);
    system.CloseFile(file);
    pool.FreeSlot(number);
    handle = 0;
    return status;
  };

  uint8_t version = 0;
  size_t done = 0;
  if (int error = system.ReadFile(file, &version, 1, done)) {
    return fail(static_cast<StatusCode>(error), false, 0);
  }
  const int type = version & dbf::kVersionLayoutMask;
  if (done < 1 || (type != 2 && type != 3)) return fail(kNotDataFile, false, 0);

  DataFileView view;
  view.number = number;
  view.slot = pool.Slot(number);
  view.layout = &dbf::LayoutOf(type);
  uint16_t run = 0;
  if (const StatusCode status = pool.ReserveRun(view.layout->image_blocks, run)) {
    return fail(status, false, 0);
  }
  view.image = pool.Block(run);
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint32_t record_count = 0;
  uint16_t end_of_fields = 0;
  uint32_t past_count = 0;
  uint64_t length = 0;
  StatusCode status = dbf::LoadHeader(system, file, view, header_length, record_length,
                                      record_count, end_of_fields);
  if (status == 0) {
    status = MeasureRecords(system, file, header_length, record_length, record_count, past_count,
                            length);
  }
  if (status != 0) return fail(status, true, run);
  view.SetOpened(past_count, static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX)));

  uint8_t* slot = view.slot;
  slot[dbf::kSlotFlags] =
      static_cast<uint8_t>(type | ((mode & kBufferedAccess) ? dbf::kFlagBuffered : 0) |
                           (read_only ? EnginePool::kFlagReadOnly : 0));
  PutU16(slot + dbf::kSlotEndOfFields, end_of_fields);
  PutU16(slot + dbf::kSlotHeaderLength, header_length);
  PutU16(slot + dbf::kSlotRecordLength, record_length);
  PutU32(slot + dbf::kSlotRecordCount, record_count);
  PutU16(slot + dbf::kSlotHeaderImage, run);
  view.SetFieldOffsets();
  file_type = static_cast<int16_t>(type);
  return 0;
}

// Creates a file (kCreateNew, kCreateReplacing, kCreateOver) in the
// field-defining state; nothing is written to it until the definition ends.
StatusCode CreateNew(EnginePool& pool, console::System& system, const std::string& path,
                     int16_t mode, FileHandle& handle, int16_t file_type) {
  if (file_type != 2 && file_type != 3) return kErroneousFileType;
  const Layout& layout = dbf::LayoutOf(file_type);
  uint16_t run = 0;
  if (const StatusCode status = pool.ReserveRun(layout.image_blocks, run)) return status;

  const int variant = mode & kModeVariant;
  const int exists = system.FileExists(path);
  StatusCode status = 0;
  if (exists < 0) {
    status = static_cast<StatusCode>(-exists);
  } else if (variant == kCreateNew && exists != 0) {
    status = kFileExists;
  }
  int16_t number = 0;
  if (status == 0) status = pool.TakeSlot(number);
  if (status != 0) {
    pool.ReleaseReservedRun(run);
    return status;
  }
  handle = number;
  console::OsFile file = 0;
  const int error = (variant == kCreateOver && exists == 1) ? system.OpenFile(path, file)
                                                            : system.CreateFile(path, file);
  if (error != 0) {
    pool.ReleaseReservedRun(run);
    pool.FreeSlot(number);
    handle = 0;
    return static_cast<StatusCode>(error);
  }
  pool.SetSlotFile(number, file);

  DataFileView view;
  view.number = number;
  view.slot = pool.Slot(number);
  view.image = pool.Block(run);
  view.layout = &layout;
  view.image[0] = static_cast<uint8_t>(file_type);
  view.SetOpened(0, 0);
  StampDate(system, view);
  view.image[layout.first_field] = dbf::kEndOfFields;
  if (file_type == 3) {
    PutU16(view.image + dbf::v3::kHeaderLength, dbf::v3::kFirstField);
    view.image[dbf::v3::kCodePageMark] = dbf::v3::kCodePage437;
  }

  uint8_t flags = static_cast<uint8_t>(file_type | dbf::kFlagDefining);
  if (mode & kBufferedAccess) flags |= dbf::kFlagBuffered;
  if (variant == kCreateOver) flags |= dbf::kFlagCreatedOver;
  view.slot[dbf::kSlotFlags] = flags;
  PutU16(view.slot + dbf::kSlotEndOfFields, static_cast<uint16_t>(layout.first_field));
  PutU16(view.slot + dbf::kSlotHeaderLength, static_cast<uint16_t>(layout.first_field));
  PutU16(view.slot + dbf::kSlotRecordLength, 1);
  PutU32(view.slot + dbf::kSlotRecordCount, 0);
  PutU16(view.slot + dbf::kSlotHeaderImage, run);
  return 0;
}

// How a read of a record that misses the cache goes on.
struct ReadAhead {
  uint16_t last_block = 0;
  EnginePool::Reading reading = EnginePool::Reading::kAhead;
};

// How far a read of record r at position reads in one transfer: to the
// block of the last record's last byte, in order, when the read follows
// one of record r - 1 (the file read in record order: the blocks passed
// are not wanted again). Records read in index order skip about the file:
// while the pool has free blocks for a whole run, a miss reads on to the
// end of the file all the same, so that the file comes into the pool in
// large reads; once it has not, a miss reads the record's own blocks only,
// as reading on would push useful blocks out of the cache.
ReadAhead ReadAheadTo(EnginePool& pool, const DataFileView& view, int64_t r, uint32_t position) {
  const uint64_t end = view.header_length() + uint64_t{view.record_count()} * view.record_length();
  const auto last = static_cast<uint16_t>(std::min<uint64_t>((end - 1) / kBlockSize, kNoBlock));
  if (r == int64_t{GetU32(view.slot + dbf::kSlotLastRead)} + 1) {
    return {last, EnginePool::Reading::kInOrder};
  }
  if (pool.FreeBlocks() >= EnginePool::kReadAheadBlocks) return {last};
  return {static_cast<uint16_t>((position + view.record_length() - 1) / kBlockSize)};
}

// The file position of record r (from 1), or 113 when the record would
// reach beyond the last block the cache can address.
StatusCode RecordPosition(const DataFileView& view, int64_t r, uint32_t& position) {
  const uint64_t start = view.header_length() + static_cast<uint64_t>(r - 1) * view.record_length();
  if (start + view.record_length() > dbf::kMaxFileBytes) return kErroneousRecordNumber;
  position = static_cast<uint32_t>(start);
  return 0;
}

// Moves count bytes between the file at position and the caller's bytes:
// into `into` for a read, from `from` for a write (the other is null);
// directly, or block by block through the cache for a buffered file (a read
// lets the cache read ahead up to block read_ahead_to). What a short read
// (the file cut while open) leaves out reads as zeros, as the cache blocks
// past the end of a file do.
StatusCode Transfer(EnginePool& pool, console::System& system, const DataFileView& view,
                    uint32_t position, size_t count, uint8_t* into, const uint8_t* from,
                    ReadAhead read_ahead = {}) {
  if (!(view.flags() & dbf::kFlagBuffered)) {
    const console::OsFile file = pool.SlotFile(view.number);
    if (int error = system.SeekFile(file, position)) return static_cast<StatusCode>(error);
    if (from) return static_cast<StatusCode>(system.WriteFile(file, from, count));
    size_t done = 0;
    if (int error = system.ReadFile(file, into, count, done)) return static_cast<StatusCode>(error);
    std::memset(into + done, 0, count - done);
    return 0;
  }
  auto block = static_cast<uint16_t>(position / kBlockSize);
  size_t offset = position % kBlockSize;
  // A block that begins at or after the end of the records holds nothing
  // of the file's yet: a write takes a fresh (zeroed) cache block for it
  // rather than read it, unless it is cached.
  const uint64_t records_end =
      view.header_length() + uint64_t{view.record_count()} * view.record_length();
  for (size_t moved = 0; moved < count;) {
    uint8_t* buffer = nullptr;
    StatusCode status = 0;
    if (!from) {
      status =
          pool.GetBlockAhead(view.number, block, read_ahead.last_block, buffer, read_ahead.reading);
    } else if (uint64_t{block} * kBlockSize < records_end ||
               (buffer = pool.CachedBlock(view.number, block)) != nullptr) {
      status = pool.GetBlock(view.number, block, buffer);
    } else {
      status = pool.TakeCacheRun(view.number, block, 1, buffer);
    }
    if (status != 0) return status;
    const size_t part = std::min(count - moved, kBlockSize - offset);
    if (from) {
      std::memcpy(buffer + offset, from + moved, part);
      if (const StatusCode status = pool.MarkWritten(view.number, block)) return status;
    } else {
      std::memcpy(into + moved, buffer + offset, part);
    }
    moved += part;
    offset = 0;
    ++block;
  }
  return 0;
}

// The most blocks a record spans: the longest record, starting at the last
// byte of a block.
constexpr int kMostRecordBlocks = (kBlockSize - 1 + dbf::v3::kMaxRecordLength - 1) / kBlockSize + 1;

// Copies record r at position of a buffered file straight from the cache
// into image when, once its first block is held, the blocks after it are
// cached: from then on nothing can fail, so the image changes only on
// success. copied stays false, and the image as it was, when a block after
// the first is not cached; the status is that of getting the first block.
StatusCode CopyCachedRecord(EnginePool& pool, const DataFileView& view, int64_t r,
                            uint32_t position, HostString& image, bool& copied) {
  const uint16_t length = view.record_length();
  const auto first = static_cast<uint16_t>(position / kBlockSize);
  const auto last = static_cast<uint16_t>((position + length - 1) / kBlockSize);
  uint8_t* blocks[kMostRecordBlocks];
  blocks[0] = pool.CachedBlock(view.number, first);
  if (!blocks[0]) {
    const ReadAhead read_ahead = ReadAheadTo(pool, view, r, position);
    if (const StatusCode status = pool.GetBlockAhead(view.number, first, read_ahead.last_block,
                                                     blocks[0], read_ahead.reading)) {
      return status;
    }
  }
  for (int i = 1; first + i <= last; ++i) {
    blocks[i] = pool.CachedBlock(view.number, static_cast<uint16_t>(first + i));
    if (!blocks[i]) return 0;
  }
  image.resize(length);
  const size_t offset = position % kBlockSize;
  if (first == last) {
    std::memcpy(image.data(), blocks[0] + offset, length);
  } else {
    // The rest of the first block, the blocks between whole, the start of
    // the last block.
    size_t moved = size_t{kBlockSize} * (first + 1) - position;
    std::memcpy(image.data(), blocks[0] + offset, moved);
    for (int i = 1; i < last - first; ++i, moved += kBlockSize) {
      std::memcpy(image.data() + moved, blocks[i], kBlockSize);
    }
    std::memcpy(image.data() + moved, blocks[last - first], length - moved);
  }
  copied = true;
  return 0;
}

// Writes the HeaderImage of a changed file, with today's date and the
// record count, at offset 0; then the end byte after the last record and the
// cut there (a write of 0 bytes), unless whole records lay past the count
// when the file was opened: those are kept as they are, and the cut goes
// back to the length the file had then (the block cache writes whole
// blocks). Answers the first error of these writes.
int WriteChangedHeader(console::System& system, console::OsFile file, const DataFileView& view) {
  StampDate(system, view);
  if (view.layout->file_type == 3) {
    PutU32(view.image + dbf::v3::kRecordCount, view.record_count());
  } else {
    PutU16(view.image + dbf::v2::kRecordCount, static_cast<uint16_t>(view.record_count()));
  }
  view.ClearFieldOffsets();
  int error = system.SeekFile(file, 0);
  if (error == 0) error = system.WriteFile(file, view.image, view.header_length());
  view.SetFieldOffsets();
  if (error != 0) return error;
  if (view.records_past_count() > 0) {
    if (view.opened_length() == UINT32_MAX) return 0;
    error = system.SeekFile(file, view.opened_length());
    if (error == 0) error = system.WriteFile(file, nullptr, 0);
    return error;
  }
  const uint64_t end = view.header_length() + uint64_t{view.record_count()} * view.record_length();
  if (end >= UINT32_MAX) return 0;
  error = system.SeekFile(file, static_cast<uint32_t>(end));
  if (error == 0) error = system.WriteFile(file, &dbf::kEndOfFile, 1);
  if (error == 0) error = system.WriteFile(file, nullptr, 0);
  return error;
}

}  // namespace

namespace dbf {

StatusCode LoadHeader(console::System& system, console::OsFile file, const DataFileView& view,
                      uint16_t& header_length, uint16_t& record_length, uint32_t& record_count,
                      uint16_t& end_of_fields) {
  const Layout& layout = *view.layout;
  uint8_t* image = view.image;
  size_t done = 0;
  if (int error = system.SeekFile(file, 0)) return static_cast<StatusCode>(error);
  if (layout.file_type == 3) {
    if (int error = system.ReadFile(file, image, dbf::v3::kFirstField, done)) {
      return static_cast<StatusCode>(error);
    }
    if (done < dbf::v3::kFirstField) return kNotDataFile;
    header_length = GetU16(image + dbf::v3::kHeaderLength);
    if (header_length <= dbf::v3::kFirstField || header_length > dbf::v3::kMaxHeaderLength) {
      return kNotDataFile;
    }
    const size_t rest = header_length - dbf::v3::kFirstField;
    if (int error = system.ReadFile(file, image + dbf::v3::kFirstField, rest, done)) {
      return static_cast<StatusCode>(error);
    }
    if (done < rest) return kNotDataFile;
    record_length = GetU16(image + dbf::v3::kRecordLength);
    record_count = GetU32(image + dbf::v3::kRecordCount);
  } else {
    if (int error = system.ReadFile(file, image, dbf::v2::kHeaderLength, done)) {
      return static_cast<StatusCode>(error);
    }
    if (done < dbf::v2::kHeaderLength) return kNotDataFile;
    header_length = dbf::v2::kHeaderLength;
    record_length = GetU16(image + dbf::v2::kRecordLength);
    record_count = GetU16(image + dbf::v2::kRecordCount);
  }
  if (record_length > layout.max_record_length) return kNotDataFile;

  // The descriptors up to the 0x0D, which must lie inside the header.
  uint32_t total = 1;
  for (int i = 0, at = layout.first_field;; ++i, at += layout.field_size) {
    if (at >= header_length) return kNotDataFile;
    const uint8_t* field = image + at;
    if (field[0] == dbf::kEndOfFields) {
      end_of_fields = static_cast<uint16_t>(at);
      break;
    }
    if (i == layout.max_fields || at + layout.field_size > header_length) return kNotDataFile;
    const char type = dbf::UpperCase(static_cast<char>(field[layout.type_at]));
    if (type == 0 || layout.types.find(type) == std::string_view::npos) {
      return kNotDataFile;
    }
    total += field[layout.length_at];
  }
  if (total != record_length) return kNotDataFile;

  return 0;
}

uint64_t WholeRecordsIn(uint64_t file_length, uint16_t header_length, uint16_t record_length,
                        uint8_t last_byte) {
  if (file_length <= header_length || record_length == 0) return 0;
  const uint64_t body = file_length - header_length;
  if (last_byte == kEndOfFile && (body - 1) % record_length == 0) return (body - 1) / record_length;
  return body / record_length;
}

StatusCode FlushDataFile(EnginePool& pool, console::System& system, DataFileView& view) {
  if (view.defining()) return kImproperFileState;
  if (const StatusCode status = pool.WriteBackFile(view.number)) return status;
  const console::OsFile file = pool.SlotFile(view.number);
  if (view.flags() & kFlagChanged) {
    if (const int error = WriteChangedHeader(system, file, view)) {
      return static_cast<StatusCode>(error);
    }
    view.ClearFlags(kFlagChanged);
  }
  return static_cast<StatusCode>(system.SyncFile(file));
}

}  // namespace dbf

void TableEngine::OpenDataFile(FileHandle& handle, StatusCode& status, const HostString& name,
                               int16_t& file_type, const int16_t& mode) {
  if ((status = pool_.Check())) return;
  if (mode < 0 || mode > kLargestMode) {
    status = kErroneousMode;
    return;
  }
  std::string path;
  if ((status = ParseFileName(name, ".DBF", path))) return;
  if ((mode & kModeVariant) == kOpenExisting) {
    status = OpenExisting(pool_, system_, path, mode, handle, file_type);
  } else {
    status = CreateNew(pool_, system_, path, mode, handle, file_type);
  }
}

void TableEngine::CloseDataFile(FileHandle& handle, StatusCode& status, const int16_t& close_mode) {
  DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, view))) return;
  StatusCode failure = pool_.DropFile(view.number);
  if (failure != 0 && close_mode == kCloseStopOnHeaderFailure) {
    status = failure;
    return;
  }
  const console::OsFile file = pool_.SlotFile(view.number);
  if (close_mode != kCloseWithoutHeader && (view.flags() & dbf::kFlagChanged)) {
    if (const int error = WriteChangedHeader(system_, file, view)) {
      if (close_mode == kCloseStopOnHeaderFailure) {
        status = static_cast<StatusCode>(error);
        return;
      }
      if (failure == 0) failure = static_cast<StatusCode>(error);
    }
  }
  system_.CloseFile(file);
  pool_.ReleaseReservedRun(view.image_run());
  pool_.FreeSlot(view.number);
  handle = 0;
  status = failure;
}

void TableEngine::GetFileInfo(const FileHandle& handle, StatusCode& status, int16_t& file_type,
                              int16_t& memo_flag, RecordNumber& record_count, int16_t& field_count,
                              int16_t& record_length, HostString& last_update) {
  DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, view))) return;
  const uint8_t* image = view.image;
  const Layout& layout = *view.layout;
  file_type = static_cast<int16_t>(layout.file_type);
  if (layout.file_type == 3) {
    memo_flag = (image[0] & dbf::kVersionMemo) ? 1 : 0;
    record_count = GetU32(image + dbf::v3::kRecordCount);
    record_length = static_cast<int16_t>(GetU16(image + dbf::v3::kRecordLength));
  } else {
    memo_flag = 0;
    record_count = GetU16(image + dbf::v2::kRecordCount);
    record_length = static_cast<int16_t>(GetU16(image + dbf::v2::kRecordLength));
  }
  field_count = static_cast<int16_t>(view.FieldCount());
  last_update.clear();
  AppendTwoDigits(last_update, image[layout.month_at]);
  last_update.push_back('/');
  AppendTwoDigits(last_update, image[layout.day_at]);
  last_update.push_back('/');
  AppendTwoDigits(last_update, image[layout.year_at]);
}

void TableEngine::ReadRecord(const FileHandle& handle, StatusCode& status,
                             const RecordNumber& record_number, HostString& record_image) {
  DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, dbf::FieldList::kComplete, view))) return;
  const int64_t r = RecordOf(record_number);
  uint32_t position = 0;
  if (r < 1 || r > view.record_count()) {
    status = kErroneousRecordNumber;
    return;
  }
  if ((status = RecordPosition(view, r, position))) return;
  const uint16_t length = view.record_length();
  bool copied = false;
  if ((view.flags() & dbf::kFlagBuffered) &&
      (status = CopyCachedRecord(pool_, view, r, position, record_image, copied))) {
    return;
  }
  if (!copied) {
    // Read aside, so that a failed read leaves the caller's image as it was.
    char aside[dbf::v3::kMaxRecordLength];
    if ((status =
             Transfer(pool_, system_, view, position, length, reinterpret_cast<uint8_t*>(aside),
                      nullptr, ReadAheadTo(pool_, view, r, position)))) {
      return;
    }
    record_image.resize(length);
    std::memcpy(record_image.data(), aside, length);
  }
  PutU32(view.slot + dbf::kSlotLastRead, static_cast<uint32_t>(r));
}

void TableEngine::ReadRecordRun(const FileHandle& handle, StatusCode& status,
                                const RecordNumber& first, size_t capacity, HostString& images,
                                int32_t& count) {
  DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, dbf::FieldList::kComplete, view))) return;
  const int64_t r = RecordOf(first);
  const uint16_t length = view.record_length();
  uint32_t position = 0;
  if (r < 1 || r > view.record_count()) {
    status = kErroneousRecordNumber;
    return;
  }
  if ((status = RecordPosition(view, r, position))) return;
  const int64_t fit = std::max<int64_t>(1, static_cast<int64_t>(capacity / length));
  int64_t records = std::min<int64_t>(fit, int64_t{view.record_count()} - r + 1);
  // No record lies beyond the last block the cache can address (113 for
  // the first that would).
  records = std::min<int64_t>(records, (int64_t{dbf::kMaxFileBytes} - position) / length);
  if (records < 1) {
    status = kErroneousRecordNumber;
    return;
  }
  const size_t bytes = static_cast<size_t>(records) * length;
  images.resize(bytes);
  auto* into = reinterpret_cast<uint8_t*>(images.data());
  const console::OsFile file = pool_.SlotFile(view.number);
  if (int error = system_.SeekFile(file, position)) {
    status = static_cast<StatusCode>(error);
    return;
  }
  size_t done = 0;
  if (int error = system_.ReadFile(file, into, bytes, done)) {
    status = static_cast<StatusCode>(error);
    return;
  }
  // A file cut short while open reads as zeros, as through the cache.
  std::memset(into + done, 0, bytes - done);
  if (view.flags() & dbf::kFlagBuffered) {
    const auto first_block = static_cast<uint16_t>(position / kBlockSize);
    const auto last_block = static_cast<uint16_t>((position + bytes - 1) / kBlockSize);
    for (uint32_t block = first_block; block <= last_block; ++block) {
      const uint8_t* held = pool_.HeldBlock(view.number, static_cast<uint16_t>(block));
      if (!held) continue;
      const uint64_t block_start = uint64_t{block} * kBlockSize;
      const uint64_t from = std::max<uint64_t>(block_start, position);
      const uint64_t to = std::min<uint64_t>(block_start + kBlockSize, position + bytes);
      std::memcpy(into + (from - position), held + (from - block_start), to - from);
    }
  }
  count = static_cast<int32_t>(records);
  PutU32(view.slot + dbf::kSlotLastRead, static_cast<uint32_t>(r + records - 1));
}

void TableEngine::WriteRecord(const FileHandle& handle, StatusCode& status,
                              RecordNumber& record_number, const HostString& record_image) {
  DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, dbf::FieldList::kComplete, view))) return;
  if (view.flags() & EnginePool::kFlagReadOnly) {
    status = kWriteProtected;
    return;
  }
  int64_t r = RecordOf(record_number);
  const uint32_t count = view.record_count();
  if (r < 0 || r > int64_t{count} + 1) {
    status = kErroneousRecordNumber;
    return;
  }
  if (r == 0) {
    r = int64_t{count} + 1;
    record_number = static_cast<RecordNumber>(r);
  }
  if (record_image.size() != view.record_length()) {
    status = kErroneousRecordLength;
    return;
  }
  const bool append = r == int64_t{count} + 1;
  const uint32_t max_count = view.layout->file_type == 2 ? dbf::v2::kMaxRecordCount : UINT32_MAX;
  uint32_t position = 0;
  // An append past records the count leaves out would write over the first
  // of them.
  if (append && (count >= max_count || view.records_past_count() > 0)) {
    status = kErroneousRecordNumber;
    return;
  }
  if ((status = RecordPosition(view, r, position))) return;
  view.SetFlags(dbf::kFlagChanged);
  if ((status = Transfer(pool_, system_, view, position, record_image.size(), nullptr,
                         reinterpret_cast<const uint8_t*>(record_image.data())))) {
    return;
  }
  // The count grows only once the record is in place.
  if (append) PutU32(view.slot + dbf::kSlotRecordCount, count + 1);
  // Appends write the file from start to end: each time they enter a new
  // run of blocks, the blocks behind are written out and given up. A block
  // that cannot be written stays dirty in the cache, for the close to try
  // again and report.
  const uint32_t run_bytes = kBlockSize * EnginePool::kReadAheadBlocks;
  if (append && (view.flags() & dbf::kFlagBuffered) && r > 1 &&
      position / run_bytes != (position - view.record_length()) / run_bytes) {
    pool_.WriteBehind(view.number, static_cast<uint16_t>(position / kBlockSize));
  }
}

}  // namespace table
