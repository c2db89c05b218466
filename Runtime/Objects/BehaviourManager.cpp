#include "Runtime/Objects/BehaviourManager.h"

#include <cassert>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/Behaviour.h"

BaseBehaviourManager::~BaseBehaviourManager() {
  for (auto& entry : m_Lists) DeleteWithLabel(entry.second, kMemBaseObject);
  m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder) {
  auto it = m_Lists.find(executionOrder);
  if (it == m_Lists.end()) it = m_Lists.emplace(executionOrder, NewWithLabel<Lists>(kMemBaseObject)).first;
  node.RemoveFromList();
  it->second->pending.push_back(node);
}

size_t BaseBehaviourManager::GetBehaviourCount() const {
  size_t n = 0;
  for (const auto& entry : m_Lists) n += entry.second->live.size() + entry.second->pending.size();
  return n;
}

template <void (Behaviour::*Hook)()>
void BaseBehaviourManager::RunPass() {
  for (auto& entry : m_Lists) entry.second->live.SpliceBack(entry.second->pending);

  // Each behaviour is moved back to the live list before its call, so the live list ends the
  // pass in the order it began; one unlinked meanwhile has left the private list and is skipped.
  // Map entries made during the calls do not disturb the iteration: map iterators stay valid.
  for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it) {
    BehaviourList running;
    running.SpliceBack(it->second->live);
    while (BehaviourListNode* node = running.PopFront()) {
      // Behaviours lie scattered in memory and each node is found through the one before:
      // fetch ahead so that the loads overlap with this call instead of stalling the next
      // turns. Each turn reads only lines fetched a turn before: the node three ahead, the
      // behaviour two ahead, and the game object and managed wrapper (which most hooks read)
      // of the next one. Only nodes in the list now are read, so a call that unlinks or
      // destroys behaviours leaves nothing dangling.
      if (BehaviourListNode* next = running.First()) {
        if (BehaviourListNode* second = running.Next(next)) {
          __builtin_prefetch(second->GetNext());
          __builtin_prefetch(second->GetOwner());
        }
        if (const Behaviour* owner = next->GetOwner()) {
          __builtin_prefetch(owner->GetGameObjectPtr());
          __builtin_prefetch(owner->GetCachedScriptingObject());
        }
      }
      it->second->live.push_back(*node);
      Behaviour* behaviour = node->GetOwner();
      assert(behaviour);
      (behaviour->*Hook)();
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
