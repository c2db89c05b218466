/*
 * Keeps playing components in two intrusive circular lists, one for the update phase and one for
 * fixed steps, and calls UpdateAnimation on each node's owner in a pass. The player loop arrives
 * through AnimationUpdateHook, which CreateAnimationManager installs and DestroyAnimationManager
 * removes. A pass drains the chosen list through a temporary head and appends each node again
 * before its owner runs, so the list order survives.
 */
#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace {
AnimationManager* g_Manager = nullptr;

// An empty list is a head linked to itself, so linking and unlinking need no null checks on the
// neighbours.
void MakeEmpty(AnimationListNode& head) {
  head.previous = &head;
  head.next = &head;
}
}  // namespace

void AnimationListNode::RemoveFromList() {
  // A null next means the node is in no list, so a second removal does nothing.
  if (!next) return;
  previous->next = next;
  next->previous = previous;
  previous = nullptr;
  next = nullptr;
}

void AnimationListNode::InsertBefore(AnimationListNode& head) {
  RemoveFromList();
  previous = head.previous;
  next = &head;
  head.previous->next = this;
  head.previous = this;
}

AnimationManager::AnimationManager() {
  MakeEmpty(m_Animations);
  MakeEmpty(m_FixedAnimations);
}

void AnimationManager::AddAnimation(AnimationListNode& node, bool animatePhysics) {
  node.InsertBefore(animatePhysics ? m_FixedAnimations : m_Animations);
}

void AnimationManager::ResetLists() {
  // Update takes a null next for an empty list; the nodes themselves are not visited and keep
  // their links.
  m_Animations.previous = m_Animations.next = nullptr;
  m_FixedAnimations.previous = m_FixedAnimations.next = nullptr;
}

void AnimationManager::Update() {
  TimeManager* time = GetTimeManager();
  if (!time) return;
  Update(time->GetCurTime(), time->IsInFixedStep());
}

void AnimationManager::Update(double time, bool fixedStep) {
  AnimationListNode& list = fixedStep ? m_FixedAnimations : m_Animations;
  if (list.next == &list || !list.next) return;
  // Move the whole list to a local head; each node goes back before its component runs, so that
  // components leaving or joining during the pass keep both lists consistent.
  AnimationListNode local;
  local.next = list.next;
  local.previous = list.previous;
  local.next->previous = &local;
  local.previous->next = &local;
  MakeEmpty(list);
  while (local.next != &local) {
    AnimationListNode* node = local.next;
    node->InsertBefore(list);
    node->owner->UpdateAnimation(time);
  }
}

AnimationManager* GetAnimationManager() { return g_Manager; }

void CreateAnimationManager() {
  if (g_Manager) return;
  g_Manager = NewWithLabel<AnimationManager>(kMemAnimation);
  GetPlayerLoopHooks().animationUpdate = &AnimationUpdateHook;
}

void DestroyAnimationManager() {
  if (!g_Manager) return;
  g_Manager->ResetLists();
  DeleteWithLabel(g_Manager, kMemAnimation);
  g_Manager = nullptr;
  // The hook is cleared only while it is still this one, so a replacement installed by other code
  // stays.
  if (GetPlayerLoopHooks().animationUpdate == &AnimationUpdateHook) GetPlayerLoopHooks().animationUpdate = nullptr;
}

void AnimationUpdateHook() {
  if (g_Manager) g_Manager->Update();
}
