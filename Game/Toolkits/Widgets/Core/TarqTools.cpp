// Sections: helpers of the utilities; static state; activity; hierarchy and objects; depth;
// colliders, sprites and snapping; sound; files and clipboard; cameras and screen; colours and
// keys.

#include "Game/Toolkits/Widgets/Core/TarqTools.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/UIAnchoredRect.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/TextEditHelper.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// --- helpers of the utilities --------------------------------------------------------------------

void AppendKeyRange(ManagedArrayOf<int32_t>* keys, int32_t& at, int32_t first, int32_t last) {
  // Both ends are included, so 32 to 36 adds five codes. `at` is taken by reference and moves on
  // with each code, so successive calls fill the array without gaps.
  for (int32_t code = first; code <= last; ++code) (*keys)[size_t(at++)] = code;
}

// A null string reads as an empty one, so callers can join names without testing them first.
std::string ToolsText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }

// A missing required argument raises NullReferenceException, as a call on it would.
void RequireArgument(const void* argument) {
  if (!argument) RuntimeApi::RaiseNullReferenceException();
}

bool StartsWith(const std::string& text, const char* prefix) {
  // `compare` cuts the range at the end of the text, so a text shorter than the prefix just
  // compares unequal and needs no length test.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A name that stays inside the data folder: no separator, no "..", no NUL, not empty.
bool IsSafeFileName(ManagedString* name) {
  // A null name counts as empty and is refused like one.
  if (!name || name->GetLength() == 0) return false;
  const char16_t* chars = name->GetChars();
  const int32_t length = name->GetLength();
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = chars[i];
    if (c == u'/' || c == u'\\' || c == u'\0') return false;
    // Only two dots in a row are refused: "save.1.dat" passes, "save..dat" does not. The test of
    // `i + 1` keeps the look-ahead inside the string when the last character is a dot.
    if (c == u'.' && i + 1 < length && chars[i + 1] == u'.') return false;
  }
  return true;
}

std::string DataFilePath(ManagedString* name) {
  // The name is joined on as it stands, so SaveFile and LoadFile pass it through IsSafeFileName
  // before they call this.
  return ToolsText(VE::Application::get_persistentDataPath()) + Texts::kFileSeparator + ToolsText(name);
}

// The error number comes in as an argument because errno may be changed by later calls, such as
// the unlink in SaveFile, before the message is built.
void LogFileError(const char* what, const std::string& path, int error) {
  VE::Debug::LogError(MakeManagedString(std::string(what) + " " + path + ": " + std::strerror(error)));
}

// Writes everything or reports the error number.
int WriteAll(int fd, const uint8_t* data, size_t size) {
  // `write` may take fewer bytes than it was given: of 10 bytes it may take 4, and the loop then
  // goes on with the 6 left. An empty array makes no call at all and returns 0, which means
  // success.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= size_t(written);
  }
  return 0;
}

// Depth order, ties by instance id, so that equal depths keep one order from call to call.
bool WidgetBefore(UIWidget* a, UIWidget* b) {
  // This is a strict order: a widget does not come before itself, which the shifting loop of
  // RenumberDepths needs in order to stop at equal items.
  if (a->GetDepth() != b->GetDepth()) return a->GetDepth() < b->GetDepth();
  return a->InstanceId() < b->InstanceId();
}

// Sorts the items (insertion sort: the lists are short and often nearly sorted), then gives
// them depths from 0 in order: equal depths stay equal, gaps close.
template <class T, class Before>
void RenumberDepths(T** items, int32_t count, Before before) {
  // Without this test an empty list would read `items[0]` further down.
  if (count == 0) return;
  for (int32_t i = 1; i < count; ++i) {
    T* item = items[i];
    int32_t j = i - 1;
    // Items move up only while the new one belongs strictly before them, so items that compare
    // equal keep their order.
    while (j >= 0 && before(item, items[j])) {
      items[j + 1] = items[j];
      --j;
    }
    items[j + 1] = item;
  }
  // `previous` holds the old depth of the current group, not its new number. Depths 3, 7, 7, 12
  // become 0, 1, 1, 2: the number goes up only where the old depth changes.
  int32_t number = 0, previous = items[0]->GetDepth();
  for (int32_t i = 0; i < count; ++i) {
    // The old depth has to be read before SetDepth below replaces it, and `previous` carries it
    // over to the next item.
    if (items[i]->GetDepth() != previous) {
      previous = items[i]->GetDepth();
      ++number;
    }
    items[i]->SetDepth(number);
  }
}

void RenumberWidgets(UIWidget** widgets, int32_t count) { RenumberDepths(widgets, count, WidgetBefore); }

bool HasAnyCollider(VE::GameObject* target) {
  // 3D and 2D colliders are separate component types, so both have to be asked for.
  return VE::Present(target->GetComponentGeneric<VE::Collider>()) ||
         VE::Present(target->GetComponentGeneric<VE::Collider2D>());
}
}  // namespace

// --- static state --------------------------------------------------------------------------------

void TarqTools::StaticCtor() {
  // This value holds only until GetSoundVolume reads the stored one; `volumeLoaded` tells the two
  // states apart.
  soundVolume = 1.0f;
  typeNameCache = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedTypeObject*, ManagedString*>>();
  // GetCameraSides and GetCameraCorners both fill this one array of four points and return it.
  cornerBuffer = ManagedArrayOf<VE::Vector3>::New(4);
  // The length must match the codes added below: 6 + 5 + 27 + 32 + 1 + 41 + 9 + 24 = 145. Change
  // it together with any range, or the array ends too early or keeps zeros at its end.
  ManagedArrayOf<int32_t>* keys = ManagedArrayOf<int32_t>::New(145);
  int32_t at = 0;
  for (int32_t code : {8, 9, 12, 13, 19, 27}) (*keys)[size_t(at++)] = code;
  AppendKeyRange(keys, at, 32, 36);
  AppendKeyRange(keys, at, 38, 64);
  AppendKeyRange(keys, at, 91, 122);
  (*keys)[size_t(at++)] = 127;
  AppendKeyRange(keys, at, 256, 296);
  AppendKeyRange(keys, at, 300, 308);
  AppendKeyRange(keys, at, 326, 349);
  polledKeys = keys;
  namedObjectCache = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, VE::Object*>>();
  // -1 means not asked yet; the first gamma conversion replaces it with the active colour space.
  colorSpace = -1;
}

// --- activity ------------------------------------------------------------------------------------

