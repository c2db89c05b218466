// Sections: bindings; manager life; bindings in the lists; frame work; playables.

#include "Runtime/Director/DirectorManager.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace {

// Set by CreateDirectorManager and cleared by DestroyDirectorManager. The player loop hooks below
// use it unchecked, which holds because the manager installs them in its constructor and sets them
// to null in its destructor.
DirectorManager* g_Director = nullptr;

// The four hand-over queues: records of a stack link and one pointer, popped in any order.
struct QueueRecord : LockFreeNode {
  void* payload;
};
// The first two queues carry DirectorBinding pointers and the last two carry Playable pointers;
// the payload is untyped, so push and drain must agree on this. kQueueCount sizes the array.
enum Queue { kPendingAdds, kPendingRemoves, kPendingReleases, kNewPlayables, kQueueCount };
LockFreeStack* g_Queues[kQueueCount] = {};
std::atomic<uint32_t> g_Serial{0};

// The deltas the time jobs read, captured on the main thread before they start.
struct CapturedDeltas {
  float scaled = 0.0f;
  float unscaled = 0.0f;
  float fixed = 0.0f;
  float timeScale = 1.0f;
};
// Written in BeginFrame and BeginFixedStep before the jobs are submitted and only read by the
// workers, so it needs no lock.
CapturedDeltas g_Deltas;

// Needs the queue to exist, unlike Drain, which does nothing for a null one. The record is owned
// by the queue until Drain frees it; the payload is not owned.
void Push(Queue queue, void* payload) {
  auto* record = static_cast<QueueRecord*>(AllocateMemory(sizeof(QueueRecord), kMemDirector, 16, "", 0));
  new (record) QueueRecord();
  record->payload = payload;
  g_Queues[queue]->Push(record);
}

// Pops every record of the queue, hands its payload to `apply` and frees it.
template <class Apply>
void Drain(Queue queue, Apply&& apply) {
  if (!g_Queues[queue]) return;
  // The whole chain is taken at once, so records that apply pushes onto the same queue wait for
  // the next drain.
  LockFreeNode* chain = g_Queues[queue]->PopAll();
  while (chain) {
    // The link lives inside the record, so it must be read before the record is freed.
    LockFreeNode* next = chain->GetNext();
    auto* record = static_cast<QueueRecord*>(chain);
    apply(record->payload);
    record->~QueueRecord();
    FreeMemory(record, kMemDirector);
    chain = next;
  }
}

void FreeBinding(DirectorBinding* binding) { DeleteWithLabel(binding, kMemDirector); }

// Constant time, but the order of the array is not kept: removing index 1 of A, B, C, D leaves A,
// D, C. The array must not be empty.
template <class T>
void SwapRemoveAt(dynamic_array<T>& array, size_t index) {
  array[index] = array.back();
  array.pop_back();
}

template <class Pred>
void SwapRemoveIf(dynamic_array<DirectorPlayerEntry>& entries, Pred&& pred) {
  // After a removal i stays put, because the former last entry now sits there and has not been
  // tested yet.
  for (size_t i = 0; i < entries.size();)
    if (pred(entries[i]))
      SwapRemoveAt(entries, i);
    else
      ++i;
}

float TimeScaleNow() {
  TimeManager* time = GetTimeManager();
  return time ? time->GetTimeScale() : 1.0f;
}

void StartupCreate(void*) { CreateDirectorManager(); }
void ShutdownDestroy(void*) { DestroyDirectorManager(); }
StartupCallbackRegistration s_DirectorRegistration(&StartupCreate, &ShutdownDestroy, 0);

void FrameStartHook() { g_Director->BeginFrame(); }
void FixedStepHook() { g_Director->BeginFixedStep(); }
// The loop's hooks take no arguments, so the phase number is a template argument and each phase
// gets a function of its own.
template <int Phase>
void PhaseHook() {
  g_Director->ExecutePhase(Phase);
}
void ClearHook() {
  if (g_Director) g_Director->Clear();
}
void ShutdownHook() {
  if (g_Director) g_Director->Shutdown();
}

