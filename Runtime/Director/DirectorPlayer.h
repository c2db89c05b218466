#pragma once
// The abstract behaviour that plays a playable graph (class 320): it owns at most one director
// binding of a root playable and says how the binding's time advances, in which phase it runs,
// which phase callbacks it needs and what it does when the bound graph changes. The defaults:
// time update mode 1, phase 2, and one phase-2 callback that runs the graph's "ProcessFrame".
// Main thread only.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Director/DirectorTypes.h"
#include "Runtime/Objects/Behaviour.h"

class DirectorPlayer : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(DirectorPlayer, Behaviour)

 public:
  DirectorPlayer(MemoryLabel label, ObjectCreationMode mode);
  ~DirectorPlayer() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void OnBeforeDestroy() override;
  void AddToManager() override {}
  void RemoveFromManager() override {}

  /// The phase callbacks the player needs: (ProcessGraphs, 2) here.
  virtual void RegisterPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests);
  virtual void OnGraphTopologyChanged(const DirectorFrameState& state, Playable* root, int32_t port);
  /// Holds its place in the order of operations; nothing calls it.
  virtual void ReservedHook() {}
  virtual uint32_t GetTimeUpdateMode() const { return 1; }
  virtual void SetTime(double time);
  virtual double GetTime() const;
  /// Releases any binding, then binds the root in a fresh registered binding.
  virtual void Play(Playable* root, ScriptingObjectPtr userData);
  virtual void Stop();
  virtual void OnDirectorShutdown() {}
  virtual void ApplyUpdatePhase();

  DirectorBinding* GetBinding() const { return m_Binding; }

  /// The default phase callback: a process walk of every entry's graph.
  static void ProcessGraphs(dynamic_array<DirectorPlayerEntry>& entries);

 private:
  void ReleaseBinding();

  DirectorBinding* m_Binding = nullptr;
};

/// Registers class 320 with the class registry (abstract: made only as a derived class).
void RegisterDirectorClasses();
