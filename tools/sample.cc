/*
 * Makes up a shortwave schedule with a list of radio programmes, the same on every run, and writes
 * both as data files with two indexes each. SampleBroadcasts expands the station tables with a
 * seeded generator; SampleDxShows then places each programme at start times taken from those
 * broadcasts, so the two files agree. WriteSampleDatabase locks the target files, fills temporary
 * ones and switches all six in at the end. SampleCommand adds the command line, the guard against
 * replacing an existing database and the messages. The order of table rows and of random draws is
 * part of the result.
 */
#include "tools/sample.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "db/file_switch.h"
#include "tools/command_line.h"
#include "tools/schedule_layout.h"
#include "tools/table_writer.h"

namespace tools {
namespace {

// The files of the sample database, in the order they are written.
const std::vector<std::string> kSampleFiles = {"SWSKED.DBF",  "TIMESKED.NDX", "SWSKED.NDX",
                                               "DXSHOWS.DBF", "TIMEDX.NDX",   "DXSHOWS.NDX"};

// A fixed pseudo-random sequence (splitmix64): the same numbers on every
// machine, unlike the standard library's distributions.
class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  // A number from 0 to bound - 1. REQUIRES: bound > 0.
  int Below(int bound) {
    // The state itself only counts up by a fixed odd step and wraps at 64 bits; the mixing below
    // works on a copy. Every call takes one step, so adding, dropping or moving a draw changes all
    // numbers after it.
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The remainder lies between 0 and bound - 1 and fits an int. A bound of 0 would divide by
    // zero.
    return static_cast<int>(z % static_cast<uint64_t>(bound));
  }
  // True with a chance of percent in 100.
  bool Chance(int percent) { return Below(100) < percent; }
  // Takes one draw and gives each item the same chance, so a value listed twice in a table comes
  // up twice as often. The span must not be empty. T has to be named when an array is passed,
  // since it cannot be deduced through the conversion to a span.
  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
  }

 private:
  uint64_t state_;
};

// An area that broadcasts are aimed at. The name goes into the records as it stands; the offset is
// in whole hours and takes no account of summer time.
struct Target {
  const char* name;
  int utc_offset;  // hours from UTC to the area's local time
};

// The values are positions in kTargets, so both lists must keep the same order. A new area goes
// into the same place in each; otherwise broadcasts get another area's name and start hours
// without any error.
enum TargetArea : int {
  kEurope,
  kEastEurope,
  kNorthAmerica,
  kCentralAmerica,
  kSouthAmerica,
  kWestAfrica,
  kAfrica,
  kEastAfrica,
  kSouthAfrica,
  kMiddleEast,
  kSouthAsia,
  kCentralAsia,
  kSoutheastAsia,
  kEastAsia,
  kAustralia,
  kPacific,
  kRussia,
};

// Indexed by TargetArea: for example kSouthAsia is 10, and entry 10 is "S Asia" with an offset of
// 5.
constexpr Target kTargets[] = {
    {"Europe", 1},   {"E Europe", 2}, {"N America", -5}, {"C America", -6}, {"S America", -3},
    {"W Africa", 0}, {"Africa", 1},   {"E Africa", 3},   {"S Africa", 2},   {"Mid East", 3},
    {"S Asia", 5},   {"C Asia", 5},   {"SE Asia", 7},    {"E Asia", 8},     {"Australia", 10},
    {"Pacific", 12}, {"Russia", 3},
};

// One language sent to one area. A station may list the same language several times with different
// areas.
struct Service {
  const char* language;
  TargetArea target;
  // A value of 6 makes 24 broadcasts, and each of these becomes one to three records.
  int fours;  // daily broadcasts, in fours (keeps the station table short)
};

// One row of the station table. The spans own nothing: they point to the arrays below, which live
// as long as the program.
struct Station {
  // Also the key by which kDxPrograms finds its station, so a changed spelling has to be changed
  // there too.
  const char* name;
  const char* country;  // ITU code
  // Must not be empty: a site is picked for each frequency, and stations on the air all day use
  // the first one.
  std::span<const char* const> sites;
  // Empty for stations that have only all-day frequencies.
  std::span<const Service> services;
  // Frequencies on the air all day (time signals, domestic networks).
  std::span<const int> all_day;
};

// From here on each station has an array of sites and, if it has scheduled broadcasts, one of
// services; kStations joins them. Any site can be drawn for any service of its station.
constexpr const char* kBbcSites[] = {"Woofferton", "Ascension", "Kranji", "Dhabbaya", "Talata"};
// The fours add up to 23 here, which gives 92 broadcasts and at most 276 records.
constexpr Service kBbc[] = {{"English", kAfrica, 6},     {"English", kSouthAsia, 4},
                            {"English", kEastAsia, 3},   {"English", kMiddleEast, 2},
                            {"Hausa", kWestAfrica, 2},   {"Somali", kEastAfrica, 2},
                            {"Pashto", kCentralAsia, 2}, {"Burmese", kSoutheastAsia, 2}};
constexpr const char* kVoaSites[] = {"Greenville", "Sao Tome", "Botswana", "Tinang"};
constexpr Service kVoa[] = {{"English", kAfrica, 6},     {"French", kWestAfrica, 3},
                            {"Hausa", kWestAfrica, 2},   {"Swahili", kEastAfrica, 2},
                            {"Amharic", kEastAfrica, 2}, {"Burmese", kSoutheastAsia, 2}};
constexpr const char* kRfiSites[] = {"Issoudun", "Talata"};
// French appears for two areas. A programme looks for broadcasts by station and language alone, so
// a French programme of this station can fall on either.
constexpr Service kRfi[] = {{"French", kAfrica, 6},
                            {"French", kWestAfrica, 3},
                            {"English", kAfrica, 2},
                            {"Hausa", kWestAfrica, 2}};
