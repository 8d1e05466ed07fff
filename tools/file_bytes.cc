/*
 * Sizes the buffer from the file's length, reads once and trims it to the count that arrived, so a
 * short or failed read leaves no padding.
 */
#include "tools/file_bytes.h"

namespace tools {

int ReadFileBytes(console::System& system, const std::string& path, std::string& bytes) {
  bytes.clear();
  console::OsFile file = -1;
  if (const int error = system.OpenFileForReading(path, file)) return error;
  uint64_t size = 0;
  int error = system.FileSize(file, size);
  if (error == 0) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    error = system.ReadFile(file, bytes.data(), bytes.size(), done);
    bytes.resize(done);
  }
  system.CloseFile(file);
  return error;
}

}  // namespace tools
