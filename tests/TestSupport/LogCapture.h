#pragma once
// Collects what the engine prints to the console while a test runs, through the console
// output hook, so tests check messages without parsing stdout. One capture at a time.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Log.h"

class LogCapture {
 public:
  LogCapture() {
    Current() = this;
    SetConsoleOutputHook(&Hook);
  }
  ~LogCapture() {
    SetConsoleOutputHook(nullptr);
    Current() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Every captured console line, formatted, in order.
  const std::vector<std::string>& Lines() const { return m_Lines; }
  std::string Text() const {
    std::string all;
    for (const auto& l : m_Lines) all += l;
    return all;
  }
  bool Contains(const std::string& fragment) const { return Text().find(fragment) != std::string::npos; }
  void Clear() { m_Lines.clear(); }

 private:
  static LogCapture*& Current() {
    static LogCapture* current = nullptr;
    return current;
  }
  static int Hook(int, const char* format, va_list args) {
    char buffer[32768];
    vsnprintf(buffer, sizeof buffer, format, args);
    if (Current()) Current()->m_Lines.emplace_back(buffer);
    return 0;
  }
  std::vector<std::string> m_Lines;
};