void TarqTools::SetActiveWithChildrenBody(VE::GameObject* target, bool state, bool compatibilityMode) {
  if (!VE::Present(target)) return;
  if (state) {
    // Activation comes first, and the second walk then gives the widgets of the whole subtree
    // their panels.
    ActivateWithMode(target->get_transform(), compatibilityMode);
    LinkWidgetsToPanels(target->get_transform());
  } else {
    Deactivate(target->get_transform());
  }
}

// Handles the object's own widget, if it has one, then calls itself for each child, so a child
// without a widget does not stop the walk to the widgets below it.
void TarqTools::LinkWidgetsToPanelsBody(VE::Transform* target) {
  RequireArgument(target);
  if (UIWidget* widget = target->get_gameObject()->GetComponentGeneric<UIWidget>(); VE::Present(widget))
    widget->FindOrCreatePanel();
  for (int32_t i = 0; i < target->get_childCount(); ++i) LinkWidgetsToPanels(target->GetChild(i));
}

// Without the compatibility mode only the object itself is switched on, and its children keep
// their own flags.
void TarqTools::ActivateWithModeBody(VE::Transform* target, bool compatibilityMode) {
  RequireArgument(target);
  target->get_gameObject()->SetActive(true);
  if (!compatibilityMode) return;
  const int32_t count = target->get_childCount();
  // One child that is already on means the children's states were set on purpose and are left
  // alone. With children off, on, off nothing more happens; with all three off, each is activated,
  // and the same rule is applied again below it.
  for (int32_t i = 0; i < count; ++i)
    if (target->GetChild(i)->get_gameObject()->get_activeSelf()) return;
  for (int32_t i = 0; i < count; ++i) ActivateWithMode(target->GetChild(i), true);
}

void TarqTools::SetActiveChildrenBody(VE::GameObject* target, bool state) {
  RequireArgument(target);
  // Only the direct children are passed on; the state of the target itself is not touched.
  VE::Transform* t = target->get_transform();
  for (int32_t i = 0; i < t->get_childCount(); ++i) {
    if (state)
      Activate(t->GetChild(i));
    else
      Deactivate(t->GetChild(i));
  }
}

// --- hierarchy and objects -----------------------------------------------------------------------

VE::GameObject* TarqTools::AddChildBody(VE::GameObject* parent) {
  auto* child = RuntimeApi::New<VE::GameObject>();
  // Without a parent the new object stays at the top of the scene with the transform and layer it
  // was created with.
  if (VE::Present(parent)) {
    VE::Transform* t = child->get_transform();
    // The parent is set before the local values, because attaching with `true` keeps the world
    // placement and so rewrites the local one. The three lines that follow then put the child
    // exactly on its parent.
    t->SetParent(parent->get_transform(), true);
    t->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
    t->set_localRotation(VE::Quaternion::Identity());
    t->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
    child->set_layer(parent->get_layer());
  }
  return child;
}

VE::GameObject* TarqTools::AddChildFromPrefabBody(VE::GameObject* parent, VE::GameObject* prefab) {
  auto* copy = ManagedCastChecked<VE::GameObject>(VE::Object::Instantiate(prefab));
  // The copy loses the prefab's own local position, rotation and scale only when there is a
  // parent; without one it is returned as it was instantiated.
  if (VE::Present(copy) && VE::Present(parent)) {
    VE::Transform* t = copy->get_transform();
    t->SetParent(parent->get_transform(), true);
    t->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
    t->set_localRotation(VE::Quaternion::Identity());
    t->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
    // Only the top object of the copy takes the parent's layer; objects below it keep those of the
    // prefab. SetLayer is the method that reaches a whole subtree.
    copy->set_layer(parent->get_layer());
  }
  return copy;
}

// Climbs until a transform has no parent, so an object at the top of the scene returns itself.
VE::GameObject* TarqTools::GetRootObjectBody(VE::GameObject* target) {
  RequireArgument(target);
  VE::Transform* t = target->get_transform();
  while (VE::Present(t->get_parent())) t = t->get_parent();
  return t->get_gameObject();
}

bool TarqTools::IsChildBody(VE::Transform* parent, VE::Transform* child) {
  if (!VE::Present(parent) || !VE::Present(child)) return false;
  // The climb starts at the child itself, so a transform counts as its own child. Each step goes
  // one parent up, and the search ends with false once it passes the root.
  for (VE::Transform* node = child; VE::Present(node); node = node->get_parent())
    if (node == parent) return true;
  return false;
}

void TarqTools::SetLayerBody(VE::GameObject* target, int32_t layer) {
  RequireArgument(target);
  target->set_layer(layer);
  // SetLayer and SetChildLayer call each other in turn, one level deeper each time, until a
  // transform has no children.
  SetChildLayer(target->get_transform(), layer);
}

void TarqTools::SetChildLayerBody(VE::Transform* target, int32_t layer) {
  RequireArgument(target);
  // A child transform whose object damaged data left out has no layer to set.
  for (int32_t i = 0; i < target->get_childCount(); ++i)
    if (VE::GameObject* child = target->GetChild(i)->get_gameObject(); VE::Present(child)) SetLayer(child, layer);
}

ManagedString* TarqTools::GetHierarchyPathBody(VE::GameObject* target) {
  if (!VE::Present(target)) return MakeManagedString("");
  // The path grows at its front: the object's own name comes first, then each ancestor is put
  // before it, which leaves the root at the left.
  std::string path = ToolsText(target->get_name());
  for (VE::Transform* node = target->get_transform()->get_parent(); VE::Present(node); node = node->get_parent())
    path = ToolsText(node->get_name()) + Texts::kHierarchySeparator + path;
  return MakeManagedString(path);
}

// The namespace is cut off first, so that the prefix tests that follow see the bare class name. At
// most one of the two prefixes is then removed, the widget prefix being tried first.
ManagedString* TarqTools::TypeDisplayNameOf(ManagedTypeObject* type) {
  std::string name = RuntimeApi::GetClassFullName(RuntimeApi::TypeObjectGetClass(type));
  // The toolkit's classes are named as if they had no namespace.
  if (StartsWith(name, Texts::kToolkitNamespacePrefix)) name = name.substr(std::strlen(Texts::kToolkitNamespacePrefix));
  if (StartsWith(name, Texts::kWidgetPrefix))
    name = name.substr(std::strlen(Texts::kWidgetPrefix));
  else if (StartsWith(name, Texts::kEnginePrefix))
    name = name.substr(std::strlen(Texts::kEnginePrefix));
  return MakeManagedString(name);
}

