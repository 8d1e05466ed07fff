// F7 Find: the prompt on row 25, the search key built with the index's own
// key expression, and the first selected record at or after it.
#include "app/find.h"

#include <algorithm>

#include "app/browser.h"
#include "app/header_text.h"
#include "console/keys.h"
#include "db/format_number.h"
#include "db/text_util.h"

namespace app {

namespace {

// Browser::Find takes the fields named by the pair's first key expression, prompts for words on
// the status row and hands them to SearchKey. SearchKey lays the words into two record images,
// evaluates the compiled key on both and returns the part they fix. Find then walks the index from
// that key until ImageSelected accepts a record, and refills the window from it. The prompt and
// EditLine work together through Browser members, so these are set before the call and
// field_value_ is read after it.
constexpr int kLongestFind = 40;
// Only its length is used, to reserve room at the right of the prompt; Find prints the words
// itself in two colours, so both must stay equally long.
constexpr char kCancelHint[] = "Esc to cancel.";
constexpr size_t kSignificantNameLength = 10;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool ContinuesName(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

bool IsNumeric(const Column& column) { return column.type == "N" || column.type == "F"; }

// The words of typed, split at blanks.
std::vector<std::string> Words(const std::string& typed) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = typed.find_first_not_of(' ', at)) != std::string::npos) {
    const size_t end = std::min(typed.find(' ', at), typed.size());
    words.push_back(typed.substr(at, end - at));
    at = end;
  }
  return words;
}

// The lowest or highest number text a numeric field of width and decimals
// can hold: all nines, a point before the decimals, a sign for the lowest.
std::string NumberAtEnd(const Column& column, bool highest) {
  if (column.length <= 0) return "";
  std::string text(static_cast<size_t>(column.length), '9');
  // For length 8 and decimals 1 the point goes to index 6: 999999.9 at the highest, -99999.9 at
  // the lowest, where the sign takes the place of the first nine.
  const int point = column.length - column.decimals - 1;
  if (column.decimals > 0 && point >= 0) text[static_cast<size_t>(point)] = '.';
  if (!highest) text[0] = '-';
  return text;
}

// Copies text into the image at the field's offset, where it fits.
void PutText(std::string& image, size_t offset, const std::string& text) {
  if (offset >= image.size()) return;
  image.replace(offset, std::min(text.size(), image.size() - offset), text, 0,
                std::min(text.size(), image.size() - offset));
}

}  // namespace

std::vector<int> KeyFields(std::string_view key_expression, const ColumnTable& columns,
                           int field_count) {
  std::vector<int> fields;
  size_t at = 0;
  while (at < key_expression.size()) {
    const char c = key_expression[at];
    if (c == '"' || c == '\'' || c == '[') {
      // A text literal: up to its closing delimiter, or to the end.
      const size_t close = key_expression.find(c == '[' ? ']' : c, at + 1);
      at = close == std::string_view::npos ? key_expression.size() : close + 1;
      continue;
    }
    if (c == '.') {
      // A dot word (.AND., .T.) is no name.
      size_t end = at + 1;
      while (end < key_expression.size() && IsLetter(key_expression[end])) ++end;
      // In START .AND. STOP the scan goes from the first point past the second, so a field called
      // AND is not picked up. A point without letters and a closing point after it is stepped over
      // alone.
      at = end < key_expression.size() && key_expression[end] == '.' && end > at + 1 ? end + 1
                                                                                     : at + 1;
      continue;
    }
    if (!IsLetter(c)) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < key_expression.size() && ContinuesName(key_expression[end])) ++end;
    // Only the first ten characters are compared, but the scan moves past the whole name;
    // otherwise its tail would be read as another name.
    const std::string name = db::UpperCase(
        std::string(key_expression.substr(at, std::min(end - at, kSignificantNameLength))));
    at = end;
    size_t next = at;
    while (next < key_expression.size() && key_expression[next] == ' ') ++next;
    // A function's name, or a data file's alias before "->".
    if (next < key_expression.size() &&
        (key_expression[next] == '(' || key_expression.substr(next, 2) == "->")) {
      // Only the name is dropped. The scan goes on right behind it, so in STR(FREQ,8,1) the
      // argument FREQ is still found, and in SWSKED->START the field START.
      continue;
    }
    for (int f = 1; f <= field_count; ++f) {
      if (db::UpperCase(db::Trim(columns.Field(f).heading)) != name) continue;
      if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
      break;
    }
  }
  return fields;
}

