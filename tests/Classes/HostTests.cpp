#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Classes/HostOptions.h"
#include "Classes/SerializedFileCheck.h"

TEST(HostOptions, ReadsTheDataFolderHeadlessAndFrameLimit) {
  const char* argv[] = {"velto", "--headless", "--frames", "12", "--data", "/games/data", "-null-gfx-device"};
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseHostOptions(7, argv, options, error));
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.frameLimit, 12);
  EXPECT_EQ(options.dataFolder, "/games/data");

  struct Bad {
    std::vector<const char*> argv;
    const char* error;
  };
  const Bad bad[] = {
      {{"velto", "--frames"}, "--frames needs a count of 0 or more"},
      {{"velto", "--frames", "-3"}, "--frames needs a count of 0 or more"},
      {{"velto", "--frames", "7x"}, "--frames needs a count of 0 or more"},
      {{"velto", "--data"}, "--data needs a folder"},
      {{"velto", "--data", ""}, "--data needs a folder"},
  };
  for (const Bad& b : bad) {
    HostOptions ignored;
    std::string message;
    EXPECT_FALSE(ParseHostOptions(int(b.argv.size()), b.argv.data(), ignored, message)) << b.error;
    EXPECT_EQ(message, b.error);
  }
}

TEST(HostOptions, FrameIntervalIsSixtyOverTheTargetRateAtLeastOne) {
  const int cases[][2] = {{-1, 1}, {0, 1}, {60, 1}, {30, 2}, {20, 3}, {25, 2}, {120, 1}, {1, 60}};
  for (const auto& c : cases) EXPECT_EQ(FrameIntervalForTargetFrameRate(c[0]), c[1]) << c[0];
}

namespace {
std::string WriteFile(const std::vector<unsigned char>& bytes) {
  char path[] = "/tmp/velto-header-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  return path;
}
std::vector<unsigned char> Header(uint32_t metadata, uint32_t fileSize, uint32_t version, uint32_t dataOffset,
                                  size_t actualSize) {
  std::vector<unsigned char> bytes(actualSize, 0);
  const uint32_t fields[] = {metadata, fileSize, version, dataOffset};
  for (int f = 0; f < 4; ++f)
    for (int b = 0; b < 4; ++b) bytes[size_t(4 * f + b)] = uint8_t(fields[f] >> (24 - 8 * b));
  return bytes;
}
}  // namespace

TEST(SerializedFileCheck, RefusesHeadersThatDisagreeWithTheFile) {
  struct Case {
    std::vector<unsigned char> bytes;
    bool valid;
    const char* what;
  };
  const Case cases[] = {
      {Header(30, 64, 17, 64, 64), true, "the player data tool's files"},
      {Header(30, 64, 17, 64, 63), false, "a file shorter than its header says"},
      {Header(60, 64, 17, 64, 64), false, "metadata past the end"},
      {Header(30, 64, 17, 80, 64), false, "data offset past the end"},
      {Header(30, 64, 0, 64, 64), false, "version 0"},
      {Header(30, 64, 99, 64, 64), false, "an unknown version"},
      {Header(30, 64, 6, 0, 64), true, "an old file with its metadata at the end"},
      {std::vector<unsigned char>(12, 0), false, "cut inside the header"},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile(c.bytes);
    EXPECT_EQ(CheckSerializedFileHeader(path.c_str()), c.valid) << c.what;
    std::remove(path.c_str());
  }
  EXPECT_FALSE(CheckSerializedFileHeader("/tmp/velto-no-such-file"));
}
