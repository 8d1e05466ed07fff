#include "tools/eibi_codes.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/import_eibi.h"
#include "tools/schedule_layout.h"

namespace tools {
namespace {

// Each step below is one rule of scripts/eibi_codes.py (its regular
// expression in the comment); the two must read every read-me alike.

enum class Section { kNone, kLanguages, kCountries, kAreas, kSites };

// A line that begins within its first kEntryColumns columns opens an
// entry; one indented further continues the entry above.
constexpr size_t kEntryColumns = 8;
// The first letters of each name of a combination of languages that does
// not fit the field together.
constexpr size_t kShortLanguage = 3;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(char c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

std::string_view StripBlanks(std::string_view text) {
  const size_t start = SkipBlanks(text, 0);
  size_t end = text.size();
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// ^[ \t]*([IVXL]+)\)  -> the numeral
bool MatchHeading(std::string_view line, std::string_view& numeral) {
  const size_t start = SkipBlanks(line, 0);
  size_t end = start;
  while (end < line.size() && std::string_view("IVXL").find(line[end]) != std::string_view::npos) {
    ++end;
  }
  if (end == start || end >= line.size() || line[end] != ')') return false;
  numeral = line.substr(start, end - start);
  return true;
}

// ^[A-Za-z]\)
bool IsClosing(std::string_view line) {
  return line.size() >= 2 && IsLetter(line[0]) && line[1] == ')';
}

Section SectionOf(std::string_view numeral) {
  if (numeral == "I") return Section::kLanguages;
  if (numeral == "II") return Section::kCountries;
  if (numeral == "III") return Section::kAreas;
  if (numeral == "IV") return Section::kSites;
  return Section::kNone;
}

// The code: the text up to the first blank, when one follows.
bool SplitCode(std::string_view body, std::string_view& code, size_t& after) {
  after = 0;
  while (after < body.size() && !IsBlank(body[after])) ++after;
  if (after == 0 || after == body.size()) return false;
  code = body.substr(0, after);
  return true;
}

// ^([^ \t]+)(?:\t| {2})[ \t]*([^ \t].*)$
bool MatchEntry(std::string_view body, std::string_view& code, std::string_view& description) {
  size_t at = 0;
  if (!SplitCode(body, code, at)) return false;
  if (body[at] == '\t') {
    at += 1;
  } else if (body.substr(at, 2) == "  ") {
    at += 2;
  } else {
    return false;
  }
  at = SkipBlanks(body, at);
  if (at == body.size()) return false;
  description = body.substr(at);
  return true;
}

// ^([^ \t]+)[ \t]+-[ \t]+([^ \t].*)$
bool MatchArea(std::string_view body, std::string_view& code, std::string_view& description) {
  size_t at = 0;
  if (!SplitCode(body, code, at)) return false;
  at = SkipBlanks(body, at);
  if (at == body.size() || body[at] != '-') return false;
  const size_t dash = at + 1;
  at = SkipBlanks(body, dash);
  if (at == dash || at == body.size()) return false;
  description = body.substr(at);
  return true;
}

// ^([A-Z]{1,3}):(?:[ \t]+(.*))?$
bool MatchCountry(std::string_view body, std::string_view& country, std::string_view& rest) {
  size_t at = 0;
  while (at < body.size() && IsUpper(body[at])) ++at;
  if (at == 0 || at > 3 || at == body.size() || body[at] != ':') return false;
  country = body.substr(0, at);
  const size_t colon = at + 1;
  at = SkipBlanks(body, colon);
  if (at == colon && colon != body.size()) return false;
  rest = body.substr(at);
  return true;
}

// [0-9]+(?:,[0-9]+)* from at: the end of the match, or at when none.
size_t MatchNumberCodes(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  if (end == at) return at;
  while (end + 1 < text.size() && text[end] == ',' && IsDigit(text[end + 1])) {
    end += 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
  }
  return end;
}

// [ \t]*\bexcept\b:?  at at: the end of the match, or at when none.
size_t MatchExcept(std::string_view text, size_t at) {
  constexpr std::string_view kExcept = "except";
  const size_t word = SkipBlanks(text, at);
  if (text.substr(word, kExcept.size()) != kExcept) return at;
  if (word > 0 && IsWordChar(text[word - 1])) return at;
  size_t end = word + kExcept.size();
  if (end < text.size() && IsWordChar(text[end])) return at;
  if (end < text.size() && text[end] == ':') ++end;
  return end;
}

// [ \t]+(?=[0-9]+(?:,[0-9]+)*-[A-Za-z])  at at: the end of the blanks, or at.
size_t MatchBeforeNumberCode(std::string_view text, size_t at) {
  const size_t end = SkipBlanks(text, at);
  if (end == at) return at;
  const size_t codes = MatchNumberCodes(text, end);
  if (codes == end || codes + 1 >= text.size() || text[codes] != '-' ||
      !IsLetter(text[codes + 1])) {
    return at;
  }
  return end;
}

// The text split at every match of matcher, each piece without its blanks.
template <typename Matcher>
std::vector<std::string_view> SplitAt(std::string_view text, Matcher matcher) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = matcher(text, at);
    if (end == at) {
      ++at;
      continue;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at = end;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string_view> SitePieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (const std::string_view part : SplitAt(text, MatchExcept)) {
    for (const std::string_view piece : SplitAt(part, MatchBeforeNumberCode)) {
      pieces.push_back(StripBlanks(piece));
    }
  }
  return pieces;
}

// ^[^:(]*:[ \t]*(?=[^0-9 \t]|$)  removed: a broadcaster's name before ":".
std::string_view WithoutBroadcaster(std::string_view piece) {
  const size_t colon = piece.find_first_of(":(");
  if (colon == std::string_view::npos || piece[colon] != ':') return piece;
  const size_t at = SkipBlanks(piece, colon + 1);
  if (at < piece.size() && IsDigit(piece[at])) return piece;
  return piece.substr(at);
}

// ^([A-Za-z]{1,3}|[0-9]+(?:,[0-9]+)*) ?- ?([^ \t].*)$
bool MatchSite(std::string_view piece, std::string_view& codes, std::string_view& rest) {
  size_t at = 0;
  while (at < piece.size() && IsLetter(piece[at])) ++at;
  if (at > 3) return false;
  if (at == 0) at = MatchNumberCodes(piece, 0);
  if (at == 0) return false;
  codes = piece.substr(0, at);
  if (at < piece.size() && piece[at] == ' ') ++at;
  if (at == piece.size() || piece[at] != '-') return false;
  ++at;
  if (at < piece.size() && piece[at] == ' ') ++at;
  if (at == piece.size() || IsBlank(piece[at])) return false;
  rest = piece.substr(at);
  return true;
}

// The text up to the first of stops, without blanks around it and without
// the "." and "-" it ends in.
std::string NameOf(std::string_view text, std::initializer_list<std::string_view> stops) {
  size_t end = text.size();
  for (const std::string_view stop : stops) {
    end = std::min(end, text.find(stop));
  }
  std::string_view name = StripBlanks(text.substr(0, end));
  while (!name.empty() && (IsBlank(name.back()) || name.back() == '.' || name.back() == '-')) {
    name.remove_suffix(1);
  }
  return std::string(name);
}

std::string TextName(std::string_view text) {
  return NameOf(text, {"(", "[", ":", "/", "\t", "  "});
}

std::string SiteName(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      text = text.substr(0, i);
      break;
    }
  }
  return NameOf(text, {"(", "[", ":", "/", "\t", "  ", ",", " - "});
}

template <typename Key>
void Add(std::map<Key, std::string>& table, Key key, std::string_view name) {
  if (!name.empty()) table.emplace(std::move(key), Latin1ToCp437(name));
}

void AddEntry(std::map<std::string, std::string>& table, std::string_view code,
              std::string_view name) {
  Add(table, Latin1ToCp437(code), name);
}

void AddSite(EibiCodes& codes, std::string_view country, std::string_view code,
             std::string_view name) {
  Add(codes.sites, std::make_pair(Latin1ToCp437(country), Latin1ToCp437(code)), name);
}

void ParseSiteLine(std::string_view line, std::string_view body, std::string& country,
                   EibiCodes& codes) {
  bool first = false;
  if (SkipBlanks(line, 0) < kEntryColumns) {
    std::string_view code, rest;
    country = MatchCountry(body, code, rest) ? std::string(code) : std::string();
    body = country.empty() ? std::string_view() : rest;
    first = true;
  }
  if (country.empty()) return;
  for (std::string_view piece : SitePieces(body)) {
    piece = WithoutBroadcaster(piece);
    std::string_view site_codes, rest;
    if (MatchSite(piece, site_codes, rest)) {
      const std::string name = SiteName(rest);
      size_t start = 0;
      while (true) {
        const size_t comma = site_codes.find(',', start);
        AddSite(codes, country, site_codes.substr(start, comma - start), name);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    } else if (first && !piece.empty()) {
      AddSite(codes, country, "", SiteName(piece));
    }
    first = false;
  }
}

const char* Abbreviation(std::string_view word) {
  static const struct {
    std::string_view word;
    const char* abbreviation;
  } kCompass[] = {
      {"North", "N"},   {"Northern", "N"}, {"South", "S"},   {"Southern", "S"}, {"East", "E"},
      {"Eastern", "E"}, {"West", "W"},     {"Western", "W"}, {"Central", "C"},  {"Middle", "Mid"},
  };
  for (const auto& entry : kCompass) {
    if (entry.word == word) return entry.abbreviation;
  }
  return nullptr;
}

std::string LanguageName(const EibiCodes& codes, const std::string& value) {
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    const auto found = codes.languages.find(value.substr(start, comma - start));
    if (found == codes.languages.end()) return value;
    names.push_back(found->second);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const auto joined = [&names](size_t letters) {
    std::string text;
    for (const std::string& name : names) {
      if (!text.empty()) text += '/';
      text += name.substr(0, letters);
    }
    return text;
  };
  const std::string whole = joined(std::string::npos);
  const size_t width = static_cast<size_t>(SwskedLayout().fields[kSwLanguage].length);
  return names.size() == 1 || whole.size() <= width ? whole : joined(kShortLanguage);
}

std::string TargetName(const EibiCodes& codes, const std::string& value) {
  if (const auto area = codes.areas.find(value); area != codes.areas.end()) {
    return TargetStyle(area->second);
  }
  if (const auto country = codes.countries.find(value); country != codes.countries.end()) {
    return TargetStyle(country->second);
  }
  for (const auto& [prefix, word] : codes.prefixes) {
    if (value.size() <= prefix.size() || !value.starts_with(prefix)) continue;
    if (const auto area = codes.areas.find(value.substr(prefix.size()));
        area != codes.areas.end()) {
      return TargetStyle(word + " " + area->second);
    }
  }
  return value;
}

std::string SiteNameOf(const EibiCodes& codes, const std::string& value,
                       const std::string& country) {
  if (value.empty()) return value;
  std::pair<std::string, std::string> key(country, value);
  if (value[0] == '/') {
    const size_t dash = value.find('-');
    key.first = value.substr(1, dash == std::string::npos ? std::string::npos : dash - 1);
    key.second = dash == std::string::npos ? "" : value.substr(dash + 1);
  }
  const auto site = codes.sites.find(key);
  return site == codes.sites.end() ? value : site->second;
}

}  // namespace

EibiCodes EibiCodesOf(const EibiCodeTable& table) {
  EibiCodes codes;
  const std::pair<std::span<const EibiCodeEntry>, std::map<std::string, std::string>*> lists[] = {
      {table.languages, &codes.languages},
      {table.countries, &codes.countries},
      {table.areas, &codes.areas},
      {table.prefixes, &codes.prefixes}};
  for (const auto& [entries, map] : lists) {
    for (const EibiCodeEntry& entry : entries) AddEntry(*map, entry.code, entry.name);
  }
  for (const EibiSiteEntry& site : table.sites) AddSite(codes, site.country, site.code, site.name);
  return codes;
}

bool ParseEibiCodes(std::string_view latin1, EibiCodes& codes, std::string& error) {
  codes = EibiCodes();
  Section section = Section::kNone;
  std::string country;
  size_t start = 0;
  while (start <= latin1.size()) {
    size_t end = latin1.find('\n', start);
    if (end == std::string_view::npos) end = latin1.size();
    std::string_view line = latin1.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view numeral;
    if (MatchHeading(line, numeral)) {
      section = SectionOf(numeral);
      country.clear();
      continue;
    }
    if (IsClosing(line)) {
      section = Section::kNone;
      continue;
    }
    const std::string_view body = StripBlanks(line);
    if (section == Section::kNone || body.empty()) continue;
    const bool opens = SkipBlanks(line, 0) < kEntryColumns;
    std::string_view code, description;
    switch (section) {
      case Section::kLanguages:
      case Section::kCountries:
        if (opens && MatchEntry(body, code, description)) {
          AddEntry(section == Section::kLanguages ? codes.languages : codes.countries, code,
                   TextName(description));
        }
        break;
      case Section::kAreas:
        if (opens && MatchArea(body, code, description)) {
          if (code.size() > 2 && code.ends_with("..")) {
            const size_t blank = description.find_first_of(" \t");
            AddEntry(codes.prefixes, code.substr(0, code.size() - 2), description.substr(0, blank));
          } else {
            AddEntry(codes.areas, code, TextName(description));
          }
        }
        break;
      case Section::kSites:
        ParseSiteLine(line, body, country, codes);
        break;
      case Section::kNone:
        break;
    }
  }
  if (codes.languages.empty() && codes.countries.empty() && codes.areas.empty() &&
      codes.prefixes.empty() && codes.sites.empty()) {
    error =
        "holds no codes (no language, country, target-area or site codes under headings "
        "I) to IV) as in the publisher's read-me)";
    return false;
  }
  return true;
}

std::string TargetStyle(std::string_view name) {
  std::vector<std::string_view> words;
  for (size_t start = 0;;) {
    const size_t blank = name.find(' ', start);
    words.push_back(name.substr(start, blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  std::string styled;
  bool after_initial = false;  // styled ends in a compass letter
  for (size_t i = 0; i < words.size(); ++i) {
    const char* abbreviation = Abbreviation(words[i]);
    const bool qualifies = i + 1 < words.size() || (i > 0 && words[i - 1].ends_with(','));
    if (abbreviation != nullptr && qualifies) {
      const bool initial = abbreviation[1] == '\0';
      if (!(initial && after_initial) && i > 0) styled += ' ';
      styled += abbreviation;
      after_initial = initial;
    } else {
      if (i > 0) styled += ' ';
      styled += words[i];
      after_initial = false;
    }
  }
  return styled;
}

void NameEibiCodes(const EibiCodes& codes, Broadcast& row) {
  if (!row.language.empty()) row.language = LanguageName(codes, row.language);
  row.target = TargetName(codes, row.target);
  row.site = SiteNameOf(codes, row.site, row.country);
}

}  // namespace tools
