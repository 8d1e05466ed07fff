// The values that cross the interface of both engines.
#pragma once

#include <cstdint>
#include <string>

#include "table/status_codes.h"

namespace table {

// Result of every engine operation, one of the codes of status_codes.h:
// 0 success, 1-31 and 80 operating-system errors (DOS numbering), 100-130
// the table engine, 131-149 the expression engine.
using StatusCode = int16_t;

#define SWB_STATUS_CONSTANT(name, number, text) constexpr StatusCode name = number;
SWB_STATUS_CODES(SWB_STATUS_CONSTANT)
#undef SWB_STATUS_CONSTANT

// 1..slot count names an open file; 0 is no file.
using FileHandle = int16_t;
// A text as the caller holds it: CP437 bytes, any values, no terminator.
using HostString = std::string;
// Record numbers are doubles at the interface; the engine uses the integer
// part.
using RecordNumber = double;

// Seek operations of SeekKey.
constexpr int16_t SeekFirst = -2;
constexpr int16_t SeekPrevious = -1;
constexpr int16_t SeekEqual = 0;
constexpr int16_t SeekNext = 1;
constexpr int16_t SeekLast = 2;
constexpr int16_t SeekAfter = 3;

// Flags are -1 for true and 0 for false.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

// Writes the message of code (its low 8 bits) into text.
void StatusText(const int16_t& code, HostString& text);

}  // namespace table
