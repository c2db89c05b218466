#pragma once
// The base of everything that can be attached to a GameObject: it holds the back reference
// to its GameObject and adds the four operations through which the GameObject talks to its
// components (message interest, interest changes, the destruction notice and deactivation).

#include <cstdint>

#include "Runtime/Objects/EditorExtension.h"

class GameObject;
class Transform;
struct MessageIdentifier;
struct MessageData;

/// Modes of Component::Deactivate.
enum : int32_t {
  /// The GameObject (or an ancestor) was switched off.
  kDeactivateNormal = 0,
  /// This component alone is being destroyed while its GameObject is active.
  kDeactivateDestroyingComponent = 1,
  /// The GameObject is being destroyed.
  kDeactivateDestroyingGameObject = 2,
};

/// Message-interest bit: some component of the GameObject handles "OnTransformChanged".
inline constexpr uint32_t kTransformChangedInterest = 8;

namespace component_detail {
inline uint32_t g_ActivityEpoch = 0;
}
/// Counts the changes that may alter what Component::IsActive answers for any component: a
/// GameObject's activation walk, reading or cloning, a component given another GameObject. An
/// answer seen under one count holds while the count stays the same. Atomic without ordering:
/// objects read on the loading thread advance it too, and the main thread's own changes are
/// the ones its answers depend on.
inline uint32_t GetGameObjectActivityEpoch() {
  return __atomic_load_n(&component_detail::g_ActivityEpoch, __ATOMIC_RELAXED);
}
inline void AdvanceGameObjectActivityEpoch() {
  __atomic_fetch_add(&component_detail::g_ActivityEpoch, 1u, __ATOMIC_RELAXED);
}

class Component : public EditorExtension {
  VELTO_DECLARE_OBJECT_CLASS(Component, EditorExtension)

 public:
  Component(MemoryLabel label, ObjectCreationMode mode);
  ~Component() override;

  void OnLoadComplete(int32_t mode) override;
  /// Re-attaches a component whose GameObject does not list it.
  void CheckConsistency() override;
  /// The GameObject's name when attached, else the class name.
  const char* GetName() const override;
  /// Renames the GameObject when attached; ignored otherwise.
  void SetName(const char* name) override;

  /// Which messages this component wants to hear about, as interest bits.
  virtual uint32_t QueryMessageInterest();
  /// The GameObject's new combined interest mask.
  virtual void OnMessageInterestChanged(uint32_t mask);
  /// This component is about to be destroyed.
  virtual void OnWillDestroy();
  /// Switched off with a kDeactivate* mode.
  virtual void Deactivate(int32_t mode);

  GameObject* GetGameObjectPtr() const { return m_GameObject; }
  GameObject& GetGameObject() const { return *m_GameObject; }
  /// Sets the back reference only (the GameObject's list is the caller's business).
  void SetGameObjectInternal(GameObject* gameObject) {
    m_GameObject = gameObject;
    AdvanceGameObjectActivityEpoch();
  }
  /// Attached to a GameObject that is active in the hierarchy.
  bool IsActive() const;
  /// The GameObject's transform, or null when unattached.
  Transform* GetTransform() const;

  /// Delivers the message to the components of the GameObject; nothing when unattached.
  void SendMessage(const MessageIdentifier& message, MessageData& data);
  void SendMessage(const MessageIdentifier& message);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 protected:
  GameObject* m_GameObject = nullptr;
};
