/*
 * Checks which choice texts parse and which source wins when several are given. Refused texts must
 * give an error that shows the expected form, and errors that come through ChooseRig must begin
 * with the name of their source.
 */
#include "radio/rig_choice.h"

#include <gtest/gtest.h>

namespace radio {
namespace {

TEST(RigChoiceTest, ParsesModelAndDevice) {
  struct Case {
    const char* text;
    int model;
    const char* device;
  };
  static const Case kCases[] = {
      {"2:localhost:4532", 2, "localhost:4532"},  // the device keeps its own ":"
      {"1", 1, ""},
      {"3073:/dev/ttyUSB0", 3073, "/dev/ttyUSB0"},
      {"2:[::1]:4532", 2, "[::1]:4532"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<RigChoice> choice = ParseRigChoice(c.text, error);
    ASSERT_TRUE(choice) << error;
    EXPECT_EQ(choice->model, c.model);
    EXPECT_EQ(choice->device, c.device);
  }
}

TEST(RigChoiceTest, RefusesWhatIsNoModelNumber) {
  // "2:" has a good model number but an empty device; "1234567890" has ten digits, one more than
  // the parser takes, so it is refused before the sum could overflow an int.
  for (const char* text : {"", "abc", "0", "-1", "+2", "2x", ":4532", "2:", "1234567890"}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(ParseRigChoice(text, error));
    EXPECT_NE(error.find("MODEL[:DEVICE]"), std::string::npos) << error;
  }
}

TEST(RigChoiceTest, CommandLineBeforeEnvironmentBeforeDefault) {
  std::string error;
  EXPECT_EQ(ChooseRig("1", "3073:/dev/ttyS0", error)->model, 1);
  EXPECT_EQ(ChooseRig(std::nullopt, "3073:/dev/ttyS0", error)->device, "/dev/ttyS0");
  // Unset and empty both mean rigctld on this machine.
  for (const std::optional<std::string>& unset : {std::optional<std::string>(), {""}}) {
    const std::optional<RigChoice> choice = ChooseRig(std::nullopt, unset, error);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->model, kNetworkModel);
    EXPECT_EQ(choice->device, "localhost:4532");
  }
  EXPECT_FALSE(ChooseRig(std::nullopt, "x", error));
  EXPECT_EQ(error.rfind("SWB_RIG: ", 0), 0u) << error;
  // The environment's "1" would parse, but a bad option is an error and does not fall back to it.
  EXPECT_FALSE(ChooseRig("x", "1", error));
  EXPECT_EQ(error.rfind("--rig: ", 0), 0u) << error;
}

}  // namespace
}  // namespace radio
