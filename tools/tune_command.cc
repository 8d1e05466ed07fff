/*
 * Tunes a receiver to one frequency given in kHz and reports the outcome. The arguments are
 * checked first, then the rig is chosen from the --rig option and the SWB_RIG environment
 * variable, and only then is a receiver made. Mistakes up to that point are usage errors; a
 * receiver that refuses or stays silent is a failure.
 */
#include "tools/tune_command.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "radio/tuner.h"
#include "tools/command_line.h"

namespace tools {

namespace {

// The whole text as a number of kHz above 0.
std::optional<double> KhzOf(const std::string& text) {
  double khz = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, khz);
  // Stopping short of the end refuses trailing text such as "9410kHz". from_chars also reads "inf"
  // and "nan", which the finite test turns away.
  if (read.ec != std::errc() || read.ptr != end || !std::isfinite(khz) || !(khz > 0)) {
    return std::nullopt;
  }
  return khz;
}

}  // namespace

int TuneCommand(SwdbContext& context, const std::vector<std::string>& arguments) {
  return TuneCommandWith(context, arguments, radio::MakeReceiver);
}

// The maker is a parameter so that a caller can supply its own receiver; TuneCommand passes the
// real one.
int TuneCommandWith(SwdbContext& context, const std::vector<std::string>& arguments,
                    const ReceiverMaker& make_receiver) {
  ParsedArguments parsed;
  if (!ParseCommandArguments(context, "tune", arguments, {{"--mode", true}, {"--rig", true}},
                             parsed)) {
    return kExitUsage;
  }
  if (parsed.positional.size() != 1) {
    return context.ReportUsage("tune: expected one frequency in kHz (swdb tune --help)");
  }
  const std::optional<double> khz = KhzOf(parsed.positional[0]);
  if (!khz) {
    return context.ReportUsage("tune: \"" + parsed.positional[0] +
                               "\" is no frequency in kHz above 0");
  }
  // AM holds unless --mode is given. When it is repeated each value must be valid, and the last
  // one wins.
  radio::TuneRequest request{*khz, radio::Mode::kAm};
  for (const std::string& mode : parsed.Values("--mode")) {
    const std::optional<radio::Mode> named = radio::ModeOfName(mode);
    if (!named) return context.ReportUsage("tune: --mode must be AM, USB or LSB, not " + mode);
    request.mode = *named;
  }
  const std::vector<std::string> rig_values = parsed.Values("--rig");
  std::optional<std::string> rig_option;
  // Of several --rig values only the last is looked at; the earlier ones are dropped unchecked.
  if (!rig_values.empty()) rig_option = rig_values.back();
  std::string error;
  const std::optional<radio::RigChoice> rig =
      radio::ChooseRig(rig_option, context.system.EnvironmentValue("SWB_RIG"), error);
  if (!rig) return context.ReportUsage("tune: " + error);

  // Through a Tuner, so that a receiver that never answers (a connect to a
  // host that is gone) ends the command after the wait.
  radio::Tuner tuner(make_receiver(*rig), 0);
  const std::optional<radio::Answer> answer = tuner.Tune(request, kTuneCommandWaitMillis);
  const std::string text = radio::TuneText(request);
  // No answer at all means the wait ran out, while an answer that is not ok carries the receiver's
  // own error.
  if (!answer) {
    return context.ReportFailure(
        "the receiver (" + radio::RigDescription(*rig) + ") has not answered within " +
        std::to_string(kTuneCommandWaitMillis / 1000) + " seconds (tuning to " + text + ")");
  }
  if (!answer->ok) return context.ReportFailure(answer->error);
  context.out << "Tuned to " << text << "\n";
  return kExitOk;
}

}  // namespace tools
