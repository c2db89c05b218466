#pragma once
// Fuzz input of script-made playable graphs: a byte program of connect, disconnect, weight,
// play-state, clear, release, play and phase operations over a small pool of playables and
// players, run across the director's phases. Each program must end without a crash, a cycle,
// an input pointing at a destroyed playable or a walk that does not end.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace playable_graph_fuzz {

/// A playable that must be prepared on the main thread, as script playables are.
class MainThreadPlayable final : public Playable {
 public:
  bool CanRunInJob() const override { return false; }
};

/// A player the fuzz programs start and stop.
class FuzzPlayer final : public DirectorPlayer {
 public:
  FuzzPlayer() : DirectorPlayer(kMemBaseObject, kCreateObjectDefault) {}
  void ApplyUpdatePhase() override {
    if (GetBinding()) DirectorBinding::SetUpdatePhase(*GetBinding(), phase);
  }
  uint32_t phase = 2;
};

/// Runs the program; false when a check of the graph failed. The director must exist.
inline bool FuzzPlayableGraph(const uint8_t* data, size_t size) {
  DirectorManager* director = GetDirectorManager();
  if (!director) return false;
  std::vector<Playable*> live;      // playables the program may still touch
  std::vector<Playable*> released;  // queued for release, destroyed at the next phase
  std::vector<FuzzPlayer*> players;
  for (int i = 0; i < 3; ++i) players.push_back(new FuzzPlayer());
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  auto pick = [&]() -> Playable* { return live.empty() ? nullptr : live[next() % live.size()]; };
  bool ok = true;
  while (at < size && ok) {
    const uint8_t op = next() % 12;
    switch (op) {
      case 0:
      case 1:
        if (live.size() < 24) {
          void* memory = AllocateMemory(sizeof(MainThreadPlayable), kMemDirector, 16, "", 0);
          live.push_back(op == 0 ? new (memory) Playable() : new (memory) MainThreadPlayable());
        }
        break;
      case 2: {
        Playable* source = pick();
        Playable* target = pick();
        const int32_t sourcePort = int32_t(int8_t(next())) % 3;
        const int32_t targetPort = int32_t(int8_t(next())) % 5;
        Playable::Connect(source, target, sourcePort, targetPort);
        break;
      }
      case 3: Playable::DisconnectInput(pick(), int32_t(int8_t(next())) % 6); break;
      case 4: {
        Playable* p = pick();
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = (bits << 8) | next();
        float weight;
        std::memcpy(&weight, &bits, sizeof weight);
        Playable::SetInputWeight(p, int32_t(next() % 6), weight);
        break;
      }
      case 5:
        if (Playable* p = pick()) p->SetPlayState(next() & 1);
        break;
      case 6: Playable::ClearInputs(pick()); break;
      case 7:
        if (!live.empty()) {
          const size_t i = next() % live.size();
          director->QueueHandleRelease(live[i]);
          released.push_back(live[i]);
          live.erase(live.begin() + std::ptrdiff_t(i));
        }
        break;
      case 8: {
        FuzzPlayer* player = players[next() % players.size()];
        player->phase = next() % kDirectorPhaseCount;
        player->Play(pick(), nullptr);
        break;
      }
      case 9: players[next() % players.size()]->Stop(); break;
      case 10:
        director->BeginFrame();
        director->BeginFixedStep();
        break;
      case 11:
        director->ExecutePhase(next() % kDirectorPhaseCount);
        released.clear();
        break;
    }
    // No input or output of a live playable points at one that is gone.
    const auto exists = [&](Playable* p) {
      return !IsRealPlayable(p) || std::find(live.begin(), live.end(), p) != live.end() ||
             std::find(released.begin(), released.end(), p) != released.end();
    };
    for (Playable* p : live) {
      for (int32_t i = 0; i < p->GetInputCount(); ++i) ok = ok && exists(p->GetInput(i));
      for (int32_t i = 0; i < p->GetOutputCount(); ++i) ok = ok && exists(p->GetOutput(i));
    }
  }
  for (FuzzPlayer* player : players) {
    player->OnBeforeDestroy();
    delete player;
  }
  for (Playable* p : live) director->QueueHandleRelease(p);
  director->ExecutePhase(2);
  return ok;
}

}  // namespace playable_graph_fuzz
