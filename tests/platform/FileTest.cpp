#include <gtest/gtest.h>

#include <fstream>

#include "platform/File.h"

TEST(FileTest, ReadsReportTheCountDelivered) {
  const std::string path = ::testing::TempDir() + "file_test.bin";
  std::ofstream(path, std::ios::binary) << "abcdef";
  ReadOnlyFile file(std::u16string(path.begin(), path.end()));
  char buffer[8] = {};
  EXPECT_EQ(file.BytesLeft(), 6u);
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(file.Read(buffer, 4), 2u);
  EXPECT_EQ(file.Read(buffer, 4), 0u);
}

TEST(FileTest, UnopenableFilesDeliverNothing) {
  for (const char16_t* path : {u"/nonexistent/file", u"/tmp"}) {
    ReadOnlyFile file(path);
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  }
}
