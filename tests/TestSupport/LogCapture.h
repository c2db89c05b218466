#pragma once
// Collects what the engine prints to the console while a test runs, through the console
// output hook, so tests check messages without parsing stdout. One capture at a time; lines
// may arrive from any thread. The hook in place before the capture is restored after it.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Log.h"

class LogCapture {
 public:
  /// With passThrough the lines also reach the standard output.
  explicit LogCapture(bool passThrough = false) : m_PassThrough(passThrough), m_Previous(GetConsoleOutputHook()) {
    Current().store(this);
    SetConsoleOutputHook(&Hook);
  }
  ~LogCapture() {
    SetConsoleOutputHook(m_Previous);
    Current().store(nullptr);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Every captured console line, formatted, in order. Read it once the logging threads
  /// are done.
  const std::vector<std::string>& Lines() const { return m_Lines; }
  /// The console level of each line, parallel to Lines().
  const std::vector<int>& Levels() const { return m_Levels; }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string all;
    for (const auto& l : m_Lines) all += l;
    return all;
  }
  bool Contains(const std::string& fragment) const { return Text().find(fragment) != std::string::npos; }
  /// How many lines hold the fragment.
  size_t Count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t n = 0;
    for (const auto& l : m_Lines) n += l.find(fragment) != std::string::npos;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
    m_Levels.clear();
  }

 private:
  static std::atomic<LogCapture*>& Current() {
    static std::atomic<LogCapture*> current{nullptr};
    return current;
  }
  static int Hook(int level, const char* format, va_list args) {
    LogCapture* self = Current().load();
    if (!self) return 1;
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) vsnprintf(line.data(), line.size() + 1, format, args);
    {
      std::lock_guard<std::mutex> lock(self->m_Mutex);
      self->m_Lines.push_back(std::move(line));
      self->m_Levels.push_back(level);
    }
    return self->m_PassThrough ? 1 : 0;
  }

  mutable std::mutex m_Mutex;
  std::vector<std::string> m_Lines;
  std::vector<int> m_Levels;
  bool m_PassThrough;
  ConsoleOutputHook m_Previous;
};
