#pragma once
// Operations and a controllable clock and sleep for the preload-manager tests. The loading
// thread is real; tests hold it at gates (semaphores) instead of timing anything.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Files/PreloadManager.h"

/// What the operations did, in order, from either thread.
class OperationLog {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back(line);
  }
  /// The lines (only those starting with the prefix), joined with spaces.
  std::string Text(const std::string& prefix = "") {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string text;
    for (const std::string& line : m_Lines)
      if (line.compare(0, prefix.size(), prefix) == 0) text += (text.empty() ? "" : " ") + line;
    return text;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
  }

 private:
  std::mutex m_Mutex;
  std::vector<std::string> m_Lines;
};

class TestOperation : public PreloadManagerOperation {
 public:
  TestOperation(OperationLog& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
  ~TestOperation() override {
    if (m_Destroyed) *m_Destroyed = true;
  }

  void Perform() override {
    m_Log.Add("perform:" + m_Name);
    if (m_Gate) m_Gate->WaitForSignal();
  }
  bool IntegrateTimeSliced(int32_t budget) override {
    m_LastBudget = budget;
    return m_TimeSlicedDone;
  }
  void IntegrateOnMainThread() override {
    m_Log.Add("integrate:" + m_Name);
    if (m_OnIntegrate) m_OnIntegrate();
  }
  bool MustCompleteNextFrame() const override { return m_Synchronous; }
  bool CanPerformWhileIntegrating() const override { return m_Overlap; }
  bool GetAllowSceneActivation() const override { return m_AllowActivation; }
  void SetAllowSceneActivation(bool allow) override { m_AllowActivation = allow; }

  /// Spins (yielding) until the loading thread has published the performed state.
  void WaitUntilPerformed() const {
    while (GetState() == kStateQueued) std::this_thread::yield();
  }

  OperationLog& m_Log;
  std::string m_Name;
  Semaphore* m_Gate = nullptr;
  bool* m_Destroyed = nullptr;
  bool m_TimeSlicedDone = true;
  bool m_Synchronous = false;
  bool m_Overlap = true;
  bool m_AllowActivation = true;
  int32_t m_LastBudget = -1;
  std::function<void()> m_OnIntegrate;
};

/// A clock the test moves, and a sleep that only counts (and may run an action).
struct FakeTime {
  static std::atomic<uint64_t>& Now() {
    static std::atomic<uint64_t> now{0};
    return now;
  }
  static std::vector<double>& Sleeps() {
    static std::vector<double> sleeps;
    return sleeps;
  }
  static std::function<void()>& OnSleep() {
    static std::function<void()> action;
    return action;
  }
  static uint64_t Clock() { return Now().load(); }
  static void Sleep(double seconds) {
    Sleeps().push_back(seconds);
    if (OnSleep()) OnSleep()();
    std::this_thread::yield();
  }
  static void AdvanceMilliseconds(uint64_t ms) { Now().fetch_add(ms * 1000000u); }
  static void Install(PreloadManager& manager) {
    Now() = 0;
    Sleeps().clear();
    OnSleep() = nullptr;
    manager.SetClock(&Clock);
    manager.SetSleepFunction(&Sleep);
  }
};