constexpr const char* kDwSites[] = {"Nauen", "Kigali"};
constexpr Service kDw[] = {{"English", kAfrica, 3},
                           {"Hausa", kWestAfrica, 2},
                           {"Swahili", kEastAfrica, 2},
                           {"Amharic", kEastAfrica, 1}};
constexpr const char* kCriSites[] = {"Kashgar", "Urumqi", "Beijing", "Kunming", "Xian"};
constexpr Service kCri[] = {
    {"English", kEurope, 4},       {"English", kNorthAmerica, 3},  {"English", kSouthAsia, 3},
    {"English", kAfrica, 3},       {"Chinese", kSoutheastAsia, 4}, {"Russian", kRussia, 3},
    {"Spanish", kSouthAmerica, 3}, {"French", kAfrica, 2},         {"Arabic", kMiddleEast, 2},
    {"German", kEurope, 2},        {"Japanese", kEastAsia, 2},     {"Hindi", kSouthAsia, 2}};
constexpr const char* kCnrSites[] = {"Beijing", "Xian", "Shijiazhuang"};
constexpr Service kCnr[] = {{"Chinese", kEastAsia, 8}};
constexpr const char* kRriSites[] = {"Tiganesti", "Galbeni"};
constexpr Service kRri[] = {{"English", kEurope, 3},  {"English", kNorthAmerica, 2},
                            {"Romanian", kEurope, 3}, {"French", kEurope, 2},
                            {"German", kEurope, 2},   {"Spanish", kSouthAmerica, 1},
                            {"Italian", kEurope, 1},  {"Russian", kRussia, 1}};
constexpr const char* kTurkeySites[] = {"Emirler"};
constexpr Service kTurkey[] = {{"Turkish", kEurope, 3},
                               {"English", kEurope, 2},
                               {"Arabic", kMiddleEast, 2},
                               {"Persian", kMiddleEast, 1},
                               {"German", kEurope, 1}};
constexpr const char* kAirSites[] = {"Bengaluru", "Delhi", "Aligarh"};
constexpr Service kAir[] = {{"English", kSouthAsia, 3},  {"Hindi", kSouthAsia, 3},
                            {"English", kEastAfrica, 2}, {"Tamil", kSoutheastAsia, 2},
                            {"Urdu", kSouthAsia, 2},     {"Bengali", kSouthAsia, 1}};
constexpr const char* kCubaSites[] = {"Bauta"};
constexpr Service kCuba[] = {{"Spanish", kSouthAmerica, 5},
                             {"Spanish", kCentralAmerica, 4},
                             {"English", kNorthAmerica, 3},
                             {"French", kCentralAmerica, 1},
                             {"Portuguese", kSouthAmerica, 1}};
constexpr const char* kKbsSites[] = {"Kimjae"};
constexpr Service kKbs[] = {{"Korean", kEastAsia, 3},   {"English", kNorthAmerica, 2},
                            {"English", kEurope, 1},    {"Chinese", kEastAsia, 2},
                            {"Japanese", kEastAsia, 1}, {"Russian", kRussia, 1}};
constexpr const char* kNhkSites[] = {"Yamata", "Issoudun", "Tashkent"};
constexpr Service kNhk[] = {{"Japanese", kSoutheastAsia, 4},   {"English", kSouthAsia, 2},
                            {"English", kAfrica, 1},           {"Chinese", kEastAsia, 2},
                            {"Indonesian", kSoutheastAsia, 1}, {"Vietnamese", kSoutheastAsia, 1}};
constexpr const char* kRtiSites[] = {"Tamsui", "Paochung"};
constexpr Service kRti[] = {{"Chinese", kEastAsia, 4},
                            {"English", kSoutheastAsia, 2},
                            {"Indonesian", kSoutheastAsia, 1},
                            {"Thai", kSoutheastAsia, 1},
                            {"Vietnamese", kSoutheastAsia, 1}};
constexpr const char* kVaticanSites[] = {"Santa Maria"};
constexpr Service kVatican[] = {{"Italian", kEurope, 2},
                                {"English", kAfrica, 2},
                                {"French", kAfrica, 2},
                                {"Portuguese", kAfrica, 1},
                                {"Swahili", kEastAfrica, 1}};
constexpr const char* kReeSites[] = {"Noblejas"};
constexpr Service kRee[] = {
    {"Spanish", kSouthAmerica, 4}, {"Spanish", kNorthAmerica, 2}, {"Spanish", kEurope, 2}};
constexpr const char* kRfaSites[] = {"Tinian", "Saipan", "Kuwait"};
constexpr Service kRfa[] = {{"Chinese", kEastAsia, 4},
                            {"Tibetan", kSouthAsia, 3},
                            {"Uyghur", kCentralAsia, 2},
                            {"Korean", kEastAsia, 2},
                            {"Burmese", kSoutheastAsia, 1}};
constexpr const char* kMartiSites[] = {"Greenville"};
constexpr Service kMarti[] = {{"Spanish", kCentralAmerica, 6}};
constexpr const char* kWrmiSites[] = {"Okeechobee"};
constexpr Service kWrmi[] = {
    {"English", kNorthAmerica, 8}, {"Spanish", kCentralAmerica, 3}, {"English", kEurope, 2}};
