/*
 * Delivers calls to script methods chosen by name, either at once across game objects or later
 * through the delayed call manager. Immediate sends all end in SendMessageToBehaviours, which
 * finds the method through a cache keyed by class and name. Since a receiver can destroy any
 * object, the walks remember instance ids and test them before touching an object again. Delayed
 * calls are identified by behaviour, callback and name text, so scheduling, cancelling and
 * querying must use the same callback.
 */
#include "Runtime/Scripting/ScriptMessages.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace {

constexpr int32_t kInvokeMode = kDelayedCallFixedStep | kDelayedCallFrame;
constexpr float kMinimumRepeatRate = 0.00001f;

struct MethodKey {
  ScriptingClassPtr klass;
  std::string name;
};
// Orders by class pointer, then by name text. Being transparent, it lets a lookup use
// MethodKeyView without building a std::string for each message.
struct MethodKeyLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if (a.klass != b.klass) return a.klass < b.klass;
    return std::string_view(a.name) < std::string_view(b.name);
  }
};
// Borrowed form of MethodKey for lookups only; the name must stay valid during the find.
struct MethodKeyView {
  ScriptingClassPtr klass;
  std::string_view name;
};

std::map<MethodKey, ScriptingMethodPtr, MethodKeyLess>& MethodCache() {
  static std::map<MethodKey, ScriptingMethodPtr, MethodKeyLess> cache;
  return cache;
}

bool GameObjectExists(int32_t instanceID) { return InstanceIDToObjectIfLive(instanceID) != nullptr; }

// Compares text, not addresses, because the scheduled name is a private copy.
bool MatchName(void* userData, void* name) {
  return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(name)) == 0;
}

void FreeName(void* userData) { std::free(userData); }

}  // namespace

ScriptingMethodPtr FindCachedInstanceMethod(ScriptingClassPtr klass, const char* name) {
  if (!klass || !name) return {};
  auto& cache = MethodCache();
  auto it = cache.find(MethodKeyView{klass, name});
  if (it != cache.end()) return it->second;
  ScriptingMethodPtr method = ScriptingClass::FindMethodWithFlags(klass, name, -1, kScriptingMethodInstanceOnly);
  // A method that was not found is stored too, so classes without a handler cost one full search
  // and then only a map lookup. The key owns its copy of the name.
  cache.emplace(MethodKey{klass, name}, method);
  return method;
}

bool SendMessageToBehaviours(GameObject& gameObject, const char* name, ScriptingObjectPtr argument) {
  if (!gameObject.IsActive()) return false;
  const int32_t gameObjectID = gameObject.GetInstanceID();
  bool ran = false;
  // Receivers may add components: the length is read again at every step.
  for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i) {
    if (gameObject.GetComponentClassIDAtIndex(i) != kGameBehaviourClassID) continue;
    GameBehaviour& behaviour = static_cast<GameBehaviour&>(gameObject.GetComponentAtIndex(i));
    // A behaviour without a managed instance has nothing to call the method on.
    if (!behaviour.GetInstance()) continue;
    ScriptingMethodPtr method = FindCachedInstanceMethod(behaviour.GetScriptClass(), name);
    if (!method) continue;
    behaviour.InvokeMethodOrCoroutine(method, argument);
    ran = true;
    // The reference may now dangle, so neither the loop condition nor the component list may be
    // read again.
    if (!GameObjectExists(gameObjectID)) return true;
  }
  return ran;
}

bool SendMessageFromScripting(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int32_t) {
  return SendMessageToBehaviours(gameObject, name, argument);
}

// An inactive object receives nothing but does not end the climb; a missing transform or parent
// does.
bool SendMessageUpwardsFromScripting(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int32_t) {
  bool ran = false;
  GameObject* current = &gameObject;
  while (current) {
    // Taken before sending, because the object may no longer exist afterwards to be asked for its
    // id.
    const int32_t id = current->GetInstanceID();
    ran |= SendMessageToBehaviours(*current, name, argument);
    if (!GameObjectExists(id)) break;
    Transform* parent = current->GetTransform() ? current->GetTransform()->GetParent() : nullptr;
    current = parent ? parent->GetGameObjectPtr() : nullptr;
  }
  return ran;
}

