#pragma once
// A director per case (and the scripting runtime's test classes), a recording player, script
// playables (subclasses of the managed Playable), and the record of their script calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "tests/Runtime/Director/ScriptPlayables.h"

/// Script calls in order: "<method> <updateId>" for the frame methods, "OnSetTime <t>",
/// "OnSetPlayState <s>", prefixed with the recorder's tag.
std::vector<std::string>& ScriptCalls();

/// A concrete player: records topology changes and asks for the phase callbacks it is given.
class TestPlayer : public DirectorPlayer {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(TestPlayer, DirectorPlayer, 320)

 public:
  TestPlayer() : DirectorPlayer(kMemBaseObject, kCreateObjectDefault) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }
  void RegisterPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests) override {
    if (useDefaultCallbacks) DirectorPlayer::RegisterPhaseCallbacks(requests);
    for (const DirectorPhaseRequest& r : extraRequests) requests.push_back(r);
  }
  void OnGraphTopologyChanged(const DirectorFrameState&, Playable*, int32_t) override { ++topologyChanges; }
  uint32_t GetTimeUpdateMode() const override { return timeUpdateMode; }
  void ApplyUpdatePhase() override {
    if (GetBinding()) DirectorBinding::SetUpdatePhase(*GetBinding(), updatePhase);
  }
  void OnDirectorShutdown() override { ++shutdowns; }

  bool useDefaultCallbacks = true;
  std::vector<DirectorPhaseRequest> extraRequests;
  uint32_t timeUpdateMode = 1;
  uint32_t updatePhase = 2;
  int topologyChanges = 0;
  int shutdowns = 0;
};

class DirectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptCalls().clear();
    CreateDirectorManager();
  }
  void TearDown() override {
    for (Playable* p : m_EnginePlayables) delete p;
    m_EnginePlayables.clear();
    DestroyDirectorManager();
  }
  /// An engine playable owned by the case.
  Playable* Engine() {
    m_EnginePlayables.push_back(new Playable());
    return m_EnginePlayables.back();
  }
  /// The engine playable of a new managed playable of the class (its constructor makes it),
  /// tagged for the call record; destroyed by the director.
  template <class T>
  Playable* Script(const char* tag = "") {
    auto* managed = RuntimeApi::New<T>();
    if constexpr (requires { managed->tag; }) managed->tag = CreateScriptingString(tag);
    return managed->nativePlayable;
  }
  std::vector<Playable*> m_EnginePlayables;
};