constexpr const char* kWwcrSites[] = {"Nashville"};
constexpr Service kWwcr[] = {{"English", kNorthAmerica, 8}};
constexpr const char* kWtwwSites[] = {"Lebanon TN"};
constexpr Service kWtww[] = {{"English", kNorthAmerica, 4}, {"English", kEurope, 2}};
constexpr const char* kTwrSites[] = {"Bonaire", "Manzini", "Nauen"};
constexpr Service kTwr[] = {{"English", kAfrica, 3},
                            {"Spanish", kSouthAmerica, 2},
                            {"Portuguese", kSouthAfrica, 2},
                            {"Swahili", kEastAfrica, 1},
                            {"Hindi", kSouthAsia, 2}};
constexpr const char* kAwrSites[] = {"Nauen", "Moosbrunn", "Agat"};
constexpr Service kAwr[] = {{"English", kAfrica, 2},
                            {"English", kSouthAsia, 2},
                            {"Arabic", kMiddleEast, 1},
                            {"Hindi", kSouthAsia, 2},
                            {"Chinese", kEastAsia, 1}};
constexpr const char* kVokSites[] = {"Kujang", "Kanggye"};
constexpr Service kVok[] = {{"Korean", kEastAsia, 4},      {"English", kEurope, 2},
                            {"English", kNorthAmerica, 2}, {"Japanese", kEastAsia, 2},
                            {"French", kEurope, 1},        {"Spanish", kSouthAmerica, 1},
                            {"Russian", kRussia, 1}};
constexpr const char* kThaiSites[] = {"Udon Thani"};
constexpr Service kThai[] = {
    {"Thai", kSoutheastAsia, 3}, {"English", kEurope, 1}, {"English", kSouthAsia, 1}};
constexpr const char* kVovSites[] = {"Son Tay"};
constexpr Service kVov[] = {{"Vietnamese", kSoutheastAsia, 3},
                            {"English", kEurope, 2},
                            {"English", kSoutheastAsia, 1},
                            {"French", kEurope, 1},
                            {"Chinese", kEastAsia, 1}};
constexpr const char* kRnzSites[] = {"Rangitaiki"};
constexpr Service kRnz[] = {{"English", kPacific, 6}};
constexpr const char* kReachSites[] = {"Kununurra"};
constexpr Service kReach[] = {{"English", kSouthAsia, 2},
                              {"Hindi", kSouthAsia, 2},
                              {"Burmese", kSoutheastAsia, 1},
                              {"Chinese", kEastAsia, 1}};
constexpr const char* kKuwaitSites[] = {"Sulaibiyah"};
constexpr Service kKuwait[] = {
    {"Arabic", kMiddleEast, 4}, {"Arabic", kEurope, 2}, {"English", kEurope, 1}};
constexpr const char* kSaudiSites[] = {"Riyadh", "Jeddah"};
constexpr Service kSaudi[] = {{"Arabic", kMiddleEast, 4},
                              {"Arabic", kAfrica, 2},
                              {"Urdu", kSouthAsia, 1},
                              {"Persian", kMiddleEast, 1}};
constexpr const char* kCairoSites[] = {"Abis", "Abu Zaabal"};
constexpr Service kCairo[] = {{"Arabic", kMiddleEast, 3}, {"Arabic", kAfrica, 2},
                              {"English", kEurope, 1},    {"English", kNorthAmerica, 1},
                              {"French", kWestAfrica, 1}, {"Swahili", kEastAfrica, 1}};
constexpr const char* kNigeriaSites[] = {"Abuja"};
constexpr Service kNigeria[] = {
    {"English", kWestAfrica, 3}, {"Hausa", kWestAfrica, 2}, {"French", kWestAfrica, 1}};
constexpr const char* kBrasilSites[] = {"Brasilia"};
constexpr Service kBrasil[] = {{"Portuguese", kSouthAmerica, 5}};
constexpr const char* kRaeSites[] = {"Gen. Pacheco"};
constexpr Service kRae[] = {{"Spanish", kSouthAmerica, 2},
                            {"English", kEurope, 1},
                            {"German", kEurope, 1},
                            {"French", kEurope, 1}};
constexpr const char* kGreeceSites[] = {"Avlis"};
// The one programme of this station in kDxPrograms is in Greek. Without a Greek service here it
// would find no start time and be left out.
constexpr Service kGreece[] = {{"Greek", kEurope, 4}, {"Greek", kNorthAmerica, 2}};
constexpr const char* kBulgariaSites[] = {"Kostinbrod"};
constexpr Service kBulgaria[] = {
    {"Bulgarian", kEurope, 2}, {"English", kEurope, 1}, {"German", kEurope, 1}};
constexpr const char* kTiranaSites[] = {"Shijak"};
constexpr Service kTirana[] = {
    {"Albanian", kEurope, 2}, {"English", kNorthAmerica, 1}, {"English", kEurope, 1}};
constexpr const char* kPakistanSites[] = {"Islamabad"};
constexpr Service kPakistan[] = {
    {"Urdu", kSouthAsia, 3}, {"English", kSouthAsia, 1}, {"Urdu", kMiddleEast, 2}};
constexpr const char* kBetarSites[] = {"Dhaka"};
constexpr Service kBetar[] = {{"Bengali", kSouthAsia, 2}, {"English", kEurope, 1}};
constexpr const char* kChannelAfricaSites[] = {"Meyerton"};
constexpr Service kChannelAfrica[] = {{"English", kAfrica, 3},
                                      {"Swahili", kEastAfrica, 1},
                                      {"French", kWestAfrica, 1},
                                      {"Portuguese", kSouthAfrica, 1}};
constexpr const char* kLibertySites[] = {"Lampertheim", "Udon Thani"};
constexpr Service kLiberty[] = {
    {"Russian", kRussia, 4}, {"Pashto", kCentralAsia, 2}, {"Persian", kMiddleEast, 2}};
