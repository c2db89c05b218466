#pragma once
// The node of the scene: a named, layered, tagged container of components. It owns the
// ordered list of its components and keeps exactly one transform (a Transform or a
// RectTransform) first in it, decides whether it is active in the hierarchy (its own switch
// and every ancestor's), runs the activation walk over its subtree, routes messages to the
// components whose classes handle them and repairs inconsistent data after loading.
//
// Every GameObject that is active in the hierarchy is linked into one of two global lists:
// the tagged list (tag not 0) and the active list (tag 0). Path lookups walk them.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CommonString.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectListNode.h"

class AwakeFromLoadQueue;
class Component;
class GameObject;
class Transform;
struct MessageIdentifier;
struct MessageData;

/// One entry of a GameObject's component list: the class id kept beside the pointer so that
/// class tests over the list need no dereference.
struct ComponentPair {
  int32_t classID;
  Component* component;
};

using GameObjectList = ObjectList<GameObject>;

/// The two global lists: [0] the tagged list, [1] the active list.
struct GameObjectLists {
  GameObjectList lists[2];
};
/// Made by GameObject's class initialiser; null before it and after the cleanup.
GameObjectLists* GetGameObjectLists();

class GameObject : public EditorExtension {
  VELTO_DECLARE_OBJECT_CLASS(GameObject, EditorExtension)

 public:
  GameObject(MemoryLabel label, ObjectCreationMode mode);
  /// Releases the name and the list storage; the components are not destroyed here.
  ~GameObject() override;

  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  /// Layer 0 and tag 0.
  void ResetToDefaults() override;
  const char* GetName() const override { return m_Name.c_str(); }
  void SetName(const char* name) override;
  /// Stores the flags and passes them to every component.
  void SetHideFlags(uint32_t flags) override;

  // --- component list ----------------------------------------------------------------------------
  /// Appends the component, points it back here, passes the hide flags on and sends its
  /// OnLoadComplete (mode 8 when this object is active, else 0).
  void AttachComponent(Component& component);
  /// Appends the transform without notification (used while building objects).
  void AttachTransform(Transform& transform);
  /// Removes the entry, clears the back reference and sends "OnDidRemoveComponent".
  void RemoveComponentAtIndex(int32_t index);
  int32_t GetComponentIndex(const Component* component) const;
  int32_t GetComponentCount() const { return int32_t(m_Components.size()); }
  Component& GetComponentAtIndex(int32_t index) const { return *m_Components[size_t(index)].component; }
  int32_t GetComponentClassIDAtIndex(int32_t index) const { return m_Components[size_t(index)].classID; }
  const dynamic_array<ComponentPair>& GetComponentList() const { return m_Components; }
  /// The list itself, for repairs of loaded data (no notification, no back references).
  dynamic_array<ComponentPair>& GetMutableComponentList() { return m_Components; }
  Component* QueryComponentExactClass(int32_t classID) const;
  Component* QueryComponentDerivedFrom(int32_t classID) const;
  int32_t CountComponentsDerivedFrom(int32_t classID) const;
  /// The first component that conflicts with adding a component of the class, or null.
  Component* FindConflictingComponent(int32_t classID) const;
  /// The transform entry (class 4 or 224), or null.
  Transform* GetTransform() const;
  /// Keeps one transform as entry 0 (merging or adding one as needed); returns the number of
  /// transform entries found.
  int32_t EnsureTransform(bool preferNewer, bool allowPersistent);
  /// Moves an entry to another position (the entries between shift by one).
  void MoveComponentEntry(int32_t from, int32_t to);
  /// Overwrites an entry (used by loading, cloning and repairs).
  void SetComponentEntry(int32_t index, const ComponentPair& entry) { m_Components[size_t(index)] = entry; }
  void ResizeComponentList(int32_t count);

  // --- activation --------------------------------------------------------------------------------
  /// Active in the hierarchy: this object's switch and every ancestor's.
  bool IsActive() const {
    // In line: every behaviour message asks, and the answer is cached.
    if (m_ActiveCache != kActiveUnknown) [[likely]]
      return m_ActiveCache != 0;
    return ComputeIsActive();
  }
  bool IsSelfActive() const { return m_IsActive != 0; }
  void SetActive(bool active);
  void Activate();
  void Deactivate(int32_t mode);
  /// Reruns the activation walk when the cached state is known (after re-parenting).
  void RefreshActivation();
  bool IsActivating() const { return m_IsActivating != 0; }
  bool IsBeingDestroyed() const { return m_IsDestroying != 0; }
  /// Marks the object as being destroyed and tells every component (Component::OnWillDestroy).
  void MarkBeingDestroyed();

  // --- layer, tag --------------------------------------------------------------------------------
  uint32_t GetLayer() const { return m_Layer; }
  /// 0..31; other values are refused with an error.
  void SetLayer(uint32_t layer);
  uint16_t GetTag() const { return m_Tag; }
  void SetTag(uint16_t tag);
  /// Copies layer, tag, active flag and name into target (its cached state becomes unknown).
  void CopyStateForClone(GameObject& target) const;

  // --- messages ----------------------------------------------------------------------------------
  /// Delivers the message to every component whose class handles it, in list order.
  void SendMessageToComponents(const MessageIdentifier& message, MessageData& data);
  void SendMessageToComponents(const MessageIdentifier& message);
  bool HandlesMessage(const MessageIdentifier& message) const;
  uint32_t GetMessageInterest() const { return m_MessageInterest; }
  /// ORs the components' interests; tells every component when the mask changed.
  void UpdateMessageInterest();

  /// Relinks this object into the global list that matches its state and tag.
  void UpdateActiveListNode();
  ObjectListNode<GameObject>& GetListNode() { return m_ListNode; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();

 private:
  void RunActivation(int32_t mode);
  void ActivateRecursively(int32_t mode, AwakeFromLoadQueue& queue);
  /// IsActive when the cache is unknown: computes and caches it.
  bool ComputeIsActive() const;

  dynamic_array<ComponentPair> m_Components;
  uint32_t m_Layer = 0;
  uint16_t m_Tag = 0;
  uint8_t m_IsActive = 0;
  mutable uint8_t m_ActiveCache = kActiveUnknown;
  uint8_t m_IsDestroying = 0;
  uint8_t m_IsActivating = 0;
  uint32_t m_MessageInterest = 0;
  SharedNameString m_Name;
  ObjectListNode<GameObject> m_ListNode;

  static constexpr uint8_t kActiveUnknown = 255;
};
