// Reading a whole input file (a schedule list, a code list) through the
// System, so that a file that cannot be read is reported with the system's
// reason, and a FIFO or device is refused instead of waited on.
#pragma once

#include <string>

#include "console/system.h"

namespace tools {

// Reads the file at path (relative to the current directory unless
// absolute) into bytes: 0, or the System's error number (2 file not found,
// 5 access denied, ...).
int ReadFileBytes(console::System& system, const std::string& path, std::string& bytes);

}  // namespace tools
