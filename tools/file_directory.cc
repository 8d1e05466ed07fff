/*
 * Finds the working directory and moves the process into a file's directory, counting relative
 * paths from a given start.
 */
#include "tools/file_directory.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tools {

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

int EnterDirectoryOf(const std::string& start_directory, const std::string& path,
                     std::string& name) {
  // For "a/b.dbf" and start "/home", slash is 1: the process enters "/home/a" and name becomes
  // "b.dbf".
  const size_t slash = path.rfind('/');
  std::string directory = start_directory;
  if (slash == 0) {
    directory = "/";
  } else if (slash != std::string::npos) {
    directory =
        path[0] == '/' ? path.substr(0, slash) : start_directory + "/" + path.substr(0, slash);
  }
  if (chdir(directory.c_str()) != 0) return errno == EACCES ? 5 : 3;
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return 0;
}

}  // namespace tools