// One parallel-for over a binding array: each item advances its own binding's time.
// Items are handed out in blocks: one job per block keeps the job system's hand-overs few.
constexpr int kItemsPerJob = 32;
// Sizes the range array inside both job records, so it must be no smaller than the number of
// ranges PrepareBlockRanges writes.
constexpr int kMaxJobBlocks = 16;

struct AdvanceJob {
  DirectorBinding* const* bindings;
  bool fixed;
  BlockRange blocks[kMaxJobBlocks];
};
void AdvanceOne(const AdvanceJob& job, DirectorBinding& binding);
void AdvanceBlock(void* userData, unsigned block) {
  const auto& job = *static_cast<const AdvanceJob*>(userData);
  const BlockRange& range = job.blocks[block];
  for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i) AdvanceOne(job, *job.bindings[i]);
}
// Runs on workers, one binding per call. A time mode that matches none of the tests leaves the
// delta at 0, so updateId still rises while the time stands still. With time at 1.0 and a delta of
// 0.5, previousTime becomes 1.0 and time 1.5.
void AdvanceOne(const AdvanceJob& job, DirectorBinding& binding) {
  float delta = 0.0f;
  if (job.fixed)
    delta = g_Deltas.fixed;
  else if (binding.timeUpdateMode == kDirectorTimeDelta || binding.timeUpdateMode == kDirectorTimeDeltaDefault)
    delta = g_Deltas.scaled;
  else if (binding.timeUpdateMode == kDirectorTimeUnscaled)
    delta = g_Deltas.unscaled;
  binding.frameState.flags = 0;
  binding.frameState.timeScale = g_Deltas.timeScale;
  ++binding.frameState.updateId;
  binding.frameState.previousTime = binding.frameState.time;
  binding.frameState.time += double(delta);
}

// The phase's job: ProcessPlayer on the worker's entries.
struct PrepareJob {
  DirectorManager* director;
  dynamic_array<DirectorPlayerEntry>* entries;
  uint8_t* needsMainThread;
  BlockRange blocks[kMaxJobBlocks];
};

}  // namespace

// --- bindings ------------------------------------------------------------------------------------

void DirectorBinding::Init(DirectorBinding& binding) {
  binding.players = dynamic_array<DirectorPlayer*>(kMemDynamicArray);
  binding.roots = dynamic_array<Playable*>(kMemDynamicArray);
  binding.topologyHashes = dynamic_array<uint64_t>(kMemDynamicArray);
  binding.ports = dynamic_array<int32_t>(kMemDynamicArray);
  binding.frameState = DirectorFrameState{};
  binding.updatePhase = 2;
  binding.timeUpdateMode = 0;
  binding.registered = 0;
  binding.destroyAfterRemoval = 0;
  binding.userDataHandle = 0;
}

// Gives the baseline that PrepareOne and ProcessPlayer compare their own walks with; all of them
// visit in kPrepare mode, so the hashes are comparable.
uint64_t DirectorBinding::ComputeTopologyHash(DirectorBinding& binding, Playable* root, bool* nativeOnly) {
  PlayableGraphVisitor visitor;
  visitor.mode = PlayableGraphVisitor::kPrepare;
  VisitPlayableGraph(visitor, binding.frameState, root, nullptr, 0);
  if (nativeOnly) *nativeOnly = visitor.nativeOnly;
  return visitor.topologyHash;
}

// Appends one element each to players, ports, roots and topologyHashes. AddBinding reads the four
// by a common index, so their lengths must stay equal, and null arguments are turned away before
// anything is appended. Entries for the manager are built from these arrays at registration, so
// bind before calling Register.
void DirectorBinding::Bind(DirectorBinding& binding, Playable* root, DirectorPlayer* player, int32_t port,
                           ScriptingObjectPtr userData) {
  if (!root) {
    ErrorString("The playable you are trying to bind is null.");
    return;
  }
  if (!player) {
    ErrorString("The player you are trying to bind is null.");
    return;
  }
  Playable::Connect(root, kPlayablePlayerMarker, -1, -1);
  binding.players.push_back(player);
  // A negative port selects the root's last output, counted after the Connect above: with 3
  // outputs it becomes 2.
  binding.ports.push_back(port < 0 ? root->GetOutputCount() - 1 : port);
  binding.roots.push_back(root);
  binding.frameState.updateId = 0;
  // A binding has a single user data handle: a later Bind frees the earlier one, and null user
  // data leaves none.
  if (binding.userDataHandle) FreeScriptingGCHandle(binding.userDataHandle);
  binding.userDataHandle = userData ? CreateScriptingGCHandle(userData) : 0;
  bool nativeOnly = true;
  const uint64_t hash = ComputeTopologyHash(binding, root, &nativeOnly);
  binding.frameState.nativeOnly = nativeOnly ? 1 : 0;
  binding.topologyHashes.push_back(hash);
}