ManagedString* TarqTools::CachedTypeName(ManagedTypeObject* type) {
  System::Collections::Generic::Dictionary<ManagedTypeObject*, ManagedString*>* cache = typeNameCache;
  ManagedString* name = nullptr;
  // An entry holding null counts as a miss, so it is built again and overwritten.
  if (cache->TryGetValue(type, name) && name) return name;
  name = TypeDisplayNameOf(type);
  // set_Item replaces an existing entry, which the case of a cached null relies on.
  cache->set_Item(type, name);
  return name;
}

// Returns whether the reference can be used. When it cannot, the behaviour is also reported and
// disabled, so a caller only has to stop on false.
bool TarqTools::RequireReference(VE::Behaviour* behaviour, VE::Object* reference, const char* what) {
  bool present = VE::Present(reference);
  if (present)
    if (auto* component = ManagedCast<VE::Component>(reference)) present = VE::Present(component->get_gameObject());
  // With no behaviour to name or disable, the result alone tells the caller.
  if (present || !VE::Present(behaviour)) return present;
  VE::Debug::LogErrorWithContext(
      MakeManagedString(RuntimeApi::GetClassFullName(behaviour->GetClass()) + Texts::kMissingReferenceOn +
                        ToolsText(GetHierarchyPath(behaviour->get_gameObject())) + Texts::kMissingReferenceLacks +
                        what + Texts::kMissingReferenceDisabled),
      behaviour);
  behaviour->set_enabled(false);
  return false;
}

// Both limits are allowed values. With limits 0 to 3 and a fallback of 0, a stored 3 stays, while
// a stored 7 becomes 0 and the message names both numbers.
void TarqTools::HoldStoredValue(VE::Behaviour* behaviour, int32_t& value, int32_t first, int32_t last, int32_t fallback,
                                const char* what) {
  if (value >= first && value <= last) return;
  // Kept for the message, since the next line overwrites the caller's value through the reference.
  const int32_t stored = value;
  value = fallback;
  // The value is already corrected here; a missing behaviour only means there is nothing to report
  // it on.
  if (!VE::Present(behaviour)) return;
  VE::Debug::LogErrorWithContext(
      MakeManagedString(RuntimeApi::GetClassFullName(behaviour->GetClass()) + Texts::kMissingReferenceOn +
                        ToolsText(GetHierarchyPath(behaviour->get_gameObject())) + Texts::kInvalidValueHolds + what +
                        " " + std::to_string(stored) + ": " + std::to_string(fallback) + Texts::kInvalidValueUsed),
      behaviour);
}

// Takes the class of the object itself, so a variable of a base type still gives the name of the
// derived class. The name is built on each call; CachedTypeName is the one that keeps it.
ManagedString* TarqTools::GetTypeNameBody(ManagedObject* target) {
  if (!target) return MakeManagedString(Texts::kNullTypeName);
  return TypeDisplayNameOf(RuntimeApi::GetTypeObject(target->GetClass()));
}

ManagedString* TarqTools::DescribeCallbackBody(ManagedObject* target, ManagedString* method) {
  if (!target) return MakeManagedString(Texts::kNullCallback);
  std::string name = RuntimeApi::GetClassFullName(target->GetClass());
  // The full name of a nested class has its outer classes before a slash, so "Outer/Inner" is
  // shortened to "Inner".
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash > 0) name = name.substr(slash + 1);
  // Without a method name the class alone describes the callback, and no separator is added.
  if (!method || method->GetLength() == 0) return MakeManagedString(name);
  return MakeManagedString(name + Texts::kCallbackSeparator + ToolsText(method));
}

int32_t TarqTools::RandomRangeBody(int32_t min, int32_t max) {
  // Equal bounds leave nothing to choose, so the random generator is not called.
  if (min == max) return min;
  return VE::Random::RangeInt(min, max + 1);
}

void TarqTools::DestroyBody(VE::Object* target) {
  if (!VE::Present(target)) return;
  const bool playing = VE::Application::get_isPlaying();
  VE::GameObject* object = nullptr;
  // Destroying a transform is taken to mean its whole game object. Other components fall through
  // to the end and are destroyed alone, with their object kept.
  if (auto* t = ManagedCast<VE::Transform>(target))
    object = t->get_gameObject();
  else
    object = ManagedCast<VE::GameObject>(target);
  if (object) {
    if (playing) {
      // Detaching first takes the object out of its parent's child list at once, whenever the
      // destruction itself takes effect.
      object->get_transform()->SetParent(nullptr, true);
      VE::Object::DestroyWithoutDelay(object);
    } else {
      VE::Object::DestroyImmediateKeepAssets(object);
    }
    return;
  }
  if (playing)
    VE::Object::DestroyWithoutDelay(target);
  else
    VE::Object::DestroyImmediateKeepAssets(target);
}

void TarqTools::DestroyImmediateBody(VE::Object* target) {
  if (!VE::Present(target)) return;
  // The choice here depends on running in the editor, not on playing as in Destroy, so play mode
  // in the editor also destroys at once.
  if (VE::Application::get_isEditor())
    VE::Object::DestroyImmediateKeepAssets(target);
  else
    VE::Object::DestroyWithoutDelay(target);
}

void TarqTools::DestroyChildrenBody(VE::Transform* target) {
  RequireArgument(target);
  const bool playing = VE::Application::get_isPlaying();
  // Takes the first child again and again instead of counting up, because the children behind it
  // move forward as each one leaves.
  while (target->get_childCount() > 0) {
    VE::Transform* child = target->GetChild(0);
    if (playing) {
      // The loop depends on this line while playing: without it, a child whose destruction is
      // still pending would stay at index 0 and the count would not fall.
      child->SetParent(nullptr, true);
      VE::Object::DestroyWithoutDelay(child->get_gameObject());
    } else {
      VE::Object::DestroyImmediateKeepAssets(child->get_gameObject());
    }
  }
}

void TarqTools::BroadcastBody(ManagedString* methodName) { BroadcastWithArgument(methodName, nullptr); }

void TarqTools::BroadcastWithArgumentBody(ManagedString* methodName, ManagedObject* argument) {
  ManagedArrayOf<VE::GameObject*>* objects = VE::Object::FindObjectsOfTypeGeneric<VE::GameObject>();
  if (!objects) return;
  for (int32_t i = 0; i < objects->Length(); ++i) {
    VE::GameObject* object = (*objects)[size_t(i)];
    // A method called earlier in this loop may have destroyed an object that is still in the
    // array, so each one is tested just before its turn. ReceiverOptional lets objects without
    // such a method pass without an error.
    if (VE::Present(object)) object->SendMessage(methodName, argument, VE::SendMessageOptions::ReceiverOptional);
  }
}

