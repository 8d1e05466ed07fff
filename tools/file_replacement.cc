#include "tools/file_replacement.h"

#include "console/file_directory.h"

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
  for (const std::string& notice : swap.notices()) context.err << "swdb: " << notice << "\n";
  if (locked.ok()) return kExitOk;
  if (locked.message.empty()) return context.ReportStatus(locked.path, locked.status);
  return context.ReportFailure(locked.message);
}

}  // namespace tools
