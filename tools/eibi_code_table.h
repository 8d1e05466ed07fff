// The publisher's code list as scripts/eibi_codes.py reads it from the
// read-me of its schedule lists: the tables of the generated
// tools/eibi_code_table.cc, every text ISO-8859-1 as in the read-me.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>

namespace tools {

struct EibiCodeEntry {
  const char* code;
  const char* name;
};

// A transmitter site: its country's ITU code, its code there ("" for the
// country's main site) and its name.
struct EibiSiteEntry {
  const char* country;
  const char* code;
  const char* name;
};

struct EibiCodeTable {
  std::span<const EibiCodeEntry> languages;
  std::span<const EibiCodeEntry> countries;  // by ITU code
  std::span<const EibiCodeEntry> areas;      // target areas
  // The letters of the prefix rule ("N" + "Am") with the word each stands
  // for ("North").
  std::span<const EibiCodeEntry> prefixes;
  std::span<const EibiSiteEntry> sites;
};

// The tables generated from the edition of the read-me kept with the
// program's sources.
const EibiCodeTable& BuiltInEibiCodeTable();

}  // namespace tools
