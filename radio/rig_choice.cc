/*
 * Turns MODEL[:DEVICE] text into a choice and settles which source of that text counts. ChooseRig
 * hands the text it picks to ParseRigChoice and puts the source's name before the error that comes
 * back. A source that fails to parse ends the choice with nullopt; the next source is not tried.
 */
#include "radio/rig_choice.h"

namespace radio {

namespace {

// Hamlib's model numbers have at most six digits; nine keep the sum in an int.
constexpr size_t kMostModelDigits = 9;

constexpr char kForm[] = "MODEL[:DEVICE], such as 2:localhost:4532 or 3073:/dev/ttyUSB0";

}  // namespace

std::optional<RigChoice> ParseRigChoice(std::string_view text, std::string& error) {
  const size_t colon = text.find(':');
  // Without a colon, find gives npos and substr takes the whole text, so "1" is all digits.
  const std::string_view digits = text.substr(0, colon);
  int model = 0;
  bool number = !digits.empty() && digits.size() <= kMostModelDigits;
  for (const char c : digits) {
    number = number && c >= '0' && c <= '9';
    if (number) model = model * 10 + (c - '0');
  }
  if (!number || model == 0) {
    error = "\"" + std::string(text) + "\" is no receiver: expected " + kForm;
    return std::nullopt;
  }
  // The device starts as "" and not as the struct's default, so "1" does not pick up
  // localhost:4532.
  RigChoice choice{model, ""};
  if (colon != std::string_view::npos) {
    choice.device = std::string(text.substr(colon + 1));
    if (choice.device.empty()) {
      error = "\"" + std::string(text) + "\" names no device after the \":\": expected " + kForm;
      return std::nullopt;
    }
  }
  return choice;
}

std::optional<RigChoice> ChooseRig(const std::optional<std::string>& option,
                                   const std::optional<std::string>& environment,
                                   std::string& error) {
  if (option) {
    std::optional<RigChoice> choice = ParseRigChoice(*option, error);
    if (!choice) error = "--rig: " + error;
    return choice;
  }
  // An empty SWB_RIG counts as unset, as an empty variable usually does.
  if (environment && !environment->empty()) {
    std::optional<RigChoice> choice = ParseRigChoice(*environment, error);
    if (!choice) error = "SWB_RIG: " + error;
    return choice;
  }
  return RigChoice{};
}

std::string RigDescription(const RigChoice& choice) {
  std::string text = "model " + std::to_string(choice.model);
  if (!choice.device.empty()) text += ", " + choice.device;
  return text;
}

}  // namespace radio