void TarqTools::MarkParentChangedBody(VE::GameObject* target) {
  RequireArgument(target);
  ManagedArrayOf<UIAnchoredRect*>* rects = target->GetComponentsInChildrenGeneric<UIAnchoredRect>(false);
  if (!rects) return;
  // Each anchored rectangle below the target is told to look up its parent again after the
  // hierarchy has changed.
  for (int32_t i = 0; i < rects->Length(); ++i) (*rects)[size_t(i)]->RefreshParent();
}

// --- depth ---------------------------------------------------------------------------------------

int32_t TarqTools::CalculateNextDepthBody(VE::GameObject* target) { return CalculateNextDepthIgnoring(target, false); }

int32_t TarqTools::CalculateNextDepthIgnoringBody(VE::GameObject* target, bool ignoreChildrenWithColliders) {
  if (!VE::Present(target)) return 0;
  ManagedArrayOf<UIWidget*>* widgets = target->GetComponentsInChildrenGeneric<UIWidget>(false);
  if (!widgets || widgets->Length() == 0) return 0;
  // `found` separates "no widget counted yet" from a highest depth of 0, so negative depths work
  // too: a single widget at -3 gives -2.
  bool found = false;
  int32_t highest = 0;
  for (int32_t i = 0; i < widgets->Length(); ++i) {
    UIWidget* widget = (*widgets)[size_t(i)];
    if (ignoreChildrenWithColliders) {
      VE::GameObject* own = widget->get_gameObject();
      // The target's own widget counts even when it has a collider. With depths 2 and 5 and a
      // child with a collider at 9, the result is 6 when such children are ignored and 10 when
      // they are not.
      if (own != target && HasAnyCollider(own)) continue;
    }
    if (!found || widget->GetDepth() > highest) highest = widget->GetDepth();
    found = true;
  }
  // All widgets may have been skipped, and the result is then 0, as for an object without widgets.
  return found ? highest + 1 : 0;
}

void TarqTools::NormalizeWidgetDepthsBody() { NormalizeWidgetDepthList(FindAllOfType<UIWidget*>()); }

// Numbers only the widgets under the target, again from 0, so their depths are no longer
// comparable with those of widgets elsewhere.
void TarqTools::NormalizeWidgetDepthsUnderBody(VE::GameObject* target) {
  RequireArgument(target);
  NormalizeWidgetDepthList(target->GetComponentsInChildrenGeneric<UIWidget>(false));
}

// The array passed in is itself sorted, so the caller finds its widgets in depth order afterwards.
void TarqTools::NormalizeWidgetDepthListBody(ManagedArrayOf<UIWidget*>* list) {
  if (!list || list->Length() == 0) return;
  RenumberWidgets(list->Data(), list->Length());
}

void TarqTools::NormalizePanelDepthsBody() {
  ManagedArrayOf<UIPanel*>* panels = FindAllOfType<UIPanel*>();
  if (!panels) return;
  // ComparePanels decides the order, and a result below 0 means the first panel comes before the
  // second. As with widgets, neighbours with equal depths keep a common number.
  RenumberDepths(panels->Data(), panels->Length(),
                 [](UIPanel* a, UIPanel* b) { return UIPanel::ComparePanels(a, b) < 0; });
}

int32_t TarqTools::CalculateRaycastDepthBody(VE::GameObject* target) {
  RequireArgument(target);
  // A widget on the target itself decides alone, whether or not it is enabled; the children are
  // looked at only when there is none.
  if (UIWidget* own = target->GetComponentGeneric<UIWidget>(); VE::Present(own)) return own->GetRaycastDepth();
  ManagedArrayOf<UIWidget*>* widgets = target->GetComponentsInChildrenGeneric<UIWidget>(false);
  if (!widgets || widgets->Length() == 0) return 0;
  // Starts at the largest int32_t so that the first enabled widget replaces it. If all widgets are
  // disabled this value is returned, whereas an object with no widgets gives 0.
  int32_t depth = 2147483647;
  for (int32_t i = 0; i < widgets->Length(); ++i) {
    UIWidget* widget = (*widgets)[size_t(i)];
    if (widget->get_enabled()) depth = std::min(depth, widget->GetRaycastDepth());
  }
  return depth;
}

// The result says what was moved: 0 nothing, 1 panels, 2 widgets. RenumberAfterAdjusting uses it
// to choose the list to normalize.
int32_t TarqTools::AdjustDepthBody(VE::GameObject* target, int32_t adjustment) {
  if (!VE::Present(target)) return 0;
  // When the target is a panel, it moves together with all panels found below it, and the depths
  // of the widgets are left as they are, since they only order widgets within their panels.
  if (UIPanel* own = target->GetComponentGeneric<UIPanel>(); VE::Present(own)) {
    ManagedArrayOf<UIPanel*>* panels = target->GetComponentsInChildrenGeneric<UIPanel>(true);
    for (int32_t i = 0; i < panels->Length(); ++i)
      (*panels)[size_t(i)]->SetDepth((*panels)[size_t(i)]->GetDepth() + adjustment);
    return 1;
  }
  UIPanel* panel = FindComponentInParents<UIPanel*>(target);
  if (!panel) return 0;
  ManagedArrayOf<UIWidget*>* widgets = target->GetComponentsInChildrenGeneric<UIWidget>(true);
  for (int32_t i = 0; i < widgets->Length(); ++i) {
    UIWidget* widget = (*widgets)[size_t(i)];
    // Widgets below the target that belong to another panel are skipped, because their depths are
    // counted within that panel.
    if (widget->panel == panel) widget->SetDepth(widget->GetDepth() + adjustment);
  }
  return 2;
}

// The numbers are the results of AdjustDepth; 0 changed nothing, so nothing is renumbered.
void TarqTools::RenumberAfterAdjusting(int32_t adjusted) {
  if (adjusted == 2)
    NormalizeWidgetDepths();
  else if (adjusted == 1)
    NormalizePanelDepths();
}

// --- colliders, sprites and snapping -------------------------------------------------------------

