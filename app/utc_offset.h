// UTC.MEM: the hour offset from local time to UTC; and the UTC clock of the
// header, from that offset or, without UTC.MEM, from the system's UTC clock.
//
// The file holds the offset as a little-endian IEEE 754 double at byte
// offsets 32-39. Older files are read by one byte only, offset 38, divided
// by 4: that gives the right hours just for 0 and 4 to 8, so a whole double
// from -23 to 23 is taken as it is and the single byte is only the fallback
// (also for a file of exactly 39 bytes).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/system.h"
#include "db/on_air.h"

namespace app {

// offset_38 is the byte at offset 38; the eight bytes 32-39 are given when
// the file has them.
int UtcOffsetFromBytes(uint8_t offset_38, const std::optional<std::array<uint8_t, 8>>& bytes_32);

// The UTC time for the local time "hh:mm:ss": the hour plus offset wrapped
// into 00-23, the minutes and seconds as they are.
std::string UtcTime(const std::string& local_time, int offset);

// The UTC clock as the header shows it.
struct UtcClock {
  std::string time;   // "hh:mm:ss"
  db::UtcMinute now;  // its weekday and minute of the day
};

// The UTC clock of a local date and time "hh:mm:ss" and a UTC.MEM offset:
// the hour moved by the offset, the day with it when it passes midnight.
UtcClock UtcClockFromLocal(const console::Date& today, const std::string& local_time, int offset);

// The UTC clock of the system's UTC moment.
UtcClock UtcClockFromMoment(const console::UtcMoment& moment);

}  // namespace app