table::StatusCode SearchKey(expr::ExpressionEngine& expressions, const std::string& compiled_key,
                            bool numeric_key, const ColumnTable& columns, int field_count,
                            int record_length, const std::vector<int>& key_fields,
                            const std::string& typed, std::string& key) {
  // Field f starts at offsets[f], counted from 1 because byte 0 precedes the first field; widths
  // of 4, 4 and 8 give 1, 5 and 9. The loop also writes the entry after the last field, hence
  // field_count + 2.
  std::vector<size_t> offsets(static_cast<size_t>(field_count) + 2, 1);
  for (int f = 1; f <= field_count; ++f) {
    offsets[static_cast<size_t>(f) + 1] =
        offsets[static_cast<size_t>(f)] + static_cast<size_t>(std::max(0, columns.Field(f).length));
  }
  const size_t length = static_cast<size_t>(std::max(1, record_length));
  std::string lowest(length, '\0');
  std::string highest(length, '\xff');
  lowest[0] = highest[0] = ' ';
  for (int f = 1; f <= field_count; ++f) {
    if (!IsNumeric(columns.Field(f))) continue;
    PutText(lowest, offsets[static_cast<size_t>(f)], NumberAtEnd(columns.Field(f), false));
    PutText(highest, offsets[static_cast<size_t>(f)], NumberAtEnd(columns.Field(f), true));
  }

  const std::vector<std::string> words = Words(typed);
  size_t word = 0;
  for (const int f : key_fields) {
    // Fields left without a word keep their lowest and highest contents, and the two keys part
    // there.
    if (word == words.size()) break;
    const Column& column = columns.Field(f);
    std::string value;
    if (IsNumeric(column)) {
      value = db::FormatNumber(db::EditedNumber(words[word++]), column.length, column.decimals);
    } else if (column.type == "C") {
      // The words that fit the field together; a first one too long, cut.
      value = words[word++];
      // With a length of 8, "voice of k" gives "voice" (5), then "voice of" (5 + 1 + 2 = 8); "k"
      // would need 10 and is left for the next key field.
      while (word < words.size() &&
             value.size() + 1 + words[word].size() <= static_cast<size_t>(column.length)) {
        value += " " + words[word++];
      }
      value.resize(std::min(value.size(), static_cast<size_t>(std::max(0, column.length))));
    } else {
      value = words[word++].substr(0, static_cast<size_t>(std::max(0, column.length)));
    }
    // Only the typed bytes are replaced: "14" in a START of 4 leaves two bytes of 0 in one image
    // and two of 255 in the other, so the keys share just "14".
    PutText(lowest, offsets[static_cast<size_t>(f)], value);
    PutText(highest, offsets[static_cast<size_t>(f)], value);
  }

  table::StatusCode status = 0;
  std::string low_key;
  std::string high_key;
  expressions.EvaluateExpression(status, compiled_key, 0, lowest, low_key);
  if (status == 0) expressions.EvaluateExpression(status, compiled_key, 0, highest, high_key);
  if (status != 0) return status;
  if (numeric_key) {
    key = low_key;
  } else {
    // The four-iterator form stops at the end of the shorter key, so keys of different length
    // cause no overrun; if they are equal, the whole key is kept.
    const auto differ =
        std::mismatch(low_key.begin(), low_key.end(), high_key.begin(), high_key.end());
    key.assign(low_key.begin(), differ.first);
  }
  return 0;
}

