#include "tools/swdb_text.h"

#include <cmath>
#include <cstdint>

namespace tools {

std::string RecordNumberText(table::RecordNumber record_number) {
  return std::to_string(static_cast<int64_t>(std::trunc(record_number)));
}

std::string TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? "" : text.substr(0, end + 1));
}

}  // namespace tools
