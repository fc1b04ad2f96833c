/*
 * Writes INI files into a scratch folder, looks up one key with ReadProfileString and checks both
 * the status and the buffer. Three outcomes are told apart: S_OK with the value, S_OK with an
 * empty value when the file, section or key is not there, and E_UNEXPECTED with a zeroed buffer
 * when the file or value cannot be taken whole. Outside the limit test, buffers are first filled
 * with u'z', so an untouched buffer cannot pass for an empty value.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Ini.h"

namespace fs = std::filesystem;

namespace {

// Widens byte by byte, which gives the right UTF-16 only for ASCII paths.
std::u16string Utf16Path(const fs::path& path) {
  const std::string narrow = path.string();
  return std::u16string(narrow.begin(), narrow.end());
}

// The process id keeps parallel runs apart; an existing folder is accepted, so each helper and
// test can call this again.
fs::path ScratchFolder() {
  const fs::path folder = fs::path(::testing::TempDir()) / ("ini_test_" + std::to_string(getpid()));
  fs::create_directories(folder);
  return folder;
}

// Opening truncates, so one name can serve case after case, and binary mode keeps "\r\n" as given.
// The stream is closed before the path is returned.
std::u16string WriteIni(const std::string& name, const std::string& text) {
  const fs::path path = ScratchFolder() / name;
  std::ofstream(path, std::ios::binary) << text;
  return Utf16Path(path);
}

std::string WithLineEnds(std::string text, const std::string& lineEnd) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += lineEnd;
    } else {
      result += c;
    }
  }
  return result;
}

// Looks at the whole buffer, not just up to the first zero, so a u'z' left behind a terminator is
// found.
bool IsAllZero(const TextBuffer& buffer) {
  for (const char16_t unit : buffer) {
    if (unit != u'\0') return false;
  }
  return true;
}

}  // namespace

TEST(IniTest, ValuesAsTheProfileFunctionsGiveThem) {
  // Far longer than the longest value allowed, but it stands only in a comment and under another
  // section, where its length must not matter.
  const std::string longLine(5000, 'x');
  const std::string value1023(1023, 'v');
  // A lookup settles on the first match, even an empty one: "K=" before "K=later" gives an empty
  // value, and a first [S] without K is not made up for by a later [s] that has it.
  const struct {
    const char* name;
    std::string text;  // '\n' stands for the line end under test
    std::u16string section;
    std::u16string key;
    std::u16string value;
  } cases[] = {
      {"plain", "[S]\nK=models/center.vks\n", u"S", u"K", u"models/center.vks"},
      {"blanks around names and values", "[ S ]\n \t K \t= \t a b \t\n", u"S", u"K", u"a b"},
      {"names ignore ASCII case", "[image_File_name]\nback=stage.png\n", u"IMAGE_FILE_NAME",
       u"BACK", u"stage.png"},
      {"non-ASCII letters keep their case", "[\xC3\xA4]\nK=1\n", u"\u00C4", u"K", u""},
      {"an indented key after another key", "[S]\nA=1\n  K=2\n", u"S", u"K", u"2"},
      {"a comment line", "[S]\n;K=comment\n  ; K=indented comment\nK=real\n", u"S", u"K",
       u"real"},
      {"no comment inside a value", "[S]\nK=a.vks ; note # too\n", u"S", u"K",
       u"a.vks ; note # too"},
      {"a long comment line", "; " + longLine + "\n[S]\nK=v\n", u"S", u"K", u"v"},
      {"a long line in another section", "[T]\nL=" + longLine + "\n[S]\nK=v\n", u"S", u"K",
       u"v"},
      {"a value of 1023 units", "[S]\nK=" + value1023 + "\n", u"S", u"K",
       std::u16string(1023, u'v')},
      {"double quotes", "[S]\nK= \"a b \" \n", u"S", u"K", u"a b "},
      {"single quotes", "[S]\nK='a'\n", u"S", u"K", u"a"},
      {"unmatched quotes stay", "[S]\nK=\"a'\n", u"S", u"K", u"\"a'"},
      {"a lone quote stays", "[S]\nK=\"\n", u"S", u"K", u"\""},
      {"empty quotes", "[S]\nK=\"\"\n", u"S", u"K", u""},
      {"an equals sign in the value", "[S]\nK=a=b\n", u"S", u"K", u"a=b"},
      {"an empty value", "[S]\nK=\nK=later\n", u"S", u"K", u""},
      {"the first key wins", "[S]\nk=first\nK=second\n", u"S", u"K", u"first"},
      {"the first section wins", "[S]\nA=1\n[T]\nK=t\n[s]\nK=second\n", u"S", u"K", u""},
      {"the first section's key", "[S]\nK=first\n[S]\nK=second\n", u"S", u"K", u"first"},
      {"a key of another section", "[T]\nK=t\n[S]\nL=s\n", u"S", u"K", u""},
      {"a key before any section", "K=none\n[S]\n", u"S", u"K", u""},
      {"a line without an equals sign", "[S]\nK\nK=v\n", u"S", u"K", u"v"},
      {"text after the header", "[S] ; models\nK=v\n", u"S", u"K", u"v"},
      {"a header without its bracket", "[S\nK=v\n", u"S", u"K", u"v"},
      {"a byte-order mark", "\xEF\xBB\xBF[S]\nK=v\n", u"S", u"K", u"v"},
      {"no line end at the end", "[S]\nK=v", u"S", u"K", u"v"},
      {"UTF-8 widens", "[S]\nK=\xE5\x86\x85.png\n", u"S", u"K", u"\u5185.png"},
      {"a missing section", "[T]\nK=v\n", u"S", u"K", u""},
      {"an empty file", "", u"S", u"K", u""},
  };
  // With "\r\n" the same values must come back, so no '\r' may stay at the end of a value.
  for (const char* lineEnd : {"\n", "\r\n"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lineEnd[0] == '\r' ? ", CRLF" : ", LF"));
      const std::u16string path = WriteIni("values.ini", WithLineEnds(c.text, lineEnd));
      TextBuffer out;
      out.fill(u'z');
      ASSERT_EQ(ReadProfileString(c.section, c.key, path, out), S_OK);
      EXPECT_EQ(View(out), c.value);
    }
  }
}

TEST(IniTest, MissingFilesGiveEmptyValues) {
  const fs::path folder = ScratchFolder();
  fs::remove(folder / "file");
  std::ofstream(folder / "file") << "[S]\nK=v\n";
  // A missing file, a missing folder, and a path that runs through a regular file as if it were a
  // folder.
  for (const fs::path& path : {folder / "missing.ini", folder / "missing" / "x.ini",
                               folder / "file" / "x.ini"}) {
    SCOPED_TRACE(path.string());
    TextBuffer out;
    out.fill(u'z');
    EXPECT_EQ(ReadProfileString(u"S", u"K", Utf16Path(path), out), S_OK);
    EXPECT_TRUE(IsAllZero(out));
  }
}

// Each of these fails at once, reads nothing past the limit and leaves the value all zero.
TEST(IniTest, FilesThatCannotBeReadWholeFail) {
  const fs::path folder = ScratchFolder();
  const fs::path fifo = folder / "fifo.ini";
  // A FIFO left under this name would make mkfifo fail.
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // nobody writes: opening must not wait
  const fs::path directory = folder / "directory.ini";
  fs::create_directories(directory);
  const fs::path endless = folder / "zero.ini";
  fs::remove(endless);
  fs::create_symlink("/dev/zero", endless);
  const fs::path large = folder / "large.ini";
  {
    // The inner scope closes the stream, so the text is in the file before it is grown.
    std::ofstream(large) << "[S]\nK=v\n";
  }
  // One byte over 1 MiB, filled up with zero bytes. The key stands in the first lines, so only the
  // size can make the lookup fail.
  fs::resize_file(large, (1 << 20) + 1);
  // One unit more than the 1023 that the values test still reads.
  const std::u16string longValue = WriteIni("long.ini", "[S]\nK=" + std::string(1024, 'v') + "\n");
  // In UTF-8, 0xE9 starts a three-byte sequence, but the line end follows it at once.
  const std::u16string notUtf8 = WriteIni("latin1.ini", "[S]\nK=caf\xE9\n");

  const struct {
    const char* name;
    std::u16string path;
  } cases[] = {
      {"a FIFO", Utf16Path(fifo)},
      {"a directory", Utf16Path(directory)},
      {"a link to an endless device", Utf16Path(endless)},
      {"a file over 1 MiB", Utf16Path(large)},
      {"a value of 1024 units", longValue},
      {"a value that is not UTF-8", notUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextBuffer out;
    out.fill(u'z');
    EXPECT_EQ(ReadProfileString(u"S", u"K", c.path, out), E_UNEXPECTED);
    EXPECT_TRUE(IsAllZero(out));
  }
  fs::remove(fifo);
}

TEST(IniTest, AFileOfExactlyTheLimitIsRead) {
  const std::string text = "[S]\nK=v\n";
  // The text is 8 bytes, so 1048576 - 8 = 1048568 line ends bring the file to exactly 1 MiB, one
  // byte less than the large file that fails.
  const std::u16string path =
      WriteIni("limit.ini", text + std::string((1 << 20) - text.size(), '\n'));
  TextBuffer out;
  ASSERT_EQ(ReadProfileString(u"S", u"K", path, out), S_OK);
  EXPECT_EQ(View(out), u"v");
}