constexpr const char* kMongoliaSites[] = {"Khonkhor"};
constexpr Service kMongolia[] = {
    {"Mongolian", kEastAsia, 2}, {"English", kEastAsia, 1}, {"Chinese", kEastAsia, 1}};
constexpr const char* kVeritasSites[] = {"Palauig"};
constexpr Service kVeritas[] = {{"Tagalog", kSoutheastAsia, 2},
                                {"English", kSouthAsia, 1},
                                {"Chinese", kEastAsia, 2},
                                {"Burmese", kSoutheastAsia, 1}};
constexpr const char* kFebcSites[] = {"Iba"};
constexpr Service kFebc[] = {
    {"Chinese", kEastAsia, 3}, {"English", kSoutheastAsia, 1}, {"Vietnamese", kSoutheastAsia, 1}};
constexpr const char* kRebeldeSites[] = {"Bauta"};
constexpr Service kRebelde[] = {{"Spanish", kCentralAmerica, 3}};
constexpr const char* kEducacionSites[] = {"Mexico City"};
constexpr Service kEducacion[] = {{"Spanish", kCentralAmerica, 2}};
constexpr const char* kIndonesiaSites[] = {"Cimanggis"};
constexpr Service kIndonesia[] = {
    {"Indonesian", kSoutheastAsia, 3}, {"English", kSoutheastAsia, 1}, {"Arabic", kMiddleEast, 1}};
constexpr const char* kPragueSites[] = {"Litomysl"};
constexpr Service kPrague[] = {
    {"Czech", kEurope, 2}, {"English", kEurope, 1}, {"Esperanto", kEurope, 1}};
// This station and the four after it are on the air all day: they have frequencies instead of
// services, and the first site goes into each record.
constexpr const char* kWwvSites[] = {"Fort Collins"};
constexpr int kWwvFrequencies[] = {2500, 5000, 10000, 15000, 20000};
constexpr const char* kChuSites[] = {"Ottawa"};
constexpr int kChuFrequencies[] = {3330, 7850, 14670};
constexpr const char* kCfrxSites[] = {"Toronto"};
constexpr int kCfrxFrequencies[] = {6070};
constexpr const char* kRnaSites[] = {"Bamako"};
constexpr int kRnaFrequencies[] = {5995, 9635};
constexpr const char* kPngSites[] = {"Port Moresby"};
constexpr int kPngFrequencies[] = {3260, 3325, 3345};

// All rows draw from one sequence in this order. A row with services that is added, moved or
// removed therefore changes the broadcasts of the rows after it, while rows with only all-day
// frequencies draw nothing and leave the others alone.
constexpr Station kStations[] = {
    {"BBC World Service", "G", kBbcSites, kBbc, {}},
    {"Voice of America", "USA", kVoaSites, kVoa, {}},
    {"Radio France Int.", "F", kRfiSites, kRfi, {}},
    {"Deutsche Welle", "D", kDwSites, kDw, {}},
    {"China Radio Int.", "CHN", kCriSites, kCri, {}},
    {"China National Radio 1", "CHN", kCnrSites, kCnr, {}},
    {"Radio Romania Int.", "ROU", kRriSites, kRri, {}},
    {"Voice of Turkey", "TUR", kTurkeySites, kTurkey, {}},
    {"All India Radio", "IND", kAirSites, kAir, {}},
    {"Radio Habana Cuba", "CUB", kCubaSites, kCuba, {}},
    {"KBS World Radio", "KOR", kKbsSites, kKbs, {}},
    {"NHK World Radio Japan", "J", kNhkSites, kNhk, {}},
    {"Radio Taiwan Int.", "TWN", kRtiSites, kRti, {}},
    {"Vatican Radio", "CVA", kVaticanSites, kVatican, {}},
    {"Radio Exterior de Espana", "E", kReeSites, kRee, {}},
    {"Radio Free Asia", "USA", kRfaSites, kRfa, {}},
    {"Radio Marti", "USA", kMartiSites, kMarti, {}},
    {"WRMI Radio Miami Int.", "USA", kWrmiSites, kWrmi, {}},
    {"WWCR", "USA", kWwcrSites, kWwcr, {}},
    {"WTWW", "USA", kWtwwSites, kWtww, {}},
    {"Trans World Radio", "ATN", kTwrSites, kTwr, {}},
    {"Adventist World Radio", "USA", kAwrSites, kAwr, {}},
    {"Voice of Korea", "KRE", kVokSites, kVok, {}},
    {"Radio Thailand", "THA", kThaiSites, kThai, {}},
    {"Voice of Vietnam", "VTN", kVovSites, kVov, {}},
    {"Radio New Zealand Pac.", "NZL", kRnzSites, kRnz, {}},
    {"Reach Beyond Australia", "AUS", kReachSites, kReach, {}},
    {"Radio Kuwait", "KWT", kKuwaitSites, kKuwait, {}},
    {"Radio Saudi Int.", "ARS", kSaudiSites, kSaudi, {}},
    {"Radio Cairo", "EGY", kCairoSites, kCairo, {}},
    {"Voice of Nigeria", "NIG", kNigeriaSites, kNigeria, {}},
    {"Radio Nacional Brasil", "B", kBrasilSites, kBrasil, {}},
    {"RAE Argentina al Mundo", "ARG", kRaeSites, kRae, {}},
    {"Voice of Greece", "GRC", kGreeceSites, kGreece, {}},
    {"Radio Bulgaria", "BUL", kBulgariaSites, kBulgaria, {}},
    {"Radio Tirana Int.", "ALB", kTiranaSites, kTirana, {}},
    {"Radio Pakistan", "PAK", kPakistanSites, kPakistan, {}},
    {"Bangladesh Betar", "BGD", kBetarSites, kBetar, {}},
    {"Channel Africa", "AFS", kChannelAfricaSites, kChannelAfrica, {}},
    {"Radio Liberty", "USA", kLibertySites, kLiberty, {}},
    {"Voice of Mongolia", "MNG", kMongoliaSites, kMongolia, {}},
    {"Radio Veritas Asia", "PHL", kVeritasSites, kVeritas, {}},
    {"FEBC Radio", "PHL", kFebcSites, kFebc, {}},
    {"Radio Rebelde", "CUB", kRebeldeSites, kRebelde, {}},
    {"Radio Educacion", "MEX", kEducacionSites, kEducacion, {}},
    {"Voice of Indonesia", "INS", kIndonesiaSites, kIndonesia, {}},
    {"Radio Prague Int.", "CZE", kPragueSites, kPrague, {}},
    {"WWV Time Signal", "USA", kWwvSites, {}, kWwvFrequencies},
    {"CHU Time Signal", "CAN", kChuSites, {}, kChuFrequencies},
    {"CFRX Toronto", "CAN", kCfrxSites, {}, kCfrxFrequencies},
    {"Radio Mali", "MLI", kRnaSites, {}, kRnaFrequencies},
    {"NBC Papua New Guinea", "PNG", kPngSites, {}, kPngFrequencies},
};

