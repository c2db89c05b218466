#pragma once
// The director's small records shared by the manager, the player and the playables: the frame
// state a binding hands to its graph, the 40-byte player entries of the phase lists and the
// phase callbacks players ask for.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class DirectorPlayer;
class Playable;
struct DirectorBinding;

constexpr int32_t kDirectorPhaseCount = 7;

/// The part of a binding handed to playables and players.
struct DirectorFrameState {
  uint32_t updateId = 0;
  double time = 0.0;
  double previousTime = 0.0;
  float timeScale = 0.0f;
  uint8_t nativeOnly = 1;
  /// Bit 0: a bound graph's topology changed during this frame.
  uint32_t flags = 0;
  ScriptingObjectPtr userData = nullptr;
};

struct DirectorPlayerEntry {
  DirectorBinding* binding;
  DirectorPlayer* player;
  int32_t port;
  Playable* root;
  uint64_t topologyHash;
};
static_assert(sizeof(DirectorPlayerEntry) == 40);

using DirectorPhaseFunction = void (*)(dynamic_array<DirectorPlayerEntry>& entries);
struct DirectorPhaseCallback {
  DirectorPhaseFunction function = nullptr;
  dynamic_array<DirectorPlayerEntry> entries;
};
/// (callback, phase): what a player asks to be called with.
struct DirectorPhaseRequest {
  DirectorPhaseFunction function;
  int32_t phase;
};
