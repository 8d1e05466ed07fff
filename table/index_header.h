// The header block of an index (block 0; table/ndx_format.h gives its
// bytes), decoded on its own: the engine's open reads it this way, and so
// do reindex and info, which need the key of an index whose tree is
// damaged.
#pragma once

#include <cstdint>
#include <string>

#include "console/system.h"
#include "table/status.h"

namespace table {

// What a decoded header says about its index.
struct IndexHeader {
  int index_type = 0;  // 2 or 3
  uint16_t root = 0;
  uint16_t next_free = 0;
  int key_length = 0;
  int entry_size = 0;
  int max_keys = 0;
  // As stored: 0 character; else numeric, and for type 2 the width of the
  // key's text form (the engine writes that width for type 3 too).
  int key_type = 0;
  bool unique = false;  // type 3 only
  std::string expression;
};

// Decodes block 0 (ndx::kNodeSize bytes): true when it is a header of
// either layout whose key is sound (key length, entry size, keys per node,
// key type, a terminated expression), whatever its root and next free
// block say. A header that is sound as a whole in one layout is taken in
// that layout, type 3 first.
bool DecodeIndexHeader(const uint8_t* block, IndexHeader& header);

// Whether a decoded header's root and next free block can lead to a tree:
// 1 <= root < next free.
bool HasTreeFields(const IndexHeader& header);

// Reads block 0 of the index file name (prepared by the name rule) and
// decodes it: 0, kNotIndexFile when the file does not begin with such a
// header, or the system's error.
StatusCode ReadIndexHeader(console::System& system, const std::string& name, IndexHeader& header);

}  // namespace table