// Local start hours of a broadcast in its target area: a few in the
// morning, most in the evening.
constexpr int kLocalStartHours[] = {5,  6,  6,  7,  7,  8,  12, 13, 17, 18, 18,
                                    19, 19, 19, 20, 20, 20, 21, 21, 22, 22, 23};
// In minutes, weighted by repetition: 60 stands for 5 of the 11 entries, 180 for one.
constexpr int kDurations[] = {30, 30, 60, 60, 60, 60, 60, 90, 120, 120, 180};

// A frequency range with both ends included. All limits are multiples of 5, so steps of 5 from low
// arrive exactly at high.
struct Band {
  int low;  // kHz
  int high;
};
// Bands for paths in darkness and in daylight at the target.
constexpr Band kNightBands[] = {{5900, 6200}, {7200, 7600}, {7200, 7600}, {9400, 9900}};
// Six bands with equal chances, where the night list above names 7200 to 7600 twice and so uses it
// half the time. 9400 to 9900 is in both lists.
constexpr Band kDayBands[] = {{9400, 9900},   {11600, 12100}, {13570, 13870},
                              {15100, 15800}, {17480, 17900}, {21450, 21850}};

// Used for about 15 broadcasts in 100; the others have a blank days field.
constexpr const char* kDaysOnAir[] = {"Mo-Fr", "Sa", "Su", "SaSu", "Mo-Sa", "Tu-Sa", "Fr-Su"};
// Used for about one broadcast in ten. All records of the broadcast get the same remark.
constexpr const char* kRemarks[] = {"DRM",
                                    "irregular",
                                    "relay",
                                    "news and music",
                                    "listeners' mail Sa",
                                    "weekend edition",
                                    "religious",
                                    "Ramadan special",
                                    "test transmission"};

// REQUIRES: 0 <= minutes <= 24 * 60.
std::string Hhmm(int minutes) {
  // Splits minutes since midnight into four digits: 90 gives "0130", and 1440 gives "2400", which
  // is why the upper limit is included.
  const int hours = minutes / 60;
  const int rest = minutes % 60;
  return {static_cast<char>('0' + hours / 10), static_cast<char>('0' + hours % 10),
          static_cast<char>('0' + rest / 10), static_cast<char>('0' + rest % 10)};
}

// Adds one broadcast of a service: the same programme on one to three
// frequencies, one record each.
void AddBroadcast(Sequence& sequence, const Station& station, const Service& service,
                  std::vector<Broadcast>& out) {
  const Target& target = kTargets[service.target];
  // The draws from here on are made in a fixed order, hour, half hour, duration, days, remarks and
  // number of frequencies. Changing that order changes the whole sample.
  const int local_hour = sequence.Pick<int>(kLocalStartHours);
  // Turns the local hour into UTC. Adding 24 keeps the left side of % from going below zero: 5
  // o'clock at offset 12 is (5 - 12 + 24) % 24 = 17, so the start is 1700. One broadcast in four
  // starts at half past.
  const int start =
      ((local_hour - target.utc_offset + 24) % 24) * 60 + (sequence.Chance(25) ? 30 : 0);
  const int duration = sequence.Pick<int>(kDurations);
  const int end = start + duration;
  // An end exactly at midnight is written "2400", not "0000". Later ends wrap into the next day: a
  // start at 2330 with 90 minutes ends at minute 1500, which becomes 60 and is written "0100".
  const std::string stop = end == 24 * 60 ? "2400" : Hhmm(end % (24 * 60));
  // Goes by the local hour in the target area, not by UTC. Of the listed start hours, 5 and those
  // from 17 on count as night, and 6 to 13 as day.
  const bool night = local_hour >= 17 || local_hour < 6;
  const std::span<const Band> bands =
      night ? std::span<const Band>(kNightBands) : std::span<const Band>(kDayBands);
  // The second draw takes place only when the first one calls for a value, so broadcasts use up
  // different numbers of draws.
  const std::string days = sequence.Chance(85) ? "" : sequence.Pick<const char*>(kDaysOnAir);
  const std::string remarks = sequence.Chance(90) ? "" : sequence.Pick<const char*>(kRemarks);
  const int count = 1 + sequence.Below(3);
  std::vector<int> used;
  for (int i = 0; i < count; ++i) {
    const Band& band = sequence.Pick(bands);
    // The + 1 brings in the upper end. For 5900 to 6200 there are 300 / 5 + 1 = 61 choices, so the
    // largest draw, 60, gives 6200.
    const int frequency = band.low + 5 * sequence.Below((band.high - band.low) / 5 + 1);
    // A repeated frequency is skipped and not drawn again, so there can be fewer records than
    // count. The first one is never a repeat, so each broadcast gives at least one record.
    if (std::find(used.begin(), used.end(), frequency) != used.end()) continue;
    used.push_back(frequency);
    // The records of one broadcast differ in frequency and in site, which is drawn anew for each;
    // times, days and remarks are shared.
    out.push_back({Hhmm(start), stop, static_cast<double>(frequency), station.name,
                   service.language, target.name, days, sequence.Pick(station.sites),
                   station.country, remarks});
  }
}

