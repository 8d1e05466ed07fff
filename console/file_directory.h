// The front-ends open every file from inside its own directory and hand the
// engine the plain file name, so that the engine's name rule (blanks dropped,
// letters upper-cased) never touches a directory name.
#pragma once

#include <string>

namespace console {

// The directory the process runs in; "" when it cannot be read.
std::string CurrentDirectory();

// Changes to directory, which must be a directory the process can read. 0,
// or the error in the engines' numbering: 3 no such directory (nothing of
// that name, or not a directory), 5 access denied.
int EnterDirectory(const std::string& directory);

// Changes to the directory of path (taken relative to start_directory
// unless it is absolute) and gives the file's name within it. 0, or the
// error in the engines' numbering: 3 no such directory, 5 access denied.
int EnterDirectoryOf(const std::string& start_directory, const std::string& path,
                     std::string& name);

// Where path leads: its directory with every link resolved, "/", and the
// file's name as given; "" when the directory cannot be resolved. Two paths
// to one directory give the same directory part.
std::string ResolvedDirectoryOf(const std::string& start_directory, const std::string& path,
                                std::string& name);

}  // namespace console