// A binding in manual mode is marked registered without entering the manager's lists; its time
// then moves through AdvanceTime. The user data object is looked up from its handle here and kept
// in the frame state.
void DirectorBinding::Register(DirectorBinding& binding) {
  if (binding.registered) return;
  binding.frameState.userData = binding.userDataHandle ? GetScriptingGCHandleTarget(binding.userDataHandle) : nullptr;
  if (binding.timeUpdateMode != kDirectorTimeManual)
    if (DirectorManager* director = GetDirectorManager()) director->RegisterBinding(binding);
  binding.registered = 1;
}

// The removal is queued even outside a phase, so the binding stays in the lists, and must stay
// alive, until the next ExecutePhase or the manager's destructor drains the queue.
void DirectorBinding::Unregister(DirectorBinding& binding) {
  if (!binding.registered) return;
  if (DirectorManager* director = GetDirectorManager()) director->QueueRemoveBinding(binding);
  binding.registered = 0;
}

// Gives up ownership: the handle goes at once, but with a manager present the binding itself is
// freed when the removal queue is drained, since the lists may still point to it. The caller must
// not use the binding afterwards.
void DirectorBinding::Release(DirectorBinding& binding) {
  binding.destroyAfterRemoval = 1;
  if (binding.userDataHandle) FreeScriptingGCHandle(binding.userDataHandle);
  binding.userDataHandle = 0;
  binding.frameState.userData = nullptr;
  if (binding.registered) {
    Unregister(binding);
  } else if (DirectorManager* director = GetDirectorManager()) {
    // Never registered (or already unregistered): the removal queue frees it all the same.
    director->QueueRemoveBinding(binding);
  } else {
    FreeBinding(&binding);
  }
}

// The caller's counterpart of AdvanceOne, with the delta passed in. It asks for the time scale
// itself, because the captured one is refreshed only when the manager has bindings to advance.
void DirectorBinding::AdvanceTime(DirectorBinding& binding, float delta) {
  binding.frameState.flags = 0;
  binding.frameState.timeScale = TimeScaleNow();
  ++binding.frameState.updateId;
  binding.frameState.previousTime = binding.frameState.time;
  binding.frameState.time += double(delta);
}

// Refused while registered: RemoveBinding finds the player entries through updatePhase, so a
// change would leave those filed under the old phase behind, pointing to a binding that may be
// freed.
void DirectorBinding::SetUpdatePhase(DirectorBinding& binding, uint32_t phase) {
  if (binding.registered || binding.updatePhase == phase || phase >= uint32_t(kDirectorPhaseCount)) return;
  binding.updatePhase = phase;
}

// Going to manual takes the binding out of the lists immediately rather than through the queue;
// the registered mark is left as it is.
void DirectorBinding::SetTimeUpdateMode(DirectorBinding& binding, uint32_t mode) {
  if (mode == kDirectorTimeManual)
    if (DirectorManager* director = GetDirectorManager()) director->RemoveBinding(binding);
  binding.timeUpdateMode = mode;
}

// --- manager life --------------------------------------------------------------------------------

DirectorManager::DirectorManager() {
  InitializeHooks();
  m_ExecutingPhase = 0;
}

