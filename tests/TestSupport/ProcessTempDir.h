#pragma once
// A scratch folder of the test process's own, ending in "/": ctest runs the cases of one program
// as parallel processes, so files under a fixed name in the shared temporary folder would be
// rewritten under another case's feet. Made on first use, removed when the process exits (by
// the process that made it: a forked death test's child that exits leaves its parent's alone).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& ProcessTempDir() {
  static const std::string folder = [] {
    std::string pattern = ::testing::TempDir() + "velto-test-XXXXXX";
    if (!mkdtemp(pattern.data())) return ::testing::TempDir();
    static const std::string made = pattern;
    static const pid_t maker = getpid();
    std::atexit([] {
      if (getpid() != maker) return;
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return pattern + "/";
  }();
  return folder;
}
