#include "tools/dump_output.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "console/cp437.h"

namespace tools {
namespace {

// The buffer is written out once it holds this much.
constexpr size_t kFlushAt = 64 * 1024;

// Whether every byte is printable ASCII (0x20-0x7E): the bytes whose UTF-8
// form is the byte itself. The loop has no early exit, so that it runs
// over many bytes at once.
bool PlainAscii(std::string_view text) {
  bool outside = false;
  for (const char c : text) outside |= static_cast<uint8_t>(static_cast<uint8_t>(c) - 0x20) > 0x5E;
  return !outside;
}

std::string_view TrimmedRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

DumpOutput::DumpOutput(std::ostream& out, const std::vector<table::FieldDescriptor>& fields,
                       bool csv)
    : out_(out), fields_(fields), csv_(csv) {
  buffer_.reserve(kFlushAt + 4096);
}

DumpOutput::~DumpOutput() { Flush(); }

void DumpOutput::Flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void DumpOutput::AppendText(std::string_view cp437) {
  const size_t start = buffer_.size();
  // Plain ASCII is its own UTF-8: the bytes go over as they are, which is
  // what converting each of them would give.
  if (PlainAscii(cp437)) {
    buffer_.append(cp437);
  } else {
    for (const char c : cp437) buffer_.append(console::Cp437ToUtf8(static_cast<uint8_t>(c)));
  }
  // RFC 4180: quoted only when it holds a comma, a quote or a line break.
  if (!csv_ || buffer_.find_first_of(",\"\r\n", start) == std::string::npos) return;
  const std::string value = buffer_.substr(start);
  buffer_.resize(start);
  buffer_ += '"';
  for (const char c : value) {
    if (c == '"') buffer_ += '"';
    buffer_ += c;
  }
  buffer_ += '"';
}

void DumpOutput::PrintHeader() {
  if (!csv_) return;
  buffer_ += "RECNO,DELETED";
  for (const table::FieldDescriptor& field : fields_) {
    buffer_ += ',';
    AppendText(field.name);
  }
  buffer_ += '\n';
}

void DumpOutput::PrintRecord(table::RecordNumber record_number, std::string_view image) {
  char number[24];
  const auto written = std::to_chars(number, number + sizeof number,
                                     static_cast<int64_t>(std::trunc(record_number)));
  buffer_.append(number, written.ptr);
  const char deletion = image.empty() ? ' ' : image[0];
  if (csv_) {
    buffer_ += deletion == '*' ? ",*" : ",";
  } else {
    buffer_ += '\t';
    AppendText(std::string_view(&deletion, 1));
  }
  // A field's bytes are those GetField copies: length bytes at its offset.
  const std::string_view record(image);
  for (const table::FieldDescriptor& field : fields_) {
    buffer_ += csv_ ? ',' : '\t';
    const std::string_view value = record.substr(field.offset, field.length);
    AppendText(csv_ ? TrimmedRight(value) : value);
  }
  buffer_ += '\n';
  if (buffer_.size() >= kFlushAt) Flush();
}

}  // namespace tools
