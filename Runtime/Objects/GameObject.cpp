// Sections: the object lists; construction; component list; activation; layer, tag; messages; class
// set-up; serialization.

#include "Runtime/Objects/GameObject.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"

// --- the object lists ----------------------------------------------------------------------------

namespace {

// Keeps the runtime state of a scene node: its component list, its cached active state, its link
// in a global list and the combined message interest of its components. Changes to the component
// list generally end in UpdateMessageInterest, and changes to the active state or the tag end in a
// relink of the list node. An activation walk first settles the state of a whole subtree and wakes
// the affected components afterwards. Loading writes raw fields, after which CheckConsistency
// repairs the list and OnLoadComplete rebuilds what is derived from it.
GameObjectLists* g_GameObjectLists = nullptr;

// Looks at the class id alone, so it can be asked of an entry whose component pointer is null.
bool IsTransformClass(int32_t classID) { return classID == kTransformClassID || classID == kRectTransformClassID; }

}  // namespace

GameObjectLists* GetGameObjectLists() { return g_GameObjectLists; }

// --- construction --------------------------------------------------------------------------------

GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Components(label), m_ListNode(this) {}

// The global list links the node that lives inside this object, so the node has to leave the list
// before its memory goes.
GameObject::~GameObject() { m_ListNode.RemoveFromList(); }

// Writes the fields without a message or a relink. A caller must follow it with OnLoadComplete, as
// NewGameObject does, so that the list node matches the new tag.
void GameObject::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Layer = 0;
  m_Tag = 0;
}

// A null name is stored as the empty string.
void GameObject::SetName(const char* name) { m_Name.Assign(name ? name : "", GetMemoryLabel()); }

void GameObject::SetHideFlags(uint32_t flags) {
  Super::SetHideFlags(flags);
  // Entries may be empty while a list is being built or repaired, hence the null test here and in
  // the other loops.
  for (size_t i = 0; i < m_Components.size(); ++i)
    if (m_Components[i].component) m_Components[i].component->SetHideFlags(flags);
}

void GameObject::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // Both values are derived from the component list, the tag and the active flag, none of which
  // notify anyone while they are being read in.
  UpdateMessageInterest();
  UpdateActiveListNode();
}

// --- component list ------------------------------------------------------------------------------

void GameObject::AttachComponent(Component& component) {
  // The entry and the back reference are in place before OnLoadComplete runs, so that a callback
  // can already find the component through its GameObject and the reverse.
  m_Components.push_back({component.GetClassID(), &component});
  component.SetGameObjectInternal(this);
  component.SetHideFlags(GetHideFlags());
  // The component may be destroyed inside this call, for instance by its script's Awake. After it
  // only this object's own state is touched, and AttachNewComponent looks the component up again
  // by id.
  component.OnLoadComplete(IsActive() ? kLoadCompleteAfterActivation : kLoadCompleteAfterCreation);
  UpdateMessageInterest();
}

// The hide flags, OnLoadComplete and the message interest are left alone; whoever builds the
// object has to bring them up to date.
void GameObject::AttachTransform(Transform& transform) {
  m_Components.push_back({transform.GetClassID(), &transform});
  transform.SetGameObjectInternal(this);
}

// The index must be valid. The component itself stays alive: the caller destroys it, as
// DestroyComponentChecked does right after this call.
void GameObject::RemoveComponentAtIndex(int32_t index) {
  Component* component = m_Components[size_t(index)].component;
  m_Components.erase(m_Components.begin() + index);
  if (component) component->SetGameObjectInternal(nullptr);
  // Sent after the entry has gone, so the removed component does not receive the message and
  // handlers see the list without it. The interest is computed last because a handler may change
  // the list again.
  MessageData data = MessageData::FromObject(component, kComponentClassID);
  SendMessageToComponents(kOnDidRemoveComponent, data);
  UpdateMessageInterest();
}

// A null argument matches the first empty entry, if there is one.
int32_t GameObject::GetComponentIndex(const Component* component) const {
  for (size_t i = 0; i < m_Components.size(); ++i)
    if (m_Components[i].component == component) return int32_t(i);
  return -1;
}

