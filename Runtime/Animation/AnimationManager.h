#pragma once
// The animation manager: every playing legacy Animation component sits in one of two intrusive
// lists, updated by the player loop's animation hook in the update phase or, for the components
// that animate physics, in each fixed step. Main thread only.

#include <cstdint>

/// What the manager updates (the legacy Animation component).
class AnimationUpdateTarget {
 public:
  virtual void UpdateAnimation(double time) = 0;

 protected:
  ~AnimationUpdateTarget() = default;
};

/// A node of the intrusive circular lists: previous, next and the owning component.
struct AnimationListNode {
  AnimationListNode* previous = nullptr;
  AnimationListNode* next = nullptr;
  AnimationUpdateTarget* owner = nullptr;

  bool IsInList() const { return next != nullptr; }
  /// Unlinks from whichever list holds it (nothing when in none).
  void RemoveFromList();
  /// Appends at the tail of the list (before its head), leaving any list it was in.
  void InsertBefore(AnimationListNode& head);
};

class AnimationManager {
 public:
  AnimationManager();

  /// Adds the component's node to the fixed-step or the update-phase list.
  void AddAnimation(AnimationListNode& node, bool animatePhysics);
  /// One pass over the list that the time manager's fixed-step flag chooses.
  void Update();
  /// The same pass with explicit time and list choice.
  void Update(double time, bool fixedStep);

  const AnimationListNode& GetAnimations() const { return m_Animations; }
  const AnimationListNode& GetFixedAnimations() const { return m_FixedAnimations; }
  void ResetLists();

 private:
  AnimationListNode m_Animations;
  AnimationListNode m_FixedAnimations;
};

/// Null before AnimationManager::Create and after AnimationManager::Destroy.
AnimationManager* GetAnimationManager();
/// Makes the manager, installs the player loop's animation hook and makes the network provider.
void CreateAnimationManager();
/// Forgets the lists without visiting them, frees the manager and the network provider.
void DestroyAnimationManager();
/// The player loop's animation hook: AnimationManager::Update on the manager.
void AnimationUpdateHook();
