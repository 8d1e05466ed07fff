/*
 * Describes the schedule database's tables as constant data and prepares the directory they are
 * written into. Each field array keeps the order of its enum in the header, so a field added or
 * moved in one must be added or moved in the other.
 */
#include "tools/schedule_layout.h"

#include <filesystem>

#include "console/file_directory.h"
#include "table/status.h"

namespace tools {
namespace {

constexpr FieldLayout kSwskedFields[] = {
    {"START", 'C', 4, 0},     {"STOP", 'C', 4, 0},     {"FREQ", 'N', 8, 1}, {"STATION", 'C', 24, 0},
    {"LANGUAGE", 'C', 10, 0}, {"TARGET", 'C', 10, 0},  {"DAYS", 'C', 7, 0}, {"SITE", 'C', 12, 0},
    {"COUNTRY", 'C', 3, 0},   {"REMARKS", 'C', 30, 0},
};

// STR pads to a fixed width so that comparing text orders numbers: 6070 becomes "  6070.0" and
// sorts before " 15400.0".
constexpr IndexLayout kSwskedIndexes[] = {
    {"TIMESKED", "START+STR(FREQ,8,1)"},
    {"SWSKED", "UPPER(STATION)+START"},
};

constexpr FieldLayout kDxshowsFields[] = {
    {"DAY", 'C', 3, 0},      {"START", 'C', 4, 0},  {"STATION", 'C', 24, 0},
    {"PROGRAM", 'C', 30, 0}, {"FREQS", 'C', 40, 0}, {"NOTES", 'C', 40, 0},
};

// AT turns the day into its position, 1 for SUN, 4 for MON, 19 for SAT, and STR right-aligns it,
// so " 4" precedes "19".
constexpr IndexLayout kDxshowsIndexes[] = {
    {"TIMEDX", "STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START"},
    {"DXSHOWS", "UPPER(STATION)+STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START"},
};

constexpr TableLayout kSwsked{"SWSKED", kSwskedFields, kSwskedIndexes};
constexpr TableLayout kDxshows{"DXSHOWS", kDxshowsFields, kDxshowsIndexes};

}  // namespace

const TableLayout& SwskedLayout() { return kSwsked; }
const TableLayout& DxshowsLayout() { return kDxshows; }

int EnterDatabaseDirectory(const std::string& start_directory, const std::string& directory) {
  std::filesystem::path path(directory);
  if (path.is_relative()) path = std::filesystem::path(start_directory) / path;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return table::kPathNotFound;
  std::string name;
  // The added slash leaves no file name behind, so the whole of directory is entered and name is
  // discarded.
  return console::EnterDirectoryOf(start_directory, directory + "/", name);
}

}  // namespace tools