// Compares stored ids for equality, so a component of a derived class is not found. With several
// matches the first in list order wins.
Component* GameObject::QueryComponentExactClass(int32_t classID) const {
  for (const ComponentPair& entry : m_Components)
    if (entry.classID == classID) return entry.component;
  return nullptr;
}

// The class itself counts as derived from itself, so this also finds what the exact query finds.
Component* GameObject::QueryComponentDerivedFrom(int32_t classID) const {
  for (const ComponentPair& entry : m_Components)
    if (IsDerivedFrom(entry.classID, classID)) return entry.component;
  return nullptr;
}

int32_t GameObject::CountComponentsDerivedFrom(int32_t classID) const {
  int32_t count = 0;
  for (const ComponentPair& entry : m_Components) count += IsDerivedFrom(entry.classID, classID) ? 1 : 0;
  return count;
}

Component* GameObject::FindConflictingComponent(int32_t classID) const {
  // The row names classes that stand for everything derived from them. With the engine's rows,
  // adding class 33 to an object that holds a 102 returns that 102, since the row of 33 lists 102
  // and 212. The reference points into the shared table, so nothing in these loops may add a row.
  const ComponentRequirements& requirements = GetComponentRequirements(classID);
  for (const ComponentPair& entry : m_Components)
    for (int32_t conflict : requirements.conflicts)
      if (IsDerivedFrom(entry.classID, conflict)) return entry.component;
  return nullptr;
}

// Usually ends at the first entry, because EnsureTransform keeps the transform at position 0. The
// full search matters while a list is still unrepaired.
Transform* GameObject::GetTransform() const {
  for (const ComponentPair& entry : m_Components)
    if (IsTransformClass(entry.classID)) return static_cast<Transform*>(entry.component);
  return nullptr;
}

// The target is the index after the move, since the erase comes before the insert. Moving 0 to 2
// in [A, B, C] gives [B, C] and then [B, C, A]; moving 2 to 0 gives [C, A, B].
void GameObject::MoveComponentEntry(int32_t from, int32_t to) {
  if (from == to) return;
  ComponentPair entry = m_Components[size_t(from)];
  m_Components.erase(m_Components.begin() + from);
  m_Components.insert(m_Components.begin() + to, entry);
}

// A negative count is taken as 0, and new entries are empty. Shrinking drops entries without
// touching their components, which DeleteHierarchy relies on.
void GameObject::ResizeComponentList(int32_t count) {
  m_Components.resize_initialized(size_t(count < 0 ? 0 : count), ComponentPair{0, nullptr});
}

// The first transform found is kept and later ones are merged with it. For [Transform, X,
// RectTransform] with preferNewer false, the Transform is merged into the RectTransform and
// erased, leaving [X, RectTransform]; the survivor then moves to the front and the result is 2.
// The result is 0 when none was found, even though one is then added.
int32_t GameObject::EnsureTransform(bool preferNewer, bool allowPersistent) {
  int32_t count = 0;
  Transform* kept = nullptr;
  bool mergedDifferentClasses = false;
  for (size_t i = 0; i < m_Components.size();) {
    const ComponentPair entry = m_Components[i];
    if (!entry.component || !IsTransformClass(entry.classID)) {
      ++i;
      continue;
    }
    ++count;
    Transform* found = static_cast<Transform*>(entry.component);
    if (!kept) {
      kept = found;
      ++i;
      continue;
    }
    // Stops at the second transform of a persistent object with nothing merged or moved, so the
    // caller gets 2 and can report it.
    if (!allowPersistent && IsPersistent()) return count;

    Transform* removed = found;
    // Two transforms of one class, or any that follow a merge of different classes, are folded
    // into the one already kept.
    if (found->GetClassID() == kept->GetClassID() || mergedDifferentClasses) {
      MergeTransformInto(*found, *kept, false);
    } else if (kept->GetClassID() == kRectTransformClassID && !preferNewer) {
      MergeTransformInto(*found, *kept, true);
      mergedDifferentClasses = true;
    } else {
      // Reached when the kept one is a plain Transform and the other a RectTransform, or when
      // preferNewer lets a later Transform replace a RectTransform. The later one survives, so the
      // two roles are swapped.
      MergeTransformInto(*kept, *found, true);
      removed = kept;
      kept = found;
      mergedDifferentClasses = true;
    }
    int32_t removedIndex = GetComponentIndex(removed);
    m_Components.erase(m_Components.begin() + removedIndex);
    // The entry and the back reference go before the object does, so the list never holds a
    // pointer to a destroyed transform.
    removed->SetGameObjectInternal(nullptr);
    DestroyObject(removed);
    // The removed entry stood at i or before it, so the next entry to look at is now at i.
  }

  if (kept) {
    int32_t index = GetComponentIndex(kept);
    if (index > 0) MoveComponentEntry(index, 0);
    return count;
  }

  ErrorStringObject("Transform component could not be found on game object. Adding one!", GetInstanceID());
  // Adding a transform calls EnsureTransform again from AttachNewComponent. That inner call finds
  // the new entry, so the recursion ends there. The result can be null when the component could
  // not be made.
  Component* added = AddComponentByClass(*this, kTransformClassID, nullptr, nullptr);
  if (added) {
    int32_t index = GetComponentIndex(added);
    if (index > 0) MoveComponentEntry(index, 0);
  }
  return 0;
}

