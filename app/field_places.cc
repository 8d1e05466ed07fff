#include "app/field_places.h"

namespace app {

void FieldPlaces::Take(table::TableEngine& tables, table::FileHandle handle) {
  handle_ = 0;
  record_length_ = 0;
  places_.clear();
  std::vector<table::FieldDescriptor> fields;
  if (handle == 0 || tables.DescribeFields(handle, fields) != 0) return;
  table::StatusCode status = 0;
  int16_t file_type = 0, memo_flag = 0, field_count = 0, record_length = 0;
  table::RecordNumber record_count = 0;
  std::string last_update;
  tables.GetFileInfo(handle, status, file_type, memo_flag, record_count, field_count, record_length,
                     last_update);
  if (status != 0) return;
  // The engine keeps every field's offset and length inside an image of
  // the record length (it checks them at open), as GetField relies on.
  for (const table::FieldDescriptor& field : fields) {
    places_.push_back(Place{field.offset, field.length});
  }
  handle_ = handle;
  record_length_ = static_cast<uint16_t>(record_length);
}

}  // namespace app
