/*
 * Carries one change to a record from the command line to the database layer. Editing and
 * appending share ChangeRecord, where record number 0 means a new record: it checks the index
 * names, opens the database, gets an image, lets the caller's edit alter it and hands it to
 * ApplyChange. Failures on the way are reported where they occur and come back as an exit status,
 * so callers only pass that on.
 */
#include "tools/record_write_back.h"

#include "console/file_directory.h"
#include "tools/swdb_files.h"
#include "tools/swdb_text.h"

namespace tools {

// An outcome without a message is reported by its path and status; a message is printed as it
// stands.
int ReportOutcome(SwdbContext& context, const db::Outcome& outcome) {
  if (outcome.message.empty()) return context.ReportStatus(outcome.path, outcome.status);
  context.err << "swdb: " << outcome.message << "\n";
  return kExitFailure;
}

namespace {

// EditRecord of record_number, or with record_number 0 AppendRecord, which
// then receives the new record's number.
int ChangeRecord(SwdbContext& context, const std::string& data_path,
                 table::RecordNumber& record_number, const std::vector<std::string>& index_paths,
                 const RecordEdit& edit, EditDone& done) {
  done = EditDone();
  // One index named twice is a slip of the command line, not a request.
  std::vector<std::string> identities;
  for (const std::string& path : index_paths) {
    std::string name;
    std::string prepared;
    const std::string directory = console::ResolvedDirectoryOf(context.start_directory, path, name);
    // A name that cannot be resolved is passed over here and left for Open to deal with.
    if (directory.empty() || table::ParseFileName(name, ".NDX", prepared) != 0) continue;
    for (const std::string& identity : identities) {
      if (identity == directory + prepared) {
        return context.ReportUsage(path + ": the same index is named twice");
      }
    }
    identities.push_back(directory + prepared);
  }
  db::Database database(context.journal, context.tables, context.expressions,
                        context.start_directory);
  const db::Outcome opened = database.Open(data_path, index_paths, db::Access::kWrite);
  // Notices are printed before the outcome is looked at, so they appear even when the open is
  // refused.
  for (const std::string& notice : database.notices()) context.err << "swdb: " << notice << "\n";
  if (!opened.ok()) return ReportOutcome(context, opened);
  for (const db::IndexInfo& index : database.indexes()) {
    // Without a compiled key the index entry for the changed record could not be worked out, so a
    // named index in that state stops the command before anything is written.
    if (index.named && index.compiled_key.empty()) {
      return context.ReportStatus(
          index.path, index.compile_status != 0 ? index.compile_status : table::kFieldNameError);
    }
  }
  table::StatusCode status = 0;
  table::HostString image;
  if (record_number == 0) {
    FileInfo info;
    status = ReadFileInfo(context.tables, database.data_handle(), info);
    // Blanks throughout make every field empty and also the deletion byte, which marks the record
    // as not deleted.
    image.assign(static_cast<size_t>(info.record_length), ' ');
  } else {
    context.tables.ReadRecord(database.data_handle(), status, record_number, image);
  }
  if (status != 0) return context.ReportStatus(data_path, status);
  const table::HostString old_image = image;
  // A refused edit ends here, before ApplyChange, so the record stays as it was.
  if (const int edited = edit(database.data_handle(), image); edited != kExitOk) return edited;
  // Taken before ApplyChange, which gives record_number the new record's number and so ends the
  // test for 0.
  const bool appending = record_number == 0;
  const db::Outcome changed = database.ApplyChange(record_number, image, &done.moved_indexes);
  if (!changed.ok()) return ReportOutcome(context, changed);
  // An appended record counts as written even if the edit left it blank.
  done.written = appending || image != old_image;
  const db::Outcome closed = database.Close();
  return closed.ok() ? kExitOk : ReportOutcome(context, closed);
}

}  // namespace

int EditRecord(SwdbContext& context, const std::string& data_path,
               table::RecordNumber record_number, const std::vector<std::string>& index_paths,
               const RecordEdit& edit, EditDone& done) {
  // The number must be 1 or more, since 0 would append a record instead.
  return ChangeRecord(context, data_path, record_number, index_paths, edit, done);
}

int AppendRecord(SwdbContext& context, const std::string& data_path,
                 const std::vector<std::string>& index_paths, const RecordEdit& edit,
                 table::RecordNumber& appended) {
  // Zero selects the append, and is what the caller is left with if the command stops before
  // ApplyChange.
  appended = 0;
  EditDone done;
  return ChangeRecord(context, data_path, appended, index_paths, edit, done);
}

void ReportEdit(SwdbContext& context, const std::string& command, const std::string& data_path,
                table::RecordNumber record_number, const EditDone& done, const std::string& written,
                const std::string& unchanged) {
  context.out << "swdb " << command << ": record " << RecordNumberText(record_number) << " of "
              << data_path << " ";
  if (!done.written) {
    context.out << unchanged << "; nothing written\n";
    return;
  }
  context.out << written;
  if (done.moved_indexes.empty()) {
    context.out << "; no index entry moved\n";
    return;
  }
  for (size_t i = 0; i < done.moved_indexes.size(); ++i) {
    context.out << (i == 0 ? "; entries moved in " : ", ") << done.moved_indexes[i];
  }
  context.out << "\n";
}

}  // namespace tools
