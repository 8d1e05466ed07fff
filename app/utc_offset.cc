#include "app/utc_offset.h"

#include <bit>
#include <cmath>

namespace app {

int UtcOffsetFromBytes(uint8_t offset_38, const std::optional<std::array<uint8_t, 8>>& bytes_32) {
  if (bytes_32) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | (*bytes_32)[i];
    const double stored = std::bit_cast<double>(bits);
    if (std::isfinite(stored) && stored == std::trunc(stored) && stored >= -23 && stored <= 23) {
      return static_cast<int>(stored);
    }
  }
  return offset_38 / 4;
}

std::string UtcTime(const std::string& local_time, int offset) {
  if (local_time.size() < 8) return local_time;
  const int local_hour = (local_time[0] - '0') * 10 + (local_time[1] - '0');
  const int hour = ((local_hour + offset) % 24 + 24) % 24;
  std::string text(2, '0');
  text[0] = static_cast<char>('0' + hour / 10);
  text[1] = static_cast<char>('0' + hour % 10);
  return text + local_time.substr(2, 6);
}

}  // namespace app
