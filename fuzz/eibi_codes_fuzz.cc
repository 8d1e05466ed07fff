// Arbitrary bytes as a newer edition of the publisher's read-me (swdb
// import-eibi --codes). Reading it either finds no codes and says so, or
// gives codes and names that are never empty and never begin or end in a
// blank; naming a row's codes from them keeps its other fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/require.h"
#include "tools/eibi_codes.h"

namespace {

bool Trimmed(const std::string& text) {
  return !text.empty() && text.front() != ' ' && text.back() != ' ' && text.front() != '\t' &&
         text.back() != '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  tools::EibiCodes codes;
  std::string error;
  if (!tools::ParseEibiCodes(bytes, codes, error)) {
    Require(!error.empty());
    return 0;
  }
  for (const auto* table : {&codes.languages, &codes.countries, &codes.areas, &codes.prefixes}) {
    for (const auto& [code, name] : *table) Require(Trimmed(code) && Trimmed(name));
  }
  for (const auto& [key, name] : codes.sites) Require(!key.first.empty() && Trimmed(name));

  // Rows made of the codes found, and of a code next to each.
  for (const auto& [key, name] : codes.sites) {
    tools::Broadcast row;
    row.country = key.first;
    row.station = "Station";
    row.language = codes.languages.empty() ? "E,F" : codes.languages.begin()->first + ",E";
    row.target = codes.areas.empty() ? "NAm" : "N" + codes.areas.begin()->first;
    row.site = "/" + key.first + "-" + key.second;
    tools::NameEibiCodes(codes, row);
    Require(row.country == key.first && row.station == "Station");
    Require(row.site == name);
  }
  return 0;
}
