/*
 * Sorts the arguments of a command into plain ones and options, checked against the options the
 * command knows. Repeated options are all kept in the order given, so it is left to the command to
 * refuse a second one.
 */
#include "tools/command_line.h"

namespace tools {

bool ParsedArguments::Has(const std::string& name) const {
  for (const auto& option : options) {
    if (option.first == name) return true;
  }
  return false;
}

// Empty when the option was not given; a flag yields one empty string for each time it was given.
std::vector<std::string> ParsedArguments::Values(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& option : options) {
    if (option.first == name) values.push_back(option.second);
  }
  return values;
}

// Results are appended to parsed, and whatever was read before an error stays there.
bool ParseArguments(const std::vector<std::string>& arguments,
                    const std::vector<KnownOption>& options, ParsedArguments& parsed,
                    std::string& error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    if (argument.rfind("--", 0) != 0) {
      parsed.positional.push_back(argument);
      continue;
    }
    const KnownOption* known = nullptr;
    for (const KnownOption& candidate : options) {
      if (argument == candidate.name) known = &candidate;
    }
    if (known == nullptr) {
      error = "unknown option " + argument;
      return false;
    }
    if (!known->takes_value) {
      parsed.options.emplace_back(argument, "");
      continue;
    }
    if (i + 1 == arguments.size()) {
      error = "option " + argument + " needs a value";
      return false;
    }
    // The value is taken as it stands, even if it begins with "--": after "--type --unique" the
    // type is "--unique" and no flag is set.
    parsed.options.emplace_back(argument, arguments[++i]);
  }
  return true;
}

bool ParseCommandArguments(SwdbContext& context, const std::string& command,
                           const std::vector<std::string>& arguments,
                           const std::vector<KnownOption>& options, ParsedArguments& parsed) {
  std::string error;
  if (ParseArguments(arguments, options, parsed, error)) return true;
  context.ReportUsage(command + ": " + error);
  return false;
}

}  // namespace tools