// A programme about radio, to be placed on a station's broadcasts by SampleDxShows.
struct DxProgram {
  const char* title;
  // Must equal a name in kStations letter for letter. A name that matches nothing gives no airings
  // and no error.
  const char* station;
  // Must be a language that the station broadcasts in; it is compared as exact text.
  const char* language;
  const char* days;  // blank-separated
  int airings;       // per day, at most
  const char* notes;
};

// Each row that finds a broadcast takes one draw, in this order. The first row, with two days and
// up to 5 airings a day, gives at most 10 records.
constexpr DxProgram kDxPrograms[] = {
    {"DX Mailbag", "Radio Romania Int.", "English", "Sun Mon", 5, "listeners' letters and QSLs"},
    {"Shortwave Panorama", "WRMI Radio Miami Int.", "English", "Sat Sun", 5, ""},
    {"Radio Waves Weekly", "Adventist World Radio", "English", "Sat Sun", 4,
     "reception reports welcome"},
    {"Listeners' Corner", "BBC World Service", "English", "Sat Sun", 5, ""},
    {"DX Digest", "Voice of America", "English", "Sun Mon", 4, "band conditions"},
    {"Antenna Notes", "WWCR", "English", "Wed Thu", 5, "for the home constructor"},
    {"Media Matters", "Deutsche Welle", "English", "Fri Sat", 4, ""},
    {"The Radio Log", "WTWW", "English", "Tue Fri", 4, "new stations heard"},
    {"Airwaves Review", "KBS World Radio", "English", "Sat Sun", 4, ""},
    {"Bandscan", "Radio Habana Cuba", "English", "Sun Mon", 4, "QSL cards by mail"},
    {"Propagation Report", "WWCR", "English", "Mon Thu", 5, "solar flux and A index"},
    {"DX Window", "Radio Taiwan Int.", "English", "Sat Sun", 3, ""},
    {"Signals", "Voice of Turkey", "English", "Sun Mon", 3, "listeners' reports"},
    {"On the Dial", "Radio New Zealand Pac.", "English", "Sat Sun", 4, ""},
    {"World Radio Roundup", "WRMI Radio Miami Int.", "English", "Wed Thu", 6,
     "repeat of Sunday edition"},
    {"QSL Corner", "Radio Romania Int.", "English", "Wed Thu", 4, "new QSL series each month"},
    {"Tuning In", "NHK World Radio Japan", "English", "Sat Sun", 3, ""},
    {"Frequency Check", "China Radio Int.", "English", "Sun Mon", 5, "schedule changes"},
    {"Wavelength", "All India Radio", "English", "Sat Sun", 3, ""},
    {"Skywaves", "Reach Beyond Australia", "English", "Sun Mon", 3, "Asian DX news"},
    {"The Listening Post", "Voice of Greece", "Greek", "Mon Tue", 3, ""},
    {"DX Calling", "Voice of Vietnam", "English", "Sun Mon", 3, "letters from listeners"},
    {"Letterbox", "Radio Tirana Int.", "English", "Sat Sun", 3, ""},
    {"Radio Diary", "Radio Thailand", "English", "Sun Mon", 3, ""},
    {"Dial Doctor", "Trans World Radio", "English", "Sat Sun", 4, "receiver questions answered"},
    {"Ham Radio Hour", "WTWW", "English", "Sat Sun", 3, "amateur radio news"},
    {"Weekend DX", "Channel Africa", "English", "Sat Sun", 3, ""},
    {"Continent Calling", "Voice of Nigeria", "English", "Fri Sat", 3, "African DX news"},
    {"Receiver Review", "Radio Prague Int.", "English", "Thu Fri", 3, ""},
    {"Onda Corta", "Radio Exterior de Espana", "Spanish", "Sat Sun", 4, "programa de diexismo"},
    {"Diexistas", "Radio Habana Cuba", "Spanish", "Sun Mon", 4, "tarjetas QSL"},
    {"Kurzwellen-Magazin", "Radio Romania Int.", "German", "Sun Mon", 3, ""},
    {"Le Club des Auditeurs", "Radio France Int.", "French", "Sun Mon", 4, ""},
    {"Radio Arcade", "WWCR", "English", "Fri Sat", 4, "old-time radio shows"},
    {"Pacific Airwaves", "Radio New Zealand Pac.", "English", "Wed Thu", 4,
     "cyclone season updates"},
    {"Asia DX Hour", "Radio Veritas Asia", "English", "Sat Sun", 2, ""},
    {"The Mailroom", "KBS World Radio", "English", "Wed Thu", 3, "contest results"},
    {"Monitor Hour", "Voice of America", "English", "Sat Sun", 4, ""},
    {"Radio Heritage", "Voice of Mongolia", "English", "Sun Mon", 2, "history of the station"},
    {"Shortwave Classics", "WRMI Radio Miami Int.", "English", "Thu Fri", 5, ""},
    {"Sunspot Corner", "Radio Kuwait", "English", "Fri Sat", 2, "propagation forecast"},
    {"Friends of the Airwaves", "Radio Cairo", "English", "Sat Sun", 3, ""},
    {"Wireless World", "Radio Bulgaria", "English", "Sun Mon", 2, ""},
    {"Radio Journal", "Voice of Korea", "English", "Sat Sun", 3, ""},
    {"Spectrum", "Radio Pakistan", "English", "Sun Mon", 2, ""},
};

