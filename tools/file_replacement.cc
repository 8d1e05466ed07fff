/*
 * Carries a rebuild from a user's path to the replaced files. The located directory and name feed
 * the search for indexes, whose RebuiltIndex entries then pass through key compilation and
 * building. Each finished index adds a pair of temporary and final name to the replacements that
 * the switch takes. The key expression in each entry's description starts empty here and must be
 * filled in before the keys are compiled. Failures are reported where they happen, so a caller
 * only has to stop.
 */
#include "tools/file_replacement.h"

#include <algorithm>

#include "console/file_directory.h"
#include "db/database.h"
#include "tools/index_build.h"

namespace tools {

bool LocateDataFile(SwdbContext& context, const std::string& data_path, std::string& directory,
                    std::string& data_name) {
  std::string name;
  directory = console::ResolvedDirectoryOf(context.start_directory, data_path, name);
  if (directory.empty()) {
    context.ReportStatus(data_path, table::kPathNotFound);
    return false;
  }
  table::StatusCode status = static_cast<table::StatusCode>(
      console::EnterDirectoryOf(context.start_directory, data_path, name));
  // The name rule runs only once the directory was entered, so a directory failure is reported
  // ahead of a bad name.
  if (status == 0) status = table::ParseFileName(name, ".DBF", data_name);
  if (status != 0) {
    context.ReportStatus(data_path, status);
    return false;
  }
  return true;
}

int LockForReplacement(SwdbContext& context, db::FileSwitch& swap, const std::string& data_name,
                       const std::vector<std::string>& index_names) {
  std::vector<std::string> finals = {data_name};
  finals.insert(finals.end(), index_names.begin(), index_names.end());
  const db::Outcome locked = swap.Lock(finals);
  // Printed before the outcome is tested, so the notices also appear when the lock is refused.
  for (const std::string& notice : swap.notices()) context.err << "swdb: " << notice << "\n";
  if (locked.ok()) return kExitOk;
  // An outcome without a message is described by its path and status; one with a message is
  // reported in those words alone.
  if (locked.message.empty()) return context.ReportStatus(locked.path, locked.status);
  return context.ReportFailure(locked.message);
}

bool FindRebuiltIndexes(SwdbContext& context, const std::string& command,
                        const ParsedArguments& parsed, const std::string& data_path,
                        const std::string& directory, const std::string& data_name,
                        PairIndexes pairs, std::vector<RebuiltIndex>& indexes) {
  // Compares names after the name rule, so two spellings of one index that parse to the same name
  // are rebuilt once.
  auto listed = [&](const std::string& name) {
    return std::any_of(indexes.begin(), indexes.end(),
                       [&](const RebuiltIndex& index) { return index.name == name; });
  };
  for (const std::string& path : parsed.Values("--index")) {
    RebuiltIndex index{path, "", {}, ""};
    std::string name;
    // Resolved directories are compared, not the paths as typed.
    if (console::ResolvedDirectoryOf(context.start_directory, path, name) != directory) {
      context.ReportUsage(command + ": " + path + " is not in the directory of " + data_path);
      return false;
    }
    if (const table::StatusCode status = table::ParseFileName(name, ".NDX", index.name)) {
      context.ReportStatus(path, status);
      return false;
    }
    if (!listed(index.name)) indexes.push_back(index);
  }
  if (pairs == PairIndexes::kWhenNoneNamed && !indexes.empty()) return true;
  const size_t slash = data_path.rfind('/');
  // Keeps the user's spelling for reports: "data/X.DBF" gives "data/", while a bare name gives
  // nothing.
  const std::string shown_directory =
      slash == std::string::npos ? "" : data_path.substr(0, slash + 1);
  for (const std::string& kept : db::KeptIndexesOf(data_name)) {
    // An answer other than 1 passes the index over without a report.
    if (!listed(kept) && context.system.FileExists(directory + kept) == 1) {
      indexes.push_back({shown_directory + kept, kept, {}, ""});
    }
  }
  return true;
}

bool CompileRebuiltKeys(SwdbContext& context, table::FileHandle data, const std::string& data_path,
                        std::vector<RebuiltIndex>& indexes) {
  for (RebuiltIndex& index : indexes) {
    table::StatusCode status = 0;
    table::HostString result_type;
    context.expressions.CompileExpression(data, status, index.description.key_expression,
                                          index.compiled_key, result_type);
    if (status != 0) {
      context.ReportStatus(index.path, status);
      context.ReportFailure(index.path + ": its key does not fit " + data_path +
                            ": nothing was changed");
      return false;
    }
  }
  return true;
}

int BuildRebuiltIndexes(SwdbContext& context, db::FileSwitch& swap, table::FileHandle data,
                        const std::string& data_path, const std::vector<RebuiltIndex>& indexes,
                        std::vector<db::Replacement>& replacements) {
  for (const RebuiltIndex& index : indexes) {
    std::string temporary;
    if (const int error = swap.CreateTemporary(index.name, temporary)) {
      return context.ReportStatus(index.path, static_cast<table::StatusCode>(error));
    }
    int64_t entries = 0;
    if (const int built = WriteIndexFile(context, data, data_path, index.path, temporary,
                                         index.compiled_key, index.description, entries);
        built != kExitOk) {
      return built;
    }
    // Appended only after the index was written whole, so a failed build adds no pair for its
    // temporary file.
    replacements.push_back({temporary, index.name});
  }
  return kExitOk;
}

int SwitchFiles(SwdbContext& context, db::FileSwitch& swap,
                const std::vector<db::Replacement>& replacements, const std::string& data_path) {
  const db::Outcome switched = swap.Switch(replacements);
  for (const std::string& notice : swap.notices()) context.err << "swdb: " << notice << "\n";
  if (switched.ok()) return kExitOk;
  if (!switched.message.empty()) return context.ReportFailure(switched.message);
  // Without a message two reports follow: the status of the file that failed, then the line that
  // names the data file.
  context.ReportStatus(switched.path, switched.status);
  return context.ReportFailure(data_path + ": nothing was changed");
}

// Zero takes the second form, as in "0 records".
std::string Plural(uint64_t count, const char* one, const char* more) {
  return std::to_string(count) + " " + (count == 1 ? one : more);
}

}  // namespace tools
