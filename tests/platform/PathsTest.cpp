/*
 * Checks that GetPathDirectory cuts a path after its last slash, that it fails on parts that are
 * too long, and that GetExecutablePath gives an absolute path.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"

TEST(PathsTest, DirectoryKeepsItsTrailingSeparator) {
  struct Case {
    const char* name;
    std::u16string path;
    std::u16string directory;
  };
  const Case cases[] = {
      {"nested", u"/opt/games/run", u"/opt/games/"},
      {"root", u"/run", u"/"},
      {"no folder", u"run.exe", u""},
      {"folder only", u"/opt/games/", u"/opt/games/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer out;
    ASSERT_EQ(GetPathDirectory(c.path, out), S_OK);
    EXPECT_EQ(View(out), c.directory);
  }
}

TEST(PathsTest, PartsOverTheSplitLimitsFail) {
  TextBuffer out;
  // Only the name is too long here; the directory part, /dir/, has 5 units.
  const std::u16string longName(256, u'n');
  EXPECT_EQ(GetPathDirectory(u"/dir/" + longName, out), E_UNEXPECTED);
  // The directory part counts both separators: "/" + 253 units + "/" is the longest that fits.
  EXPECT_EQ(GetPathDirectory(u"/" + std::u16string(254, u'd') + u"/x", out), E_UNEXPECTED);
  // 1 + 253 + 1 makes 255 units, one fewer than the failing path above.
  EXPECT_EQ(GetPathDirectory(u"/" + std::u16string(253, u'd') + u"/x", out), S_OK);
}

TEST(PathsTest, ExecutablePathIsAbsolute) {
  TextBuffer out;
  ASSERT_EQ(GetExecutablePath(out), S_OK);
  ASSERT_FALSE(View(out).empty());
  EXPECT_EQ(out[0], u'/');
}
