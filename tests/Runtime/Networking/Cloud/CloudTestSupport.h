#pragma once
// What the cloud-service tests share: the class world (the player's classes, the services
// settings and the cloud manager), hand-driven real-time and wall clocks, a documents folder
// of the process's own, and waits for work done on other threads (bounded, never a timing).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "Platform/Foundation/StandardFolders.h"
#include "Runtime/Networking/Cloud/CloudClock.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/ProcessTempDir.h"

/// Wall-clock seconds as the tests set them.
class ManualWallClock {
 public:
  explicit ManualWallClock(int64_t start = 1700000000) {
    s_Now = start;
    VeltoEngine::CloudWebService::SetWallClock(&Read);
  }
  ~ManualWallClock() { VeltoEngine::CloudWebService::SetWallClock(nullptr); }
  void Set(int64_t seconds) { s_Now = seconds; }
  void Advance(int64_t seconds) { s_Now += seconds; }
  int64_t Now() const { return s_Now; }

 private:
  static int64_t Read() { return s_Now; }
  static inline int64_t s_Now = 0;
};

/// Loopback http allowed for the case's duration.
class ServiceTestModeScope {
 public:
  ServiceTestModeScope() { VeltoEngine::CloudWebService::SetServiceTestMode(true); }
  ~ServiceTestModeScope() { VeltoEngine::CloudWebService::SetServiceTestMode(false); }
};

/// A fresh documents (persistent data) folder for the case.
class DocumentsFolderScope {
 public:
  explicit DocumentsFolderScope(const std::string& name) : m_Path(ProcessTempDir() + name) {
    std::filesystem::remove_all(m_Path);
    std::filesystem::create_directories(m_Path);
    SetDocumentsDirectoryOverride(m_Path);
  }
  ~DocumentsFolderScope() {
    SetDocumentsDirectoryOverride(std::string());
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }
  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};

/// Polls the condition (running `step` between polls) for at most 20 seconds.
inline bool WaitUntil(const std::function<bool()>& condition, const std::function<void()>& step = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

/// Sets a folder's modification time.
inline void SetModificationTime(const std::string& path, int64_t seconds) {
  struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
  ::utimes(path.c_str(), times);
}

inline std::string ReadText(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return "<missing>";
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, n);
  std::fclose(in);
  return text;
}

inline void WriteText(const std::string& path, const std::string& text) {
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}
