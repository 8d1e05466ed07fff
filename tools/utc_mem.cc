// Writes the UTC offset memory file (layout in utc_mem.h).
#include "tools/utc_mem.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "table/byte_order.h"

namespace tools {
namespace {

constexpr char kVariableName[] = "UTCOFFSET";
constexpr size_t kNameSize = 11;
constexpr size_t kTypeOffset = 11;
// 'N' is 0x4E, and setting the high bit gives the 0xCE of the layout.
constexpr uint8_t kNumericType = 'N' | 0x80;
constexpr size_t kLengthOffset = 16;
constexpr size_t kDecimalsOffset = 17;
constexpr size_t kValueOffset = 32;
constexpr size_t kEndOffset = 40;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr long kSecondsPerHour = 3600;

// The zone offset of this machine now, in seconds east of UTC.
long MachineZoneOffsetSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r puts the offset in force at this moment into tm_gmtoff, daylight saving included,
  // so the answer for one machine can change during the year.
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

}  // namespace

std::string UtcMemImage(int hours) {
  // Starting from zeros fills the reserved ranges and the name's padding, so only the other fields
  // are set below. The range of hours is not checked here; callers pass a value already held to
  // kMinUtcHours and kMaxUtcHours.
  std::string image(kUtcMemSize, '\0');
  // Copies the nine letters without their terminator; bytes 9 and 10 stay zero. The assertion
  // keeps at least one zero after the name if it is ever changed.
  std::memcpy(image.data(), kVariableName, sizeof kVariableName - 1);
  static_assert(sizeof kVariableName - 1 < kNameSize);
  image[kTypeOffset] = static_cast<char>(kNumericType);
  image[kLengthOffset] = 8;
  image[kDecimalsOffset] = 0;
  table::PutDouble(reinterpret_cast<uint8_t*>(image.data()) + kValueOffset,
                   static_cast<double>(hours));
  image[kEndOffset] = static_cast<char>(kEndOfFile);
  return image;
}

int WriteUtcMem(console::System& system, const std::string& name, int hours) {
  const std::string image = UtcMemImage(hours);
  console::OsFile file;
  // A failed create returns at once, as there is no open file to close. After it, the file is
  // closed whether or not the write succeeded, and the write's error is what the caller gets.
  if (const int error = system.CreateFile(name, file)) return error;
  const int error = system.WriteFile(file, image.data(), image.size());
  system.CloseFile(file);
  return error;
}

std::optional<int> ParseUtcHours(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so the plus is removed first. The second test
  // is needed because "+-1" would otherwise be read as -1.
  if (text.starts_with("+")) {
    text.remove_prefix(1);
    if (text.starts_with("-")) return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached as well: "5.5" parses as 5 and stops at the point. Empty text and
  // numbers too large for int come back as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kMinUtcHours || value > kMaxUtcHours) return std::nullopt;
  return value;
}

std::optional<int> UtcHoursFromZoneOffset(long seconds_east) {
  // The remainder is tested before dividing, which would drop it: 19800 (+5:30) leaves 1800 and
  // gives nothing. The sign then flips, since a zone east of UTC is ahead of it: -18000 gives 5,
  // 3600 gives -1.
  if (seconds_east % kSecondsPerHour != 0) return std::nullopt;
  const long hours = -seconds_east / kSecondsPerHour;
  if (hours < kMinUtcHours || hours > kMaxUtcHours) return std::nullopt;
  return static_cast<int>(hours);
}

int MachineUtcHoursOrZero() {
  return UtcHoursFromZoneOffset(MachineZoneOffsetSeconds()).value_or(0);
}

std::string UtcRuleText(int hours) {
  // The sign is written as a separate word, so the number is printed without it. Zero takes the
  // plus and the plural.
  const int size = std::abs(hours);
  return std::string("UTC = local time ") + (hours < 0 ? "- " : "+ ") + std::to_string(size) +
         (size == 1 ? " hour" : " hours");
}

int UtcCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  if (arguments.size() > 1) return context.ReportUsage("usage: swdb utc [HOURS]");
  // Hours are settled completely before the file is created, so a refused argument or an unusable
  // zone leaves an existing UTC.MEM as it was.
  int hours = 0;
  if (arguments.empty()) {
    const long seconds = MachineZoneOffsetSeconds();
    const std::optional<int> machine = UtcHoursFromZoneOffset(seconds);
    if (!machine) {
      // Shown in minutes because the offset has no whole hours to show: 19800 seconds prints as
      // 330.
      context.err << "swdb: utc: the local time zone is " << seconds / 60
                  << " minutes east of UTC, not a whole number of hours; give HOURS (-23 to 23)\n";
      return kExitFailure;
    }
    hours = *machine;
  } else {
    const std::optional<int> given = ParseUtcHours(arguments[0]);
    if (!given) {
      return context.ReportUsage("utc: HOURS must be a whole number from -23 to 23, not \"" +
                                 arguments[0] + "\"");
    }
    hours = *given;
  }
  // With no start directory the bare name is used, which is relative to the current directory.
  const std::string name =
      context.start_directory.empty() ? "UTC.MEM" : context.start_directory + "/UTC.MEM";
  if (const int error = WriteUtcMem(context.system, name, hours)) {
    return context.ReportStatus("UTC.MEM", static_cast<table::StatusCode>(error));
  }
  context.out << "UTC.MEM written: " << UtcRuleText(hours) << "\n";
  return kExitOk;
}

}  // namespace tools
