// The rollback journal: the bytes a change is about to overwrite, kept
// beside the data file (its name with the extension .JNL) from just before
// the change touches any file until the change is complete. All numbers are
// little-endian (table/byte_order.h).
//
// Header (kHeaderSize bytes):
//   offset  size  meaning
//   0       8     signature "SWBJRNL1"
//   8       4     body length: the bytes after the header
//   12      4     checksum of the body (FNV-1a, 32 bits)
//   16      2     file count
//   18      6     zero
// Body, for each file in turn:
//   0       1     name length n (1 to 255)
//   1       n     the file's name in the journal's directory (no "/")
//   1+n     4     the file's length before the change
//   5+n     4     range count r
//   9+n     ...   r ranges, each: offset (4), length (2, 1 to 512), and
//                 the bytes the range held before the change
//
// A journal whose signature, length or checksum is not right was not
// complete when its writer stopped, so no file was touched yet: it is
// removed without being played back. A complete journal is played back by
// writing every range back and cutting each file to its old length.
#pragma once

#include <cstdint>

namespace db::journal {

inline constexpr char kSignature[] = "SWBJRNL1";
constexpr int kSignatureSize = 8;
constexpr int kBodyLength = 8;
constexpr int kChecksum = 12;
constexpr int kFileCount = 16;
constexpr int kHeaderSize = 24;

constexpr int kMaxNameLength = 255;
constexpr uint32_t kMaxRangeLength = 512;
// The file extension of a journal, beside its data file.
inline constexpr char kExtension[] = ".JNL";

// FNV-1a over bytes.
inline uint32_t Checksum(const uint8_t* bytes, uint64_t count) {
  uint32_t hash = 2166136261u;
  for (uint64_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

}  // namespace db::journal
