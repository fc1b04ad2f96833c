/*
 * Checks the text helpers at their limits. FormatInto joins pieces into a fixed buffer or fails,
 * NarrowToUtf8 and WidenFromUtf8 refuse malformed input, and ToUtf8 accepts it but marks the bad
 * units.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

TEST(TextTest, FormatFitsOrFailsWithoutTruncating) {
  TextBuffer out;
  ASSERT_EQ(FormatInto(out, {u"/a/", u"b.ini"}), S_OK);
  EXPECT_EQ(View(out), u"/a/b.ini");

  // 1023 units and the terminating zero take 1024 places. One unit more fails and leaves the
  // buffer empty, not cut short.
  const std::u16string longest(1023, u'x');
  ASSERT_EQ(FormatInto(out, {longest}), S_OK);
  EXPECT_EQ(View(out).size(), 1023u);
  EXPECT_EQ(out[1023], u'\0');

  EXPECT_EQ(FormatInto(out, {longest, u"y"}), E_UNEXPECTED);
  EXPECT_EQ(View(out), u"");
}

TEST(TextTest, ConversionsRoundTripAndRefuseMalformed) {
  struct Case {
    const char* name;
    std::u16string wide;
  };
  const Case cases[] = {{"ascii", u"tex.png"},
                        {"latin", u"t\u00e9l\u00e9.png"},
                        {"kana", u"\u5185\u90e8.png"},
                        {"astral", u"\U0001F600.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string narrow;
    ASSERT_TRUE(NarrowToUtf8(c.wide, narrow));
    std::u16string back;
    ASSERT_TRUE(WidenFromUtf8(narrow, back));
    EXPECT_EQ(back, c.wide);
  }
  std::string narrow;
  // A high surrogate with nothing after it, then a low one with no high before it.
  EXPECT_FALSE(NarrowToUtf8(std::u16string(1, char16_t(0xD800)), narrow));
  EXPECT_FALSE(NarrowToUtf8(std::u16string(1, char16_t(0xDC00)) + u"a", narrow));
  std::u16string wide;
  EXPECT_FALSE(WidenFromUtf8("\xC3", wide));          // cut sequence
  EXPECT_FALSE(WidenFromUtf8("\xC0\xAF", wide));      // overlong
  EXPECT_FALSE(WidenFromUtf8("\xED\xA0\x80", wide));  // encoded surrogate
  EXPECT_FALSE(WidenFromUtf8("\xFF", wide));
}

TEST(TextTest, ShownTextReplacesOnlyUnpairedSurrogates) {
  // EF BF BD is U+FFFD, the replacement character, one for each unpaired surrogate. In D800 D800
  // DC00 the first high is replaced, while the second pairs with the low to give U+10000, or F0 90
  // 80 80.
  const struct {
    const char* name;
    std::u16string input;
    std::string expected;
  } cases[] = {
      {"ASCII", u"bone", "bone"},
      {"two and three bytes", u"\u00e9\u8eab", "\xC3\xA9\xE8\xBA\xAB"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high", u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"},
      {"lone low", u"\xDC00", "\xEF\xBF\xBD"},
      {"high at the end", u"z\xDBFF", "z\xEF\xBF\xBD"},
      {"two highs then a low", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToUtf8(c.input), c.expected);
  }
}
