/*
 * Turns DATE's format code and date text into checked values and writes the date in the chosen
 * language and style. ParseDateFormat yields an index into kLanguages, a style digit and the
 * fixed-width flag; ParseDateArgument yields a CalendarDate. FormatDateText passes both to a
 * DateWriter that lives for one call. The writer uses the language and the month as array indexes
 * without checking them, so its input must already have passed these checks or be known to meet
 * them.
 */
#include "expr/date_format.h"

#include "expr/char_class.h"

namespace expr {

namespace {

// One language's names; each list has the width its names are padded to
// under the FixedWidthFlag. Texts are CP437 ("\x84" is a-umlaut).
struct DateNames {
  const char* months[12];
  // Must be at least the length of the longest month name: a longer name is written whole, without
  // padding, and the columns no longer line up.
  int month_width;
  const char* short_months[12];  // all of width 3
  const char* days[7];           // Sunday first
  int day_width;
};

constexpr DateNames kEnglish = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
    9,
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    9,
};

// A hex escape runs on over all hex digits that follow it; \x84 ends here because r is none. A
// name with a to f after the escape would need a split literal. The day width 10 comes from
// Donnerstag.
constexpr DateNames kGerman = {
    {"Januar", "Februar", "M\x84rz", "April", "Mai", "Juni", "Juli", "August", "September",
     "Oktober", "November", "Dezember"},
    9,
    {"Jan", "Feb", "M\x84r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
    {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
    10,
};

// septiembre needs 10 columns, miercoles 9.
constexpr DateNames kSpanish = {
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
     "octubre", "noviembre", "diciembre"},
    10,
    {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
    {"domingo", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado"},
    9,
};

constexpr DateNames kFrench = {
    {"janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre",
     "octobre", "novembre", "decembre"},
    9,
    {"jan", "fev", "mar", "avr", "mai", "jun", "jul", "aou", "sep", "oct", "nov", "dec"},
    {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
    8,
};

constexpr DateNames kItalian = {
    {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre",
     "ottobre", "novembre", "dicembre"},
    9,
    {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"},
    {"domenica", "lunedi", "martedi", "mercoledi", "giovedi", "venerdi", "sabato"},
    9,
};

// The separator is used only by the numeric styles 7 and 9. A and B differ in nothing else and
// share one table of names.
struct DateLanguage {
  char letter;
  char separator;
  const DateNames* names;
};

// DateFormat::language is an index into this table. Entry 0 must remain A, because a default
// DateFormat and kDefaultDateFormat both hold 0.
constexpr DateLanguage kLanguages[] = {
    {'A', '/', &kEnglish}, {'B', '.', &kEnglish}, {'D', '.', &kGerman},
    {'E', '.', &kSpanish}, {'F', '.', &kFrench},  {'I', '.', &kItalian},
};

// Expects digits only and does not check them; the callers pass at most four, so the value cannot
// overflow.
int DigitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Writes the last two digits of a value that is not negative: 5 gives 05.
void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

class DateWriter {
 public:
  // names_ is set from language_, which works because language_ is declared first; members are
  // initialized in the order of declaration, not in that of this list.
  DateWriter(const DateFormat& format, const CalendarDate& date, std::string& out)
      : format_(format),
        language_(kLanguages[format.language]),
        names_(*language_.names),
        date_(date),
        out_(out) {}

  void Write() {
    out_.clear();
    // Read for every style, even those that print no month name, so the month must be 1 to 12 in
    // all cases.
    const char* month = names_.months[date_.month - 1];
    const int width = names_.month_width;
    switch (format_.style) {
      case 0:
        // Two halves keep four digits: the year 89 gives 0089, whereas Year() would write 89.
        AppendTwoDigits(out_, date_.year / 100);
        AppendTwoDigits(out_, date_.year % 100);
        AppendTwoDigits(out_, date_.month);
        AppendTwoDigits(out_, date_.day);
        break;
      case 1:
        MonthDayYear(month, width);
        break;
      case 2:
        DayName();
        out_ += ' ';
        MonthDayYear(month, width);
        break;
      case 3:
        DayName();
        out_ += ' ';
        MonthDay(month, width);
        break;
      case 4:
        MonthDay(month, width);
        break;
      case 5:
        Day();
        out_ += ' ';
        Name(month, width);
        out_ += ' ';
        Year();
        break;
      case 6:
        Name(month, width);
        out_ += ' ';
        Year();
        break;
      case 7:
        Numeric(date_.month, date_.day, date_.year % 100);
        break;
      case 8:
        // The short names already have width 3, so the flag pads only the day here.
        MonthDayYear(names_.short_months[date_.month - 1], 3);
        break;
      // Style 9; ParseDateFormat lets through no style other than 0 to 9.
      default:
        Numeric(date_.year % 100, date_.month, date_.day);
        break;
    }
  }

 private:
  // Pads on the right under the flag: Mai at width 9 gets six blanks. The width is in bytes, which
  // equals characters as the names use one byte for each.
  void Name(const char* name, int width) {
    const std::string_view text(name);
    out_ += text;
    if (format_.fixed_width && static_cast<int>(text.size()) < width) {
      out_.append(static_cast<size_t>(width) - text.size(), ' ');
    }
  }
  void DayName() { Name(names_.days[DayOfWeek(date_)], names_.day_width); }
  void Day() {
    if (date_.day >= 10) {
      AppendTwoDigits(out_, date_.day);
    } else {
      if (format_.fixed_width) out_ += ' ';
      out_ += static_cast<char>('0' + date_.day);
    }
  }
  void Year() { out_ += std::to_string(date_.year); }
  // Three two-digit numbers with the language's separator between them.
  void Numeric(int first, int second, int third) {
    AppendTwoDigits(out_, first);
    out_ += language_.separator;
    AppendTwoDigits(out_, second);
    out_ += language_.separator;
    AppendTwoDigits(out_, third);
  }
  // With the flag, January 5 becomes January, two blanks of padding, the separating blank, the
  // day's leading blank and 5.
  void MonthDay(const char* month, int width) {
    Name(month, width);
    out_ += ' ';
    Day();
  }
  void MonthDayYear(const char* month, int width) {
    MonthDay(month, width);
    out_ += ", ";
    Year();
  }

  const DateFormat& format_;
  const DateLanguage& language_;
  const DateNames& names_;
  const CalendarDate& date_;
  std::string& out_;
};

}  // namespace

// Resets format first, so an empty code means language A, style 0. On failure format may be partly
// filled: A1X has already set the style when its flag is refused.
StatusCode ParseDateFormat(std::string_view code, DateFormat& format) {
  format = DateFormat{};
  if (code.empty()) return kOk;
  const char letter = UpperCased(code[0]);
  int language = -1;
  for (int i = 0; i < static_cast<int>(std::size(kLanguages)); ++i) {
    if (kLanguages[i].letter == letter) language = i;
  }
  if (language < 0) return kInvalidDateFormat;
  format.language = language;
  if (code.size() >= 2) {
    if (!IsDigitChar(code[1])) return kInvalidDateFormat;
    format.style = code[1] - '0';
  }
  if (code.size() >= 3) {
    if (code[2] != 'C' && code[2] != 'c') return kInvalidDateFormat;
    format.fixed_width = true;
  }
  return kOk;
}

StatusCode ParseDateArgument(std::string_view text, CalendarDate& date) {
  if (text.size() != 8) return kInvalidDateArgument;
  // Has to come before DigitsValue, which would turn other characters into meaningless numbers.
  for (char c : text) {
    if (!IsDigitChar(c)) return kInvalidDateArgument;
  }
  const CalendarDate parsed{DigitsValue(text.substr(0, 4)), DigitsValue(text.substr(4, 2)),
                            DigitsValue(text.substr(6, 2))};
  if (parsed.year == 0 || parsed.month < 1 || parsed.month > 12 || parsed.day < 1 ||
      parsed.day > 31) {
    return kInvalidDateArgument;
  }
  // Assigned only now, so a refused text leaves the caller's date as it was.
  date = parsed;
  return kOk;
}

int DayOfWeek(const CalendarDate& date) {
  // March is month 1; January and February are months 11 and 12 of the
  // year before.
  int m = date.month - 2;
  int year = date.year;
  if (m < 1) {
    m += 12;
    --year;
  }
  // Taken after the year shift. For 5 January 1989 m is 11 and year 1988, so the sum is 5 + 28 +
  // 88 + 22 + 4 - 38 = 109, and 109 % 7 = 4, Thursday.
  const int y = year % 100;
  const int c = year / 100;
  const int w = (date.day + (26 * m - 2) / 10 + y + y / 4 + c / 4 - 2 * c) % 7;
  // The term -2 * c can make the sum negative, and % keeps the sign: 1 March 1900 gives -31, then
  // -3, and finally 4.
  return w < 0 ? w + 7 : w;
}

void FormatDateText(const DateFormat& format, const CalendarDate& date, std::string& out) {
  DateWriter(format, date, out).Write();
}

}  // namespace expr
