/*
 * Checks how regular files are opened and read under a byte limit, and how other kinds of path are
 * refused. Each test builds its own Corner on disk, takes paths from it with operator/, and
 * compares the problem, reason or bytes that come back. The Corner must outlive those calls,
 * because its destructor removes the folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SafeFile.h"

namespace {

// A folder of its own holding a small file, a FIFO and a folder.
class Corner {
 public:
  Corner() : root_(::testing::TempDir() + "safe_file_" + std::to_string(::getpid())) {
    std::filesystem::create_directories(root_ + "/folder");
    // The unnamed stream closes at the end of this statement, so all six bytes are written before
    // a test reads them.
    std::ofstream(root_ + "/small", std::ios::binary) << "abcdef";
    ::mkfifo((root_ + "/fifo").c_str(), 0600);
    // A link to itself never resolves, so opening it fails with ELOOP.
    std::filesystem::create_symlink(root_ + "/loop", root_ + "/loop");
  }
  ~Corner() { std::filesystem::remove_all(root_); }
  std::string operator/(const char* name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

}  // namespace

TEST(SafeFileTest, WholeReadsTakeOnlyRegularFilesWithinTheLimit) {
  const Corner corner;
  struct Case {
    std::string path;
    std::size_t limit;
    FileProblem problem;
    const char* reason;
  };
  const Case cases[] = {
      {corner / "small", 6, FileProblem::None, ""},
      {corner / "small", 5, FileProblem::TooLarge, "is larger than 5 bytes"},
      {corner / "missing", 6, FileProblem::Missing, "does not exist"},
      {corner / "folder", 6, FileProblem::NotRegular, "is a folder, not a file"},
      {corner / "fifo", 6, FileProblem::NotRegular, "is a FIFO (named pipe), not a file"},
      {"/dev/zero", 1 << 20, FileProblem::NotRegular, "is a device, not a file"},
      {corner / "loop", 6, FileProblem::Unreadable, "cannot be opened: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
    const FileContents contents = ReadRegularFile(c.path, c.limit);
    EXPECT_EQ(contents.problem, c.problem);
    EXPECT_EQ(contents.reason, c.reason);
    EXPECT_EQ(contents.bytes, c.problem == FileProblem::None ? "abcdef" : "");
  }
}

TEST(SafeFileTest, AnOpenFileIsReadFromWhereItStandsWithinTheLimit) {
  const Corner corner;
  OpenedFile opened = OpenRegularFile(corner / "small", FileAccess::Read);
  ASSERT_TRUE(opened.file.IsOpen());
  ASSERT_EQ(::lseek(opened.file.get(), 2, SEEK_SET), 2);
  // The limit counts what is left to read: from offset 2 four of the six bytes remain, too many
  // for 3 but just enough for 4.
  EXPECT_EQ(ReadOpenedFile(opened.file, 3).problem, FileProblem::TooLarge);
  ASSERT_EQ(::lseek(opened.file.get(), 2, SEEK_SET), 2);
  const FileContents rest = ReadOpenedFile(opened.file, 4);
  EXPECT_EQ(rest.problem, FileProblem::None);
  EXPECT_EQ(rest.bytes, "cdef");
}

TEST(SafeFileTest, AppendingCreatesAFileButRefusesAFifoWithoutWaiting) {
  const Corner corner;
  EXPECT_TRUE(OpenRegularFile(corner / "log", FileAccess::Append).file.IsOpen());
  EXPECT_TRUE(std::filesystem::is_regular_file(corner / "log"));
  // A blocking open for writing waits for a reader, and this FIFO has none, so it would hang the
  // test here.
  const OpenedFile fifo = OpenRegularFile(corner / "fifo", FileAccess::Append);
  EXPECT_FALSE(fifo.file.IsOpen());
  EXPECT_EQ(fifo.problem, FileProblem::NotRegular);
  EXPECT_EQ(fifo.reason, "is a FIFO (named pipe), not a file");
  // Appending creates a missing file but not its missing parent folder.
  const OpenedFile nowhere = OpenRegularFile(corner / "missing/log", FileAccess::Append);
  EXPECT_EQ(nowhere.problem, FileProblem::Missing);
}