void TarqTools::AddWidgetColliderBody(VE::GameObject* target, bool considerInactive) {
  if (!VE::Present(target)) return;
  VE::Collider* collider = target->GetComponentGeneric<VE::Collider>();
  // The class is compared exactly, which also makes the static_cast valid.
  auto* box = VE::Present(collider) && collider->GetClass() == ClassOf<VE::BoxCollider>()
                  ? static_cast<VE::BoxCollider*>(collider)
                  : nullptr;
  if (!box) {
    // A collider of another shape was chosen for this object, so it is neither resized nor joined
    // by a box.
    if (VE::Present(collider)) return;
    // An existing 2D box is only fitted again; its trigger flag and the widget's `fitCollider`
    // stay as they were.
    if (auto* box2D = target->GetComponentGeneric<VE::BoxCollider2D>(); VE::Present(box2D)) {
      UpdateBoxCollider2D(box2D, considerInactive);
      return;
    }
    UICamera* eventCamera = UICamera::FindEventCameraForLayer(target->get_layer());
    UIWidget* widget = target->GetComponentGeneric<UIWidget>();
    // The kind of the event camera for the object's layer decides which collider is added: a 2D
    // kind needs a 2D box, and any other kind, or no camera, gets a 3D one.
    if (VE::Present(eventCamera) && (eventCamera->eventKind == UICamera::EventKind::World2D ||
                                     eventCamera->eventKind == UICamera::EventKind::Ui2D)) {
      VE::BoxCollider2D* added = target->AddComponentGeneric<VE::BoxCollider2D>();
      if (!VE::Present(added)) return;
      added->set_isTrigger(true);
      if (VE::Present(widget)) widget->fitCollider = true;
      UpdateBoxCollider2D(added, considerInactive);
      return;
    }
    box = target->AddComponentGeneric<VE::BoxCollider>();
    if (!VE::Present(box)) return;
    box->set_isTrigger(true);
    // Set only for a collider added here. A box that was already there goes straight to the
    // resizing below.
    if (VE::Present(widget)) widget->fitCollider = true;
  }
  UpdateBoxCollider(box, considerInactive);
}

void TarqTools::UpdateWidgetColliderBody(VE::GameObject* target, bool considerInactive) {
  if (!VE::Present(target)) return;
  // The 3D box is looked for first, and a 2D box is fitted only when there is none. Unlike
  // AddWidgetCollider, this adds nothing.
  if (auto* box = target->GetComponentGeneric<VE::BoxCollider>(); VE::Present(box)) {
    UpdateBoxCollider(box, considerInactive);
    return;
  }
  if (auto* box2D = target->GetComponentGeneric<VE::BoxCollider2D>(); VE::Present(box2D))
    UpdateBoxCollider2D(box2D, considerInactive);
}

void TarqTools::UpdateBoxColliderBody(VE::BoxCollider* box, bool considerInactive) {
  if (!VE::Present(box)) return;
  UIWidget* widget = box->get_gameObject()->GetComponentGeneric<UIWidget>();
  VE::Vector3 centre{}, size{};
  if (VE::Present(widget)) {
    const VE::Vector4 region = widget->drawArea;
    // The full area 0, 0, 1, 1 means the widget draws over its whole rectangle, so two opposite
    // corners, 0 and 2, give the box. Any other area goes through the drawing dimensions.
    if (region.x == 0.0f && region.y == 0.0f && region.z == 1.0f && region.w == 1.0f) {
      ManagedArrayOf<VE::Vector3>* c = widget->GetLocalCorners();
      const VE::Vector3 c0 = (*c)[0], c2 = (*c)[2];
      centre = VE::Vector3::Lerp(c0, c2, 0.5f);
      size = VE::Vector3{c2.x - c0.x, c2.y - c0.y, c2.z - c0.z};
    } else {
      const VE::Vector4 area = widget->GetDrawingDimensions();
      // The area holds two opposite edges in x and z and the other two in y and w. For -50, -20,
      // 30, 20 the centre is (-10, 0) and the size 80 by 40.
      centre = VE::Vector3{(area.x + area.z) * 0.5f, (area.y + area.w) * 0.5f, 0.0f};
      size = VE::Vector3{area.z - area.x, area.w - area.y, 0.0f};
    }
  } else {
    VE::Transform* t = box->get_transform();
    // Without a widget the box encloses the content below the object. The transform is passed as
    // both root and content, so the result is in the object's own space, as the collider needs it.
    VE::Bounds b = TarqMath::CalculateRelativeBoundsFull(t, t, considerInactive, true);
    centre = b.Center();
    // The depth of the box is flattened to 0, while its centre keeps the z of the content.
    size = VE::Vector3{b.Size().x, b.Size().y, 0.0f};
  }
  box->set_center(centre);
  box->set_size(size);
}

void TarqTools::UpdateBoxCollider2DBody(VE::BoxCollider2D* box, bool considerInactive) {
  if (!VE::Present(box)) return;
  UIWidget* widget = box->get_gameObject()->GetComponentGeneric<UIWidget>();
  if (VE::Present(widget)) {
    ManagedArrayOf<VE::Vector3>* c = widget->GetLocalCorners();
    // Corners 0 and 2 lie opposite each other, so their midpoint is the centre and their
    // difference the size.
    const VE::Vector3 c0 = (*c)[0], c2 = (*c)[2];
    const VE::Vector3 centre = VE::Vector3::Lerp(c0, c2, 0.5f);
    box->set_offset(VE::Vector2{centre.x, centre.y});
    box->set_size(VE::Vector2{c2.x - c0.x, c2.y - c0.y});
    return;
  }
  VE::Transform* t = box->get_transform();
  VE::Bounds b = TarqMath::CalculateRelativeBoundsFull(t, t, considerInactive, true);
  box->set_offset(VE::Vector2{b.Center().x, b.Center().y});
  box->set_size(VE::Vector2{b.Size().x, b.Size().y});
}

UISprite* TarqTools::AddSpriteBody(VE::GameObject* target, UIAtlas* atlas, ManagedString* spriteName, int32_t depth) {
  // The entry is null when there is no atlas, and the sprite then becomes a simple one below. The
  // atlas and name are still assigned in that case.
  UISpriteEntry* entry = VE::Present(atlas) ? atlas->GetSprite(spriteName) : nullptr;
  UISprite* sprite = AddChildWidget<UISprite*>(target, depth);
  // A sprite with a border is sliced, so that its border keeps its size when the widget is
  // stretched.
  sprite->SetType(entry && entry->HasBorder() ? UISpriteBase::Type::Sliced : UISpriteBase::Type::Simple);
  sprite->SetAtlas(atlas);
  sprite->SetSpriteName(spriteName);
  return sprite;
}

