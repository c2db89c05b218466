#include "Runtime/Objects/BehaviourManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/Behaviour.h"

BehaviourList::~BehaviourList() {
  for (const Slot& slot : m_Slots)
    if (slot.node) slot.node->m_List = nullptr;
}

void BehaviourList::push_back(BehaviourListNode& node) {
  node.RemoveFromList();
  node.m_List = this;
  node.m_Slot = uint32_t(m_Slots.size());
  m_Slots.push_back(Slot{node.m_Owner, &node, {}});
}

void BehaviourListNode::SetDirectCall(const BehaviourDirectCall& call) {
  if (!m_List) return;
  BehaviourDirectCall& direct = m_List->m_Slots[m_Slot].direct;
  direct = call;
  direct.epoch = GetGameObjectActivityEpoch();
}

void BehaviourListNode::ClearDirectCall() {
  if (m_List) m_List->m_Slots[m_Slot].direct = BehaviourDirectCall{};
}

void BehaviourList::SpliceBack(BehaviourList& other) {
  if (other.m_Slots.empty()) return;
  for (const Slot& slot : other.m_Slots) {
    if (!slot.node) continue;
    slot.node->m_List = this;
    slot.node->m_Slot = uint32_t(m_Slots.size());
    m_Slots.push_back(slot);
  }
  other.m_Slots.clear();
  other.m_Holes = 0;
}

void BehaviourList::Compact() {
  if (m_Holes == 0) return;
  size_t kept = 0;
  for (const Slot& slot : m_Slots) {
    if (!slot.node) continue;
    slot.node->m_Slot = uint32_t(kept);
    m_Slots[kept++] = slot;
  }
  m_Slots.resize(kept);
  m_Holes = 0;
}

BaseBehaviourManager::~BaseBehaviourManager() {
  for (auto& entry : m_Lists) DeleteWithLabel(entry.second, kMemBaseObject);
  m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder) {
  auto it = m_Lists.find(executionOrder);
  if (it == m_Lists.end()) it = m_Lists.emplace(executionOrder, NewWithLabel<Lists>(kMemBaseObject)).first;
  it->second->pending.push_back(node);
}

size_t BaseBehaviourManager::GetBehaviourCount() const {
  size_t n = 0;
  for (const auto& entry : m_Lists) n += entry.second->live.size() + entry.second->pending.size();
  return n;
}

template <void (Behaviour::*Hook)()>
void BaseBehaviourManager::RunPass() {
  // Integration: the live list drops the slots of behaviours that left, then takes the
  // pending ones at its tail. A pass inside a pass only appends, so that the outer pass's
  // slot numbers stay put.
  for (auto& entry : m_Lists) {
    if (m_PassDepth == 0) entry.second->live.Compact();
    entry.second->live.SpliceBack(entry.second->pending);
  }
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(m_PassDepth);

  // The slots present when an order's turn begins are called in order; a behaviour that left
  // meanwhile has an empty slot, and one added meanwhile waits in the pending list. The slot
  // array is read afresh at every turn, as only a pass inside a call can move it. Map entries
  // made during the calls do not disturb the iteration: map iterators stay valid.
  for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it) {
    const BehaviourList& live = it->second->live;
    const size_t count = live.SlotCount();
    for (size_t i = 0; i < count; ++i) {
      const BehaviourList::Slot& slot = live.Slots()[i];
      Behaviour* behaviour = slot.owner;
      if (!behaviour) continue;
      const BehaviourDirectCall& direct = slot.direct;
      if (direct.function && direct.epoch == GetGameObjectActivityEpoch()) {
        direct.function(behaviour, direct.target, direct.method, direct.instanceID);
      } else {
        (behaviour->*Hook)();
      }
    }
  }
}

void BehaviourManager::Update() { RunPass<&Behaviour::Update>(); }
void FixedBehaviourManager::Update() { RunPass<&Behaviour::FixedUpdate>(); }
void LateBehaviourManager::Update() { RunPass<&Behaviour::LateUpdate>(); }
void UpdateManager::Update() { RunPass<&Behaviour::Update>(); }

namespace {
BehaviourManager* g_BehaviourManager = nullptr;
FixedBehaviourManager* g_FixedBehaviourManager = nullptr;
LateBehaviourManager* g_LateBehaviourManager = nullptr;
UpdateManager* g_UpdateManager = nullptr;
}  // namespace

BehaviourManager& GetBehaviourManager() { return *g_BehaviourManager; }
FixedBehaviourManager& GetFixedBehaviourManager() { return *g_FixedBehaviourManager; }
LateBehaviourManager& GetLateBehaviourManager() { return *g_LateBehaviourManager; }
UpdateManager& GetUpdateManager() { return *g_UpdateManager; }

void CreateBehaviourManagers() {
  if (g_BehaviourManager) return;
  g_BehaviourManager = NewWithLabel<BehaviourManager>(kMemBaseObject);
  g_FixedBehaviourManager = NewWithLabel<FixedBehaviourManager>(kMemBaseObject);
  g_LateBehaviourManager = NewWithLabel<LateBehaviourManager>(kMemBaseObject);
  g_UpdateManager = NewWithLabel<UpdateManager>(kMemBaseObject);
}

void DestroyBehaviourManagers() {
  DeleteWithLabel(g_BehaviourManager, kMemBaseObject);
  DeleteWithLabel(g_FixedBehaviourManager, kMemBaseObject);
  DeleteWithLabel(g_LateBehaviourManager, kMemBaseObject);
  DeleteWithLabel(g_UpdateManager, kMemBaseObject);
  g_BehaviourManager = nullptr;
  g_FixedBehaviourManager = nullptr;
  g_LateBehaviourManager = nullptr;
  g_UpdateManager = nullptr;
}
