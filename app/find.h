// F7 Find: what the user types is looked up in the open index as the first
// part of its key, read the way the pair's order reads.
//
// The typed words go into the fields the index's key expression names, in
// the order they first appear in it: each field takes the words that fit
// its length together (a first word too long for it is cut), a numeric
// field one word read as a number. So by time (START+STR(FREQ,8,1)) "1430"
// goes into START; by station (UPPER(STATION)+START) "voice of" into
// STATION; by day (STR(AT(UPPER(DAY),[SUNMON...]),2)+START) "Tue 1430" into
// DAY and START.
//
// The search key is the key expression itself, evaluated on two record
// images that hold the typed values: one with every byte that was not
// typed at its lowest (0, and the lowest number a numeric field holds), one
// with it at its highest (255, the highest number). The part the two keys
// share is what the typed values fix: "VOICE OF" of UPPER(STATION)+START,
// " 3" of the day index for Tue. An index of numeric keys is sought with
// the lowest key itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/column_table.h"
#include "expr/expression_engine.h"

namespace app {

// The numbers of the fields a key expression names (1..field_count, names
// as the column table holds them), in the order of their first appearance;
// literals, function names and the dot words (.AND., .T.) are passed over.
std::vector<int> KeyFields(std::string_view key_expression, const ColumnTable& columns,
                           int field_count);

// The key F7 seeks for typed: the common part of the two keys above for a
// character index, the lowest key for a numeric one. record_length is the
// data file's. 0, or the status of the key expression's evaluation.
table::StatusCode SearchKey(expr::ExpressionEngine& expressions, const std::string& compiled_key,
                            bool numeric_key, const ColumnTable& columns, int field_count,
                            int record_length, const std::vector<int>& key_fields,
                            const std::string& typed, std::string& key);

}  // namespace app
