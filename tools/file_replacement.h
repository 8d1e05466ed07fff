// What the commands that rebuild a whole database (pack, repair) share:
// where the data file is, the indexes to rebuild, the locks of the switch
// that will replace its files, the new indexes and the switch itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/file_switch.h"
#include "tools/command_line.h"
#include "tools/swdb_context.h"
#include "tools/swdb_files.h"

namespace tools {

// The resolved directory (with a final "/") of the data file at data_path
// and its name there after the name rule; the directory becomes the
// current one. Reports and returns false when either cannot be had.
bool LocateDataFile(SwdbContext& context, const std::string& data_path, std::string& directory,
                    std::string& data_name);

// Locks the data file and the indexes through swap, before anything is
// read, so that none changes meanwhile and none is replaced under another
// program; the switch's notices go to stderr. kExitOk, or the exit status
// after reporting why not.
int LockForReplacement(SwdbContext& context, db::FileSwitch& swap, const std::string& data_name,
                       const std::vector<std::string>& index_names);

// An index of the database being rebuilt.
struct RebuiltIndex {
  std::string path;  // as the user named it, or the data file's directory and its name
  std::string name;  // in the directory, after the name rule
  IndexDescription description;
  table::HostString compiled_key;
};

// Which of the data file's pair indexes that exist are rebuilt besides
// those named with --index.
enum class PairIndexes {
  kAlways,         // every one not named
  kWhenNoneNamed,  // all of them, but only when none is named
};

// The indexes to rebuild: those named, which must lie in the data file's
// directory (each once), then the pair indexes as pairs says. command
// names the command in a usage report. False after reporting why not.
bool FindRebuiltIndexes(SwdbContext& context, const std::string& command,
                        const ParsedArguments& parsed, const std::string& data_path,
                        const std::string& directory, const std::string& data_name,
                        PairIndexes pairs, std::vector<RebuiltIndex>& indexes);

// Compiles every index's key against the open data file. False after
// reporting the first that does not fit.
bool CompileRebuiltKeys(SwdbContext& context, table::FileHandle data, const std::string& data_path,
                        std::vector<RebuiltIndex>& indexes);

// Builds every index from the open data file under a temporary name of
// swap (in the current directory, the data file's), adding each to
// replacements. kExitOk, or the exit status after reporting why not.
int BuildRebuiltIndexes(SwdbContext& context, db::FileSwitch& swap, table::FileHandle data,
                        const std::string& data_path, const std::vector<RebuiltIndex>& indexes,
                        std::vector<db::Replacement>& replacements);

// Replaces the files through swap, its notices to stderr. kExitOk, or the
// exit status after reporting that nothing was changed.
int SwitchFiles(SwdbContext& context, db::FileSwitch& swap,
                const std::vector<db::Replacement>& replacements, const std::string& data_path);

// "1 record", "2 records".
std::string Plural(uint64_t count, const char* one, const char* more);

// Closes an open data file when it goes out of scope, if it is still open.
struct DataFileCloser {
  table::TableEngine& tables;
  table::FileHandle& handle;
  ~DataFileCloser() { CloseFile(tables, handle, false); }
};

}  // namespace tools
