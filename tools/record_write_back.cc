#include "tools/record_write_back.h"

#include <algorithm>

#include "tools/file_directory.h"

namespace tools {
namespace {

struct IndexMove {
  const std::string* path;
  table::FileHandle handle = 0;
  table::HostString old_key;
  table::HostString new_key;
  bool deleted = false;  // the old entry is out
  bool added = false;    // the new entry is in
};

}  // namespace

int WriteBackRecord(SwdbContext& context, OpenFiles& files, table::FileHandle data,
                    const std::string& data_path, table::RecordNumber record_number,
                    const table::HostString& old_image, const table::HostString& new_image,
                    const std::vector<std::string>& index_paths) {
  // One file opened twice would have its entry moved twice through two
  // caches of the same blocks.
  std::vector<std::string> identities;
  for (const std::string& path : index_paths) {
    std::string name;
    std::string identity = ResolvedDirectoryOf(context.start_directory, path, name);
    std::string prepared;
    if (!identity.empty() && table::ParseFileName(name, ".NDX", prepared) == 0) {
      identity += prepared;
      if (std::find(identities.begin(), identities.end(), identity) != identities.end()) {
        return context.ReportUsage(path + ": the same index is named twice");
      }
      identities.push_back(identity);
    }
  }

  std::vector<IndexMove> moves;
  for (const std::string& path : index_paths) {
    IndexMove move;
    move.path = &path;
    IndexDescription description;
    if (!files.OpenIndex(path, table::kOpenExisting | table::kBufferedAccess, move.handle,
                         description))
      return kExitFailure;
    table::StatusCode status = 0;
    table::HostString compiled;
    table::HostString result_type;
    context.expressions.CompileExpression(data, status, description.key_expression, compiled,
                                          result_type);
    if (status == 0) {
      context.expressions.EvaluateExpression(status, compiled, record_number, old_image,
                                             move.old_key);
    }
    if (status == 0) {
      context.expressions.EvaluateExpression(status, compiled, record_number, new_image,
                                             move.new_key);
    }
    if (status != 0) return context.ReportStatus(path, status);
    if (move.old_key == move.new_key) continue;
    if (description.unique_flag != 0) {
      table::HostString found = move.new_key;
      table::RecordNumber found_record = 0;
      context.tables.SeekKey(move.handle, status, found, found_record, table::SeekEqual);
      if (status == 0) status = table::kDuplicateKey;
      if (status != table::kKeyNotFound && status != table::kEndOfIndex)
        return context.ReportStatus(path, status);
    }
    moves.push_back(move);
  }

  if (new_image == old_image) return kExitOk;
  // The entries move first and the record is written last; a step that
  // fails undoes the moves made so far, so that the files keep agreeing.
  auto undo = [&] {
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
      table::StatusCode ignored = 0;
      if (move->added)
        context.tables.DeleteKey(move->handle, ignored, move->new_key, record_number);
      if (move->deleted) context.tables.AddKey(move->handle, ignored, move->old_key, record_number);
    }
  };
  int result = kExitOk;
  table::StatusCode status = 0;
  for (IndexMove& move : moves) {
    context.tables.DeleteKey(move.handle, status, move.old_key, record_number);
    move.deleted = status == 0;
    // A missing entry is put in all the same, which mends the index; the
    // failure is still reported.
    if (status == table::kKeyNotFound) result = context.ReportStatus(*move.path, status);
    if (status == 0 || status == table::kKeyNotFound) {
      context.tables.AddKey(move.handle, status, move.new_key, record_number);
      move.added = status == 0;
    }
    if (status != 0) {
      undo();
      return context.ReportStatus(*move.path, status);
    }
  }
  table::RecordNumber written = record_number;
  context.tables.WriteRecord(data, status, written, new_image);
  if (status != 0) {
    undo();
    return context.ReportStatus(data_path, status);
  }
  return result;
}

int EditRecord(SwdbContext& context, const std::string& data_path,
               table::RecordNumber record_number, const std::vector<std::string>& index_paths,
               const RecordEdit& edit) {
  OpenFiles files(context);
  table::FileHandle data = 0;
  if (!files.OpenData(data_path, table::kOpenExisting | table::kBufferedAccess, data))
    return kExitFailure;
  table::StatusCode status = 0;
  table::HostString old_image;
  context.tables.ReadRecord(data, status, record_number, old_image);
  if (status != 0) return context.ReportStatus(data_path, status);
  table::HostString new_image = old_image;
  if (const int edited = edit(data, new_image); edited != kExitOk) return edited;
  const int written = WriteBackRecord(context, files, data, data_path, record_number, old_image,
                                      new_image, index_paths);
  const int closed = files.CloseAll();
  return written != kExitOk ? written : closed;
}

}  // namespace tools
