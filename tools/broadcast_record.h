// One broadcast: a record of SWSKED.DBF (fields as in
// tools/schedule_layout.h), as the sample database makes it up and the
// import reads it from a published list.
#pragma once

#include <cstdint>
#include <string>

#include "table/status.h"
#include "tools/table_writer.h"

namespace tools {

struct Broadcast {
  std::string start;     // HHMM
  std::string stop;      // HHMM
  double frequency = 0;  // kHz
  std::string station;
  std::string language;
  std::string target;
  std::string days;
  std::string site;
  std::string country;
  std::string remarks;
};

// Appends broadcast as a new record of the SWSKED.DBF that writer has
// open; every text cut to its field adds one to cut_values. 0 or the first
// failure's status.
table::StatusCode AppendBroadcast(TableWriter& writer, const Broadcast& broadcast,
                                  int64_t& cut_values);

}  // namespace tools
