// F9 On the air now: the selection, and the refill when the UTC minute
// changes.
#include "app/on_air_selection.h"

#include <algorithm>
#include <cstdio>

#include "app/browser.h"
#include "console/keys.h"
#include "db/text_util.h"

namespace app {

namespace {

// The place of the character field named name, or nothing.
bool FindField(const ColumnTable& columns, int field_count, const char* name, FieldSpan& span) {
  size_t offset = 1;  // after the deletion flag
  for (int f = 1; f <= field_count; ++f) {
    const Column& column = columns.Field(f);
    if (db::Trim(column.heading) == name && column.type == "C") {
      span = {offset, static_cast<size_t>(column.length)};
      return true;
    }
    offset += static_cast<size_t>(column.length);
  }
  return false;
}

std::string_view Cut(std::string_view image, const FieldSpan& span) {
  if (span.offset >= image.size()) return {};
  return image.substr(span.offset, span.length);
}

}  // namespace

OnAirSelection OnAirRuleOf(const ColumnTable& columns, int field_count) {
  OnAirSelection selection;
  if (FindField(columns, field_count, "START", selection.start) &&
      FindField(columns, field_count, "STOP", selection.stop) &&
      FindField(columns, field_count, "DAYS", selection.days)) {
    selection.rule = OnAirRule::kBroadcasts;
  } else if (FindField(columns, field_count, "START", selection.start) &&
             FindField(columns, field_count, "DAY", selection.days)) {
    selection.rule = OnAirRule::kDxAirings;
  }
  return selection;
}

bool OnAirSelected(const OnAirSelection& selection, std::string_view image) {
  if (selection.rule == OnAirRule::kBroadcasts) {
    return db::BroadcastOnAir(Cut(image, selection.start), Cut(image, selection.stop),
                              Cut(image, selection.days), selection.now);
  }
  return db::DxAiringDue(Cut(image, selection.days), Cut(image, selection.start), selection.now);
}

std::string OnAirText(int minute) {
  char text[40];
  std::snprintf(text, sizeof text, "On the air now %02d:%02d UTC", minute / 60 % 24, minute % 60);
  return text;
}

void Browser::ToggleOnAir() {
  if (on_air_.active()) {
    on_air_ = {};
  } else {
    OnAirSelection selection = OnAirRuleOf(columns_, field_count_);
    if (!selection.active()) {
      ShowMessage("F9 needs the fields START, STOP and DAYS, or DAY and START.");
      return;
    }
    selection.now = ReadUtcClock(system_.TimeOfDay()).now;
    on_air_ = selection;
    // It takes the place of an F3 selection.
    selection_text_.clear();
    selection_code_.clear();
  }
  RefillFrom("", 0);
  if (ended_) return;
  CountSelection();
}

bool Browser::OnAirTickDue() {
  // A message on row 25 stays until the user's next key: the refill, which
  // paints that row, waits for it too.
  if (!on_air_.active() || !waiting_in_browse_ || error_shown_ != 0) return false;
  const db::UtcMinute now = ReadUtcClock(system_.TimeOfDay()).now;
  if (now.minute == on_air_.now.minute && now.weekday == on_air_.now.weekday) return false;
  // An edit being typed, or one refused, waits: the refill comes once the
  // record has been left.
  if (current_record_.empty()) return true;
  return current_record_ == window_.Row(current_row_).record && field_value_ == saved_value_ &&
         key_rejected_ == 0 && !new_row_.open;
}

void Browser::FollowOnAirClock() {
  on_air_.now = ReadUtcClock(system_.TimeOfDay()).now;
  const WindowRow top = window_.Row(1);
  const WindowRow cursor = window_.Row(current_row_);
  const int row = current_row_;
  const int first_column = first_column_;
  const int current_column = current_column_;
  RefillFrom(top.key, top.record_number);
  if (ended_) return;
  if (cursor.record_number > 0) {
    bool shown = false;
    for (int i = 1; i <= kWindowRows && !shown; ++i) {
      if (window_.Row(i).record_number == cursor.record_number) {
        current_row_ = i;
        shown = true;
      }
    }
    // Still selected but pushed out of the window by the records that came
    // on the air before it: it becomes the top row.
    if (!shown && ImageSelected(cursor.record_number, cursor.record)) {
      RefillFrom(cursor.key, cursor.record_number);
      if (ended_) return;
      shown = true;
    }
    if (!shown) {
      current_row_ = row;
      while (current_row_ > 1 && window_.Row(current_row_).record_number == 0) --current_row_;
    }
  }
  // The view stays as it was.
  if (first_column != first_column_ || current_column != current_column_) {
    first_column_ = first_column;
    PaintWindow();
    current_column_ = std::min(current_column, LastVisibleColumn());
  }
  CountSelection();
}

}  // namespace app