void Browser::Find() {
  if (index_handle_ == 0 || compiled_key_.empty() || database_.indexes().empty()) {
    ShowMessage("F7 finds in the order of an index, and this pair has none.");
    return;
  }
  const std::vector<int> fields =
      KeyFields(database_.indexes().front().key_expression, columns_, field_count_);
  std::string names;
  for (const int f : fields) {
    names += (names.empty() ? "" : " ") + db::Trim(columns_.Field(f).heading);
  }
  const std::string label = "Find " + names + ": ";
  console_.ScrollRect(kStatusRow, 1, kStatusRow, 80, 0, console::ScrollDirection::kUp);
  console_.Locate(kStatusRow, 1, 0);
  console_.SetColor(7, 1);
  console_.Print("Find ", false);
  console_.SetColor(15, 1);
  console_.Print(names, false);
  console_.SetColor(7, 1);
  console_.Print(": ", false);

  field_type_ = "C";
  field_length_ = kLongestFind;
  field_decimals_ = 0;
  // Label, field, one blank and hint share 80 columns: a label of 30 leaves 80 - 30 - 1 - 14 = 35.
  // The 17 characters of "Find START FREQ: " leave 48, cut to 40. A narrower field still takes 40
  // characters, as field_length_ does not shrink with it.
  field_width_ =
      std::clamp(80 - static_cast<int>(label.size()) - 1 - static_cast<int>(sizeof kCancelHint - 1),
                 1, kLongestFind);
  cursor_screen_row_ = kStatusRow;
  field_screen_column_ = static_cast<int>(label.size()) + 1;
  edit_terminators_ = {static_cast<char>(console::kEsc)};
  upper_case_input_ = 0;
  field_value_ = std::string(kLongestFind, ' ');
  console_.Locate(kStatusRow, field_screen_column_ + field_width_ + 1, 0);
  console_.SetColor(15, 1);
  console_.Print("Esc ", false);
  console_.SetColor(7, 1);
  console_.Print("to cancel.", false);

  // Set just for the edit and cleared before the ended_ test, so none of the returns below leaves
  // it on.
  esc_cancels_ = -1;
  EditLine();
  esc_cancels_ = 0;
  if (ended_) return;
  const std::string typed = db::Trim(field_value_);
  // The status line comes back before the test for Esc, so the prompt goes away on a cancel as
  // well.
  status_mode_ = kModeBrowse;
  PaintStatusLine();
  if ((key_text_.size() == 1 && key_code_ == console::kEsc) || typed.empty()) return;

  int16_t file_type = 0, memo = 0, field_count = 0, record_length = 0;
  double count = 0;
  std::string date;
  tables_.GetFileInfo(data_handle_, status_code_, file_type, memo, count, field_count,
                      record_length, date);
  std::string key;
  if (status_code_ == 0) {
    status_code_ = SearchKey(expressions_, compiled_key_, index_numeric_, columns_, field_count_,
                             record_length, fields, typed, key);
  }
  if (status_code_ != 0) {
    ShowError(status_code_);
    return;
  }

  // The first entry at or after the key, then the first selected record
  // from there on; the window and the cursor record are not touched.
  std::string found_key = key;
  double found = 0;
  std::string image;
  tables_.SeekKey(index_handle_, status_code_, found_key, found, table::SeekEqual);
  if (status_code_ == table::kKeyNotFound) {
    found_key = key;
    tables_.SeekKey(index_handle_, status_code_, found_key, found, table::SeekAfter);
  }
  // A record that fails the selection is passed over with SeekNext, so the loop ends on a selected
  // record, at the end of the index or on an error.
  while (status_code_ == 0) {
    tables_.ReadRecord(data_handle_, status_code_, found, image);
    if (status_code_ != 0 || ImageSelected(found, image)) break;
    tables_.SeekKey(index_handle_, status_code_, found_key, found, table::SeekNext);
  }
  if (status_code_ == table::kEndOfIndex) {
    // Running off the end is a normal result here, so the status is cleared and the window stays
    // as it was.
    status_code_ = 0;
    const bool selecting = SelectionInForce();
    ShowMessage(db::Fit(std::string(selecting ? "No selected record" : "Nothing") +
                            " at or after \"" + typed + "\" in " +
                            DisplayFileName(index_file_name_, "NDX") + " order.",
                        80));
    return;
  }
  if (status_code_ != 0) {
    ShowError(status_code_);
    return;
  }
  RefillFrom(found_key, found);
}

}  // namespace app
