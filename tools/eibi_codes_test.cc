/*
 * Checks how the EiBi read-me is parsed into code tables, the table built into the program, the
 * shortening of target names, and the replacing of codes by names in a broadcast row. ReadMeCodes
 * parses one sample text that the parser test and the naming test both start from, so a changed
 * line in the sample can move expectations in either. The comparison with the shared read-me works
 * on real files and runs the Python generator; it skips where the read-me or the interpreter is
 * absent.
 */
#include "tools/eibi_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tools/database_test_util.h"

namespace tools {
namespace {

using testing::ReadWholeFile;

// SWB_SOURCE_DIR has to expand to a string literal, since it is joined to the rest of the path at
// compile time.
const std::string kSharedCodes = SWB_SOURCE_DIR "/../shared/data/eibi-codes.txt";

// A read-me with the awkward lines of the real one: the contents listing
// the headings before the sections, prose and continuation lines, tabs
// and two blanks between code and name, and the sites' many forms.
const std::string kReadMe =
    "How to use the lists.\r\n"
    "A) Conditions of use.\r\n"
    "   I)   Language codes.\r\n"
    "   II)  Country codes.\r\n"
    "D) Codes used.\r\n"
    "   I) Lanuage codes.\r\n"
    "   Numbers are number of speakers. 4m = 4 millions.\r\n"
    "   -TS   Time Signal Station                         [Zeitzeichensender]\r\n"
    "   E     English\r\n"
    "   F     French                                            [Franzoesisch]\r\n"
    "   AR    Armenian: Armenia (3m), USA (1m)\r\n"
    "         AR-W: Western, AR-E: Eastern\r\n"
    "   BE    Bengali/Bangla: Bangladesh (100m)\r\n"
    "   CA    Cantonese / Yue  (South China 50m)\r\n"
    "   GUA   Guaran\xED (Paraguay)\r\n"
    "   HI    Hindi: India (180m)\r\n"
    "   UR    Urdu\r\n"
    "   Vn    Vernacular = local languages (maybe various)\r\n"
    "   VN    Vietnamese\r\n"
    "   E     Second English, left out\r\n"
    "   II) Country codes.\r\n"
    "   Countries are referred to by their ITU code. Here is a list:\r\n"
    "   CHN\tChina (People's Republic)\r\n"
    "   CME\tCameroon\r\n"
    "   DRC  Democratic Republic of Congo (capital Kinshasa)\r\n"
    "   KRE\tKorea, North\r\n"
    "   RUS\tRussian Federation\r\n"
    "   III) Target-area codes.\r\n"
    "   Af  - Africa\r\n"
    "   Am  - America(s)\r\n"
    "   C.. - Central ..\r\n"
    "   FE  - Far East\r\n"
    "   ME  - Middle East\r\n"
    "   N.. - North ..\r\n"
    "   SEA - South East Asia\r\n"
    "   Alternatively, ITU country codes may be used.\r\n"
    "   IV) Transmitter site codes.\r\n"
    "   Example: A BBC broadcast relayed from Samara would be \"/RUS-s\".\r\n"
    "   ARS: Riyadh 24N30-46E23 except j-Jeddah 21N32-39E10\r\n"
    "   BLR: Minsk-Sasnovy 53N56-27E34 except:\r\n"
    "        b - Brest 52N20-23E35 (5kW)\r\n"
    "   BOT: VoA: Mopeng Hill 21S57-27E39\r\n"
    "   CHN: a-Baoji 34N30-107E10 (5x100kW)\r\n"
    "        B-Beijing 39N55-116E25\r\n"
    "        b-Beijing 39N57-116E27\r\n"
    "        603-Guangdong 684-Dongfang 1296-Kunming\r\n"
    "        Regional Stations: Fuzhou:26N06-119E24\r\n"
    "   OMA: Radio Oman: t-Thumrait 17N38-53E56\r\n"
    "                    s-Seeb 23N40-58E10\r\n"
    "        BBC: A'Seela 21N57-59E27\r\n"
    "   PHL: x-Tinang-2(portable) 15N21-120E38 (50kW)\r\n"
    "        1143,1170-Poro 16N26-120E17\r\n"
    "   RUS: m-Moscow/Moskva 55N45-37E18 \r\n"
    "        n-Novosibirsk (Oyash) 55N31-83E45 except for DW:\r\n"
    "          Novosibirsk City 55N04-82E58\r\n"
    "        s-Samara (Zhygulevsk) 53N17-50E15\r\n"
    "        se-Serpukhov [actually Noginsk] 54N54-37E25\r\n"
    "   UKR: Kiev/Brovary 50N31-30E46 except:\r\n"
    "        L-Lviv (Krasne) (Russian name: Lvov) 49N51-24E40\r\n"
    "        657-Chernivtsi. 936-Krasne.\r\n"
    "E) Other things.\r\n"
    "   X     Not a language\r\n"
    "   ZZZ: Not a site\r\n";

// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. After a
// failed parse the caller therefore goes on with whatever codes holds, and its own checks fail
// too.
EibiCodes ReadMeCodes() {
  EibiCodes codes;
  std::string error;
  EXPECT_TRUE(ParseEibiCodes(kReadMe, codes, error)) << error;
  return codes;
}

TEST(ParseEibiCodesTest, ReadsEveryKindOfEntry) {
  const EibiCodes codes = ReadMeCodes();
  // Whole maps are compared, so an entry too many fails just as a missing one does. The second "E"
  // line must not replace "English", the "AR-W" continuation line must add nothing, and "X" after
  // heading E) lies outside the sections. The sample's byte ED is Latin-1 and has to arrive as A1,
  // the same letter in CP437.
  EXPECT_EQ(codes.languages, (std::map<std::string, std::string>{
                                 {"-TS", "Time Signal Station"},
                                 {"E", "English"},
                                 {"F", "French"},
                                 {"AR", "Armenian"},
                                 {"BE", "Bengali"},
                                 {"CA", "Cantonese"},
                                 {"GUA", "Guaran\xA1"},  // CP437 í
                                 {"HI", "Hindi"},
                                 {"UR", "Urdu"},
                                 {"Vn", "Vernacular = local languages"},
                                 {"VN", "Vietnamese"},
                             }));
  // A remark in brackets is cut, so "China (People's Republic)" gives "China", but a comma stays,
  // as in "Korea, North". Tab and blanks separate code and name equally well.
  EXPECT_EQ(codes.countries, (std::map<std::string, std::string>{
                                 {"CHN", "China"},
                                 {"CME", "Cameroon"},
                                 {"DRC", "Democratic Republic of Congo"},
                                 {"KRE", "Korea, North"},
                                 {"RUS", "Russian Federation"},
                             }));
  // The bracket need not follow a blank: "America(s)" gives "America".
  EXPECT_EQ(codes.areas, (std::map<std::string, std::string>{
                             {"Af", "Africa"},
                             {"Am", "America"},
                             {"FE", "Far East"},
                             {"ME", "Middle East"},
                             {"SEA", "South East Asia"},
                         }));
  // Codes written with dots go into a map of their own, with the dots gone from code and name:
  // "C.. - Central .." becomes C and "Central". The naming test relies on them for targets such as
  // "NAm".
  EXPECT_EQ(codes.prefixes, (std::map<std::string, std::string>{{"C", "Central"}, {"N", "North"}}));
  using Site = std::pair<std::string, std::string>;
  // The key is the country and the site's code, which is empty for the site a country's line names
  // without one: the ARS line yields both "" and "j". Case counts, as B and b of CHN show, and
  // "1143,1170-Poro" makes two entries. "Minsk-Sasnovy" keeps its hyphen while
  // "Tinang-2(portable)" ends before it. Lines without a code of their own, such as "Novosibirsk
  // City", must neither add an entry nor change the one above.
  EXPECT_EQ(codes.sites, (std::map<Site, std::string>{
                             {{"ARS", ""}, "Riyadh"},        {{"ARS", "j"}, "Jeddah"},
                             {{"BLR", ""}, "Minsk-Sasnovy"}, {{"BLR", "b"}, "Brest"},
                             {{"BOT", ""}, "Mopeng Hill"},   {{"CHN", "a"}, "Baoji"},
                             {{"CHN", "B"}, "Beijing"},      {{"CHN", "b"}, "Beijing"},
                             {{"CHN", "603"}, "Guangdong"},  {{"CHN", "684"}, "Dongfang"},
                             {{"CHN", "1296"}, "Kunming"},   {{"OMA", "t"}, "Thumrait"},
                             {{"OMA", "s"}, "Seeb"},         {{"PHL", "x"}, "Tinang"},
                             {{"PHL", "1143"}, "Poro"},      {{"PHL", "1170"}, "Poro"},
                             {{"RUS", "m"}, "Moscow"},       {{"RUS", "n"}, "Novosibirsk"},
                             {{"RUS", "s"}, "Samara"},       {{"RUS", "se"}, "Serpukhov"},
                             {{"UKR", ""}, "Kiev"},          {{"UKR", "L"}, "Lviv"},
                             {{"UKR", "657"}, "Chernivtsi"}, {{"UKR", "936"}, "Krasne"},
                         }));
}

// The four texts are an empty one, prose alone, a well-formed entry with no section heading before
// it, and proper headings with no entry below them. Each must fail and say why.
TEST(ParseEibiCodesTest, ATextWithoutCodesIsRefused) {
  for (const char* text : {"", "How to use the lists.\n", "   E     English\n",
                           "D) Codes used.\n   I) Language codes.\n   only prose here\n"}) {
    // Fresh for each text, so that a message left by the one before cannot satisfy the check on
    // error.
    EibiCodes codes;
    std::string error;
    EXPECT_FALSE(ParseEibiCodes(text, codes, error)) << text;
    EXPECT_NE(error, "") << text;
  }
}

// The tables built in are those the same rules read from the edition kept
// with the sources, and the generator writes what is checked in.
TEST(ParseEibiCodesTest, TheBuiltInTableIsTheSharedReadMe) {
  // The read-me lies beside the source directory, not inside it, so a copy of that directory alone
  // skips here instead of failing.
  if (!std::filesystem::exists(kSharedCodes)) GTEST_SKIP() << "no read-me at " << kSharedCodes;
  EibiCodes parsed;
  std::string error;
  ASSERT_TRUE(ParseEibiCodes(ReadWholeFile(kSharedCodes), parsed, error)) << error;
  const EibiCodes built_in = EibiCodesOf(BuiltInEibiCodeTable());
  // Equality alone would also hold if both sides had lost the same entries; these lower bounds
  // catch a large loss.
  EXPECT_GT(built_in.languages.size(), 400u);
  EXPECT_GT(built_in.sites.size(), 200u);
  // The single maps are compared again below so that a failure shows which one differs and how.
  // prefixes has no such comparison of its own.
  EXPECT_TRUE(parsed == built_in);
  EXPECT_EQ(parsed.languages, built_in.languages);
  EXPECT_EQ(parsed.countries, built_in.countries);
  EXPECT_EQ(parsed.areas, built_in.areas);
  EXPECT_EQ(parsed.sites, built_in.sites);

  // The generator writes into the build directory, so the checked-in table is only ever read here.
  const std::filesystem::path generated =
      std::filesystem::path(SWB_BINARY_DIR) / "eibi_code_table_test.cc";
  // Only the script's standard output is dropped; its error messages still reach the test log.
  const std::string command = "/usr/bin/python3 " SWB_SOURCE_DIR "/scripts/eibi_codes.py " +
                              kSharedCodes + " " + generated.string() + " >/dev/null";
  // Placed after the table comparisons, so those still count on a machine without Python.
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both generated files in full. As
  // an EXPECT it also lets the removal below run, whereas a failed ASSERT above ends the test
  // before it.
  EXPECT_TRUE(ReadWholeFile(generated) == ReadWholeFile(SWB_SOURCE_DIR "/tools/eibi_code_table.cc"))
      << "tools/eibi_code_table.cc is not what scripts/eibi_codes.py writes";
  std::filesystem::remove(generated);
}

// Compass words in a row join into one group of letters: "South East Asia" gives "SE Asia". A
// compass word standing alone stays, but one after another word is shortened too, as in "Korea,
// N". Only whole words count, so "Northwest" is left as it is, and "Middle" becomes "Mid" rather
// than a letter.
TEST(TargetStyleTest, CompassWordsBeforeAnotherWordBecomeLetters) {
  static const struct {
    const char* name;
    const char* styled;
  } kCases[] = {
      {"Europe", "Europe"},
      {"North America", "N America"},
      {"South East Asia", "SE Asia"},
      {"Eastern North America", "EN America"},
      {"Central Africa", "C Africa"},
      {"Middle East", "Mid East"},
      {"Far East", "Far East"},
      {"Korea, North", "Korea, N"},
      {"South Africa", "S Africa"},
      {"North", "North"},
      {"Northwest Passage", "Northwest Passage"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(TargetStyle(c.name), c.styled) << c.name;
}

// A target is looked up whole first and split into prefix and area only after that: "NAm" gives "N
// America", but "SAm" stays because the sample has no "S.." line. A site with a slash brings its
// own country, so "/RUS-s" is Samara although the row says G; a bare "b" is looked up under the
// row's country. One unknown language leaves the whole list alone, as "E,XX" shows. "Hindi/Urdu"
// keeps its full names, while "F,E" is cut to three letters each.
TEST(NameEibiCodesTest, CodesBecomeNamesAndUnknownCodesStay) {
  static const struct {
    const char* language;
    const char* target;
    const char* site;
    const char* country;
    const char* named_language;
    const char* named_target;
    const char* named_site;
  } kCases[] = {
      {"E", "Af", "m", "RUS", "English", "Africa", "Moscow"},
      {"VN", "SEA", "/RUS-s", "G", "Vietnamese", "SE Asia", "Samara"},
      {"Vn", "FE", "/UKR", "D", "Vernacular = local languages", "Far East", "Kiev"},
      {"HI,UR", "NAm", "b", "CHN", "Hindi/Urdu", "N America", "Beijing"},
      {"F,E", "CAf", "B", "CHN", "Fre/Eng", "C Africa", "Beijing"},
      {"-TS,E", "ME", "603", "CHN", "Tim/Eng", "Mid East", "Guangdong"},
      {"E,XX", "CHN", "/CHN-a", "USA", "E,XX", "China", "Baoji"},
      {"XX", "KRE", "z", "RUS", "XX", "Korea, N", "z"},
      {"e", "CME", "/RUS", "RUS", "e", "Cameroon", "/RUS"},  // ITU before the prefix rule
      {"E,", "NFE", "/XYZ-m", "RUS", "E,", "N Far East", "/XYZ-m"},
      {"", "SAm", "", "RUS", "", "SAm", ""},
      {"CA", "", "t", "OMA", "Cantonese", "", "Thumrait"},
  };
  const EibiCodes codes = ReadMeCodes();
  for (const auto& c : kCases) {
    // A new row for each case, since NameEibiCodes overwrites the codes in place.
    Broadcast row;
    row.language = c.language;
    row.target = c.target;
    row.site = c.site;
    row.country = c.country;
    row.station = "Station";
    NameEibiCodes(codes, row);
    EXPECT_EQ(row.language, c.named_language) << c.language;
    EXPECT_EQ(row.target, c.named_target) << c.target;
    EXPECT_EQ(row.site, c.named_site) << c.site;
    // The country must stay a code even where the tables have a name for it, as they do for RUS.
    EXPECT_EQ(row.country, c.country);
    EXPECT_EQ(row.station, "Station");
  }
}

}  // namespace
}  // namespace tools
