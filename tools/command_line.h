// The options and plain arguments of one swdb command.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/swdb_context.h"

namespace tools {

struct KnownOption {
  const char* name;  // with its leading "--"
  bool takes_value;
};

struct ParsedArguments {
  std::vector<std::string> positional;
  // Every option given, in command-line order, with its value ("" for a
  // flag).
  std::vector<std::pair<std::string, std::string>> options;

  bool Has(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;
};

// Every argument that begins with "--" must be one of options; one that
// takes a value takes the next argument. false with error set otherwise.
bool ParseArguments(const std::vector<std::string>& arguments,
                    const std::vector<KnownOption>& options, ParsedArguments& parsed,
                    std::string& error);

// ParseArguments for the named command; a refusal is reported as
// "swdb: COMMAND: WHY" on err and answers false.
bool ParseCommandArguments(SwdbContext& context, const std::string& command,
                           const std::vector<std::string>& arguments,
                           const std::vector<KnownOption>& options, ParsedArguments& parsed);

}  // namespace tools