DirectorManager::~DirectorManager() {
  // Released bindings are freed here, since no later phase will drain this queue. RemoveBinding
  // comes before FreeBinding so that no list keeps a pointer to freed memory.
  Drain(kPendingRemoves, [&](void* payload) {
    auto* binding = static_cast<DirectorBinding*>(payload);
    RemoveBinding(*binding);
    if (binding->destroyAfterRemoval) FreeBinding(binding);
  });
  // Must run while the queues exist, because it sends the live playables through the release queue
  // to destroy them.
  Clear();
  // The records are freed without looking at their payloads, some of which may be bindings the
  // first drain has just freed.
  Drain(kPendingAdds, [](void*) {});
  PlayableNodePool::Destroy();
  for (LockFreeStack*& queue : g_Queues) {
    LockFreeStack::Destroy(queue);
    queue = nullptr;
  }
  EngineCallbackLists& lists = GetEngineCallbackLists();
  lists.didUnloadScenes.Unregister(&ClearHook);
  lists.exitPlayMode.Unregister(&ClearHook);
  lists.playerShutdown.Unregister(&ShutdownHook);
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.directorFrameStart = hooks.directorFixedStepStart = hooks.directorAfterFixedUpdate = nullptr;
  hooks.directorEndFixedStep = hooks.directorAfterUpdate = hooks.directorBeforeAnimation = nullptr;
  hooks.directorAfterAnimation = hooks.directorAfterLateUpdate = hooks.directorFrameEnd = nullptr;
}

// Connects the manager to the player loop and the engine's callback lists, then creates the node
// pool and the queues. The destructor undoes all of it, so a hook added here needs its counterpart
// there.
void DirectorManager::InitializeHooks() {
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.directorFrameStart = &FrameStartHook;
  hooks.directorFixedStepStart = &FixedStepHook;
  hooks.directorAfterFixedUpdate = &PhaseHook<0>;
  hooks.directorEndFixedStep = &PhaseHook<1>;
  hooks.directorAfterUpdate = &PhaseHook<2>;
  hooks.directorBeforeAnimation = &PhaseHook<3>;
  hooks.directorAfterAnimation = &PhaseHook<4>;
  hooks.directorAfterLateUpdate = &PhaseHook<5>;
  hooks.directorFrameEnd = &PhaseHook<6>;
  EngineCallbackLists& lists = GetEngineCallbackLists();
  lists.didUnloadScenes.Register(&ClearHook);
  lists.exitPlayMode.Register(&ClearHook);
  lists.playerShutdown.Register(&ShutdownHook);
  PlayableNodePool::Create();
  for (LockFreeStack*& queue : g_Queues)
    if (!queue) queue = LockFreeStack::Create();
  g_Serial.store(0);
}

DirectorManager* GetDirectorManager() { return g_Director; }

void CreateDirectorManager() {
  if (!g_Director) g_Director = NewWithLabel<DirectorManager>(kMemDirector);
}

void DestroyDirectorManager() {
  if (!g_Director) return;
  DirectorManager* director = g_Director;
  // The global is cleared after the delete, so GetDirectorManager still answers the manager while
  // its destructor runs.
  DeleteWithLabel(director, kMemDirector);
  g_Director = nullptr;
}

// fetch_add answers the value before the addition, so the first serial after InitializeHooks is 1.
uint32_t Playables::NextSerial() { return g_Serial.fetch_add(1, std::memory_order_acq_rel) + 1; }

// --- bindings in the lists -----------------------------------------------------------------------

void DirectorManager::RegisterBinding(DirectorBinding& binding) {
  if (m_ExecutingPhase)
    Push(kPendingAdds, &binding);
  else
    AddBinding(binding);
}

void DirectorManager::QueueRemoveBinding(DirectorBinding& binding) { Push(kPendingRemoves, &binding); }