// The longest frequency list in characters, with the blanks between the numbers counted.
constexpr size_t kFrequencyListLength = 40;

std::string FrequencyText(double frequency) {
  char text[16];
  // Writes whole kilohertz without a decimal point: 9400.0 becomes "9400".
  std::snprintf(text, sizeof text, "%.0f", frequency);
  return text;
}

}  // namespace

std::vector<Broadcast> SampleBroadcasts() {
  // The seed is fixed and the generator is local, so each call gives the same broadcasts, whatever
  // was called before.
  Sequence sequence(0x53574B4544ull);
  std::vector<Broadcast> broadcasts;
  for (const Station& station : kStations) {
    for (const Service& service : station.services) {
      // A service's broadcasts are drawn independently of each other, so two of them may start at
      // the same time.
      for (int i = 0; i < service.fours * 4; ++i) {
        AddBroadcast(sequence, station, service, broadcasts);
      }
    }
    for (const int frequency : station.all_day) {
      // "0000" to "2400" covers the whole day. Language, target, days and remarks stay blank.
      // Nothing is drawn here.
      broadcasts.push_back({"0000", "2400", static_cast<double>(frequency), station.name, "", "",
                            "", station.sites[0], station.country, ""});
    }
  }
  // Orders by frequency, then by start. Records equal in both keep the order in which they were
  // made, so the result does not depend on the library's sort.
  std::stable_sort(broadcasts.begin(), broadcasts.end(),
                   [](const Broadcast& a, const Broadcast& b) {
                     if (a.frequency != b.frequency) return a.frequency < b.frequency;
                     // Start times are four digits, so comparing them as text puts them in order
                     // of time.
                     return a.start < b.start;
                   });
  return broadcasts;
}

std::vector<DxAiring> SampleDxShows(const std::vector<Broadcast>& broadcasts) {
  // A generator of its own, so the draws here do not start from wherever the broadcasts left
  // theirs.
  Sequence sequence(0x445853484F5753ull);
  std::vector<DxAiring> airings;
  for (const DxProgram& program : kDxPrograms) {
    // The station's broadcasts in the programme's language, one per start
    // time, each with all its frequencies.
    std::vector<std::pair<std::string, std::vector<double>>> slots;
    for (const Broadcast& broadcast : broadcasts) {
      if (broadcast.station != program.station || broadcast.language != program.language) continue;
      // Broadcasts of one language that start together share a slot even when they go to different
      // areas, so a slot's list can hold more than three frequencies.
      auto slot = std::find_if(slots.begin(), slots.end(),
                               [&](const auto& s) { return s.first == broadcast.start; });
      if (slot == slots.end()) {
        slots.push_back({broadcast.start, {}});
        // push_back may have moved the elements, so the old iterator must not be used; the new
        // slot is the last one.
        slot = slots.end() - 1;
      }
      slot->second.push_back(broadcast.frequency);
    }
    // Start times differ between slots, so they alone decide the order. The even steps below need
    // the slots in order of time.
    std::sort(slots.begin(), slots.end());
    const size_t count = std::min(slots.size(), static_cast<size_t>(program.airings));
    // Leaves out a programme without any matching broadcast. Without this, the draw below would
    // have a bound of 0, which Below does not allow.
    if (count == 0) continue;
    // The first airing falls anywhere in the day; the others follow at
    // even steps through the station's broadcasts.
    const size_t first = static_cast<size_t>(sequence.Below(static_cast<int>(slots.size())));
    std::string_view days = program.days;
    while (!days.empty()) {
      const size_t blank = days.find(' ');
      // Takes one word off the front. For "Sat Sun" the blank is at 3, which gives "Sat" and
      // leaves "Sun"; then no blank is found, substr takes the rest, and days becomes empty and
      // ends the loop.
      const std::string day(days.substr(0, blank));
      days = blank == std::string_view::npos ? "" : days.substr(blank + 1);
      for (size_t i = 0; i < count; ++i) {
        // Multiplying before dividing spreads the steps evenly. With 20 slots, 5 airings and first
        // at 18, the slots are 18, 2, 6, 10 and 14. As count is not above the number of slots, no
        // slot comes twice in a day.
        const auto& slot = slots[(first + i * slots.size() / count) % slots.size()];
        std::vector<double> frequencies = slot.second;
        // Sorts a copy, since the same slot is used again for the next day. Broadcasts from
        // SampleBroadcasts are already in this order; other callers need not pass them sorted.
        std::sort(frequencies.begin(), frequencies.end());
        std::string list;
        for (const double frequency : frequencies) {
          const std::string text = FrequencyText(frequency);
          // Stops at the first frequency that would pass 40 characters, so the lowest ones are
          // kept and none is cut in half. Six numbers of five digits take 35 characters, and a
          // seventh would need 41.
          if (list.size() + 1 + text.size() > kFrequencyListLength) break;
          list += list.empty() ? text : " " + text;
        }
        airings.push_back({day, slot.first, program.station, program.title, list, program.notes});
      }
    }
  }
  return airings;
}