bool TarqTools::HasSelfPlacingComponent(VE::GameObject* target) {
  for (const char* name : Texts::kSelfPlacingComponents) {
    // The classes are found by name at run time. A name the lookup does not find is passed over
    // and the next one is tried.
    ManagedClass* klass = FindScriptingClass(Texts::kToolkitAssembly, Texts::kToolkitNamespace, name);
    if (klass && VE::Present(target->GetComponent(RuntimeApi::GetTypeObject(klass)))) return true;
  }
  return false;
}

void TarqTools::MakePixelPerfectBody(VE::Transform* target) {
  RequireArgument(target);
  VE::GameObject* object = target->get_gameObject();
  UIWidget* widget = object->GetComponentGeneric<UIWidget>();
  // The widget is adjusted before the transform is rounded, so the rounding has the last word on
  // position and scale.
  if (VE::Present(widget)) widget->MakePixelPerfect();
  // Such a component sets the placement of its object itself, so rounding here would work against
  // it. The children are still visited below.
  if (!HasSelfPlacingComponent(object)) {
    target->set_localPosition(RoundVector(target->get_localPosition()));
    target->set_localScale(RoundVector(target->get_localScale()));
  }
  for (int32_t i = 0; i < target->get_childCount(); ++i) MakePixelPerfect(target->GetChild(i));
}

VE::Vector3 TarqTools::RoundVectorBody(VE::Vector3 value) {
  return VE::Vector3{VE::Mathf::Round(value.x), VE::Mathf::Round(value.y), VE::Mathf::Round(value.z)};
}

void TarqTools::InvokeByName(VE::Component* component, ManagedString* methodName) {
  if (!component || !methodName) return;
  const std::string name = ToolsText(methodName);
  // The 0 asks for a method without parameters; an overload that takes some is not found and
  // nothing is called.
  const ManagedMethod* method = RuntimeApi::ClassGetMethodFromName(component->GetClass(), name.c_str(), 0);
  if (!method || method->IsStatic()) return;
  ManagedObject* exception = nullptr;
  ::RuntimeInvoke(RuntimeApi::GetVirtualMethod(component, method), component, nullptr, &exception);
  // An exception thrown by the invoked method is caught by the runtime call and raised again here,
  // so the caller sees it as from a direct call.
  if (exception) RuntimeApi::RaiseException(exception);
}

void TarqTools::SetWidgetSizeAndDepth(UIWidget* widget, int32_t depth) {
  if (!widget) return;
  widget->SetWidth(100);
  widget->SetHeight(100);
  widget->SetDepth(depth);
}

UIWidget* TarqTools::AsWidget(VE::Component* component) { return ManagedCast<UIWidget>(component); }

// --- sound ---------------------------------------------------------------------------------------

float TarqTools::GetSoundVolumeBody() {
  if (!volumeLoaded) {
    // PlayerPrefs is read once; later calls return the value kept in `soundVolume`. The volume is
    // 1 when nothing was stored.
    volumeLoaded = true;
    soundVolume = VE::PlayerPrefs::GetFloat(MakeManagedString(Texts::kSoundVolumeKey), 1.0f);
  }
  return soundVolume;
}

void TarqTools::SetSoundVolumeBody(float volume) {
  if (soundVolume == volume) return;
  // Marks the value as loaded, so that the next GetSoundVolume returns this volume and does not
  // read PlayerPrefs over it.
  volumeLoaded = true;
  soundVolume = volume;
  VE::PlayerPrefs::SetFloat(MakeManagedString(Texts::kSoundVolumeKey), volume);
}

VE::AudioSource* TarqTools::PlaySoundBody(VE::AudioClip* clip, float volume, float pitch) {
  const float now = VE::Time::get_unscaledTime();
  // The same clip within a tenth of a second is dropped. Played at 5.00, it is refused at 5.05 and
  // accepted at 5.12, because a refused call does not move the remembered time. Unscaled time
  // keeps this working while the game is paused.
  if (VE::Object::OperatorEqual(lastSoundClip, clip) && now < lastSoundTime + 0.1f) return nullptr;
  // Remembered before the volume test, so a call that is too quiet to play also starts the waiting
  // time.
  lastSoundClip = clip;
  lastSoundTime = now;
  volume *= GetSoundVolume();
  // Written as a negated "greater than" so that a volume that is not a number is refused as well.
  if (!VE::Present(clip) || !(volume > 0.01f)) return nullptr;
  VE::AudioListener* listener = audioListener;
  // The listener found last time is used again while it is active; only otherwise is the scene
  // searched.
  if (!VE::Present(listener) || !GetActiveBehaviour(listener)) {
    listener = nullptr;
    ManagedArrayOf<VE::AudioListener*>* listeners = FindAllOfType<VE::AudioListener*>();
    for (int32_t i = 0; listeners && i < listeners->Length() && !listener; ++i)
      if (GetActiveBehaviour((*listeners)[size_t(i)])) listener = (*listeners)[size_t(i)];
    if (!listener) {
      VE::Camera* camera = VE::Camera::get_main();
      if (!VE::Present(camera)) {
        ManagedArrayOf<VE::Camera*>* cameras = FindAllOfType<VE::Camera*>();
        for (int32_t i = 0; cameras && i < cameras->Length() && !VE::Present(camera); ++i) {
          VE::Camera* candidate = (*cameras)[size_t(i)];
          // The exact class is asked for, so a camera of a derived type is not given a listener.
          if (candidate->GetClass() == ClassOf<VE::Camera>() && GetActive(candidate->get_gameObject()))
            camera = candidate;
        }
      }
      // With no active listener in the scene, one is added to the main camera or, failing that, to
      // the first active camera found.
      if (VE::Present(camera)) listener = camera->get_gameObject()->AddComponentGeneric<VE::AudioListener>();
    }
    // A failed search stores null, and the next sound then searches again.
    audioListener = listener;
  }
  // The listener may have just been added to a camera whose object is inactive, since the main
  // camera is not tested for that above.
  if (!VE::Present(listener) || !listener->get_enabled() || !listener->get_gameObject()->get_activeInHierarchy())
    return nullptr;
  // One source beside the listener serves all sounds, which is why priority and pitch are set
  // again before each of them.
  VE::AudioSource* source = listener->get_gameObject()->GetComponentGeneric<VE::AudioSource>();
  if (!VE::Present(source)) source = listener->get_gameObject()->AddComponentGeneric<VE::AudioSource>();
  if (!VE::Present(source)) return nullptr;
  source->set_priority(50);
  source->set_pitch(pitch);
  source->PlayOneShot(clip, volume);
  return source;
}

