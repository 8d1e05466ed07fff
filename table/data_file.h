// What the data-file operations share: the two header layouts as one table
// of positions, and the view of an open data file's slot and HeaderImage.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/system.h"
#include "table/byte_order.h"
#include "table/dbf_format.h"
#include "table/engine_pool.h"
#include "table/status.h"

namespace table::dbf {

// Where a layout keeps its date and descriptors, and what it allows.
struct Layout {
  int file_type;
  int year_at;  // header positions of the last-update date
  int month_at;
  int day_at;
  int first_field;  // offset of descriptor 1
  int field_size;
  int max_fields;
  int type_at;  // positions within a descriptor
  int length_at;
  int address_at;
  int decimals_at;
  int max_record_length;
  uint16_t image_blocks;   // pool blocks of the HeaderImage
  std::string_view types;  // the type letters it allows
};

// The two layouts, dBASE II first (LayoutOf picks one by file type).
inline constexpr Layout kLayouts[] = {
    {2, v2::kYear, v2::kMonth, v2::kDay, v2::kFirstField, v2::kFieldSize, v2::kMaxFields,
     v2::kFieldType, v2::kFieldLength, v2::kFieldAddress, v2::kFieldDecimals, v2::kMaxRecordLength,
     v2::kImageBlocks, "CNL"},
    {3, v3::kYear, v3::kMonth, v3::kDay, v3::kFirstField, v3::kFieldSize, v3::kMaxFields,
     v3::kFieldType, v3::kFieldLength, v3::kFieldAddress, v3::kFieldDecimals, v3::kMaxRecordLength,
     v3::kImageBlocks, "CNLDM"},
};

// REQUIRES: file_type is 2 or 3.
inline const Layout& LayoutOf(int file_type) { return kLayouts[file_type == 3 ? 1 : 0]; }

// a-z as A-Z, any other byte as it is: field names and type letters are
// matched without regard to the case of a-z.
inline char UpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// An open data file: its slot number, slot bytes and HeaderImage.
struct DataFileView {
  int16_t number = 0;
  uint8_t* slot = nullptr;
  uint8_t* image = nullptr;
  const Layout* layout = nullptr;

  uint8_t flags() const { return slot[kSlotFlags]; }
  void SetFlags(uint8_t bits) { slot[kSlotFlags] |= bits; }
  void ClearFlags(uint8_t bits) { slot[kSlotFlags] &= static_cast<uint8_t>(~bits); }
  bool defining() const { return flags() & kFlagDefining; }
  uint16_t header_length() const { return GetU16(slot + kSlotHeaderLength); }
  uint16_t record_length() const { return GetU16(slot + kSlotRecordLength); }
  uint32_t record_count() const { return GetU32(slot + kSlotRecordCount); }
  uint16_t image_run() const { return GetU16(slot + kSlotHeaderImage); }

  // Descriptor i (from 0) of the HeaderImage.
  uint8_t* Field(int i) const { return image + layout->first_field + i * layout->field_size; }
  // Descriptors before the 0x0D; its place is kept in the slot (set at
  // open and by each field defined), so no call walks the list.
  int FieldCount() const {
    return (GetU16(slot + kSlotEndOfFields) - layout->first_field) / layout->field_size;
  }
  // Whether descriptor i (from 0) comes before the 0x0D: FieldCount
  // without its division, for the field operations' every call.
  bool HasField(int i) const {
    return layout->first_field + i * layout->field_size < GetU16(slot + kSlotEndOfFields);
  }
  // Whole records past the header's count when the file was opened, and
  // the file's length then (dbf_format.h: the end of the HeaderImage run).
  uint32_t records_past_count() const { return GetU32(ImageEnd() - 4); }
  uint32_t opened_length() const { return GetU32(ImageEnd() - 8); }
  void SetOpened(uint32_t records_past_count, uint32_t length) const {
    PutU32(ImageEnd() - 4, records_past_count);
    PutU32(ImageEnd() - 8, length);
  }
  uint8_t* ImageEnd() const { return image + size_t{layout->image_blocks} * kBlockSize; }
  // Stores each field's record offset (from 1) in its data-address word.
  void SetFieldOffsets() const;
  // Zeroes the data-address words, as the file keeps them.
  void ClearFieldOffsets() const;
};

// The open data file named by handle: the pool's code when the pool cannot
// be set up, 104 for a handle out of range, a free slot or an index slot.
// Inline, as every data-file operation starts with it and the field
// operations are called once per field shown.
[[nodiscard]] inline StatusCode FindDataFile(EnginePool& pool, FileHandle handle,
                                             DataFileView& view) {
  uint8_t* slot = nullptr;
  if (const StatusCode status = pool.SlotOfHandle(handle, slot)) return status;
  if (slot[kSlotState] != kSlotOpen || (slot[kSlotFlags] & kFlagIndex)) return kInvalidHandle;
  view.number = handle;
  view.slot = slot;
  view.image = pool.Block(GetU16(slot + kSlotHeaderImage));
  view.layout = &LayoutOf(slot[kSlotFlags] & kFlagTypeMask);
  return 0;
}

// The state of its field list an operation needs of a data file.
enum class FieldList { kBeingDefined, kComplete };
// As FindDataFile, and 105 when the file's field list is not as wanted.
[[nodiscard]] inline StatusCode FindDataFile(EnginePool& pool, FileHandle handle, FieldList wanted,
                                             DataFileView& view) {
  if (const StatusCode status = FindDataFile(pool, handle, view)) return status;
  return view.defining() == (wanted == FieldList::kBeingDefined) ? 0 : kImproperFileState;
}

// Reads the header of the open file into view.image (view.layout chosen
// by its first byte) and checks it: 115 for anything that is not a sound
// header of its layout. Whether the records it counts are in the file is
// the caller's to test. end_of_fields receives the offset of the 0x0D that
// ends the descriptors.
StatusCode LoadHeader(console::System& system, console::OsFile file, const DataFileView& view,
                      uint16_t& header_length, uint16_t& record_length, uint32_t& record_count,
                      uint16_t& end_of_fields);

// The records wholly in a file of file_length bytes whose header is
// header_length long, last_byte being the file's last byte: a lone 0x1A
// after the whole records is the end byte, not part of one.
uint64_t WholeRecordsIn(uint64_t file_length, uint16_t header_length, uint16_t record_length,
                        uint8_t last_byte);

// Writes back the file's dirty cache blocks, then its changed header, and
// hands the file to the device; the file stays open. 105 while its field
// list is being defined.
[[nodiscard]] StatusCode FlushDataFile(EnginePool& pool, console::System& system,
                                       DataFileView& view);

}  // namespace table::dbf
