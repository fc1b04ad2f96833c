/*
 * Checks the tool's text helpers against tables of exact strings, so a change in escaping, digit
 * count or hex padding fails the case that SCOPED_TRACE names.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tools/ToolText.h"

TEST(ToolTextTest, JsonQuotedEscapesWhatJsonRequires) {
  // Inputs are std::string because one holds a NUL, which a plain C string would end at; it is
  // appended separately for that reason.
  const struct {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "XN_SKEL_TORSO", "\"XN_SKEL_TORSO\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other controls", std::string("\x01\x1F", 2) + std::string(1, '\0'),
       "\"\\u0001\\u001F\\u0000\""},
      {"delete and slash pass", "\x7F/", "\"\x7F/\""},
      {"UTF-8 passes", "\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonQuoted(c.input), c.expected);
  }
}

TEST(ToolTextTest, NumbersReadBackExactly) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float value;
    std::string text;
    // JSON has no literal for infinity or NaN, so its text differs from the plain one only there.
    std::string json;
  } cases[] = {
      {0.0f, "0", "0"},
      {1.0f, "1", "1"},
      {-0.25f, "-0.25", "-0.25"},
      {1.0f / 3.0f, "0.333333343", "0.333333343"},
      {1e-30f, "1e-30", "1e-30"},
      {0.1f, "0.100000001", "0.100000001"},
      {infinity, "inf", "null"},
      {-infinity, "-inf", "null"},
      {nan, "nan", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextNumber(c.value), c.text);
    EXPECT_EQ(JsonNumber(c.value), c.json);
  }
  // Nine significant digits are enough to restore a float: 0.100000001 parses back to 0.1f.
  EXPECT_EQ(std::stof(TextNumber(0.1f)), 0.1f);
}

TEST(ToolTextTest, HexCodes) {
  // The second argument is a minimum digit count here: 0x2 with 4 gives 0x0002.
  EXPECT_EQ(HexCode(0x8000FFFFu, 8), "0x8000FFFF");
  EXPECT_EQ(HexCode(0u, 8), "0x00000000");
  EXPECT_EQ(HexCode(0x100Cu, 4), "0x100C");
  EXPECT_EQ(HexCode(0x2u, 4), "0x0002");
}
