#pragma once
// The behaviour managers hold the behaviours that want a per-frame call and run those calls
// in passes: BehaviourManager the update hook once per frame, FixedBehaviourManager the
// fixed-update hook once per fixed step, LateBehaviourManager the late-update hook after the
// Update pass, and UpdateManager a further update pass late in the frame.
//
// Behaviours are grouped by execution order, groups run in ascending order and, inside a
// group, in the order they were added. A behaviour added during a pass waits for the next
// pass; one removed during a pass (by unlinking its node) is not called any more in it. A
// pass allocates nothing. Main thread only.

#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Objects/ObjectListNode.h"

class Behaviour;

/// The node by which a behaviour sits in a manager's list; it lives inside the behaviour,
/// so removal is unlinking it (RemoveFromList).
using BehaviourListNode = ObjectListNode<Behaviour>;
using BehaviourList = ObjectList<Behaviour>;

class BaseBehaviourManager {
 public:
  BaseBehaviourManager() = default;
  /// Frees the lists; nodes still linked are unlinked (they belong to the behaviours).
  virtual ~BaseBehaviourManager();
  BaseBehaviourManager(const BaseBehaviourManager&) = delete;
  BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

  /// The pass.
  virtual void Update() = 0;

  /// Unlinks node from whatever list holds it and appends it to the pending list of the
  /// execution order (both lists of an order are made on its first use).
  void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);

  /// Behaviours that the next pass will call (live and pending), for diagnostics and tests.
  size_t GetBehaviourCount() const;

 protected:
  /// Integrates the pending lists, then calls hook on every live behaviour, order by order.
  template <void (Behaviour::*Hook)()>
  void RunPass();

 private:
  struct Lists {
    BehaviourList live;
    BehaviourList pending;
  };
  using ListMap = std::map<int32_t, Lists*, std::less<int32_t>,
                           StlAllocator<std::pair<const int32_t, Lists*>, kMemBaseObject>>;
  ListMap m_Lists;
};

class BehaviourManager final : public BaseBehaviourManager {
 public:
  void Update() override;
};
class FixedBehaviourManager final : public BaseBehaviourManager {
 public:
  void Update() override;
};
class LateBehaviourManager final : public BaseBehaviourManager {
 public:
  void Update() override;
};
class UpdateManager final : public BaseBehaviourManager {
 public:
  void Update() override;
};

/// The four singletons, made by Behaviour's class initialiser and deleted by its cleanup.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
