// The data-file (DBF) layouts the engine reads and writes, and the layout of
// a data file's FileTable slot. All multi-byte numbers are little-endian and
// are read and written only through table/byte_order.h.
//
// dBASE III file (file type 3):
//
//   offset  size  meaning
//   0       1     version: 3 (bit 7 set = a memo file belongs to it; bits 4
//                 and 7 are ignored when the layout is chosen)
//   1       1     year of the last update minus 1900
//   2       1     month of the last update (1-12)
//   3       1     day of the last update (1-31)
//   4       4     number of records
//   8       2     header length = offset of record 1
//   10      2     record length, deletion flag included
//   12      17    reserved, kept as read
//   29      1     code-page mark, never read and kept as read: a file the
//                 engine creates gets 0x01, code page 437, the code page
//                 of its texts, so that other readers that honour the mark
//                 decode them right (0 means none is named)
//   30      2     reserved, kept as read
//   32      32*n  field descriptors
//   32+32n  1     0x0D, end of the descriptor list
//   ...           up to the header length, kept as read
//
// dBASE III field descriptor (32 bytes):
//
//   offset  size  meaning
//   0       11    name, upper case, zero-terminated, at most 10 characters
//   11      1     type letter: C N L D M
//   12      2     data address; in the HeaderImage the field's offset in the
//                 record image, on disk 0 (other writers put anything here,
//                 so it is never read)
//   14      2     rest of the data address, kept as read
//   16      1     length in bytes
//   17      1     decimal places
//   18      14    reserved, kept as read
//
// dBASE II file (file type 2), a fixed header of 521 bytes:
//
//   offset  size  meaning
//   0       1     version: 2
//   1       2     number of records (at most 65535)
//   3       1     month of the last update
//   4       1     day of the last update
//   5       1     year of the last update minus 1900
//   6       2     record length, deletion flag included
//   8       16*n  field descriptors (n at most 32)
//   8+16n   1     0x0D, end of the descriptor list
//   ...           zeros up to offset 521
//
// dBASE II field descriptor (16 bytes):
//
//   offset  size  meaning
//   0       11    name, zero-terminated
//   11      1     type letter: C N L
//   12      1     length in bytes
//   13      2     data address (as for dBASE III)
//   15      1     decimal places
//
// Records follow the header back to back: record r (from 1) starts at
// header length + (r - 1) * record length. Byte 0 of a record is the
// deletion flag (blank, or "*" when deleted); the fields follow in
// descriptor order, the first at offset 1. One byte 0x1A follows the last
// record. The records wholly in a file are those that fit between the
// header and its end, a lone 0x1A after them being the end byte; when more
// of them lie there than the header counts, the ones past the count are
// kept: no flush writes an end byte over them or cuts them off, and no
// append writes over them (swdb repair takes them in).
//
// Data-file slot of the FileTable (bytes 0-19 of an EnginePool slot):
//
//   offset  size  meaning
//   0       1     state mark of the pool (0 free, 0xFF being taken, 1 open)
//   1       1     flags: bits 0-1 file type; bit 2 buffered access; bit 3
//                 created over an existing file; bit 4 changed since open;
//                 bit 5 field list being defined; bit 6 clear (index slot)
//   2       2     offset in the HeaderImage of the 0x0D that ends the
//                 descriptor list (while defining, where the next field
//                 goes): the field count without a walk of the list
//   4       2     the pool block of the slot's current buffer
//   6       2     header length
//   8       2     record length
//   10      4     record count (grows on append)
//   14      2     first pool block of the HeaderImage run
//   16      4     the record the last ReadRecord read (0 = none): reading
//                 the record after it reads the file in order
//
// HeaderImage run (kImageBlocks pool blocks, more than the longest header):
// the header from offset 0; in the last 8 bytes of the run, the file's
// length when it was opened (4 bytes, at most 2^32 - 1), then the number of
// whole records past the header's count then (4 bytes); both 0 for a file
// created.
#pragma once

#include <cstdint>

namespace table::dbf {

// Version byte.
constexpr uint8_t kVersionLayoutMask = 0x6F;  // bits 4 and 7 cleared
constexpr uint8_t kVersionMemo = 0x80;

constexpr uint8_t kEndOfFields = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr int kNameSize = 11;  // ten characters and the terminator
constexpr int kMaxNameLength = 10;

// dBASE III header.
namespace v3 {
constexpr int kYear = 1;
constexpr int kMonth = 2;
constexpr int kDay = 3;
constexpr int kRecordCount = 4;
constexpr int kHeaderLength = 8;
constexpr int kRecordLength = 10;
constexpr int kCodePageMark = 29;
constexpr uint8_t kCodePage437 = 0x01;
constexpr int kFirstField = 32;
constexpr int kFieldSize = 32;
constexpr int kMaxFields = 128;
// 32 + 128 descriptors + the terminator and one spare byte.
constexpr int kMaxHeaderLength = kFirstField + kMaxFields * kFieldSize + 2;
constexpr int kMaxRecordLength = 4096;
constexpr int kImageBlocks = 9;

// Field descriptor.
constexpr int kFieldType = 11;
constexpr int kFieldAddress = 12;
constexpr int kFieldLength = 16;
constexpr int kFieldDecimals = 17;
}  // namespace v3

// dBASE II header.
namespace v2 {
constexpr int kRecordCount = 1;
constexpr int kMonth = 3;
constexpr int kDay = 4;
constexpr int kYear = 5;
constexpr int kRecordLength = 6;
constexpr int kFirstField = 8;
constexpr int kFieldSize = 16;
constexpr int kMaxFields = 32;
constexpr int kHeaderLength = kFirstField + kMaxFields * kFieldSize + 1;  // 521
constexpr int kMaxRecordLength = 1024;
constexpr uint32_t kMaxRecordCount = 65535;
constexpr int kImageBlocks = 2;

// Field descriptor.
constexpr int kFieldType = 11;
constexpr int kFieldLength = 12;
constexpr int kFieldAddress = 13;
constexpr int kFieldDecimals = 15;
}  // namespace v2

// Data-file slot.
constexpr int kSlotState = 0;
constexpr int kSlotFlags = 1;
constexpr int kSlotEndOfFields = 2;
constexpr int kSlotHeaderLength = 6;
constexpr int kSlotRecordLength = 8;
constexpr int kSlotRecordCount = 10;
constexpr int kSlotHeaderImage = 14;
constexpr int kSlotLastRead = 16;

constexpr uint8_t kSlotOpen = 1;

constexpr uint8_t kFlagTypeMask = 0x03;
constexpr uint8_t kFlagBuffered = 0x04;
constexpr uint8_t kFlagCreatedOver = 0x08;
constexpr uint8_t kFlagChanged = 0x10;
constexpr uint8_t kFlagDefining = 0x20;
constexpr uint8_t kFlagIndex = 0x40;

// Buffered access addresses file blocks with 16 bits, so no record may
// reach beyond file block 65535.
constexpr uint64_t kMaxFileBytes = uint64_t{65536} * 512;

}  // namespace table::dbf
