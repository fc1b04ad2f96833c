/*
 * Checks that ReadOnlyFile reports the bytes it really delivered, down to 0 at the end of the file
 * and for paths it cannot read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/File.h"

TEST(FileTest, ReadsReportTheCountDelivered) {
  const std::string path = ::testing::TempDir() + "file_test.bin";
  // The temporary stream closes with this statement, so all six bytes are written before the
  // reader opens the file.
  std::ofstream(path, std::ios::binary) << "abcdef";
  ReadOnlyFile file(std::u16string(path.begin(), path.end()));
  char buffer[8] = {};
  EXPECT_EQ(file.BytesLeft(), 6u);
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(file.Read(buffer, 4), 2u);
  EXPECT_EQ(file.Read(buffer, 4), 0u);
}

TEST(FileTest, UnopenableFilesDeliverNothing) {
  // A FIFO nobody writes to must not block the reader.
  const std::string fifo = ::testing::TempDir() + "file_test_fifo_" + std::to_string(getpid());
  // mkfifo fails on an existing name, so the name carries the process id.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::u16string fifoPath(fifo.begin(), fifo.end());
  for (const char16_t* path : {u"/nonexistent/file", u"/tmp", fifoPath.c_str()}) {
    ReadOnlyFile file(path);
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  }
  unlink(fifo.c_str());
}
