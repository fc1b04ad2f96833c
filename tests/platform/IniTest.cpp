#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/Ini.h"

namespace {

std::u16string WriteIni(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return std::u16string(path.begin(), path.end());
}

}  // namespace

TEST(IniTest, ValuesUnderSectionsAndEmptyWhenMissing) {
  const std::u16string path = WriteIni("values.ini",
                                       "[VELKOSTRANDI_FILE_NAME]\r\n"
                                       "CENTER=models/center.vel\r\n"
                                       "LEFT = left.vel\r\n"
                                       "[IMAGE_FILE_NAME]\n"
                                       "BACK=stage.png\n");
  struct Case {
    const char* name;
    std::u16string section;
    std::u16string key;
    std::u16string value;
  };
  const Case cases[] = {
      {"plain", u"VELKOSTRANDI_FILE_NAME", u"CENTER", u"models/center.vel"},
      {"spaces trimmed", u"VELKOSTRANDI_FILE_NAME", u"LEFT", u"left.vel"},
      {"names ignore case", u"image_file_name", u"back", u"stage.png"},
      {"missing key", u"VELKOSTRANDI_FILE_NAME", u"RIGHT", u""},
      {"missing section", u"OTHER", u"CENTER", u""},
      {"key of another section", u"IMAGE_FILE_NAME", u"CENTER", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer out;
    out.fill(u'z');
    ASSERT_EQ(ReadProfileString(c.section, c.key, path, out), S_OK);
    EXPECT_EQ(View(out), c.value);
  }
  TextBuffer out;
  EXPECT_EQ(ReadProfileString(u"A", u"B", u"/nonexistent/x.ini", out), S_OK);
  EXPECT_EQ(View(out), u"");
}

TEST(IniTest, OverlongLineFailsInsteadOfTruncating) {
  const std::u16string path =
      WriteIni("long.ini", "[S]\nK=" + std::string(600, 'x') + "\nL=1\n");
  TextBuffer out;
  EXPECT_EQ(ReadProfileString(u"S", u"L", path, out), E_UNEXPECTED);
  EXPECT_EQ(View(out), u"");
}

TEST(IniTest, Utf8ValuesWiden) {
  const std::u16string path = WriteIni("utf8.ini", "[S]\nK=\xE5\x86\x85.png\n");
  TextBuffer out;
  ASSERT_EQ(ReadProfileString(u"S", u"K", path, out), S_OK);
  EXPECT_EQ(View(out), u"\u5185.png");
}