// Goes depth first, each object before its children. An inactive object is passed over itself, but
// its children are still visited and tested on their own.
bool BroadcastMessageFromScripting(GameObject& gameObject, const char* name, ScriptingObjectPtr argument,
                                   int32_t options) {
  bool ran = SendMessageToBehaviours(gameObject, name, argument);
  if (!GameObjectExists(gameObject.GetInstanceID())) return ran;
  Transform* transform = gameObject.GetTransform();
  if (!transform) return ran;
  // Receivers may change the hierarchy: the children are taken by id first.
  std::vector<int32_t> children;
  children.reserve(size_t(transform->GetChildCount()));
  for (int32_t i = 0; i < transform->GetChildCount(); ++i)
    if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr()) children.push_back(child->GetInstanceID());
  for (int32_t id : children) {
    // Tested first because GameObjectForInstanceID would otherwise try to load a child that an
    // earlier receiver destroyed.
    if (!GameObjectExists(id)) continue;
    if (GameObject* child = GameObjectForInstanceID(id))
      ran |= BroadcastMessageFromScripting(*child, name, argument, options);
  }
  return ran;
}

GameObject* GameObjectForInstanceID(int32_t instanceID) {
  Object* object = InstanceIDToObjectIfLive(instanceID);
  if (!object) object = LoadObjectByInstanceID(instanceID);
  return dynamic_object_cast<GameObject>(object);
}

void InvokeDelayedFromScripting(GameBehaviour& behaviour, const char* name, float delay, float repeatRate) {
  // Written as a negated condition so that NaN is refused as well. 0 and 0.5 pass; -1 and 0.000005
  // raise.
  if (!(repeatRate > kMinimumRepeatRate || repeatRate == 0.0f))
    RaiseVeltoException("Invoke repeat rate has to be larger than 0.00001F)");
  const size_t length = std::strlen(name);
  // The caller's text need not outlive this call, so the manager gets its own copy, terminator
  // included, with FreeName to release it. It is allocated after the rate check, so a raise leaves
  // nothing behind.
  char* copy = static_cast<char*>(std::malloc(length + 1));
  std::memcpy(copy, name, length + 1);
  GetDelayedCallManager().ScheduleCall(&InvokeNamedMethodCallback, &behaviour, copy, &FreeName, kInvokeMode, delay,
                                       repeatRate);
}

void CancelInvokeFromScripting(GameBehaviour& behaviour, const char* name) {
  // The const_cast only fits the callback's signature; MatchName does not write to the name.
  GetDelayedCallManager().CancelCalls(&behaviour, &InvokeNamedMethodCallback, &MatchName, const_cast<char*>(name));
}

void CancelAllInvokesFromScripting(GameBehaviour& behaviour) {
  // With no match function, the name plays no part in the selection.
  GetDelayedCallManager().CancelCalls(&behaviour, &InvokeNamedMethodCallback);
}

bool IsInvokingFromScripting(GameBehaviour& behaviour, const char* name) {
  return GetDelayedCallManager().HasCall(&behaviour, &InvokeNamedMethodCallback, &MatchName, const_cast<char*>(name));
}

bool IsInvokingAnyFromScripting(GameBehaviour& behaviour) {
  return GetDelayedCallManager().HasCall(&behaviour, &InvokeNamedMethodCallback);
}

void InvokeNamedMethodCallback(Object* object, void* name) {
  // The downcast holds because InvokeDelayedFromScripting schedules this callback with a
  // GameBehaviour.
  GameBehaviour* behaviour = static_cast<GameBehaviour*>(object);
  if (behaviour->GetInstance()) behaviour->CallMethodByName(static_cast<const char*>(name));
}
