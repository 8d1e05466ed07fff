/*
 * Pins down the text shown for a frequency and mode, and the reading of mode names in either
 * letter case, including a round trip through ModeName.
 */
#include "radio/receiver.h"

#include <gtest/gtest.h>

namespace radio {
namespace {

TEST(ReceiverTest, TuneTextKeepsOneToThreeDecimals) {
  struct Case {
    double khz;
    Mode mode;
    const char* text;
  };
  static const Case kCases[] = {
      {9420, Mode::kAm, "9420.0 kHz AM"},       {7412.5, Mode::kUsb, "7412.5 kHz USB"},
      {5950.25, Mode::kLsb, "5950.25 kHz LSB"}, {14230.1234, Mode::kAm, "14230.123 kHz AM"},
      {6069.9999, Mode::kAm, "6070.0 kHz AM"},  // rounded to whole hertz first
  };
  for (const Case& c : kCases) EXPECT_EQ(TuneText({c.khz, c.mode}), c.text);
}

TEST(ReceiverTest, ModeNamesInAnyCase) {
  EXPECT_EQ(ModeOfName("am"), Mode::kAm);
  EXPECT_EQ(ModeOfName("Usb"), Mode::kUsb);
  EXPECT_EQ(ModeOfName("LSB"), Mode::kLsb);
  // A name has to match whole: "US" is the start of a real one and "USBX" runs past one, and both
  // are refused.
  for (const char* other : {"", "FM", "US", "USBX", "CW"}) EXPECT_FALSE(ModeOfName(other)) << other;
  for (const Mode mode : {Mode::kAm, Mode::kUsb, Mode::kLsb}) {
    EXPECT_EQ(ModeOfName(ModeName(mode)), mode);
  }
}

}  // namespace
}  // namespace radio
