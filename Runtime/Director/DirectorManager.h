#pragma once
// The director: drives every playable graph bound to a player through seven frame phases. It
// keeps the registered bindings (their frame states advance once per frame, or per fixed step
// for phase 0, as parallel jobs), the per-phase player lists (native-only graphs prepared as a
// parallel job while the main thread prepares the others and helps), the players' phase
// callbacks, the script playables and their method cache, and four lock-free hand-over queues
// (adds, removes, releases, new playables) applied at the start of each phase hook, so scripts
// may start and stop players and make and release playables at any time. Graphs that stop being
// native-only move to the main-thread list; the director is cleared when scenes unload and when
// play mode ends.

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Director/DirectorTypes.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class DirectorPlayer;
class Playable;

/// How a binding's time advances per frame.
enum DirectorTimeUpdateMode : uint32_t {
  kDirectorTimeDelta = 0,
  kDirectorTimeDeltaDefault = 1,
  kDirectorTimeUnscaled = 2,
  kDirectorTimeManual = 3,
};

/// One or more roots bound to their players, with the graph's frame state.
struct DirectorBinding {
  uint32_t timeUpdateMode = 0;
  dynamic_array<DirectorPlayer*> players;
  dynamic_array<Playable*> roots;
  dynamic_array<uint64_t> topologyHashes;
  dynamic_array<int32_t> ports;
  DirectorFrameState frameState;
  uint32_t updatePhase = 2;
  uint8_t registered = 0;
  uint8_t destroyAfterRemoval = 0;
  uint32_t userDataHandle = 0;

  static void Init(DirectorBinding& binding);
  /// Binds the root to the player (the root's output feeds the player marker) and prepares the
  /// graph once; a null root or player is logged and binds nothing.
  static void Bind(DirectorBinding& binding, Playable* root, DirectorPlayer* player, int32_t port,
                   ScriptingObjectPtr userData);
  static void Register(DirectorBinding& binding);
  static void Unregister(DirectorBinding& binding);
  /// Marks the binding to be freed once the director removes it.
  static void Release(DirectorBinding& binding);
  static void AdvanceTime(DirectorBinding& binding, float delta);
  static void SetUpdatePhase(DirectorBinding& binding, uint32_t phase);
  static void SetTimeUpdateMode(DirectorBinding& binding, uint32_t mode);
  static void SetTime(DirectorBinding& binding, double time) { binding.frameState.time = time; }
  static double GetTime(const DirectorBinding& binding) { return binding.frameState.time; }
  static const DirectorFrameState& GetFrameState(const DirectorBinding& binding) { return binding.frameState; }
  /// A prepare walk of the root; its topology hash and whether it needs no main thread.
  static uint64_t ComputeTopologyHash(DirectorBinding& binding, Playable* root, bool* nativeOnly = nullptr);
};

class DirectorManager {
 public:
  DirectorManager();
  ~DirectorManager();
  DirectorManager(const DirectorManager&) = delete;
  DirectorManager& operator=(const DirectorManager&) = delete;

  /// Fills the player loop's director hooks and the clear and shutdown callbacks; makes the
  /// node pool and the queues.
  void InitializeHooks();

  // --- bindings ----------------------------------------------------------------------------------
  /// Adds at once, or at the next phase while a phase runs.
  void RegisterBinding(DirectorBinding& binding);
  void QueueRemoveBinding(DirectorBinding& binding);
  void AddBinding(DirectorBinding& binding);
  void RemoveBinding(DirectorBinding& binding);
  /// Removes at once each frame-time binding holding this player and fewer than two players.
  void DetachPlayer(DirectorPlayer& player);

  // --- frame work --------------------------------------------------------------------------------
  void BeginFrame();
  void BeginFixedStep();
  void ExecutePhase(int32_t phase);
  void ProcessPlayer(dynamic_array<DirectorPlayerEntry>& entries, int32_t index);
  /// Forgets the script methods and destroys every script playable.
  void Clear();
  /// Tells every bound player, then Clear.
  void Shutdown();

  // --- playables ---------------------------------------------------------------------------------
  /// The class's 1-based script method record, -1 when it has none of the four methods.
  int16_t CacheScriptMethods(ScriptingClassPtr klass);
  /// The record's four methods (PrepareFrame, ProcessFrame, OnSetTime, OnSetPlayState).
  const ScriptingMethodPtr* GetScriptMethods(int16_t index) const;
  void QueueNewPlayable(Playable& playable);
  void QueueHandleRelease(Playable* playable);

  // --- inspection --------------------------------------------------------------------------------
  const dynamic_array<DirectorPlayerEntry>& GetJobPlayers(int32_t phase) const { return m_JobPlayers[phase]; }
  const dynamic_array<DirectorPlayerEntry>& GetMainThreadPlayers(int32_t phase) const {
    return m_MainThreadPlayers[phase];
  }
  const dynamic_array<DirectorPhaseCallback>& GetPhaseCallbacks(int32_t phase) const { return m_PhaseCallbacks[phase]; }
  const dynamic_array<DirectorBinding*>& GetFrameBindings() const { return m_FrameBindings; }
  const dynamic_array<DirectorBinding*>& GetFixedBindings() const { return m_FixedBindings; }
  const dynamic_array<Playable*>& GetLiveScriptPlayables() const { return m_LiveScriptPlayables; }
  size_t GetScriptMethodRecordCount() const { return m_ScriptMethodTable.size(); }
  bool IsExecutingPhase() const { return m_ExecutingPhase != 0; }

 private:
  struct ScriptMethodRecord {
    ScriptingMethodPtr methods[4];
  };
  void ApplyPendingBindings();
  void ApplyPlayableQueues();
  void DestroyScriptPlayable(Playable* playable);
  void ForgetRoot(const Playable* playable);
  void AdvanceBindings(dynamic_array<DirectorBinding*>& bindings, bool fixed);
  /// Moves an entry of a native-only binding whose graph now needs the main thread.
  void MoveToMainThread(int32_t phase, DirectorBinding& binding);

  dynamic_array<DirectorPlayerEntry> m_JobPlayers[kDirectorPhaseCount];
  dynamic_array<DirectorPlayerEntry> m_MainThreadPlayers[kDirectorPhaseCount];
  dynamic_array<DirectorPhaseCallback> m_PhaseCallbacks[kDirectorPhaseCount];
  dynamic_array<DirectorBinding*> m_FrameBindings;
  dynamic_array<DirectorBinding*> m_FixedBindings;
  std::map<ScriptingClassPtr, int16_t> m_ScriptMethodIndex;
  dynamic_array<ScriptMethodRecord> m_ScriptMethodTable;
  uint8_t m_ExecutingPhase = 0;
  dynamic_array<Playable*> m_LiveScriptPlayables;
  /// Entries of the current job list that need the main thread after all (set by workers).
  dynamic_array<uint8_t> m_NeedsMainThread;
};

/// The director (null before start-up and after cleanup).
DirectorManager* GetDirectorManager();
/// Makes and destroys the director (the start-up and cleanup callbacks do this).
void CreateDirectorManager();
void DestroyDirectorManager();

namespace Playables {
/// The next playable serial, from 1.
uint32_t NextSerial();
}  // namespace Playables
