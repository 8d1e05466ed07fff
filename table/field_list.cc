// The field list of a data file: finding a field by number or by name,
// describing it, taking a field out of a record image and putting one in,
// and defining the fields of a file just created.

#include <cstring>

#include "table/data_file.h"
#include "table/table_engine.h"

namespace table {

namespace {

using dbf::DataFileView;
using dbf::FieldList;
using dbf::Layout;
using dbf::UpperCase;

// The length of a descriptor's name: its bytes up to the first zero, at
// most ten (so a ten-byte name whose terminator byte holds something else
// is read whole).
size_t NameLength(const uint8_t* field) {
  size_t length = 0;
  while (length < dbf::kMaxNameLength && field[length] != 0) ++length;
  return length;
}

// Sets name to the descriptor's name, in place: a name of at most ten bytes
// fits the text's own storage, so nothing is allocated.
void AssignName(const uint8_t* field, HostString& name) {
  name.assign(reinterpret_cast<const char*>(field), NameLength(field));
}

// The descriptor whose name (as NameLength cuts it) is the length bytes at
// wanted; -1 when there is none. A wanted name holding a zero byte matches
// none, as no name read up to its first zero holds one.
int FieldNamed(const DataFileView& view, const char* wanted, size_t length) {
  for (int i = 0, n = view.FieldCount(); i < n; ++i) {
    const uint8_t* field = view.Field(i);
    if (NameLength(field) == length && std::memcmp(field, wanted, length) == 0) return i;
  }
  return -1;
}

// The index (from 0) of the field whose name is field_name: 1-10 bytes
// (106), matched without its blanks and without regard to the case of a-z;
// 119 when no field has that name.
[[nodiscard]] StatusCode FindFieldNamed(const DataFileView& view, const HostString& field_name,
                                        int& index) {
  if (field_name.empty() || field_name.size() > dbf::kMaxNameLength) return kFieldNameError;
  char wanted[dbf::kMaxNameLength];
  size_t length = 0;
  for (const char c : field_name) {
    if (c != ' ') wanted[length++] = UpperCase(c);
  }
  index = FieldNamed(view, wanted, length);
  return index < 0 ? kFieldNotFound : 0;
}

// The field that field_number selects: from 1 by position, 0 by the name
// (FindFieldNamed); 119 when there is no such field. On success both
// arguments name the field found. The numbered path, which the browser
// takes for every cell it shows, is a compare against the end of the list.
[[nodiscard]] StatusCode FindField(const DataFileView& view, int16_t& field_number,
                                   HostString& field_name, const uint8_t*& field) {
  int index = field_number - 1;
  if (field_number == 0) {
    if (const StatusCode status = FindFieldNamed(view, field_name, index)) return status;
  } else if (field_number < 1 || !view.HasField(index)) {
    return kFieldNotFound;
  }
  field = view.Field(index);
  field_number = static_cast<int16_t>(index + 1);
  AssignName(field, field_name);
  return 0;
}

// The open data file of handle with its field list complete and a record
// image of its record length: 104, 105 or 114 otherwise.
[[nodiscard]] StatusCode FindRecordFile(EnginePool& pool, FileHandle handle,
                                        const HostString& record_image, DataFileView& view) {
  if (const StatusCode status = dbf::FindDataFile(pool, handle, FieldList::kComplete, view)) {
    return status;
  }
  if (record_image.size() != view.record_length()) return kErroneousRecordLength;
  return 0;
}

// A field name a new file may take: a letter, then letters, digits and
// "_", ten at most; the letters a-z count as upper case.
bool NameIsValid(const std::string& name) {
  if (name.empty() || name.size() > dbf::kMaxNameLength) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = c >= 'A' && c <= 'Z';
    const bool other = (c >= '0' && c <= '9') || c == '_';
    if (!letter && (i == 0 || !other)) return false;
  }
  return true;
}

// The lengths and decimals each type allows: 110 for the length, 111 for
// the decimals.
[[nodiscard]] StatusCode CheckFieldSize(char type, int16_t length, int16_t decimals) {
  int low = 1, high = 254;
  switch (type) {
    case 'N':
      high = 19;
      break;
    case 'L':
      low = high = 1;
      break;
    case 'D':
      low = high = 8;
      break;
    case 'M':
      low = high = 10;
      break;
    default:
      break;
  }
  if (length < low || length > high) return kFieldLengthError;
  if (decimals < 0) return kTooManyDecimals;
  // A number with decimals keeps room for its point and one digit before it.
  if (decimals > 0 && (type != 'N' || decimals > 15 || decimals > length - 2))
    return kTooManyDecimals;
  return 0;
}

}  // namespace

void TableEngine::GetFieldInfo(const FileHandle& handle, StatusCode& status, int16_t& field_number,
                               HostString& field_name, HostString& type_letter, int16_t& length,
                               int16_t& decimals) {
  DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, view))) return;
  const uint8_t* field = nullptr;
  if ((status = FindField(view, field_number, field_name, field))) return;
  const Layout& layout = *view.layout;
  type_letter.assign(1, static_cast<char>(field[layout.type_at]));
  length = field[layout.length_at];
  decimals = field[layout.decimals_at];
}

void TableEngine::GetField(const FileHandle& handle, StatusCode& status, int16_t& field_number,
                           HostString& field_name, HostString& value,
                           const HostString& record_image) {
  DataFileView view;
  if ((status = FindRecordFile(pool_, handle, record_image, view))) return;
  const uint8_t* field = nullptr;
  if ((status = FindField(view, field_number, field_name, field))) return;
  const Layout& layout = *view.layout;
  // The offsets set at open keep every field inside an image of the record
  // length, so the bytes are taken without a range check.
  value.assign(record_image.data() + GetU16(field + layout.address_at), field[layout.length_at]);
}

