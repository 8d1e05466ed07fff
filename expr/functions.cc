#include "expr/functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "console/number_text.h"
#include "expr/char_class.h"
#include "expr/date_format.h"

namespace expr {

namespace {

// The longest text a function builds.
constexpr size_t kLongestText = 32765;

// Pushes count copies of c.
StatusCode PushFilled(ValueStack& stack, size_t count, char c) {
  char* bytes = nullptr;
  if (StatusCode status = stack.PushUnset(count, bytes); status != kOk) return status;
  std::memset(bytes, c, count);
  return kOk;
}

// Keeps the count bytes of the top entry that start at its byte start.
// REQUIRES: start + count <= the top entry's length.
StatusCode KeepPartOfTop(ValueStack& stack, size_t start, size_t count) {
  char* bytes = nullptr;
  size_t length = 0;
  if (StatusCode status = stack.Top(bytes, length); status != kOk) return status;
  std::memmove(bytes, bytes + start, count);
  return stack.ResizeTop(count);
}

// Pops a character argument: a number (its code) or a text (its first
// byte), as the type letter in context.extra says; empty is set for an
// empty text. 139 for another letter.
StatusCode PopCharacter(FunctionContext& c, char& character, bool& empty) {
  empty = false;
  if (c.extra == 'N') {
    double code = 0;
    if (StatusCode status = c.stack.PopNumber(code); status != kOk) return status;
    character = static_cast<char>(ToWord(code) & 0xFF);
    return kOk;
  }
  if (c.extra != 'C') return kMacroCorrupted;
  std::string_view text;
  if (StatusCode status = c.stack.Pop(text); status != kOk) return status;
  empty = text.empty();
  character = empty ? ' ' : text[0];
  return kOk;
}

// Pops a count as 16 bits read unsigned.
StatusCode PopUnsigned(ValueStack& stack, size_t& count) {
  double value = 0;
  if (StatusCode status = stack.PopNumber(value); status != kOk) return status;
  count = ToWord(value);
  return kOk;
}

StatusCode PopSigned(ValueStack& stack, int& count) {
  double value = 0;
  if (StatusCode status = stack.PopNumber(value); status != kOk) return status;
  count = ToSignedWord(value);
  return kOk;
}

// The 1-based position of the first occurrence of needle in haystack at or
// after byte from (0-based), or 0.
double Find(std::string_view haystack, std::string_view needle, size_t from) {
  const size_t at = haystack.find(needle, from);
  return at == std::string_view::npos ? 0 : static_cast<double>(at + 1);
}

StatusCode Len(FunctionContext& c) {
  std::string_view s;
  if (StatusCode status = c.stack.Pop(s); status != kOk) return status;
  return c.stack.PushNumber(static_cast<double>(s.size()));
}

StatusCode RecNo(FunctionContext& c) { return c.stack.PushNumber(c.record_number); }

StatusCode Abs(FunctionContext& c) {
  double n = 0;
  if (StatusCode status = c.stack.PopNumber(n); status != kOk) return status;
  return c.stack.PushNumber(std::fabs(n));
}

StatusCode PopTwoNumbers(ValueStack& stack, double& a, double& b) {
  if (StatusCode status = stack.PopNumber(b); status != kOk) return status;
  return stack.PopNumber(a);
}

StatusCode Max(FunctionContext& c) {
  double a = 0, b = 0;
  if (StatusCode status = PopTwoNumbers(c.stack, a, b); status != kOk) return status;
  return c.stack.PushNumber(a >= b ? a : b);
}

StatusCode Min(FunctionContext& c) {
  double a = 0, b = 0;
  if (StatusCode status = PopTwoNumbers(c.stack, a, b); status != kOk) return status;
  return c.stack.PushNumber(a <= b ? a : b);
}

StatusCode Val(FunctionContext& c) {
  std::string_view s;
  if (StatusCode status = c.stack.Pop(s); status != kOk) return status;
  return c.stack.PushNumber(console::TextToNumber(s));
}

StatusCode Asc(FunctionContext& c) {
  std::string_view s;
  if (StatusCode status = c.stack.Pop(s); status != kOk) return status;
  if (s.empty()) return kNullString;
  return c.stack.PushNumber(static_cast<uint8_t>(s[0]));
}

StatusCode At(FunctionContext& c) {
  std::string_view needle, haystack;
  if (StatusCode status = c.stack.Pop(haystack); status != kOk) return status;
  if (StatusCode status = c.stack.Pop(needle); status != kOk) return status;
  return c.stack.PushNumber(haystack.empty() ? 0 : Find(haystack, needle, 0));
}

StatusCode Deleted(FunctionContext& c) {
  return c.stack.PushLogical(c.record_image.empty() || c.record_image[0] == '*');
}

// STR(n, w [, d]): n as w bytes with d decimals, cut (not rounded), from
// the fixed-point text of n. A number whose sign and whole digits do not
// fit fills the width with "*".
StatusCode Str(FunctionContext& c) {
  int decimals = 0, width = 0;
  double n = 0;
  if (StatusCode status = PopSigned(c.stack, decimals); status != kOk) return status;
  if (StatusCode status = PopSigned(c.stack, width); status != kOk) return status;
  if (StatusCode status = c.stack.PopNumber(n); status != kOk) return status;
  if (width < 0) return kInvalidStringArgument;
  // The places of the point and the decimals; read unsigned, so that
  // decimals of -2 and below fail.
  const int places = (decimals == 0 || decimals == -1) ? 0 : decimals + 1;
  if (static_cast<uint16_t>(places) > width) return kInvalidStringArgument;
  if (!std::isfinite(n)) return PushFilled(c.stack, static_cast<size_t>(width), '*');
  // -0 shows as 0.
  char digits[console::kNumberTextCapacity];
  const std::string_view text(digits, console::WriteFixedText(n == 0 ? 0.0 : n, digits));
  const size_t point = std::min(text.find('.'), text.size());
  std::string_view whole = text.substr(0, point);
  if (places == 0 && whole.size() == 1) whole = "0";
  if (whole[0] == ' ') whole.remove_prefix(1);
  const size_t room = static_cast<size_t>(width - places);
  if (whole.size() > room) return PushFilled(c.stack, static_cast<size_t>(width), '*');
  // Built in place: blanks, the whole digits right-aligned in the room
  // before the decimals, then the point and the decimals.
  char* out = nullptr;
  if (StatusCode status = c.stack.PushUnset(static_cast<size_t>(width), out); status != kOk) {
    return status;
  }
  std::memset(out, ' ', room - whole.size());
  std::memcpy(out + room - whole.size(), whole.data(), whole.size());
  if (places > 0) {
    out[room] = '.';
    const std::string_view fraction = point < text.size() ? text.substr(point + 1) : "";
    const size_t wanted = static_cast<size_t>(decimals);
    const size_t taken = std::min(fraction.size(), wanted);
    std::memcpy(out + room + 1, fraction.data(), taken);
    std::memset(out + room + 1 + taken, '0', wanted - taken);
  }
  return kOk;
}

StatusCode Time(FunctionContext& c) { return c.stack.Push(c.system.TimeOfDay()); }

void PutDigits(char* out, int value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The host's date as the text MM-DD-YYYY.
std::string_view HostDateText(console::System& system, char (&text)[10]) {
  const console::Date today = system.Today();
  const auto field = [](int value, int limit) { return value < 0 ? 0 : value % limit; };
  PutDigits(text, field(today.month, 100), 2);
  text[2] = '-';
  PutDigits(text + 3, field(today.day, 100), 2);
  text[5] = '-';
  PutDigits(text + 6, field(today.year, 10000), 4);
  return std::string_view(text, sizeof text);
}

// The host's date rearranged to YYYYMMDD and checked like a date argument.
StatusCode HostDate(console::System& system, CalendarDate& date) {
  char text[10];
  const std::string_view host = HostDateText(system, text);
  char digits[8];
  std::memcpy(digits, host.data() + 6, 4);
  std::memcpy(digits + 4, host.data(), 2);
  std::memcpy(digits + 6, host.data() + 3, 2);
  return ParseDateArgument(std::string_view(digits, sizeof digits), date);
}

// DATE$: the host's date as MM-DD-YYYY.
StatusCode DateText(FunctionContext& c) {
  char text[10];
  return c.stack.Push(HostDateText(c.system, text));
}

StatusCode Chr(FunctionContext& c) {
  double n = 0;
  if (StatusCode status = c.stack.PopNumber(n); status != kOk) return status;
  const char byte = static_cast<char>(ToWord(n) & 0xFF);
  return c.stack.Push(std::string_view(&byte, 1));
}

// LEFT and RIGHT: a count of 0 or less gives the empty text, one of the
// length or more the whole text.
StatusCode PopPartCount(FunctionContext& c, size_t& count, size_t& length) {
  int n = 0;
  if (StatusCode status = PopSigned(c.stack, n); status != kOk) return status;
  char* bytes = nullptr;
  if (StatusCode status = c.stack.Top(bytes, length); status != kOk) return status;
  count = n <= 0 ? 0 : std::min(static_cast<size_t>(n), length);
  return kOk;
}

StatusCode Right(FunctionContext& c) {
  size_t count = 0, length = 0;
  if (StatusCode status = PopPartCount(c, count, length); status != kOk) return status;
  return KeepPartOfTop(c.stack, length - count, count);
}

StatusCode Left(FunctionContext& c) {
  size_t count = 0, length = 0;
  if (StatusCode status = PopPartCount(c, count, length); status != kOk) return status;
  return c.stack.ResizeTop(count);
}

// Replaces every byte of the top entry by what map makes of it.
StatusCode MapTop(FunctionContext& c, char (*map)(char)) {
  char* s = nullptr;
  size_t length = 0;
  if (StatusCode status = c.stack.Top(s, length); status != kOk) return status;
  for (size_t i = 0; i < length; ++i) s[i] = map(s[i]);
  return kOk;
}

StatusCode Upper(FunctionContext& c) { return MapTop(c, UpperCased); }

StatusCode Lower(FunctionContext& c) { return MapTop(c, LowerCased); }

// CAPS: lower case, then the first letter of every word in upper case. A
// word starts at a letter, or at an apostrophe (whose next letter is then
// raised), and goes on over letters and apostrophes.
StatusCode Caps(FunctionContext& c) {
  if (StatusCode status = Lower(c); status != kOk) return status;
  char* s = nullptr;
  size_t length = 0;
  if (StatusCode status = c.stack.Top(s, length); status != kOk) return status;
  bool in_word = false;
  for (size_t i = 0; i < length; ++i) {
    if (in_word) {
      in_word = IsLowerChar(s[i]) || s[i] == '\'';
    } else if (IsLowerChar(s[i])) {
      s[i] = UpperCased(s[i]);
      in_word = true;
    } else if (s[i] == '\'') {
      if (i + 1 < length && IsLowerChar(s[i + 1])) {
        ++i;
        s[i] = UpperCased(s[i]);
      }
      in_word = true;
    }
  }
  return kOk;
}

StatusCode TrimTop(FunctionContext& c, bool leading, bool trailing) {
  char* s = nullptr;
  size_t length = 0;
  if (StatusCode status = c.stack.Top(s, length); status != kOk) return status;
  size_t start = 0, end = length;
  if (trailing) {
    while (end > 0 && s[end - 1] == ' ') --end;
  }
  if (leading) {
    while (start < end && s[start] == ' ') ++start;
  }
  return KeepPartOfTop(c.stack, start, end - start);
}

StatusCode Trim(FunctionContext& c) { return TrimTop(c, true, true); }
StatusCode RTrim(FunctionContext& c) { return TrimTop(c, false, true); }
StatusCode LTrim(FunctionContext& c) { return TrimTop(c, true, false); }

StatusCode Replicate(FunctionContext& c) {
  size_t times = 0;
  if (StatusCode status = PopUnsigned(c.stack, times); status != kOk) return status;
  char* s = nullptr;
  size_t length = 0;
  if (StatusCode status = c.stack.Top(s, length); status != kOk) return status;
  const size_t total = length * times;
  if (total > kLongestText) return kReplicateOverflow;
  if (StatusCode status = c.stack.ResizeTop(total); status != kOk) return status;
  size_t resized = 0;
  if (StatusCode status = c.stack.Top(s, resized); status != kOk) return status;
  // The first copy is in place; each pass doubles what is there.
  for (size_t done = std::min(total, length); done < total;) {
    const size_t chunk = std::min(done, total - done);
    std::memcpy(s + done, s, chunk);
    done += chunk;
  }
  return kOk;
}

StatusCode Space(FunctionContext& c) {
  size_t count = 0;
  if (StatusCode status = PopUnsigned(c.stack, count); status != kOk) return status;
  if (count > kLongestText) return kSpaceOverflow;
  return PushFilled(c.stack, count, ' ');
}

// SUBSTR(s, p [, k]): p of 0 or less counts as 1; k (65535 when omitted)
// is cut to the bytes from p to the end.
StatusCode SubStr(FunctionContext& c) {
  size_t count = 0;
  int position = 0;
  if (StatusCode status = PopUnsigned(c.stack, count); status != kOk) return status;
  if (StatusCode status = PopSigned(c.stack, position); status != kOk) return status;
  char* s = nullptr;
  size_t length = 0;
  if (StatusCode status = c.stack.Top(s, length); status != kOk) return status;
  const size_t start = static_cast<size_t>(std::max(position, 1) - 1);
  if (start >= length) return c.stack.ResizeTop(0);
  return KeepPartOfTop(c.stack, start, std::min(count, length - start));
}

// STUFF(s, p, k, r): s with k bytes from p replaced by r.
StatusCode Stuff(FunctionContext& c) {
  std::string_view replacement, s;
  int count = 0, position = 0;
  if (StatusCode status = c.stack.Pop(replacement); status != kOk) return status;
  if (StatusCode status = PopSigned(c.stack, count); status != kOk) return status;
  if (StatusCode status = PopSigned(c.stack, position); status != kOk) return status;
  if (StatusCode status = c.stack.Pop(s); status != kOk) return status;
  const size_t start = std::min(static_cast<size_t>(std::max(position, 1) - 1), s.size());
  const size_t removed = std::min(static_cast<size_t>(std::max(count, 0)), s.size() - start);
  std::string& out = c.scratch;
  out.assign(s.substr(0, start));
  out += replacement;
  out += s.substr(start + removed);
  return c.stack.Push(out);
}

// LPAD and RPAD: s cut or padded with the character to n bytes.
StatusCode Pad(FunctionContext& c, bool left, StatusCode overflow) {
  char pad = ' ';
  bool empty = false;
  size_t wanted = 0;
  if (StatusCode status = PopCharacter(c, pad, empty); status != kOk) return status;
  if (StatusCode status = PopUnsigned(c.stack, wanted); status != kOk) return status;
  if (wanted > kLongestText) return overflow;
  char* s = nullptr;
  size_t length = 0;
  if (StatusCode status = c.stack.Top(s, length); status != kOk) return status;
  if (wanted <= length) return c.stack.ResizeTop(wanted);
  if (StatusCode status = c.stack.ResizeTop(wanted); status != kOk) return status;
  size_t resized = 0;
  if (StatusCode status = c.stack.Top(s, resized); status != kOk) return status;
  if (left) {
    std::memmove(s + wanted - length, s, length);
    std::memset(s, pad, wanted - length);
  } else {
    std::memset(s + length, pad, wanted - length);
  }
  return kOk;
}

StatusCode LPad(FunctionContext& c) { return Pad(c, true, kLeftPadOverflow); }
StatusCode RPad(FunctionContext& c) { return Pad(c, false, kRightPadOverflow); }

StatusCode StrDollar(FunctionContext& c) {
  double n = 0;
  if (StatusCode status = c.stack.PopNumber(n); status != kOk) return status;
  return c.stack.Push(console::NumberToText(n));
}

StatusCode StringDollar(FunctionContext& c) {
  char character = ' ';
  bool empty = false;
  size_t count = 0;
  if (StatusCode status = PopCharacter(c, character, empty); status != kOk) return status;
  if (StatusCode status = PopUnsigned(c.stack, count); status != kOk) return status;
  if (empty || count > kLongestText) return kStringOverflow;
  return PushFilled(c.stack, count, character);
}

// INSTR([p,] h, s): the position of s in h at or after p (below 1 counts
// as 1); p when s is empty; 0 when h is empty or p is beyond its end.
StatusCode InStr(FunctionContext& c) {
  if (c.extra != '2' && c.extra != '3') return kMacroCorrupted;
  std::string_view needle, haystack;
  int position = 1;
  if (StatusCode status = c.stack.Pop(needle); status != kOk) return status;
  if (StatusCode status = c.stack.Pop(haystack); status != kOk) return status;
  if (c.extra == '3') {
    // The position lies below the texts; the views stay valid because
    // nothing is pushed before the result.
    if (StatusCode status = PopSigned(c.stack, position); status != kOk) return status;
    position = std::max(position, 1);
  }
  const size_t from = static_cast<size_t>(position - 1);
  double result = 0;
  if (!haystack.empty() && from < haystack.size()) {
    result = needle.empty() ? position : Find(haystack, needle, from);
  }
  return c.stack.PushNumber(result);
}

StatusCode Int(FunctionContext& c) {
  double n = 0;
  if (StatusCode status = c.stack.PopNumber(n); status != kOk) return status;
  return c.stack.PushNumber(std::floor(n));
}

StatusCode Record(FunctionContext& c) { return c.stack.Push(c.record_image); }

}  // namespace

// Search order of the FunctionTable: the rows in order, skipping those only
// aliases reach.
const FunctionInfo kFunctions[kFunctionCount] = {
    {"LEN", 0, 1, "C", 'N', true, Len},
    {"RECNO", 1, 0, "", 'N', true, RecNo},
    {"ABS", 2, 1, "N", 'N', true, Abs},
    {"IIF", 3, 7, "L??", '?', true, nullptr},
    {"MAX", 4, 2, "NN", 'N', true, Max},
    {"MIN", 5, 2, "NN", 'N', true, Min},
    {"VAL", 6, 1, "C", 'N', true, Val},
    {"ASC", 7, 1, "C", 'N', true, Asc},
    {"AT", 8, 2, "CC", 'N', true, At},
    {"DELETED", 9, 0, "", 'L', true, Deleted},
    {"STR", 10, 4, "NNN", 'C', true, Str},
    {"TIME", 11, 0, "", 'C', true, Time},
    {"DATE", 12, 10, "CC", 'C', true, DateText},
    {"CHR", 13, 1, "N", 'C', true, Chr},
    {"RIGHT", 14, 2, "CN", 'C', true, Right},
    {"LEFT", 15, 2, "CN", 'C', true, Left},
    {"UPPER", 16, 1, "C", 'C', true, Upper},
    {"LOWER", 17, 1, "C", 'C', true, Lower},
    {"CAPS", 18, 1, "C", 'C', true, Caps},
    {"TRIM", 19, 1, "C", 'C', true, Trim},
    {"RTRIM", 20, 1, "C", 'C', true, RTrim},
    {"LTRIM", 21, 1, "C", 'C', true, LTrim},
    {"REPLICATE", 22, 2, "CN", 'C', true, Replicate},
    {"SPACE", 23, 1, "N", 'C', true, Space},
    {"SUBSTR", 24, 5, "CNN", 'C', true, SubStr},
    {"STUFF", 25, 6, "CNNC", 'C', true, Stuff},
    {"LPAD", 26, 3, "CN*", 'C', true, LPad},
    {"RPAD", 27, 3, "CN*", 'C', true, RPad},
    {"STR$", 28, 1, "N", 'C', false, StrDollar},
    {"STRING$", 29, 8, "N*", 'C', false, StringDollar},
    {"INSTR", 30, 9, "NCC", 'N', false, InStr},
    {"INT", 31, 1, "N", 'N', false, Int},
    {"RECORD", 32, 0, "", 'C', true, Record},
};

const FunctionAlias kAliases[13] = {
    {"STR$", 28},   {"CHR$", 13},   {"RIGHT$", 14}, {"LEFT$", 15},   {"UCASE$", 16},
    {"LCASE$", 17}, {"RTRIM$", 20}, {"LTRIM$", 21}, {"STRING$", 29}, {"SPACE$", 23},
    {"MID$", 24},   {"INSTR", 30},  {"INT", 31},
};

const FunctionAlias kSystemVariables[2] = {{"TIME$", kTimeNumber}, {"DATE$", kDateNumber}};

StatusCode FormatDateRoutine(FunctionContext& c) {
  CalendarDate date{};
  DateFormat format = kDefaultDateFormat;
  if (c.extra == '2') {
    std::string_view text;
    if (StatusCode status = c.stack.Pop(text); status != kOk) return status;
    if (StatusCode status = ParseDateArgument(text, date); status != kOk) return status;
  } else if (c.extra == '0' || c.extra == '1') {
    if (StatusCode status = HostDate(c.system, date); status != kOk) return status;
  } else {
    return kMacroCorrupted;
  }
  if (c.extra != '0') {
    std::string_view code;
    if (StatusCode status = c.stack.Pop(code); status != kOk) return status;
    if (StatusCode status = ParseDateFormat(code, format); status != kOk) return status;
  }
  FormatDateText(format, date, c.scratch);
  return c.stack.Push(c.scratch);
}

uint16_t ToWord(double value) {
  if (!std::isfinite(value)) return 0;
  // Below 2^63 the whole part is an int64, whose low 16 bits are the
  // remainder; fmod would take far longer for these common small counts.
  if (std::fabs(value) < 0x1p63) return static_cast<uint16_t>(static_cast<int64_t>(value));
  double rest = std::fmod(std::trunc(value), 65536.0);
  if (rest < 0) rest += 65536.0;
  return static_cast<uint16_t>(rest);
}

int16_t ToSignedWord(double value) {
  const uint16_t word = ToWord(value);
  return static_cast<int16_t>(word >= 0x8000 ? word - 0x10000 : word);
}

}  // namespace expr
