// The two data files of the schedule database and their four indexes, as
// `swdb sample` and `swdb import-eibi` write them and the browser opens
// them (the pairs SWSKED/TIMESKED, DXSHOWS/TIMEDX, SWSKED/SWSKED and
// DXSHOWS/DXSHOWS).
//
// SWSKED.DBF, one broadcast per record:
//   field     type len dec  holds
//   START     C     4       start time, HHMM UTC
//   STOP      C     4       end time, HHMM UTC (2400 = midnight)
//   FREQ      N     8   1   frequency in kHz
//   STATION   C    24       station name
//   LANGUAGE  C    10       language
//   TARGET    C    10       target area
//   DAYS      C     7       days on air: blank = daily, else "Mo-Fr", "Sa",
//                           "1245" (1 = Monday) and the like
//   SITE      C    12       transmitter site
//   COUNTRY   C     3       ITU country code of the station
//   REMARKS   C    30       remarks
// TIMESKED.NDX  START+STR(FREQ,8,1)   by start time, then frequency
// SWSKED.NDX    UPPER(STATION)+START  by station, then start time
//
// DXSHOWS.DBF, one airing of a DX programme per record:
//   DAY       C     3       day of the week: Sun Mon Tue Wed Thu Fri Sat
//   START     C     4       start time, HHMM UTC
//   STATION   C    24       station name
//   PROGRAM   C    30       programme title
//   FREQS     C    40       frequencies in kHz, blank-separated
//   NOTES     C    40       notes
// TIMEDX.NDX    STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START
//               through the week from Sunday, then by start time
// DXSHOWS.NDX   UPPER(STATION)+STR(AT(UPPER(DAY),[SUNMONTUEWEDTHUFRISAT]),2)+START
//               by station, then through the week
//
// No index is unique: two records may share a key.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tools {

struct FieldLayout {
  const char* name;
  char type;
  int16_t length;
  int16_t decimals;
};

struct IndexLayout {
  const char* name;  // file name without extension
  const char* key_expression;
};

struct TableLayout {
  const char* name;  // file name without extension
  std::span<const FieldLayout> fields;
  std::span<const IndexLayout> indexes;
};

// Field numbers (0-based) of SWSKED.DBF.
enum SwskedField : int {
  kSwStart,
  kSwStop,
  kSwFreq,
  kSwStation,
  kSwLanguage,
  kSwTarget,
  kSwDays,
  kSwSite,
  kSwCountry,
  kSwRemarks,
};

// Field numbers (0-based) of DXSHOWS.DBF.
enum DxshowsField : int {
  kDxDay,
  kDxStart,
  kDxStation,
  kDxProgram,
  kDxFreqs,
  kDxNotes,
};

const TableLayout& SwskedLayout();
const TableLayout& DxshowsLayout();

// Makes the directory a database is written into, with its parents, when
// it does not exist (taken relative to start_directory unless absolute),
// and changes into it. 0, 3 when it cannot be made or entered, 5 when
// entering it is denied.
int EnterDatabaseDirectory(const std::string& start_directory, const std::string& directory);

}  // namespace tools
