// The records the benchmarks run on: a schedule of broadcasts made up by a
// fixed formula, so that every run, and every peer, sees the same rows.
// Header-only and free of the engines, so that the peer programs (some of
// them built for another architecture) make exactly the same records and
// look-up keys.
//
// Each record is 100 bytes: the SWSKED fields with a shorter REMARKS.
//   START C 4, STOP C 4, FREQ N 8.1, STATION C 24, LANGUAGE C 10,
//   TARGET C 10, DAYS C 7, SITE C 12, COUNTRY C 3, REMARKS C 17
//
// The key START+STR(FREQ,8,1) is unique: record n takes the n-th element of
// a fixed permutation of (quarter hour, 5 kHz step) pairs. The last record
// of a file is the mark: START 2359 and FREQ 29999.0, above every other
// key, and the only record with FREQ above 26100.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct ScheduleRecord {
  std::string start;
  std::string stop;
  double frequency = 0;
  std::string station;
  std::string language;
  std::string target;
  std::string days;
  std::string site;
  std::string country;
  std::string remarks;
};

// The selection of the select workload and the one of the fill workload,
// which only the mark record satisfies.
constexpr char kSelectExpression[] = "START >= [0300] .AND. START <= [0600]";
constexpr char kFillExpression[] = "FREQ > 29000";
constexpr char kKeyExpression[] = "START+STR(FREQ,8,1)";
constexpr int kKeyLength = 12;

namespace detail {

constexpr uint32_t kStartSlots = 96;        // every quarter hour
constexpr uint32_t kFrequencySteps = 4761;  // 2300.0 .. 26100.0 kHz
constexpr uint32_t kCombinations = kStartSlots * kFrequencySteps;
constexpr uint64_t kPermutationFactor = 100003;  // prime, coprime to kCombinations

inline const char* Pick(const std::vector<const char*>& list, uint32_t n) {
  return list[n % list.size()];
}

inline std::string HourMinute(uint32_t minutes) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u%02u", (minutes / 60) % 24, minutes % 60);
  return text;
}

}  // namespace detail

// REQUIRES: 1 <= n <= count, count < 457,056.
inline ScheduleRecord MakeRecord(uint32_t n, uint32_t count) {
  using namespace detail;
  static const std::vector<const char*> kStations = {
      "Radio Dawn Relay", "Voice of the Coast",  "Northern Service",   "World Radio Network",
      "Radio Meridian",   "Pacific Shortwave",   "Radio Andes Int.",   "Highland Calling",
      "Radio Sahel",      "Voice of the Steppe", "Radio Baltic Wave",  "Atlantic Beacon",
      "Radio Tropical",   "Island Broadcaster",  "Radio Continental",  "Overseas Service",
      "Radio Horizon",    "Voice of Harmony",    "Radio Free Valley",  "Gulf Coast Radio",
      "Radio Nordlicht",  "Radio Cascade",       "Voice of the Delta", "Radio Sierra"};
  static const std::vector<const char*> kLanguages = {"English", "French",  "Spanish", "German",
                                                      "Arabic",  "Russian", "Chinese", "Portuguese",
                                                      "Hindi",   "Swahili", "Hausa",   "Farsi"};
  static const std::vector<const char*> kTargets = {
      "Europe", "W Africa",  "E Africa",  "M East",    "S Asia",   "SE Asia",
      "E Asia", "Australia", "N America", "C America", "S America"};
  static const std::vector<const char*> kDays = {"", "", "", "Mo-Fr", "Sa", "Su", "Sa-Su", "1245"};
  static const std::vector<const char*> kSites = {
      "Nauen",  "Issoudun", "Woofferton",  "Kranji",   "Okeechobee", "Tinang",
      "Yamata", "Dhabayya", "Santa Maria", "Meyerton", "Kigali",     "Bonaire"};
  static const std::vector<const char*> kCountries = {"D", "F",   "G",   "SNG", "USA", "PHL",
                                                      "J", "UAE", "POR", "AFS", "RRW", "ATN"};
  static const std::vector<const char*> kRemarks = {"",       "",          "relay",  "irregular",
                                                    "DRM",    "via relay", "summer", "news hour",
                                                    "feeder", "tentative"};
  ScheduleRecord record;
  if (n == count) {
    record.start = "2359";
    record.stop = "0030";
    record.frequency = 29999.0;
  } else {
    const uint32_t pair = static_cast<uint32_t>((n * kPermutationFactor + 12345) % kCombinations);
    const uint32_t slot = pair % kStartSlots;
    record.start = HourMinute(slot * 15);
    record.stop = HourMinute(slot * 15 + 30 * (1 + n % 4));
    record.frequency = 2300.0 + 5.0 * (pair / kStartSlots);
  }
  const uint32_t h = n * 2654435761u;
  record.station = Pick(kStations, h >> 8);
  record.language = Pick(kLanguages, h >> 12);
  record.target = Pick(kTargets, h >> 16);
  record.days = Pick(kDays, h >> 20);
  record.site = Pick(kSites, h >> 4);
  record.country = Pick(kCountries, h >> 4);
  record.remarks = Pick(kRemarks, h >> 24);
  return record;
}

// The key START+STR(FREQ,8,1) of a record.
inline std::string RecordKey(const ScheduleRecord& record) {
  char frequency[32];
  std::snprintf(frequency, sizeof frequency, "%8.1f", record.frequency);
  return record.start + frequency;
}

// The record numbers the seek workload looks up, the same for every peer:
// calls numbers from 1..count drawn by a fixed linear congruential sequence.
inline std::vector<uint32_t> SeekSequence(uint32_t calls, uint32_t count) {
  std::vector<uint32_t> numbers;
  numbers.reserve(calls);
  uint64_t x = 0x2545F4914F6CDD1Dull;
  for (uint32_t i = 0; i < calls; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    numbers.push_back(static_cast<uint32_t>((x >> 33) % count) + 1);
  }
  return numbers;
}

}  // namespace bench
