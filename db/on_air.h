// On the air now: when a broadcast of SWSKED.DBF or an airing of
// DXSHOWS.DBF counts as on the air at a UTC day and minute. Pure functions
// of a record's texts, for every front-end that asks (the browser's F9, a
// listing of what is on now).
//
// Times are HHMM texts (blanks around them ignored): hours 00-23, minutes
// 00-59; a stop time may also be 2400, midnight. A broadcast is on the air
// from START up to, not including, STOP:
//   START < STOP   from START to STOP                 1430-1530, 2200-2400
//   START > STOP   across midnight: from START to     2300-0100
//                  2400, then from 0000 to STOP
//   START = STOP   all day, as 0000-2400 is           1200-1200
//
// DAYS names the UTC days on which the broadcast starts:
//   blank          every day
//   Mo Tu We Th Fr Sa Su (any case), or the digits 1 (Monday) to 7 (Sunday)
//   D-D            a range, wrapping past Sunday      Mo-Fr, We-Mo, 1-5
//   DD...          a run of days written together     SaSu, 1245
//   item,item      a list of days, ranges and runs    Mo,We  Mo-Fr,Su
// After midnight a broadcast that started the day before follows that
// day's rule: 2300-0100 with DAYS Mo is on the air at 0030 on Tuesday.
// DAYS of any other form (irr, Ram, 1.Sa, 25Dec, harm, ...) cannot be read
// as days; such a broadcast counts as possibly on the air, and only its
// times decide. A START or STOP that is no time puts it off the air.
//
// A DX programme's airing (DAY Sun Mon Tue Wed Thu Fri Sat, any case, and
// START) is due when it airs today and started within the last hour or
// starts later today.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace db {

constexpr int kMinutesPerDay = 24 * 60;

// The UTC day and minute a question is asked for.
struct UtcMinute {
  int weekday;  // 1 Monday .. 7 Sunday
  int minute;   // of the day, 0..1439
};

// The minute of the day an HHMM text names, 0..1439; 1440 for "2400" when
// it is a stop time. Nothing for any other text.
std::optional<int> MinuteOfDay(std::string_view hhmm, bool stop_time);

// The weekdays a DAYS text names: bit d-1 set for weekday d (1 Monday .. 7
// Sunday); kEveryDay for a blank text; nothing for a text of another form.
constexpr uint8_t kEveryDay = 0x7F;
std::optional<uint8_t> WeekdaysOf(std::string_view days);

// The weekday (1 Monday .. 7 Sunday) of a DAY text Sun .. Sat, any case,
// blanks around it ignored; nothing for any other text.
std::optional<int> WeekdayOfDayName(std::string_view day);

// Whether the broadcast with these START, STOP and DAYS texts is on the air.
bool BroadcastOnAir(std::string_view start, std::string_view stop, std::string_view days,
                    UtcMinute now);

// Whether the DX airing with these DAY and START texts airs today and
// started within the last hour (less than 60 minutes ago) or starts later.
bool DxAiringDue(std::string_view day, std::string_view start, UtcMinute now);

}  // namespace db
