#include "console/file_directory.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace console {

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

namespace {

// The directory part of path, taken relative to start_directory unless
// path is absolute, and the name after it.
std::string DirectoryOf(const std::string& start_directory, const std::string& path,
                        std::string& name) {
  const size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash == std::string::npos) return start_directory;
  if (slash == 0) return "/";
  return path[0] == '/' ? path.substr(0, slash) : start_directory + "/" + path.substr(0, slash);
}

}  // namespace

std::string ResolvedDirectoryOf(const std::string& start_directory, const std::string& path,
                                std::string& name) {
  char resolved[PATH_MAX];
  if (realpath(DirectoryOf(start_directory, path, name).c_str(), resolved) == nullptr) return "";
  return std::string(resolved) + "/";
}

int EnterDirectory(const std::string& directory) {
  // Names in it are matched without regard to case, which reads it: a
  // directory that cannot be listed is refused as well.
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return errno == EACCES ? 5 : 3;
  closedir(listing);
  if (chdir(directory.c_str()) != 0) return errno == EACCES ? 5 : 3;
  return 0;
}

int EnterDirectoryOf(const std::string& start_directory, const std::string& path,
                     std::string& name) {
  std::string file_name;
  const std::string directory = DirectoryOf(start_directory, path, file_name);
  if (chdir(directory.c_str()) != 0) return errno == EACCES ? 5 : 3;
  name = file_name;
  return 0;
}

}  // namespace console
