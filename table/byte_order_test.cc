/*
 * Checks the stored byte order against literal bytes, then that values come back unchanged,
 * negative ones included.
 */
#include "table/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace table {
namespace {

TEST(ByteOrderTest, WritesLeastSignificantByteFirst) {
  uint8_t bytes[8] = {};
  PutU16(bytes, 0x1234);
  EXPECT_EQ(std::memcmp(bytes, "\x34\x12", 2), 0);
  PutU32(bytes, 0x89ABCDEF);
  EXPECT_EQ(std::memcmp(bytes, "\xEF\xCD\xAB\x89", 4), 0);
  PutU64(bytes, 0x0102030405060708ull);
  EXPECT_EQ(std::memcmp(bytes, "\x08\x07\x06\x05\x04\x03\x02\x01", 8), 0);
  PutDouble(bytes, 5.0);
  // 5.0 is 1.25 times 2^2: exponent 1023 + 2 = 0x401, fraction 0x4 and then zeros, so
  // 0x4014000000000000, stored with 0x40 last.
  EXPECT_EQ(std::memcmp(bytes, "\0\0\0\0\0\0\x14\x40", 8), 0);
}

TEST(ByteOrderTest, ReadsBackWhatWasWritten) {
  uint8_t bytes[8];
  PutU16(bytes, 0xFFFE);
  EXPECT_EQ(GetU16(bytes), 0xFFFE);
  PutI32(bytes, -70000);
  EXPECT_EQ(GetI32(bytes), -70000);
  PutU64(bytes, 0xFEDCBA9876543210ull);
  EXPECT_EQ(GetU64(bytes), 0xFEDCBA9876543210ull);
  PutDouble(bytes, -1234.5625);
  EXPECT_EQ(GetDouble(bytes), -1234.5625);
}

}  // namespace
}  // namespace table
