// The engine's file-name rule, shared by data files and indexes.
#include <string>
#include <utility>

#include "table/engine_pool.h"

namespace table {

namespace {
constexpr size_t kMaxNameLength = 127;
// A name that gets the default extension must stay shorter than this.
constexpr size_t kExtendedLimit = 123;
}  // namespace

StatusCode ParseFileName(const HostString& name, const char* default_extension,
                         std::string& prepared) {
  if (name.empty() || name.size() > kMaxNameLength) return kFileNameError;
  std::string result;
  result.reserve(name.size() + 4);
  for (char c : name) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte == 0) return kFileNameError;
    if (byte == ' ') continue;
    result.push_back(static_cast<char>(byte >= 0x61 ? byte & ~0x20 : byte));
  }
  // A name of blanks only names nothing.
  if (result.empty()) return kFileNameError;
  if (result.find('.') == std::string::npos) {
    if (result.size() >= kExtendedLimit) return kFileNameError;
    result += default_extension;
  }
  prepared = std::move(result);
  return 0;
}

}  // namespace table
