#include "db/format_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace db {
namespace {

struct FormatCase {
  double value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FormatNumberTest, GivesTheFieldText) {
  static const FormatCase kCases[] = {
      {12.5, 6, 2, " 12.50"},
      {0, 5, 2, " 0.00"},
      {-0.05, 6, 2, " -0.05"},
      {-0.5, 4, 2, "-.50"},
      {-0.5, 5, 2, "-0.50"},
      {1234.567, 8, 2, " 1234.56"},
      {0.004, 6, 2, "  0.00"},
      {7, 4, 0, "   7"},
      {123456, 5, 0, "*****"},
      {12345, 5, 0, "12345"},
      {999, 4, 1, "****"},
      {99.9, 4, 1, "99.9"},
      {2.675, 6, 2, "  2.67"},   // cut, not rounded
      {12.499, 6, 2, " 12.50"},  // the nudge lifts it to the next place
      {1.5, 6, 2, "  1.50"},
      {-5, 6, 2, " -5.00"},
      {-12.25, 6, 2, "-12.25"},
      {-123.25, 6, 2, "******"},  // digits and sign fill the width
      {0.05, 6, 2, "  0.05"},
      {0.5, 3, 2, ".50"},   // no place before the point
      {-0.3, 3, 0, "  0"},  // the sign goes with the cut fraction
      {-7, 3, 0, " -7"},
      {0.05, 2, 2, " 5"},  // no room for a point: the digits alone
      {0, 0, 0, ""},
      {3, 0, 0, ""},
      {1e15, 17, 0, " 1000000000000000"},
      {1e16, 18, 0, "******************"},  // 17 digits
      {1.5, 12, 11, "************"},        // 1.5e11 needs 12 characters
      {5, -3, 0, "***"},
      {5, 4, -1, "****"},
      {5, -2, -1, "**"},
  };
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals), c.expected)
        << c.value << " in " << c.width << "," << c.decimals;
  }
}

TEST(FormatNumberTest, NumbersBeyondAnyFieldGiveAsterisks) {
  const double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FormatNumber(kInf, 6, 2), "******");
  EXPECT_EQ(FormatNumber(-kInf, 4, 0), "****");
  EXPECT_EQ(FormatNumber(std::nan(""), 5, 1), "*****");
  EXPECT_EQ(FormatNumber(1e300, 10, 200), "**********");
}

// FitNumber gives FormatNumber's text, or nothing at the edges where the
// display shows asterisks.
TEST(FormatNumberTest, FitNumberTellsWhetherTheValueFits) {
  struct FitCase {
    double value;
    int width;
    int decimals;
    std::optional<std::string> expected;
  };
  const FitCase kCases[] = {
      {99.9, 4, 1, "99.9"},
      {999, 4, 1, std::nullopt},
      {12345, 5, 0, "12345"},
      {123456, 5, 0, std::nullopt},
      {-1234, 5, 0, "-1234"},
      {-12345, 5, 0, std::nullopt},  // the sign needs a place too
      {-12.25, 6, 2, "-12.25"},
      {-123.25, 6, 2, std::nullopt},
      {123456.7, 8, 1, "123456.7"},
      {1234567, 8, 1, std::nullopt},
      {0, 5, 2, " 0.00"},
      {1e16, 18, 0, std::nullopt},
      {std::numeric_limits<double>::infinity(), 6, 2, std::nullopt},
      {std::nan(""), 5, 1, std::nullopt},
      {5, -3, 0, std::nullopt},
      {5, 4, -1, std::nullopt},
  };
  for (const FitCase& c : kCases) {
    EXPECT_EQ(FitNumber(c.value, c.width, c.decimals), c.expected)
        << c.value << " in " << c.width << "," << c.decimals;
  }
}

TEST(FormatNumberTest, EditedNumberDropsEveryBlankFirst) {
  struct Case {
    const char* text;
    double expected;
  };
  static const Case kCases[] = {
      {"  1.50", 1.5}, {" 3 4.00", 34}, {"- 2", -2}, {"", 0},        {"  ", 0},
      {"7", 7},        {"12-3", 12},    {"x1", 0},   {"1.2.3", 1.2},
  };
  for (const Case& c : kCases) EXPECT_EQ(EditedNumber(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace db
