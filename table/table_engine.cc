#include "table/table_engine.h"

#include "table/data_file.h"
#include "table/index_tree.h"

namespace table {

// The pool is set up by the first operation, not here, so that a failure
// to get its memory comes back as that operation's status.
TableEngine::TableEngine(console::System& system) : system_(system), pool_(system) {}

TableEngine::~TableEngine() = default;

void TableEngine::FlushFile(const FileHandle& handle, StatusCode& status) {
  if (FindIndexSlot(pool_, handle) == 0) {
    status = FlushIndexFile(pool_, system_, handle);
    return;
  }
  dbf::DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, view))) return;
  status = dbf::FlushDataFile(pool_, system_, view);
}

void TableEngine::GetFileAccess(const FileHandle& handle, StatusCode& status, int16_t& read_only) {
  uint8_t* slot = nullptr;
  if ((status = pool_.SlotOfHandle(handle, slot))) return;
  if (slot[dbf::kSlotState] != dbf::kSlotOpen) {
    status = kInvalidHandle;
    return;
  }
  read_only = (slot[EnginePool::kSlotFlags] & EnginePool::kFlagReadOnly) ? kTrue : kFalse;
}

}  // namespace table