void GameObject::CheckConsistency() {
  // The passes depend on their order: empty entries go before the ids are refreshed, and the ids
  // are refreshed before EnsureTransform, which recognises transforms by the stored id.
  Super::CheckConsistency();
  const int32_t id = GetInstanceID();

  // Duplicate entries of one component.
  for (size_t a = 0; a < m_Components.size(); ++a) {
    // An empty entry counts as id 0, so of several empty entries just the first outlasts this
    // pass, and the next pass removes it.
    const int32_t idA = m_Components[a].component ? m_Components[a].component->GetInstanceID() : 0;
    for (size_t b = a + 1; b < m_Components.size();) {
      const int32_t idB = m_Components[b].component ? m_Components[b].component->GetInstanceID() : 0;
      if (idA != idB) {
        ++b;
        continue;
      }
      ErrorStringObject(
          FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                       GetClassName(), GetName(), ClassIDToName(m_Components[b].classID)),
          id);
      m_Components.erase(m_Components.begin() + b);
    }
  }

  // Components that cannot be loaded.
  for (size_t i = 0; i < m_Components.size();) {
    const ComponentPair entry = m_Components[i];
    const int32_t componentID = entry.component ? entry.component->GetInstanceID() : 0;
    if (componentID != 0 && IsInstanceIDAvailable(componentID)) {
      ++i;
      continue;
    }
    // Entries of this class are dropped without an error message.
    if (entry.classID == 17) {
      UnloadObjectByInstanceID(componentID);
    } else {
      ErrorStringObject(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                     ClassIDToName(entry.classID)),
                        id);
    }
    m_Components.erase(m_Components.begin() + i);
  }

  // Class ids from the components themselves.
  for (ComponentPair& entry : m_Components)
    if (entry.component) entry.classID = entry.component->GetClassID();

  // Back references.
  for (size_t i = 0; i < m_Components.size();) {
    Component* component = m_Components[i].component;
    if (component && component->GetGameObjectPtr() == this) {
      ++i;
      continue;
    }
    // A component without an owner is adopted, since this list already names it.
    if (component && !component->GetGameObjectPtr()) {
      component->SetGameObjectInternal(this);
      ErrorStringObject(
          FormatString("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName()), id);
      ++i;
      continue;
    }
    // Reached for a component that names another GameObject as its owner. It loses its entry here
    // and keeps that owner.
    ErrorStringObject(FormatString("Failed to load component (%s)! Removing it!",
                                   component ? component->GetClassName() : ClassIDToName(m_Components[i].classID)),
                      id);
    if (component) component->SetHideFlags(61);
    m_Components.erase(m_Components.begin() + i);
  }

  // Exactly one transform, first.
  if (EnsureTransform(false, false) >= 2) {
    // For a persistent object the walk stopped at the second transform, so the data is unchanged;
    // otherwise the merge is already done and this only reports it.
    ErrorStringObject(IsPersistent() ? "Prefab has multiple Transform components! Removing them automatically would "
                                       "not be safe."
                                     : "GameObject has multiple Transform components! Merged into single one.",
                      id);
  }
}

// --- activation ----------------------------------------------------------------------------------

bool GameObject::ComputeIsActive() const {
  // A persistent object, such as a prefab, is never active, whatever its own switch says.
  const bool own = m_IsActive != 0 && !IsPersistent();
  m_ActiveCache = own ? 1 : 0;
  Transform* transform = GetTransform();
  Transform* father = transform ? transform->GetParent() : nullptr;
  GameObject* fatherObject = father ? father->GetGameObjectPtr() : nullptr;
  // A root is decided by its own switch. So is an object below a transform that has no GameObject:
  // activation treats it as a root as well.
  if (!fatherObject) return own;
  if (!own) return false;
  const bool active = fatherObject->IsActive();
  // Overwrites the value cached above. With the own switch on and the father inactive, the cache
  // holds 1 for a moment and ends at 0.
  m_ActiveCache = active ? 1 : 0;
  return active;
}

void GameObject::SetActive(bool active) {
  if (active)
    Activate();
  else
    Deactivate(kDeactivateNormal);
}

void GameObject::Activate() {
  // Tests the state in the hierarchy and not the switch. Below an inactive parent the switch is
  // set and the walk runs, but the object stays inactive.
  if (IsActive()) return;
  m_IsActive = 1;
  RunActivation(kDeactivateNormal);
}

void GameObject::Deactivate(int32_t mode) {
  // An object that is already inactive has no awake components to tell, so clearing the switch is
  // enough.
  if (!IsActive()) {
    m_IsActive = 0;
    return;
  }
  m_IsActive = 0;
  RunActivation(mode);
}

void GameObject::RefreshActivation() {
  // With an unknown cache there is no outdated answer to correct; the next IsActive computes it.
  if (m_ActiveCache != kActiveUnknown) RunActivation(kDeactivateNormal);
}

void GameObject::RunActivation(int32_t mode) {
  // The components that became active wake after the walk, in class order and in the order
  // they were queued inside each class group.
  AwakeFromLoadQueue queue(kMemTempAlloc);
  ActivateRecursively(mode, queue);
  // By now the walk has cleared its m_IsActivating marks, so a component that wakes may switch
  // these objects on or off again.
  queue.AwakeAllInQueuedOrder(kLoadCompleteAfterActivation);
}

void GameObject::ActivateRecursively(int32_t mode, AwakeFromLoadQueue& queue) {
  // Guards against a callback of the walk that tries to switch an object the walk is still inside.
  // The nested request is refused and not queued.
  if (m_IsActivating) {
    ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
    return;
  }
  m_IsActivating = 1;
  AdvanceGameObjectActivityEpoch();

  // With an unknown cache there is no earlier state to compare with, so the components are told in
  // any case.
  bool changed = true;
  bool active;
  if (m_ActiveCache == kActiveUnknown) {
    active = IsActive();
  } else {
    const bool old = m_ActiveCache != 0;
    // The cache is cleared first because IsActive would otherwise return the old answer. This
    // object is settled before its children, which read its fresh state through their father.
    m_ActiveCache = kActiveUnknown;
    active = IsActive();
    changed = old != active;
  }

  if (Transform* transform = GetTransform()) {
    // Children are visited even if this object did not change, and before its own components, so
    // on deactivation the components of the children go first. A child transform without a
    // GameObject is passed over with its subtree.
    for (int32_t i = 0; i < transform->GetChildCount(); ++i) {
      GameObject* child = transform->GetChild(i)->GetGameObjectPtr();
      if (child) child->ActivateRecursively(mode, queue);
    }
  }

  if (changed) {
    for (size_t i = 0; i < m_Components.size(); ++i) {
      Component* component = m_Components[i].component;
      if (!component) continue;
      if (active) {
        component->SetGameObjectInternal(this);
        queue.Add(*component);
      } else {
        // Deactivation takes effect during the walk, while waking is put off through the queue.
        component->Deactivate(mode);
      }
    }
    if (active)
      UpdateActiveListNode();
    else
      m_ListNode.RemoveFromList();
  }
  m_IsActivating = 0;
}

void GameObject::MarkBeingDestroyed() {
  // Set before the components are told, so that from here on no component can be added and
  // UpdateMessageInterest answers 0.
  m_IsDestroying = 1;
  for (size_t i = 0; i < m_Components.size(); ++i)
    if (m_Components[i].component) m_Components[i].component->OnWillDestroy();
}

void GameObject::UpdateActiveListNode() {
  // Unlinking first makes the call usable from any state: an inactive object simply stays out, and
  // an active one moves to the list its tag asks for, for example tag 5 to lists[0].
  m_ListNode.RemoveFromList();
  if (!g_GameObjectLists || !IsActive()) return;
  g_GameObjectLists->lists[m_Tag != 0 ? 0 : 1].push_back(m_ListNode);
}

// --- layer, tag ----------------------------------------------------------------------------------

void GameObject::SetLayer(uint32_t layer) {
  // The value is unsigned, so a negative number passed in arrives as a large one and is refused
  // too. The old layer stays.
  if (layer >= 32) {
    ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
    return;
  }
  m_Layer = layer;
  SendMessageToComponents(kOnLayersChanged);
}

void GameObject::SetTag(uint16_t tag) {
  m_Tag = tag;
  // The tag selects the global list, so a change between 0 and another tag has to move the node.
  // Components get the same message as for a layer change.
  UpdateActiveListNode();
  SendMessageToComponents(kOnLayersChanged);
}

void GameObject::CopyStateForClone(GameObject& target) const {
  target.m_Layer = m_Layer;
  target.m_Tag = m_Tag;
  target.m_IsActive = m_IsActive;
  target.m_Name.CopyFrom(m_Name);
  // The target may sit under another parent, so its state has to be computed anew. It is not
  // relinked here; its OnLoadComplete does that.
  target.m_ActiveCache = kActiveUnknown;
  AdvanceGameObjectActivityEpoch();
}

// --- messages ------------------------------------------------------------------------------------

void GameObject::SendMessageToComponents(const MessageIdentifier& message, MessageData& data) {
  if (!HasMessageClassTable() || message.messageID < 0) return;
  const MessageHandler& handler = GetMessageClassTable();
  // The count is read again after every delivery: handlers may add or remove components.
  for (size_t i = 0; i < m_Components.size(); ++i) {
    // A copy, because a handler that adds or removes components can move the list's storage during
    // the delivery.
    const ComponentPair entry = m_Components[i];
    if (entry.component && handler.HasMessageCallback(message.messageID, entry.classID))
      handler.HandleMessage(entry.component, entry.classID, message.messageID, data);
  }
}

void GameObject::SendMessageToComponents(const MessageIdentifier& message) {
  MessageData none;
  SendMessageToComponents(message, none);
}

bool GameObject::HandlesMessage(const MessageIdentifier& message) const {
  if (!HasMessageClassTable() || message.messageID < 0) return false;
  const MessageHandler& handler = GetMessageClassTable();
  // Asks the class table first and then the component itself, which may still decline.
  for (const ComponentPair& entry : m_Components) {
    if (entry.component && handler.HasMessageCallback(message.messageID, entry.classID) &&
        handler.WillHandleMessage(entry.component, entry.classID, message))
      return true;
  }
  return false;
}

void GameObject::UpdateMessageInterest() {
  const uint32_t old = m_MessageInterest;
  if (m_IsDestroying) {
    m_MessageInterest = 0;
    return;
  }
  uint32_t mask = 0;
  for (size_t i = 0; i < m_Components.size(); ++i)
    if (m_Components[i].component) mask |= m_Components[i].component->QueryMessageInterest();
  // Stored before the components are told, so a nested call compares with the new mask and stops
  // unless something changed again.
  m_MessageInterest = mask;
  if (mask == old) return;
  for (size_t i = 0; i < m_Components.size(); ++i)
    if (m_Components[i].component) m_Components[i].component->OnMessageInterestChanged(mask);
}

// --- class set-up --------------------------------------------------------------------------------

void GameObject::InitializeClass() {
  if (!g_GameObjectLists) g_GameObjectLists = NewWithLabel<GameObjectLists>(kMemBaseObject);
}

void GameObject::CleanupClass() {
  DeleteWithLabel(g_GameObjectLists, kMemBaseObject);
  // Objects that outlive the cleanup then find no lists and skip the relinking.
  g_GameObjectLists = nullptr;
  DestroyMessageRegistry();
}

// --- serialization -------------------------------------------------------------------------------

namespace {
/// One stored entry of the component list: "first" the class id, "second" the component.
struct SerializedComponentPair {
  // The two field names and the type string are part of the stored format and must stay as they
  // are for existing data to load.
  int32_t first = 0;
  PPtr<Component> second;
  static const char* GetTypeString() { return "pair"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
  }
};
}  // namespace

template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  // Data up to version 3 is corrected at the end of this method.
  transfer.SetVersion(4);
  if (!(transfer.GetOptions() & kTransferSkipHierarchy)) {
    dynamic_array<SerializedComponentPair> pairs(kMemTempAlloc);
    // A reader starts with an empty array and lets the transfer fill it; other transfers hand over
    // the current entries.
    if constexpr (!TransferFunction::IsReading()) {
      pairs.resize_initialized(m_Components.size());
      for (size_t i = 0; i < m_Components.size(); ++i) {
        pairs[i].first = m_Components[i].classID;
        pairs[i].second = PPtr<Component>(m_Components[i].component);
      }
    }
    transfer.Transfer(pairs, "m_Component", kMetaHierarchyReference);
    if (TransferUpdatesReferences(transfer)) {
      // The list is sized for all pairs, filled without gaps and trimmed. Three stored pairs with
      // the middle one unresolved leave two entries, in their stored order. The stored class id is
      // kept until the consistency pass refreshes it.
      m_Components.resize_initialized(pairs.size(), ComponentPair{0, nullptr});
      size_t kept = 0;
      for (size_t i = 0; i < pairs.size(); ++i) {
        Component* component = DereferenceObjectAs<Component>(pairs[i].second.GetInstanceID(), transfer.GetOptions());
        if (!component && TransferFunction::IsReading()) {
          // A stored entry that resolves to no component (a damaged reference, an object of
          // another class) is left out as the object loads, so no lookup or clone meets a null
          // component; a scene load's consistency pass would say the same of it.
          ErrorStringObject(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                         ClassIDToName(pairs[i].first)),
                            GetInstanceID());
          continue;
        }
        m_Components[kept++] = ComponentPair{pairs[i].first, component};
      }
      m_Components.resize_initialized(kept, ComponentPair{0, nullptr});
    }
  }
  transfer.Transfer(m_Layer, "m_Layer");
  // Transferred through a plain string; just a reader writes it back to the shared name.
  CoreString name(m_Name.c_str());
  transfer.Transfer(name, "m_Name");
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) m_Name.Assign(name.c_str(), GetMemoryLabel());
  transfer.Transfer(m_Tag, "m_Tag");
  bool active = m_IsActive != 0;
  transfer.Transfer(active, "m_IsActive");
  if constexpr (TransferFunction::IsReading()) {
    m_IsActive = active ? 1 : 0;
    // The switch may have changed under the cached answer, so the answer is dropped. Components
    // are not told here; waking them belongs to the load.
    m_ActiveCache = kActiveUnknown;
    AdvanceGameObjectActivityEpoch();
  }
  if constexpr (TransferFunction::IsSafeRead()) {
    // Older data stored prefabs inactive.
    if (transfer.VersionAtMost(3) && IsPersistent()) m_IsActive = 1;
  }
}

// The body of Transfer stands in this source file, so its versions for the transfer types have to
// be instantiated here.
VELTO_INSTANTIATE_TRANSFER(GameObject)
VELTO_IMPLEMENT_TRANSFER_SLOTS(GameObject)
VELTO_IMPLEMENT_OBJECT_CLASS(GameObject, &GameObject::InitializeClass, nullptr, &GameObject::CleanupClass)