// --- files and clipboard -------------------------------------------------------------------------

bool TarqTools::SaveFileBody(ManagedString* fileName, ManagedArrayOf<uint8_t>* bytes) {
  if (!HasFileAccess()) return false;
  if (!IsSafeFileName(fileName)) {
    VE::Debug::LogError(MakeManagedString(std::string(Texts::kRefusedFileName) + ToolsText(fileName)));
    return false;
  }
  const std::string path = DataFilePath(fileName);
  // Null bytes mean delete, while an empty array writes an empty file. Deleting a file that does
  // not exist counts as success.
  if (!bytes) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      LogFileError("Could not delete", path, errno);
      return false;
    }
    return true;
  }
  // The old file is replaced only by a complete new one.
  const std::string temporary = path + Texts::kTemporaryFileSuffix;
  // O_TRUNC clears what an earlier, interrupted save may have left under the temporary name.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    LogFileError("Could not create", temporary, errno);
    return false;
  }
  int error = WriteAll(fd, bytes->Data(), size_t(bytes->Length()));
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on a file whose contents were not yet written. Each step keeps the first error and the later
  // ones are skipped, except for `close`, which has to run in any case.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // Within one folder, rename replaces the old file in a single step, so a reader sees either the
  // old contents or the new ones.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    LogFileError("Could not write", path, error);
    return false;
  }
  return true;
}

// Null means the file could not be used; an existing but empty file gives an array of length 0, so
// the two can be told apart.
ManagedArrayOf<uint8_t>* TarqTools::LoadFileBody(ManagedString* fileName) {
  if (!HasFileAccess() || !IsSafeFileName(fileName)) return nullptr;
  const std::string path = DataFilePath(fileName);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Opening a folder for reading succeeds too, so the kind of file is tested on the open
  // descriptor.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::string data;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // An interrupted read has delivered nothing, so it is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    data.append(chunk, size_t(got));
  }
  ::close(fd);
  auto* result = ManagedArrayOf<uint8_t>::New(int32_t(data.size()));
  if (!data.empty()) std::memcpy(result->Data(), data.data(), data.size());
  return result;
}

// A new text helper receives the clipboard through Paste, and its text is read back.
ManagedString* TarqTools::GetClipboardBody() {
  auto* editor = RuntimeApi::New<VE::TextEditHelper>();
  editor->Paste();
  return editor->get_text();
}

void TarqTools::SetClipboardBody(ManagedString* text) {
  auto* editor = RuntimeApi::New<VE::TextEditHelper>();
  editor->set_text(text);
  editor->OnFocus();
  editor->Copy();
}

// --- cameras and screen --------------------------------------------------------------------------

VE::Camera* TarqTools::FindCameraRenderingLayerBody(int32_t layer) {
  // The layer is reduced to 0 to 31 first, and the shift is unsigned so that layer 31 can reach
  // the top bit without signed overflow.
  const int32_t bit = int32_t(1u << (uint32_t(layer) & 31u));
  // The search goes from the most specific to the widest: the event cameras in their list order,
  // then the main camera, then all cameras. The first one whose culling mask contains the layer
  // wins.
  TarqList<UICamera*>* eventCameras = UICamera::cameraList;
  for (int32_t i = 0; i < eventCameras->size; ++i) {
    UICamera* eventCamera = (*eventCameras->buffer)[size_t(i)];
    if (!VE::Present(eventCamera)) continue;
    VE::Camera* camera = eventCamera->GetCachedCamera();
    if (VE::Present(camera) && (camera->get_cullingMask() & bit) != 0) return camera;
  }
  VE::Camera* main = VE::Camera::get_main();
  if (VE::Present(main) && (main->get_cullingMask() & bit) != 0) return main;
  const int32_t count = VE::Camera::get_allCamerasCount();
  if (count == 0) return nullptr;
  auto* cameras = ManagedArrayOf<VE::Camera*>::New(count);
  const int32_t written = VE::Camera::GetAllCameras(cameras);
  // `written` limits the loop, not the length of the array, because it says how many entries were
  // really filled.
  for (int32_t i = 0; i < written; ++i) {
    VE::Camera* camera = (*cameras)[size_t(i)];
    if (VE::Present(camera) && camera->get_enabled() && (camera->get_cullingMask() & bit) != 0) return camera;
  }
  return nullptr;
}

namespace {
// Four points of a camera's view at a depth: on an orthographic camera each at a multiple (-1, 0
// or 1) of the half width and half height from its position, turned with it (on odd screen sizes
// moved half a pixel when `pixelCentres`); else each a viewport point. In the buffer, made local
// to `relativeTo` when one is given.
struct CameraPointSet {
  int32_t across[4], up[4];
  float viewportX[4], viewportY[4];
  bool pixelCentres;
};

// A sign of 0 gives exactly 0, so the middle points of the sides lie on the camera's axis.
float Multiple(int32_t sign, float half) { return sign > 0 ? half : sign < 0 ? -half : 0.0f; }

ManagedArrayOf<VE::Vector3>* CameraPoints(const CameraPointSet& set, ManagedArrayOf<VE::Vector3>* points,
                                          VE::Camera* camera, float depth, VE::Transform* relativeTo) {
  if (camera->get_orthographic()) {
    const float s = camera->get_orthographicSize();
    const VE::Vector2 screen = TarqTools::GetScreenSize();
    const VE::Rect r = camera->get_rect();
    // The orthographic size is half the height of the view. Half the width follows from the
    // screen's shape and the viewport's: size 5 on 1920 by 1080 with a full viewport gives about
    // 8.89, and with a viewport of half the width about 4.44.
    const float x = s * (screen.x / screen.y) * (r.width / r.height);
    VE::Transform* t = camera->get_transform();
    VE::Vector3 p = t->get_position();
    const VE::Quaternion q = t->get_rotation();
    if (set.pixelCentres) {
      // The lowest bit of the rounded size tells odd from even, and each axis is tested alone:
      // 1281 by 720 moves only x.
      if (VE::Mathf::RoundToInt(screen.x) & 1) p.x -= 1.0f / screen.x;
      if (VE::Mathf::RoundToInt(screen.y) & 1) p.y += 1.0f / screen.y;
    }
    for (size_t i = 0; i < 4; ++i) {
      // The offset is in the camera's own axes, with the depth along its view, and is turned into
      // world axes before the position is added.
      const VE::Vector3 offset{Multiple(set.across[i], x), Multiple(set.up[i], s), depth};
      (*points)[i] = VE::Vector3::Add(p, VE::Quaternion::RotateVector(q, offset));
    }
  } else {
    for (size_t i = 0; i < 4; ++i)
      (*points)[i] = camera->ViewportToWorldPoint(VE::Vector3{set.viewportX[i], set.viewportY[i], depth});
  }
  // Both kinds of camera give world points, so one conversion at the end serves them both.
  if (VE::Present(relativeTo))
    for (size_t i = 0; i < 4; ++i) (*points)[i] = relativeTo->InverseTransformPoint((*points)[i]);
  return points;
}
}  // namespace