void TableEngine::PutField(const FileHandle& handle, StatusCode& status, int16_t& field_number,
                           HostString& field_name, const HostString& value,
                           HostString& record_image) {
  DataFileView view;
  if ((status = FindRecordFile(pool_, handle, record_image, view))) return;
  const uint8_t* field = nullptr;
  if ((status = FindField(view, field_number, field_name, field))) return;
  const Layout& layout = *view.layout;
  if (value.size() != field[layout.length_at]) {
    status = kFieldLengthError;
    return;
  }
  std::memcpy(record_image.data() + GetU16(field + layout.address_at), value.data(), value.size());
}

void TableEngine::DefineField(const FileHandle& handle, StatusCode& status,
                              const HostString& field_name, const HostString& type_letter,
                              const int16_t& length, const int16_t& decimals) {
  DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, FieldList::kBeingDefined, view))) return;
  const Layout& layout = *view.layout;
  const int count = view.FieldCount();
  if (count == layout.max_fields) {
    status = kTooManyFields;
    return;
  }
  std::string name;
  for (const char c : field_name) name.push_back(UpperCase(c));
  if (!NameIsValid(name)) {
    status = kFieldNameError;
    return;
  }
  if (FieldNamed(view, name.data(), name.size()) >= 0) {
    status = kFieldNameUsed;
    return;
  }
  const char type = type_letter.size() == 1 ? UpperCase(type_letter[0]) : 0;
  if (type == 0 || layout.types.find(type) == std::string_view::npos) {
    status = kFieldNotValidForFileType;
    return;
  }
  if ((status = CheckFieldSize(type, length, decimals))) return;
  const uint16_t offset = view.record_length();
  if (offset + length > layout.max_record_length) {
    status = kRecordTooLong;
    return;
  }

  uint8_t* field = view.Field(count);
  std::memset(field, 0, layout.field_size);
  std::memcpy(field, name.data(), name.size());
  field[layout.type_at] = static_cast<uint8_t>(type);
  field[layout.length_at] = static_cast<uint8_t>(length);
  field[layout.decimals_at] = static_cast<uint8_t>(decimals);
  PutU16(field + layout.address_at, offset);
  view.Field(count + 1)[0] = dbf::kEndOfFields;
  PutU16(view.slot + dbf::kSlotEndOfFields,
         static_cast<uint16_t>(layout.first_field + (count + 1) * layout.field_size));
  PutU16(view.slot + dbf::kSlotRecordLength, static_cast<uint16_t>(offset + length));
}

void TableEngine::EndDefinition(const FileHandle& handle, StatusCode& status) {
  DataFileView view;
  if ((status = dbf::FindDataFile(pool_, handle, FieldList::kBeingDefined, view))) return;
  const Layout& layout = *view.layout;
  const int count = view.FieldCount();
  if (count == 0) {
    status = kNoFieldsDefined;
    return;
  }
  uint8_t* image = view.image;
  const uint16_t record_length = view.record_length();
  uint16_t header_length = 0;
  if (layout.file_type == 3) {
    header_length = static_cast<uint16_t>(layout.first_field + count * layout.field_size + 1);
    PutU32(image + dbf::v3::kRecordCount, 0);
    PutU16(image + dbf::v3::kHeaderLength, header_length);
    PutU16(image + dbf::v3::kRecordLength, record_length);
  } else {
    header_length = dbf::v2::kHeaderLength;
    PutU16(image + dbf::v2::kRecordCount, 0);
    PutU16(image + dbf::v2::kRecordLength, record_length);
  }

  // The header and the end byte in one write; the HeaderImage run has room
  // for the byte after the longest header.
  const console::OsFile file = pool_.SlotFile(view.number);
  view.ClearFieldOffsets();
  image[header_length] = dbf::kEndOfFile;
  int error = system_.SeekFile(file, 0);
  if (error == 0) error = system_.WriteFile(file, image, header_length + 1);
  image[header_length] = 0;
  view.SetFieldOffsets();
  if (error != 0) {
    status = static_cast<StatusCode>(error);
    return;
  }
  PutU16(view.slot + dbf::kSlotHeaderLength, header_length);
  PutU32(view.slot + dbf::kSlotRecordCount, 0);
  view.ClearFlags(dbf::kFlagDefining);
  // A file created over a longer one is cut after its records at close.
  view.SetFlags(dbf::kFlagChanged);
}

StatusCode TableEngine::DescribeFields(FileHandle handle, std::vector<FieldDescriptor>& fields) {
  DataFileView view;
  if (const StatusCode status = dbf::FindDataFile(pool_, handle, FieldList::kComplete, view)) {
    return status;
  }
  const Layout& layout = *view.layout;
  fields.clear();
  for (int i = 0, n = view.FieldCount(); i < n; ++i) {
    const uint8_t* field = view.Field(i);
    FieldDescriptor descriptor;
    AssignName(field, descriptor.name);
    descriptor.type = UpperCase(static_cast<char>(field[layout.type_at]));
    descriptor.length = field[layout.length_at];
    descriptor.decimals = field[layout.decimals_at];
    descriptor.offset = GetU16(field + layout.address_at);
    fields.push_back(descriptor);
  }
  return 0;
}

}  // namespace table
