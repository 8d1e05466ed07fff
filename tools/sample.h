// The sample schedule database: a few thousand broadcasts of some fifty
// stations and a few hundred airings of DX programmes, made up by a fixed
// pseudo-random sequence so that every run gives the same records.
// Broadcasts cluster in each target area's morning and evening, on the
// bands that suit the hour there, the way a published schedule does.
#pragma once

#include <string>
#include <vector>

#include "db/database.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"
#include "tools/broadcast_record.h"
#include "tools/swdb_context.h"

namespace tools {

// One record of DXSHOWS.DBF.
struct DxAiring {
  std::string day;  // Sun .. Sat
  std::string start;
  std::string station;
  std::string program;
  std::string frequencies;
  std::string notes;
};

// The sample broadcasts, ordered by frequency and start time as a
// published list is.
std::vector<Broadcast> SampleBroadcasts();

// The airings of the sample DX programmes; each airs in one of its
// station's broadcasts and lists that broadcast's frequencies.
std::vector<DxAiring> SampleDxShows(const std::vector<Broadcast>& broadcasts);

struct SampleCounts {
  double broadcasts = 0;
  double dx_airings = 0;
  // What the recovery of an earlier run and the replacement of the files
  // have to tell the user.
  std::vector<std::string> notices;
};

// Writes SWSKED.DBF, TIMESKED.NDX, SWSKED.NDX, DXSHOWS.DBF, TIMEDX.NDX and
// DXSHOWS.NDX, each named prefix + its name (prefix: "" or a directory with
// a final "/"), replacing any files of those names all at once through a
// db::FileSwitch on the engine's System: a failed or killed run leaves the
// old files as they were. No UTC.MEM: without one the browser shows the
// system's own UTC. The outcome of the first failure or refusal (files in
// use by another program), or ok.
db::Outcome WriteSampleDatabase(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                                const std::string& prefix, SampleCounts& counts);

// swdb sample DIR [--force]: writes the sample database into DIR, made when
// missing. A DIR that holds a database already is refused unless --force
// is given.
int SampleCommand(SwdbContext& context, const std::vector<std::string>& arguments);

}  // namespace tools
