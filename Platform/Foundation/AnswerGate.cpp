#include "Platform/Foundation/AnswerGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Platform/Foundation/FoundationDiagnostics.h"

namespace {
struct Gate {
  std::mutex lock;
  std::condition_variable woken;
  std::vector<AnswerProbe> probes;  // under the lock
  uint64_t wakes = 0;               // under the lock: what arrived so far
  bool expecting = false;           // under the lock: the next wait awaits an arrival
  uint64_t expectedAfter = 0;       // the wakes when the arrival was expected
};
Gate& TheGate() {
  static Gate gate;
  return gate;
}
std::atomic<bool> g_Enabled{false};
std::atomic<int64_t> g_Frame{0};

bool AnyProbeWaits(const Gate& gate) {
  for (const AnswerProbe probe : gate.probes)
    if (probe()) return true;
  return false;
}
}  // namespace

void EnableAnswerGate() { g_Enabled.store(true); }
bool AnswerGateEnabled() { return g_Enabled.load(std::memory_order_relaxed); }

void AddAnswerProbe(AnswerProbe probe) {
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> guard(gate.lock);
  for (const AnswerProbe known : gate.probes)
    if (known == probe) return;
  gate.probes.push_back(probe);
}

void WakeAnswerGate() {
  if (!AnswerGateEnabled()) return;
  Gate& gate = TheGate();
  {
    // Under the lock: a run that just found its probes waiting is inside its wait before this.
    std::lock_guard<std::mutex> guard(gate.lock);
    ++gate.wakes;
  }
  gate.woken.notify_all();
}

void ExpectArrival() {
  if (!AnswerGateEnabled()) return;
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> guard(gate.lock);
  gate.expecting = true;
  gate.expectedAfter = gate.wakes;
}

void AwaitAnswers() {
  if (!AnswerGateEnabled()) return;
  Gate& gate = TheGate();
  std::unique_lock<std::mutex> guard(gate.lock);
  const auto limit = std::chrono::duration<double>(kAnswerGateLimitSeconds);
  while (AnyProbeWaits(gate) || (gate.expecting && gate.wakes == gate.expectedAfter)) {
    const uint64_t seen = gate.wakes;
    if (!gate.woken.wait_for(guard, limit, [&] { return gate.wakes != seen; })) {
      g_Enabled.store(false);
      FoundationReport("velto: no answer arrived for %g s; the frames go on without waiting for answers",
                       kAnswerGateLimitSeconds);
      return;
    }
  }
  gate.expecting = false;
  g_Frame.fetch_add(1);
}

int64_t AnswerGateFrame() { return g_Frame.load(); }
