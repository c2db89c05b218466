#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Corlib/NumberFormatting.h"

using NumberFormatting::FormatDouble;
using NumberFormatting::FormatSingle;

TEST(NumberFormatting, FloatingFormatsRoundAndPlaceTheirDigits) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "R", "0.1"},
      {1.0 / 3, "", "0.333333333333333"},
      {1.0 / 3, "R", "0.3333333333333333"},
      {1e16, "", "1E+16"},
      {-2.5e-10, "G", "-2.5E-10"},
      {123456.789, "G4", "1.235E+05"},
      {123456.789, "E", "1.234568E+005"},
      {-0.000123, "e2", "-1.23e-004"},
      {0.0, "E0", "0E+000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDouble(c.value, c.format), c.text) << c.value << " " << c.format;

  // Single precision: "R" is the shortest text that reads back as the float, not the double.
  EXPECT_EQ(FormatSingle(1.0f / 3, "R"), "0.33333334");
  EXPECT_EQ(FormatSingle(1.0f / 3, ""), "0.3333333");
  EXPECT_EQ(FormatSingle(16777216.0f, "R"), "1.6777216E+07");
  EXPECT_EQ(FormatSingle(-1e-20f, "R"), "-1E-20");
}

TEST(NumberFormatting, TheLargestPrecisionsKeepEveryDigit) {
  // Three-digit precisions ask for more text than a double's own digits: every digit is
  // written, none is cut, and the exponent still closes the text.
  const std::string e150 = FormatDouble(1.5e300, "E150");
  EXPECT_EQ(e150.size(), 157u);
  EXPECT_EQ(e150.substr(0, 4), "1.50");
  EXPECT_EQ(e150.substr(e150.size() - 5), "E+300");

  const std::string e999 = FormatDouble(1e-300, "E999");
  EXPECT_EQ(e999.size(), 1006u);
  EXPECT_EQ(e999.substr(e999.size() - 5), "E-300");

  const std::string f999 = FormatDouble(1.7976931348623157e308, "F999");
  EXPECT_EQ(f999.size(), 309u + 1 + 999);
  EXPECT_EQ(f999.substr(0, 6), "179769");
  EXPECT_EQ(f999[309], '.');

  EXPECT_EQ(FormatDouble(1.0 / 3, "G200"), "0.333333333333333314829616256247390992939472198486328125");
  EXPECT_EQ(FormatDouble(1.0, "E1000"), "") << "a precision of four digits is not a format";
}