// Files the binding for time keeping and adds one entry per bound player. Phase 0 goes to the list
// that BeginFixedStep advances, the others to the one for BeginFrame. The nativeOnly flag then
// decides whether the entries are prepared by jobs or on the main thread.
void DirectorManager::AddBinding(DirectorBinding& binding) {
  (binding.updatePhase != 0 ? m_FrameBindings : m_FixedBindings).push_back(&binding);
  const uint32_t phase = binding.updatePhase < uint32_t(kDirectorPhaseCount) ? binding.updatePhase : 2;
  // Copies: a player's callback registration may touch the binding.
  const dynamic_array<DirectorPlayer*> players(binding.players);
  const dynamic_array<Playable*> roots(binding.roots);
  const dynamic_array<int32_t> ports(binding.ports);
  for (size_t j = 0; j < roots.size(); ++j) {
    const DirectorPlayerEntry entry{&binding, players[j], ports[j], roots[j], binding.topologyHashes[j]};
    (binding.frameState.nativeOnly ? m_JobPlayers : m_MainThreadPlayers)[phase].push_back(entry);
    dynamic_array<DirectorPhaseRequest> requests(kMemTempAlloc);
    players[j]->RegisterPhaseCallbacks(requests);
    // Requests naming the same function in a phase share one group, so that function is called
    // once with all its entries: three players asking for the same one give one call with three
    // entries. Phases outside the range are skipped.
    for (const DirectorPhaseRequest& request : requests) {
      if (request.phase < 0 || request.phase >= kDirectorPhaseCount) continue;
      dynamic_array<DirectorPhaseCallback>& groups = m_PhaseCallbacks[request.phase];
      DirectorPhaseCallback* group = nullptr;
      for (DirectorPhaseCallback& g : groups)
        if (g.function == request.function) group = &g;
      if (!group) {
        groups.emplace_back();
        group = &groups.back();
        group->function = request.function;
        group->entries = dynamic_array<DirectorPlayerEntry>(kMemDynamicArray);
      }
      // Topology hashes are compared on the player entries alone, so the group's copy carries 0.
      group->entries.push_back({&binding, players[j], ports[j], roots[j], 0});
    }
  }
}

// Does nothing for a binding in neither list, which lets a queued removal arrive for one that was
// never added. Both player lists are searched, since MoveToMainThread may have moved the entries.
// A group stays when its last entry goes, so its function can be called with an empty array.
void DirectorManager::RemoveBinding(DirectorBinding& binding) {
  bool found = false;
  for (dynamic_array<DirectorBinding*>* list : {&m_FrameBindings, &m_FixedBindings})
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i] == &binding) {
        SwapRemoveAt(*list, i);
        found = true;
        break;
      }
  if (!found) return;
  const auto ofBinding = [&](const DirectorPlayerEntry& e) { return e.binding == &binding; };
  if (binding.updatePhase < uint32_t(kDirectorPhaseCount)) {
    SwapRemoveIf(m_MainThreadPlayers[binding.updatePhase], ofBinding);
    SwapRemoveIf(m_JobPlayers[binding.updatePhase], ofBinding);
  }
  for (dynamic_array<DirectorPhaseCallback>& groups : m_PhaseCallbacks)
    for (DirectorPhaseCallback& group : groups) SwapRemoveIf(group.entries, ofBinding);
}

void DirectorManager::DetachPlayer(DirectorPlayer& player) {
  for (size_t i = 0; i < m_FrameBindings.size();) {
    DirectorBinding* binding = m_FrameBindings[i];
    const bool holds = std::find(binding->players.begin(), binding->players.end(), &player) != binding->players.end();
    if (holds && binding->players.size() < 2)
      RemoveBinding(*binding);  // swaps the last binding into place i
    else
      ++i;
  }
}

// --- frame work ----------------------------------------------------------------------------------

void DirectorManager::AdvanceBindings(dynamic_array<DirectorBinding*>& bindings, bool fixed) {
  AdvanceJob job{bindings.data(), fixed, {}};
  const int blocks = PrepareBlockRanges(job.blocks, int(bindings.size()), kItemsPerJob);
  JobCompletionToken token;
  SubmitParallelForJob(token, &AdvanceBlock, &job, blocks);
  WaitForJobCompletion(token);
}

void DirectorManager::BeginFrame() {
  // Comes before the early return, so the node pool is refilled even when there are no bindings to
  // advance.
  PlayableNodePool::Refill();
  if (m_FrameBindings.empty()) return;
  if (TimeManager* time = GetTimeManager()) {
    g_Deltas.scaled = time->GetDeltaTime();
    g_Deltas.unscaled = float(time->GetUnscaledDeltaTime());
    g_Deltas.timeScale = time->GetTimeScale();
  }
  AdvanceBindings(m_FrameBindings, false);
}

void DirectorManager::BeginFixedStep() {
  if (m_FixedBindings.empty()) return;
  if (TimeManager* time = GetTimeManager()) {
    g_Deltas.fixed = time->GetFixedDeltaTime();
    g_Deltas.timeScale = time->GetTimeScale();
  }
  AdvanceBindings(m_FixedBindings, true);
}

