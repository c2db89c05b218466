#include "Platform/Foundation/AnswerGate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/FoundationDiagnostics.h"

namespace {
struct Gate {
  std::mutex lock;
  std::condition_variable woken;
  std::vector<AnswerProbe> probes;                    // under the lock
  uint64_t wakes = 0;                                 // under the lock: what arrived so far
  bool expecting = false;                             // under the lock: the next wait awaits an arrival
  uint64_t expectedAfter = 0;                         // the wakes when the arrival was expected
  std::string expectedText;                           // under the lock: the text the arrival contains (none: any)
  std::vector<std::pair<std::string, bool>> watched;  // under the lock: texts, whether arrived
};
Gate& TheGate() {
  static Gate gate;
  return gate;
}
std::atomic<bool> g_Enabled{false};
std::atomic<bool> g_Stopped{false};  // set from a signal handler: lock-free
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<int64_t> g_Frame{0};
std::atomic<double (*)()> g_Clock{nullptr};

double NowSeconds() {
  if (double (*clock)() = g_Clock.load()) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the probes tell together: whether any holds, and the oldest answer awaited.
AnswerWait Probed(const Gate& gate) {
  AnswerWait all;
  for (const AnswerProbe probe : gate.probes) {
    const AnswerWait wait = probe();
    all.holds = all.holds || wait.holds;
    all.since = std::min(all.since, wait.since);
  }
  return all;
}

// Under the lock: the watched text's entry, added when new.
std::pair<std::string, bool>& Watched(Gate& gate, const std::string& text) {
  for (auto& entry : gate.watched)
    if (entry.first == text) return entry;
  return gate.watched.emplace_back(text, false);
}

// Under the lock: whether the expected arrival is still to come.
bool ArrivalAwaited(Gate& gate) {
  if (!gate.expecting) return false;
  if (gate.expectedText.empty()) return gate.wakes == gate.expectedAfter;
  return !Watched(gate, gate.expectedText).second;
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

void WakeAnswerGate(std::string_view text) {
  if (!AnswerGateEnabled()) return;
  Gate& gate = TheGate();
  {
    // Under the lock: a run that just found its probes waiting is inside its wait before this.
    std::lock_guard<std::mutex> guard(gate.lock);
    ++gate.wakes;
    for (auto& [watched, arrived] : gate.watched) arrived = arrived || text.find(watched) != std::string_view::npos;
  }
  gate.woken.notify_all();
}

void WatchArrival(const std::string& text) {
  if (!AnswerGateEnabled() || text.empty()) return;
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> guard(gate.lock);
  Watched(gate, text);
}

void ExpectArrival(const std::string& text) {
  if (!AnswerGateEnabled()) return;
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> guard(gate.lock);
  gate.expecting = true;
  gate.expectedAfter = gate.wakes;
  gate.expectedText = text;
  if (!text.empty()) Watched(gate, text);
}

namespace {
void GiveUp() {
  g_Enabled.store(false);
  FoundationReport("velto: no answer arrived within %g s of the wait; the frames go on without waiting for answers",
                   kAnswerGateLimitSeconds);
}
}  // namespace

double AnswerGateNow() { return AnswerGateEnabled() ? NowSeconds() : kNotAwaiting; }

void AwaitAnswers() {
  if (!AnswerGateEnabled()) return;
  Gate& gate = TheGate();
  std::unique_lock<std::mutex> guard(gate.lock);
  // The wait looks at the stop flag between slices: a signal handler cannot wake a condition.
  const auto slice = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(kAnswerGateStopSeconds));
  // An answer asked for counts from its asking, once: the frames that other arrivals let go
  // meanwhile (another source's pushes, messages that are not the answer) do not start it again.
  // An input's await alone counts from the wait's start and again from each arrival: it waits
  // for another run's progress, which the arrivals are.
  const double begun = NowSeconds();
  double awaitStart = begun;
  uint64_t seen = gate.wakes;
  AnswerWait wait;
  while (true) {
    wait = Probed(gate);
    if (!wait.holds && !ArrivalAwaited(gate)) break;
    const double start = wait.holds ? std::min(wait.since, begun) : awaitStart;
    const auto overLimit = [start, since = wait.since] {
      const double now = NowSeconds();
      return now - start >= kAnswerGateLimitSeconds || now - since >= kAnswerGateLimitSeconds;
    };
    if (overLimit()) {
      GiveUp();
      return;
    }
    while (!gate.woken.wait_for(guard, slice, [&] { return gate.wakes != seen || g_Stopped.load(); }) && !overLimit()) {
    }
    if (g_Stopped.load()) {
      g_Enabled.store(false);
      return;
    }
    if (gate.wakes != seen && ArrivalAwaited(gate)) awaitStart = NowSeconds();
    seen = gate.wakes;
  }
  // Nothing holds this frame, though an answer may still be awaited behind what arrived: one
  // asked for too long ago ends the aid all the same.
  if (NowSeconds() - wait.since >= kAnswerGateLimitSeconds) {
    GiveUp();
    return;
  }
  gate.expecting = false;
  g_Frame.fetch_add(1);
}

void SetAnswerGateClock(double (*seconds)()) { g_Clock.store(seconds); }

void StopAwaitingAnswers() {
  g_Stopped.store(true);
  g_Enabled.store(false);
}

void ResetAnswerGate() {
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> guard(gate.lock);
  g_Enabled.store(false);
  g_Stopped.store(false);
  gate.expecting = false;
  gate.expectedText.clear();
  gate.watched.clear();
}

int64_t AnswerGateFrame() { return g_Frame.load(); }