// The returned array is the shared buffer: the next call of this method or of GetCameraCorners
// overwrites it, so values needed for longer must be copied.
ManagedArrayOf<VE::Vector3>* TarqTools::GetCameraSidesBody(VE::Camera* camera, float depth, VE::Transform* relativeTo) {
  RequireArgument(camera);
  // Left, top, right, bottom; half a pixel on odd screen sizes keeps the sides on pixel centres.
  static constexpr CameraPointSet kSides{
      {-1, 0, 1, 0}, {0, 1, 0, -1}, {0.0f, 0.5f, 1.0f, 0.5f}, {0.5f, 1.0f, 0.5f, 0.0f}, true};
  return CameraPoints(kSides, cornerBuffer, camera, depth, relativeTo);
}

ManagedArrayOf<VE::Vector3>* TarqTools::GetCameraCornersBody(VE::Camera* camera, float depth,
                                                             VE::Transform* relativeTo) {
  // Fills the same buffer as GetCameraSides. The viewport points in the table match the signs: -1
  // stands for 0 and 1 for 1.
  RequireArgument(camera);
  // Bottom left, top left, top right, bottom right.
  static constexpr CameraPointSet kCorners{
      {-1, -1, 1, 1}, {-1, 1, 1, -1}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 0.0f}, false};
  return CameraPoints(kCorners, cornerBuffer, camera, depth, relativeTo);
}

void TarqTools::FitOnScreenBody(VE::Camera* camera, VE::Transform* target, VE::Transform* content, VE::Vector3 position,
                                VE::Bounds& bounds) {
  RequireArgument(target);
  VE::Bounds b = TarqMath::CalculateRelativeBoundsFull(target, content, false, true);
  // The caller gets the bounds as measured, relative to the target and before it is moved.
  bounds = b;
  const VE::Vector3 size = b.Size();
  // How far the content reaches to the right of the target's origin and, on the next line, below
  // it. Content from (0, -40) to (200, 0) gives 200 and 40.
  const float right = b.MinCorner().x + size.x;
  const float below = size.y - b.MaxCorner().y;
  const VE::Vector2 screen = GetScreenSize();
  if (VE::Present(camera)) {
    RequireArgument(target->get_parent());
    float vx = VE::Mathf::ClampUnit(position.x / screen.x), vy = VE::Mathf::ClampUnit(position.y / screen.y);
    // Screen pixels per unit of the target's parent. On a screen 720 high with size 1 and a parent
    // scale of 1/360, this is 360 / 360 = 1, so content sizes are then already in pixels.
    const float k = screen.y * 0.5f / (camera->get_orthographicSize() / target->get_parent()->get_lossyScale().y);
    // Keeps the right edge on the screen, and the next line the lower one. With reaches of 200 and
    // 40 at k = 1 on 1280 by 720, vx is at most 0.84375 and vy at least about 0.056.
    vx = std::min(vx, 1.0f - right * k / screen.x);
    vy = std::max(vy, below * k / screen.y);
    target->set_position(camera->ViewportToWorldPoint(VE::Vector3{vx, vy, position.z}));
    const VE::Vector3 local = target->get_localPosition();
    // Rounding comes after the world position is set, because whole units are wanted in the
    // parent's space; z is kept as it is.
    target->set_localPosition(VE::Vector3{VE::Mathf::Round(local.x), VE::Mathf::Round(local.y), local.z});
    return;
  }
  float x = position.x, y = position.y;
  // Without a camera the position is handled directly in pixels: x 1200 with a reach of 200 on a
  // screen 1280 wide becomes 1080.
  if (x + right > screen.x) x = screen.x - right;
  if (y - below < 0.0f) y = below;
  // The position counts from the lower left corner of the screen, the local position from its
  // middle, so half the screen is taken off: 1080 becomes 440.
  target->set_localPosition(VE::Vector3{x - screen.x * 0.5f, y - screen.y * 0.5f, position.z});
}

// --- colours and keys ----------------------------------------------------------------------------

VE::Color TarqTools::GammaToLinearColorBody(VE::Color color) {
  // The colour space is asked for once and shared with GammaToLinearVector; a change made after
  // the first call is not noticed.
  if (colorSpace == -1) colorSpace = VE::QualitySettings::get_activeColorSpace();
  if (colorSpace != 1) return color;
  return VE::Color{VE::Mathf::GammaToLinearSpace(color.r), VE::Mathf::GammaToLinearSpace(color.g),
                   VE::Mathf::GammaToLinearSpace(color.b), VE::Mathf::GammaToLinearSpace(color.a)};
}

VE::Vector4 TarqTools::GammaToLinearVectorBody(float x, float y, float z, float w) {
  if (colorSpace == -1) colorSpace = VE::QualitySettings::get_activeColorSpace();
  // Values are converted only when the colour space is 1; otherwise they pass through unchanged.
  if (colorSpace != 1) return VE::Vector4{x, y, z, w};
  return VE::Vector4{VE::Mathf::GammaToLinearSpace(x), VE::Mathf::GammaToLinearSpace(y),
                     VE::Mathf::GammaToLinearSpace(z), VE::Mathf::GammaToLinearSpace(w)};
}

ManagedString* TarqTools::KeyCaptionBody(int32_t key) {
  // The first entry with this code is used. A key without an entry gives null, not an empty
  // string, so the caller can tell that there is no caption.
  for (const Texts::KeyCaptionEntry& entry : Texts::kKeyCaptions)
    if (entry.code == key) return MakeManagedString(entry.caption);
  return nullptr;
}

}  // namespace Tarq