// Adds go before removes. A binding registered and released during the same phase is in both
// queues; in the opposite order it would be freed first and then added as a dangling pointer.
void DirectorManager::ApplyPendingBindings() {
  Drain(kPendingAdds, [&](void* payload) { AddBinding(*static_cast<DirectorBinding*>(payload)); });
  Drain(kPendingRemoves, [&](void* payload) {
    auto* binding = static_cast<DirectorBinding*>(payload);
    RemoveBinding(*binding);
    if (binding->destroyAfterRemoval) FreeBinding(binding);
  });
}

void DirectorManager::ForgetRoot(const Playable* playable) {
  // A released root must not be walked again: bindings and entries forget it.
  for (dynamic_array<DirectorBinding*>* list : {&m_FrameBindings, &m_FixedBindings})
    for (DirectorBinding* binding : *list)
      for (Playable*& root : binding->roots)
        if (root == playable) root = nullptr;
  const auto forget = [&](dynamic_array<DirectorPlayerEntry>& entries) {
    for (DirectorPlayerEntry& e : entries)
      if (e.root == playable) e.root = nullptr;
  };
  for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase) {
    forget(m_JobPlayers[phase]);
    forget(m_MainThreadPlayers[phase]);
    for (DirectorPhaseCallback& group : m_PhaseCallbacks[phase]) forget(group.entries);
  }
}

// The playable leaves the bindings and entries before its memory goes, so no later walk starts
// from it. Destructor and FreeMemory are separate calls, so the memory must come from the
// kMemDirector label.
void DirectorManager::DestroyScriptPlayable(Playable* playable) {
  playable->ReleaseScriptingObject();
  ForgetRoot(playable);
  playable->~Playable();
  FreeMemory(playable, kMemDirector);
}

void DirectorManager::ApplyPlayableQueues() {
  // New playables join first: one made and released since the last phase must be in the live list
  // when its release is handled, or it would be added after its destruction.
  Drain(kNewPlayables, [&](void* payload) { m_LiveScriptPlayables.push_back(static_cast<Playable*>(payload)); });
  // A playable may be queued more than once (a script release, then a clear): only the first
  // record destroys it; the others are dropped.
  dynamic_array<Playable*> released(kMemTempAlloc);
  Drain(kPendingReleases, [&](void* payload) { released.push_back(static_cast<Playable*>(payload)); });
  // unique drops only neighbouring duplicates, so the pointers are sorted first: B, A, B becomes
  // A, B, B and then A, B.
  std::sort(released.begin(), released.end());
  Playable** end = std::unique(released.begin(), released.end());
  for (Playable** it = released.begin(); it != end; ++it) {
    Playable* playable = *it;
    auto live = std::find(m_LiveScriptPlayables.begin(), m_LiveScriptPlayables.end(), playable);
    if (live != m_LiveScriptPlayables.end())
      SwapRemoveAt(m_LiveScriptPlayables, size_t(live - m_LiveScriptPlayables.begin()));
    DestroyScriptPlayable(playable);
  }
}

// Moves all the binding's entries of this phase, not just the one that was marked. It reorders the
// job list, so it must not run while the prepare job does. Clearing nativeOnly makes a later
// registration file the binding on the main thread too.
void DirectorManager::MoveToMainThread(int32_t phase, DirectorBinding& binding) {
  binding.frameState.nativeOnly = 0;
  dynamic_array<DirectorPlayerEntry>& jobs = m_JobPlayers[phase];
  for (size_t i = 0; i < jobs.size();)
    if (jobs[i].binding == &binding) {
      m_MainThreadPlayers[phase].push_back(jobs[i]);
      SwapRemoveAt(jobs, i);
    } else {
      ++i;
    }
}

