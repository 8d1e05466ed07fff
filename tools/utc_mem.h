// UTC.MEM: the memory file that tells the browser the hour offset between
// local time and UTC (UTC = local time + offset).
//
// It holds one numeric memory variable, UTCOFFSET. Multi-byte values are
// little-endian.
//
//   offset  size  meaning
//   0       11    variable name "UTCOFFSET", zero-padded
//   11      1     type: 0xCE ("N" with the high bit set)
//   12      4     reserved, zero
//   16      1     length: 8
//   17      1     decimals: 0
//   18      14    reserved, zero
//   32      8     the offset in hours as an IEEE 754 double
//   40      1     end of file: 0x1A
//
// For the whole-hour offsets 0 and 4 to 8, byte 38 of the file divided by 4
// is the offset as well, so readers that look only at that byte agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/system.h"
#include "tools/swdb_context.h"

namespace tools {

constexpr int kMinUtcHours = -23;
constexpr int kMaxUtcHours = 23;
constexpr size_t kUtcMemSize = 41;

// The 41 bytes of a UTC.MEM holding hours.
std::string UtcMemImage(int hours);

// Writes UTC.MEM as name (a path prepared by the engine's name rule);
// answers 0 or the system's error number.
int WriteUtcMem(console::System& system, const std::string& name, int hours);

// A whole number from -23 to 23, with an optional sign; nothing for any
// other text.
std::optional<int> ParseUtcHours(std::string_view text);

// The hours to add to local time to get UTC, from the zone's offset east
// of UTC in seconds (as the C library gives it); nothing when that is not
// a whole number of hours in range.
std::optional<int> UtcHoursFromZoneOffset(long seconds_east);

// The hours of this machine's zone, or 0 when they are not whole.
int MachineUtcHoursOrZero();

// "UTC = local time + 5 hours" and the like.
std::string UtcRuleText(int hours);

// swdb utc [HOURS]: writes UTC.MEM in the directory swdb was started in.
// kExitFailure when the file cannot be written or, without HOURS, the zone
// is not a whole number of hours off UTC; kExitUsage for a wrong argument.
int UtcCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
