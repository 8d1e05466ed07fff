/*
 * Turns modes and tune requests into text, and names back into modes, with one table serving both
 * directions.
 */
#include "radio/receiver.h"

#include <cmath>
#include <cstdio>

namespace radio {

namespace {

struct ModeEntry {
  Mode mode;
  const char* name;
};

constexpr ModeEntry kModes[] = {{Mode::kAm, "AM"}, {Mode::kUsb, "USB"}, {Mode::kLsb, "LSB"}};

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const char* ModeName(Mode mode) {
  for (const ModeEntry& entry : kModes) {
    if (entry.mode == mode) return entry.name;
  }
  return "AM";
}

std::optional<Mode> ModeOfName(std::string_view name) {
  for (const ModeEntry& entry : kModes) {
    const std::string_view known = entry.name;
    bool same = name.size() == known.size();
    // Only the given name is upper-cased, so names in kModes must be in capitals.
    for (size_t i = 0; same && i < name.size(); ++i) same = UpperCase(name[i]) == known[i];
    if (same) return entry.mode;
  }
  return std::nullopt;
}

std::string TuneText(const TuneRequest& request) {
  // Whole hertz, then the kHz with the zeros after the first decimal dropped.
  char digits[64];
  // Rounding to whole hertz comes first; 5950.25 prints as "5950.250" and is trimmed to "5950.25",
  // while 9420 stops at "9420.0" because the zero after the point stays.
  std::snprintf(digits, sizeof digits, "%.3f", std::round(request.khz * 1000) / 1000);
  std::string text = digits;
  while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text + " kHz " + ModeName(request.mode);
}

}  // namespace radio