namespace {
// Walks one entry's graph on a worker and tells the player when the topology hash differs from the
// stored one.
void PrepareOne(PrepareJob& job, size_t index) {
  DirectorPlayerEntry& entry = (*job.entries)[index];
  PlayableGraphVisitor visitor;
  visitor.mode = PlayableGraphVisitor::kPrepare;
  visitor.onWorker = true;
  VisitPlayableGraph(visitor, entry.binding->frameState, entry.root, entry.player, entry.port);
  if (!visitor.nativeOnly) {
    // The graph gained a node that needs the main thread: the main thread prepares it after the job.
    job.needsMainThread[index] = 1;
    return;
  }
  if (visitor.topologyHash == entry.topologyHash) return;
  // Atomic because a binding with several players has several entries, which different workers may
  // handle at the same time.
  __atomic_fetch_or(&entry.binding->frameState.flags, 1u, __ATOMIC_RELAXED);
  entry.player->OnGraphTopologyChanged(entry.binding->frameState, entry.root, entry.port);
  entry.topologyHash = visitor.topologyHash;
}
void PrepareBlock(void* userData, unsigned block) {
  auto& job = *static_cast<PrepareJob*>(userData);
  const BlockRange& range = job.blocks[block];
  for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i) PrepareOne(job, size_t(i));
}
}  // namespace

// The main thread's form of PrepareOne. The new hash is stored after the notification, so an
// unchanged graph does not notify the player again in the next phase.
void DirectorManager::ProcessPlayer(dynamic_array<DirectorPlayerEntry>& entries, int32_t index) {
  DirectorPlayerEntry& entry = entries[size_t(index)];
  PlayableGraphVisitor visitor;
  visitor.mode = PlayableGraphVisitor::kPrepare;
  VisitPlayableGraph(visitor, entry.binding->frameState, entry.root, entry.player, entry.port);
  if (visitor.topologyHash == entry.topologyHash) return;
  entry.binding->frameState.flags |= 1u;
  entry.player->OnGraphTopologyChanged(entry.binding->frameState, entry.root, entry.port);
  entry.topologyHash = visitor.topologyHash;
}

// Runs one phase: applies what was queued, prepares the graphs on workers and the main thread,
// then calls the phase's callback groups. The queues are drained before m_ExecutingPhase is set,
// while no job holds the arrays; from then on registrations are deferred.
void DirectorManager::ExecutePhase(int32_t phase) {
  if (phase < 0 || phase >= kDirectorPhaseCount) return;
  ApplyPendingBindings();
  ApplyPlayableQueues();
  m_ExecutingPhase = 1;
  dynamic_array<DirectorPlayerEntry>& jobs = m_JobPlayers[phase];
  JobCompletionToken token;
  PrepareJob job{this, &jobs, nullptr, {}};
  if (!jobs.empty()) {
    m_NeedsMainThread.resize_initialized(jobs.size(), 0);
    // The array is reused between phases, so marks from an earlier run are cleared before the
    // workers set new ones.
    std::fill(m_NeedsMainThread.begin(), m_NeedsMainThread.end(), uint8_t(0));
    job.needsMainThread = m_NeedsMainThread.data();
    const int blocks = PrepareBlockRanges(job.blocks, int(jobs.size()), kItemsPerJob);
    SubmitParallelForJob(token, &PrepareBlock, &job, blocks);
  }
  // The main thread prepares the other graphs meanwhile, then helps with the job while it waits.
  dynamic_array<DirectorPlayerEntry>& main = m_MainThreadPlayers[phase];
  for (size_t i = 0; i < main.size(); ++i) ProcessPlayer(main, int32_t(i));
  WaitForJobCompletion(token);
  // Still null when there were no job entries, in which case there are no marks to read.
  if (job.needsMainThread) {
    // Highest index first: moving an entry swaps the last one into its place.
    dynamic_array<DirectorBinding*> moved(kMemTempAlloc);
    // The marks go by position in jobs, so the bindings are gathered, each once, before any move
    // reorders that list.
    for (size_t i = jobs.size(); i-- > 0;)
      if (m_NeedsMainThread[i] && std::find(moved.begin(), moved.end(), jobs[i].binding) == moved.end())
        moved.push_back(jobs[i].binding);
    for (DirectorBinding* binding : moved) {
      // Moved entries are appended, so work starts at the old size: with 5 entries in main and 2
      // moved, indices 5 and 6 are prepared.
      const size_t first = main.size();
      MoveToMainThread(phase, *binding);
      for (size_t i = first; i < main.size(); ++i) ProcessPlayer(main, int32_t(i));
    }
  }
  // Comes after the wait and the moved entries, so the callbacks find the graphs of this phase
  // already prepared.
  for (DirectorPhaseCallback& group : m_PhaseCallbacks[phase]) group.function(group.entries);
  m_ExecutingPhase = 0;
}

