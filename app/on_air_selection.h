// F9 On the air now: the selection of the records on the air at the UTC
// minute the header's clock shows, by the rule of db/on_air.h. It follows
// the clock: when the minute changes while the browse waits for a key, the
// window is refilled under the new minute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/column_table.h"
#include "db/on_air.h"

namespace app {

// Not a key of the keyboard: the scan code of the extended key the browse's
// key wait hands over when the UTC minute of an on-the-air selection has
// changed, so that the key table refills the window.
inline constexpr uint8_t kClockTick = 0xFF;

// Where a field lies in a record image.
struct FieldSpan {
  size_t offset = 0;
  size_t length = 0;
};

enum class OnAirRule {
  kNone,        // no on-the-air selection
  kBroadcasts,  // START, STOP and DAYS of a broadcast
  kDxAirings,   // DAY and START of a DX programme's airing
};

struct OnAirSelection {
  OnAirRule rule = OnAirRule::kNone;
  FieldSpan start;
  FieldSpan stop;           // broadcasts only
  FieldSpan days;           // DAYS of a broadcast, DAY of an airing
  db::UtcMinute now{0, 0};  // the UTC day and minute it selects for
  bool active() const { return rule != OnAirRule::kNone; }
};

// The rule the data file's fields allow (character fields START, STOP and
// DAYS for broadcasts, else DAY and START for DX airings), with their
// places; rule kNone when it has neither set.
OnAirSelection OnAirRuleOf(const ColumnTable& columns, int field_count);

// Whether the record image is on the air by the selection's rule at its
// minute. REQUIRES: selection.active().
bool OnAirSelected(const OnAirSelection& selection, std::string_view image);

// "On the air now hh:mm UTC" for a minute of the day.
std::string OnAirText(int minute);

}  // namespace app
