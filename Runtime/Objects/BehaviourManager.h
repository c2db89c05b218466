#pragma once
// The behaviour managers hold the behaviours that want a per-frame call and run those calls
// in passes: BehaviourManager the update hook once per frame, FixedBehaviourManager the
// fixed-update hook once per fixed step, LateBehaviourManager the late-update hook after the
// Update pass, and UpdateManager a further update pass late in the frame.
//
// Behaviours are grouped by execution order, groups run in ascending order and, inside a
// group, in the order they were added. A behaviour added during a pass waits for the next
// pass; one removed during a pass (by unlinking its node) is not called any more in it. A
// steady pass allocates nothing. Main thread only.
//
// A list is a dense array of slots in call order, so that a pass reads its behaviours'
// addresses in sequence and fetches them well ahead instead of finding each node through the
// one before. A node knows its list and slot: unlinking empties the slot (constant time), and
// the emptied slots are squeezed out, keeping the order, when the next pass integrates.
//
// A slot may also hold a direct call that stands for the hook: what the hook would call, made
// by the behaviour once its own checks passed, so that a pass streams through the slots without
// reading the behaviour or its GameObject. The behaviour drops it through its node whenever
// what it was made from changes; the GameObjects' activity is covered by the activity epoch
// (GameObject.h): a direct call made under another epoch is not used, and the hook runs.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"

class Behaviour;
class BehaviourList;

/// What a behaviour's hook would call, as a behaviour class describes it: the function gets
/// the behaviour and the record's fields.
struct BehaviourDirectCall {
  using Function = void (*)(Behaviour* owner, void* target, const void* method, int32_t instanceID);
  Function function = nullptr;
  void* target = nullptr;
  const void* method = nullptr;
  int32_t instanceID = 0;  // the owner's, for reports
  uint32_t epoch = 0;      // the activity epoch it was made under (set by the node)
};

/// The node by which a behaviour sits in a manager's list; it lives inside the behaviour, so
/// a behaviour is in at most one list of a manager and removal is RemoveFromList.
class BehaviourListNode {
 public:
  explicit BehaviourListNode(Behaviour* owner = nullptr) : m_Owner(owner) {}
  ~BehaviourListNode() { RemoveFromList(); }
  BehaviourListNode(const BehaviourListNode&) = delete;
  BehaviourListNode& operator=(const BehaviourListNode&) = delete;

  Behaviour* GetOwner() const { return m_Owner; }
  bool IsInList() const { return m_List != nullptr; }
  /// Leaves the list; nothing when the node is in none.
  inline void RemoveFromList();
  /// Lets passes make this call in place of the hook while the activity epoch stays the current
  /// one; nothing when the node is in no list.
  void SetDirectCall(const BehaviourDirectCall& call);
  /// Passes call the hook again.
  void ClearDirectCall();

 private:
  friend class BehaviourList;
  Behaviour* m_Owner;
  BehaviourList* m_List = nullptr;
  uint32_t m_Slot = 0;
};

/// Behaviours in call order: one slot per member, empty where a member left.
class BehaviourList {
 public:
  struct Slot {
    Behaviour* owner;  // null once the member left
    BehaviourListNode* node;
    BehaviourDirectCall direct;  // no function: the hook
  };

  BehaviourList() = default;
  /// Unlinks the members, so their nodes never point at a freed list.
  ~BehaviourList();
  BehaviourList(const BehaviourList&) = delete;
  BehaviourList& operator=(const BehaviourList&) = delete;

  size_t size() const { return m_Slots.size() - m_Holes; }
  bool empty() const { return size() == 0; }
  /// Unlinks node from its list and appends it at the tail.
  void push_back(BehaviourListNode& node);
  /// Moves every member of other to the tail, keeping their order; other keeps its storage.
  void SpliceBack(BehaviourList& other);
  /// Squeezes out the empty slots, keeping the order.
  void Compact();

  /// The slots, members and empty ones, in order; valid until the list next changes.
  size_t SlotCount() const { return m_Slots.size(); }
  const Slot* Slots() const { return m_Slots.data(); }

 private:
  friend class BehaviourListNode;
  void Release(uint32_t slot) {
    m_Slots[slot] = Slot{};
    ++m_Holes;
  }
  std::vector<Slot, StlAllocator<Slot, kMemBaseObject>> m_Slots;
  size_t m_Holes = 0;
};

inline void BehaviourListNode::RemoveFromList() {
  if (!m_List) return;
  m_List->Release(m_Slot);
  m_List = nullptr;
}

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
  using ListMap =
      std::map<int32_t, Lists*, std::less<int32_t>, StlAllocator<std::pair<const int32_t, Lists*>, kMemBaseObject>>;
  ListMap m_Lists;
  int m_PassDepth = 0;  // a pass started from inside a pass leaves the slots where they are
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
