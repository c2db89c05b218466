#pragma once
// Replays every input kept in a fuzz corpus folder through a reader entry: each must be
// handled without harm, and a kept corpus holds at least ten inputs.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/TestSupport/LogCapture.h"

template <typename Replay>
void ReplayFuzzCorpus(const std::string& folder, Replay replay) {
  size_t count = 0;
  LogCapture quiet;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(replay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file.path();
    ++count;
  }
  EXPECT_GE(count, 10u) << folder;
}