// Writes all six files, with prefix put before each name, and fills in counts on the way. On
// failure the outcome carries the status and the path, and counts holds whatever was set until
// then.
db::Outcome WriteSampleDatabase(table::TableEngine& tables, expr::ExpressionEngine& expressions,
                                const std::string& prefix, SampleCounts& counts) {
  // The old files are locked first; the new ones are written under
  // temporary names and replace the old ones all at once.
  console::System& system = tables.system();
  db::FileSwitch swap(system, prefix);
  const db::Outcome locked = swap.Lock(kSampleFiles);
  // Copied before the result is looked at, so the caller can show the notices even when locking
  // failed.
  counts.notices = swap.notices();
  if (!locked.ok()) return locked;
  std::vector<db::Replacement> replacements;
  for (const std::string& name : kSampleFiles) {
    std::string temporary;
    if (const int error = swap.CreateTemporary(name, temporary)) {
      return {static_cast<table::StatusCode>(error), prefix + name, ""};
    }
    // Filled in the order of kSampleFiles. The positions used further down rely on it: 0 and 3 are
    // the data files, each followed by its two indexes.
    replacements.push_back({temporary, name});
  }
  const auto file = [&](size_t i) { return prefix + replacements[i].temporary; };
  // Errors name the file the user knows, not the temporary one. Any failure in a group is put down
  // to its data file, 0 or 3.
  const auto failed = [&](size_t i, table::StatusCode status) {
    return db::Outcome{status, prefix + kSampleFiles[i], ""};
  };

  const std::vector<Broadcast> broadcasts = SampleBroadcasts();
  // One writer serves both data files in turn, so the first must be closed before the second
  // Create.
  TableWriter writer(tables, expressions);
  table::StatusCode status = writer.Create(SwskedLayout(), file(0), {file(1), file(2)});
  if (status != 0) return failed(0, status);
  int64_t cut_values = 0;
  for (const Broadcast& broadcast : broadcasts) {
    status = AppendBroadcast(writer, broadcast, cut_values);
    if (status != 0) return failed(0, status);
  }
  counts.broadcasts = writer.records_written();
  // Close can fail as well, and its status is treated like that of a failed write: the switch is
  // not reached.
  if ((status = writer.Close()) != 0) return failed(0, status);

  // The programmes are made from the same broadcasts that were just written, so each airing's
  // start time and frequencies are also found in the schedule.
  const std::vector<DxAiring> airings = SampleDxShows(broadcasts);
  status = writer.Create(DxshowsLayout(), file(3), {file(4), file(5)});
  if (status != 0) return failed(3, status);
  for (const DxAiring& airing : airings) {
    writer.StartRecord();
    // Holds pointers into airing to save copying the texts; they are valid for this turn of the
    // loop.
    const std::pair<int, const std::string*> texts[] = {
        {kDxDay, &airing.day},           {kDxStart, &airing.start},
        {kDxStation, &airing.station},   {kDxProgram, &airing.program},
        {kDxFreqs, &airing.frequencies}, {kDxNotes, &airing.notes}};
    bool cut = false;
    for (const auto& [field, text] : texts) {
      // After a failure the remaining fields and the Append are skipped, so the first error is the
      // one returned. Status is 0 at the start of each record, because any other value has already
      // left the function.
      if (status == 0) status = writer.PutText(field, *text, cut);
    }
    if (status == 0) status = writer.Append();
    if (status != 0) return failed(3, status);
  }
  counts.dx_airings = writer.records_written();
  if ((status = writer.Close()) != 0) return failed(3, status);

  // Reached only when both data files were written and closed without an error, so a failure
  // before this point has replaced nothing.
  const db::Outcome switched = swap.Switch(replacements);
  // Fetched again, because the switch may have added notices to those copied after locking.
  counts.notices = swap.notices();
  return switched;
}

int SampleCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "sample", arguments, {{"--force", false}}, parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() != 1) return context.ReportUsage("usage: swdb sample DIR [--force]");
  const std::string& directory = parsed.positional[0];
  // Enters the directory, so from here on plain file names are enough and the prefix passed below
  // is empty.
  if (const int error = EnterDatabaseDirectory(context.start_directory, directory)) {
    return context.ReportStatus(directory, static_cast<table::StatusCode>(error));
  }
  if (!parsed.Has("--force")) {
    for (const std::string& name : kSampleFiles) {
      // A result of 0 means that there is no such file. A single one of the six is enough to
      // refuse, even if the others are missing.
      if (context.system.FileExists(name) == 0) continue;
      return context.ReportFailure(directory + " already holds a database (" + name +
                                   "): nothing was written; swdb sample --force " + directory +
                                   " replaces it");
    }
  }
  SampleCounts counts;
  const db::Outcome written = WriteSampleDatabase(context.tables, context.expressions, "", counts);
  for (const std::string& notice : counts.notices) context.err << "swdb: " << notice << "\n";
  if (!written.ok()) {
    // A message, when there is one, takes the place of the status text. Otherwise the path is put
    // after the directory, since it was made with an empty prefix.
    if (!written.message.empty()) return context.ReportFailure(directory + ": " + written.message);
    return context.ReportStatus(directory + "/" + written.path, written.status);
  }
  context.out << "swdb sample: " << static_cast<int64_t>(counts.broadcasts) << " broadcasts and "
              << static_cast<int64_t>(counts.dx_airings) << " DX airings written to " << directory
              << "\n";
  return kExitOk;
}

}  // namespace tools