// Drops the script method cache and destroys the live script playables. Index map and table are
// emptied together because the map's values are positions in the table; indices handed out earlier
// no longer stand for their class.
void DirectorManager::Clear() {
  m_ScriptMethodIndex.clear();
  m_ScriptMethodTable = dynamic_array<ScriptMethodRecord>(kMemDynamicArray);
  // Playables made since the last phase are live too: they join the list before it is swept.
  Drain(kNewPlayables, [&](void* payload) { m_LiveScriptPlayables.push_back(static_cast<Playable*>(payload)); });
  dynamic_array<Playable*> live(kMemTempAlloc);
  live.assign(m_LiveScriptPlayables.begin(), m_LiveScriptPlayables.end());
  // Going through the release queue cuts the managed objects loose first and merges with releases
  // already pending, so a playable queued twice is still destroyed once.
  for (Playable* playable : live) QueueHandleRelease(playable);
  ApplyPlayableQueues();
}

void DirectorManager::Shutdown() {
  for (dynamic_array<DirectorBinding*>* list : {&m_FrameBindings, &m_FixedBindings}) {
    // Iterates over a copy, so the walk does not depend on the manager's list staying unchanged
    // during the players' callbacks. A player held by several bindings is told once for each.
    const dynamic_array<DirectorBinding*> bindings(*list);
    for (DirectorBinding* binding : bindings)
      for (DirectorPlayer* player : binding->players) player->OnDirectorShutdown();
  }
  Clear();
}

// --- playables -----------------------------------------------------------------------------------

int16_t DirectorManager::CacheScriptMethods(ScriptingClassPtr klass) {
  if (!klass) return -1;
  if (auto it = m_ScriptMethodIndex.find(klass); it != m_ScriptMethodIndex.end()) return it->second;
  ScriptingClassPtr stop = GetCoreScriptingClasses().experimentalDirectorPlayable;
  ScriptingClassPtr resolved = ScriptingClass::SkipGenericDefinitions(klass, stop);
  if (resolved && resolved != klass)
    if (auto it = m_ScriptMethodIndex.find(resolved); it != m_ScriptMethodIndex.end()) return it->second;
  if (!resolved) resolved = klass;
  ScriptMethodRecord record{};
  static const char* const kNames[4] = {"PrepareFrame", "ProcessFrame", "OnSetTime", "OnSetPlayState"};
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    record.methods[i] = FindScriptingMethodInHierarchy(kNames[i], resolved, stop);
    any = any || record.methods[i];
  }
  // The index must fit int16_t: at size 32766 one more record gets index 32767, the largest
  // possible, and at 32767 further classes are refused.
  if (!any || m_ScriptMethodTable.size() >= 0x7fff) {
    m_ScriptMethodIndex[resolved] = -1;
    return -1;
  }
  m_ScriptMethodTable.push_back(record);
  const auto index = int16_t(m_ScriptMethodTable.size());
  m_ScriptMethodIndex[resolved] = index;
  return index;
}

// Undoes the 1-based numbering: index 1 reads element 0, while 0 and -1 give null. The pointer
// leads into the table, so do not keep it across CacheScriptMethods, which may grow the table, or
// Clear, which empties it.
const ScriptingMethodPtr* DirectorManager::GetScriptMethods(int16_t index) const {
  if (index < 1 || size_t(index) > m_ScriptMethodTable.size()) return nullptr;
  return m_ScriptMethodTable[size_t(index) - 1].methods;
}

void DirectorManager::QueueNewPlayable(Playable& playable) { Push(kNewPlayables, &playable); }

// The managed object loses its engine pointer immediately, while the playable lives on until
// ApplyPlayableQueues destroys it. Queuing the same playable again before then is allowed, as
// duplicates are dropped there.
void DirectorManager::QueueHandleRelease(Playable* playable) {
  if (!playable) return;
  if (IsRealPlayable(playable) && playable->GetManagedObject()) {
    // The managed playable's first field holds its engine pointer.
    *reinterpret_cast<Playable**>(reinterpret_cast<char*>(playable->GetManagedObject()) + kManagedObjectHeaderSize) =
        nullptr;
  }
  Push(kPendingReleases, playable);
}
