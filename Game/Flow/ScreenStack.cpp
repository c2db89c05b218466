/*
 * Opens, closes and switches screens, which are child objects found by name or made from prefabs.
 * One component type plays both parts: the root holds the opened stack and the current page, while
 * a screen holds its own depth level, previous page, path and pending hide. Open and Back work on
 * the stack; Switch and Return replace one page by another along the previous links. A path names
 * the screen and may add a method and a text, sent to it once its transition has started. The
 * static functions forward to Instance and do nothing without it.
 */
#include "Game/Flow/ScreenStack.h"

#include <algorithm>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/BackButton.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace notifications = game_content::screen_notifications;

constexpr float kScreenTransitionSeconds = 0.2f;
constexpr float kScreenShrunkScale = 0.01f;
// Opened screens' panels lie this many depths apart a stack level: every screen's own panels span
// fewer. The overlays shown outside the stack (message boxes, the waiting indicator, the guide)
// have their panels far above the bands.
constexpr int32_t kScreenDepthBand = 10;
// A screen's tap catcher: its own child of this name when its prefab lays one (a side panel
// catches only where it draws), else a collider over the whole view at any aspect made at the
// depth of the screen's backmost widget.
constexpr const char* kCatcherName = "Blocker";
constexpr int32_t kCatcherSize = 4096;
// The back key: Escape.
constexpr int32_t kBackKey = VE::Input::kEscapeKey;

/// A path's three parts: the screen name, the notification method (empty: none) and its text.
struct ScreenPath {
  std::string name;
  std::string method;
  std::string argument;
};

// Shop/Select/3/4 gives Shop, Select and 3: the third part ends at a slash too, and the rest is
// dropped. A null path gives three empty parts.
ScreenPath ParseScreenPath(ManagedString* path) {
  ScreenPath parts;
  const std::string text = path ? RuntimeApi::StringToUTF8(path) : std::string();
  std::string* slots[] = {&parts.name, &parts.method, &parts.argument};
  size_t start = 0;
  for (std::string* slot : slots) {
    const size_t slash = text.find('/', start);
    *slot = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

VE::GameObject* ObjectOf(ScreenStack* screen) { return VE::Present(screen) ? screen->get_gameObject() : nullptr; }

bool ScreenNamed(ScreenStack* screen, ManagedString* name) {
  return VE::Present(screen) && ManagedStrings::Equals(screen->get_gameObject()->get_name(), name);
}

/// The tween on `tweened`'s object hides `hidden` when it finishes.
void HideWhenFinished(Tarq::UITweenBase* tween, ScreenStack* tweened, ScreenStack* hidden) {
  if (!tween) return;
  // The entry is made once for a tweened screen and reads pendingHide when it fires, so a later
  // call changes what gets hidden without another delegate.
  tweened->pendingHide = hidden;
  if (!tweened->hideEntry) {
    tweened->hideEntry =
        RuntimeApi::New<Tarq::EventDelegate>(System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([tweened] {
          ScreenStack* screen = tweened->pendingHide;
          tweened->pendingHide = nullptr;
          tweened->Hide(screen);
        }));
  }
  tween->SetOnFinishedEntry(tweened->hideEntry);
}

/// The depth of the backmost widget drawn in the panel (0 for a panel without widgets).
int32_t BackmostDepth(VE::GameObject* object, Tarq::UIPanel* panel) {
  ManagedArrayOf<Tarq::UIWidget*>* widgets = object->GetComponentsInChildrenGeneric<Tarq::UIWidget>(true);
  bool found = false;
  int32_t depth = 0;
  for (int32_t i = 0; widgets && i < widgets->Length(); ++i) {
    Tarq::UIWidget* widget = (*widgets)[size_t(i)];
    if (Tarq::TarqTools::FindComponentInParents<Tarq::UIPanel*>(widget->get_gameObject()) != panel) continue;
    // The first widget sets the depth outright: with depths 5 and 3 the result is 3, whereas a
    // minimum started from 0 would stay 0.
    depth = found ? std::min(depth, widget->GetDepth()) : widget->GetDepth();
    found = true;
  }
  return depth;
}

/// Gives the screen its catcher when it has none.
void CatchTaps(VE::GameObject* object, Tarq::UIPanel* panel) {
  VE::Transform* own = object->get_transform();
  // The catcher made below bears the same name, so a screen that is opened again keeps its one
  // catcher.
  for (int32_t i = 0; i < own->get_childCount(); ++i)
    if (ManagedStrings::Equals(own->GetChild(i)->get_gameObject()->get_name(), MakeManagedString(kCatcherName))) return;
  // Measured before the child is added, or the catcher's own new widget would be counted among the
  // screen's.
  const int32_t depth = BackmostDepth(object, panel);
  VE::GameObject* catcher = Tarq::TarqTools::AddChild(object);
  catcher->set_name(MakeManagedString(kCatcherName));
  auto* widget = catcher->AddComponentGeneric<Tarq::UIWidget>();
  widget->SetDimensions(kCatcherSize, kCatcherSize);
  widget->SetDepth(depth);
  catcher->AddComponentGeneric<VE::BoxCollider>()->set_size(
      VE::Vector3{float(kCatcherSize), float(kCatcherSize), 1.0f});
}
}  // namespace

// Raises the screen one level above the top of the stack. It must run before the screen is pushed,
// because Top() has to be the screen beneath it.
void ScreenStack::PlaceOnTop(ScreenStack* screen) {
  VE::GameObject* object = screen->get_gameObject();
  Tarq::UIPanel* panel = object->GetComponentGeneric<Tarq::UIPanel>();
  if (!VE::Present(panel)) {
    panel = object->AddComponentGeneric<Tarq::UIPanel>();
    // A shown screen's widgets move from the panel they drew in to the new one.
    if (object->get_activeInHierarchy()) Tarq::TarqTools::MarkParentChanged(object);
  }
  CatchTaps(object, panel);
  // Taken from the top screen's level and not from the count, as Back can remove a screen from the
  // middle: with levels 1 and 3 left the next is 4, while the count would give 3 again.
  const int32_t level = opened->get_Count() > 0 ? Top()->depthLevel + 1 : 1;
  // The shift is relative to the level the screen already has: going from level 1 to 3 adds 20,
  // and an unchanged level adds 0.
  Tarq::TarqTools::AdjustDepth(object, (level - screen->depthLevel) * kScreenDepthBand);
  screen->depthLevel = level;
}

int32_t ScreenStack::RaisedDepth(VE::GameObject* object) {
  ScreenStack* screen = VE::Present(object) ? object->GetComponentInParentGeneric<ScreenStack>() : nullptr;
  return VE::Present(screen) ? screen->depthLevel * kScreenDepthBand : 0;
}

// The first stack to wake claims Instance. Screens carry the same component, so one that lies
// under an active stack must not claim it.
void ScreenStack::Awake() {
  if (Instance) return;
  for (VE::Transform* parent = get_transform()->get_parent(); VE::Present(parent); parent = parent->get_parent()) {
    VE::GameObject* owner = parent->get_gameObject();
    // A parent whose object damaged data left out holds no stack.
    ScreenStack* outer = VE::Present(owner) ? owner->GetComponentGeneric<ScreenStack>() : nullptr;
    if (VE::Present(outer) && outer->get_gameObject()->get_activeInHierarchy()) return;
  }
  Instance = this;
}

void ScreenStack::Update() {
  // Screens run this Update too; without the test for Instance one key press would press the back
  // button once for each active screen.
  if (this == Instance && VE::Input::GetKeyDown(kBackKey)) BackButton::PressTop();
}

void ScreenStack::Show(ScreenStack* screen) {
  if (!VE::Present(screen)) return;
  // A page that slid out was left a view's width to the side, so its position is reset each time
  // it is shown.
  screen->get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
  screen->get_gameObject()->SetActive(true);
  screen->get_gameObject()->SendMessage(MakeManagedString(notifications::kShow), nullptr,
                                        VE::SendMessageOptions::ReceiverOptional);
}

void ScreenStack::Hide(ScreenStack* screen) {
  if (!VE::Present(screen)) return;
  screen->get_gameObject()->SendMessage(MakeManagedString(notifications::kHide), nullptr,
                                        VE::SendMessageOptions::ReceiverOptional);
  screen->get_gameObject()->SetActive(false);
}

void ScreenStack::RunOpen(ScreenStack* screen) {
  if (openStyle == 1) {
    Show(screen);
  } else if (openStyle == 2) {
    Show(screen);
    screen->get_transform()->set_localScale(VE::Vector3{kScreenShrunkScale, kScreenShrunkScale, kScreenShrunkScale});
    if (Tarq::TweenScale* tween =
            Tarq::TweenScale::Begin(screen->get_gameObject(), kScreenTransitionSeconds, VE::Vector3{1.0f, 1.0f, 1.0f}))
      tween->easing = Tarq::UITweenBase::Easing::EaseInOut;
  }
}

// Style 1 hides at once. Style 3 shrinks the screen and hides it when the tween ends, so it is
// still active for a while after leaving the stack.
void ScreenStack::RunClose(ScreenStack* screen) {
  if (closeStyle == 1) {
    Hide(screen);
  } else if (closeStyle == 3) {
    screen->get_transform()->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
    Tarq::TweenScale* tween =
        Tarq::TweenScale::Begin(screen->get_gameObject(), kScreenTransitionSeconds,
                                VE::Vector3{kScreenShrunkScale, kScreenShrunkScale, kScreenShrunkScale});
    if (tween) tween->easing = Tarq::UITweenBase::Easing::EaseInOut;
    HideWhenFinished(tween, screen, screen);
  }
}

// Style 1 swaps the pages at once. Style 2 slides the new page in from one view width away and
// hides the old one when the slide ends; style 3 shows the new page and slides the old one out.
// Either page may be null, as the old one is when no page is current yet.
void ScreenStack::RunSwitch(int style, ScreenStack* from, ScreenStack* to) {
  const float width = float(VE::Screen::get_width());
  if (style == 1) {
    Show(to);
    Hide(from);
  } else if (style == 2) {
    Show(to);
    if (!VE::Present(to)) return Hide(from);
    to->get_transform()->set_localPosition(VE::Vector3{width, 0.0f, 0.0f});
    Tarq::TweenPosition* tween =
        Tarq::TweenPosition::BeginLocal(to->get_gameObject(), kScreenTransitionSeconds, VE::Vector3{0.0f, 0.0f, 0.0f});
    if (tween) tween->easing = Tarq::UITweenBase::Easing::Linear;
    HideWhenFinished(tween, to, from);
  } else if (style == 3) {
    Show(to);
    if (!VE::Present(from)) return;
    from->get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
    Tarq::TweenPosition* tween = Tarq::TweenPosition::BeginLocal(from->get_gameObject(), kScreenTransitionSeconds,
                                                                 VE::Vector3{width, 0.0f, 0.0f});
    if (tween) tween->easing = Tarq::UITweenBase::Easing::Linear;
    HideWhenFinished(tween, from, from);
  }
}

// Looks among this object's direct children first, then for a prefab of that name; an empty name
// loads no prefab.
ScreenStack* ScreenStack::FindOrCreate(ManagedString* name) {
  if (!name) return nullptr;
  VE::Transform* own = get_transform();
  VE::GameObject* found = nullptr;
  for (int32_t i = 0; i < own->get_childCount() && !found; ++i) {
    VE::GameObject* child = own->GetChild(i)->get_gameObject();
    if (ManagedStrings::Equals(child->get_name(), name)) found = child;
  }
  if (!found && name->GetLength() > 0) {
    ManagedString* resource = ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs), name);
    auto* prefab = VE::Resources::LoadGeneric<VE::GameObject>(resource);
    if (VE::Present(prefab)) {
      // Deactivated before copying, so the copy starts inactive and stays hidden until Show.
      prefab->SetActive(false);
      found = VE::Object::InstantiateGeneric(prefab);
      found->set_name(name);
      ScreenStack* root = VE::Present(Instance) ? Instance : this;
      found->get_transform()->SetParent(root->get_transform(), false);
    }
  }
  if (!found) return nullptr;
  // A prefab without the component gets one here, because depthLevel, previous, path and
  // pendingHide are kept on the screen itself.
  ScreenStack* screen = found->GetComponentGeneric<ScreenStack>();
  return VE::Present(screen) ? screen : found->AddComponentGeneric<ScreenStack>();
}

// Shop/Select sends Select with an empty text, and plain Shop sends nothing. A screen without such
// a method ignores the message.
void ScreenStack::SendPath(ScreenStack* screen, ManagedString* screenPath) {
  const ScreenPath parts = ParseScreenPath(screenPath);
  if (!VE::Present(screen) || parts.method.empty()) return;
  screen->get_gameObject()->SendMessage(MakeManagedString(parts.method), MakeManagedString(parts.argument),
                                        VE::SendMessageOptions::ReceiverOptional);
}

VE::GameObject* ScreenStack::Navigate(NavigationMode mode, ManagedString* screenPath) {
  switch (mode) {
    case NavigationMode::Switch: return Switch(screenPath);
    case NavigationMode::Return: return Return();
    case NavigationMode::Open: return Open(screenPath);
    case NavigationMode::Back: return Back(screenPath);
  }
  return nullptr;
}

VE::GameObject* ScreenStack::Open(ManagedString* screenPath) {
  ScreenStack* screen = FindOrCreate(MakeManagedString(ParseScreenPath(screenPath).name));
  if (!screen) {
    VE::Debug::Log(ManagedStrings::Concat(MakeManagedString("No screen to open at "),
                                          screenPath ? screenPath : MakeManagedString("")));
    return nullptr;
  }
  PlaceOnTop(screen);
  RunOpen(screen);
  SendPath(screen, screenPath);
  opened->Push(screen);
  return screen->get_gameObject();
}

// Closes the top screen or, given a name, the topmost screen so named. The name is compared whole
// and not split as a path.
VE::GameObject* ScreenStack::Back(ManagedString* name) {
  if (opened->get_Count() == 0) return nullptr;
  ScreenStack* removed = nullptr;
  if (!name || name->GetLength() == 0) {
    removed = opened->Pop();
  } else {
    // Holds the screens popped on the way down so that they go back in order: with A, B and C
    // opened and B named, C is set aside, B taken out and C pushed back onto A. Without a match
    // the stack ends as it began.
    auto* above = RuntimeApi::New<System::Collections::Generic::Stack<ScreenStack*>>();
    while (opened->get_Count() > 0) {
      ScreenStack* screen = opened->Pop();
      if (!removed && ScreenNamed(screen, name)) {
        removed = screen;
        break;
      }
      above->Push(screen);
    }
    while (above->get_Count() > 0) opened->Push(above->Pop());
  }
  if (!removed) return nullptr;
  RunClose(removed);
  return ObjectOf(removed);
}

// Works from the top down without waiting for tweens, so with style 3 the screens shrink together.
void ScreenStack::CloseAll() {
  while (opened->get_Count() > 0) RunClose(opened->Pop());
}

VE::GameObject* ScreenStack::Switch(ManagedString* screenPath) {
  const ScreenPath parts = ParseScreenPath(screenPath);
  ScreenStack* root = VE::Present(Instance) ? Instance : this;
  // An empty name means the root itself, so /Refresh sends Refresh there and changes no page.
  ScreenStack* target = parts.name.empty() ? root : FindOrCreate(MakeManagedString(parts.name));
  if (!target) {
    VE::Debug::Log(ManagedStrings::Concat(MakeManagedString("No screen to switch to at "),
                                          screenPath ? screenPath : MakeManagedString("")));
    return nullptr;
  }
  // Asking for the current page again just sends the message; linking the page to itself as its
  // previous one would trap Return there.
  if (target != current && target != root) {
    ScreenStack* old = current;
    target->previous = old;
    // Kept for Return, which sends the page its method and text again when coming back to it.
    target->path = screenPath;
    current = target;
    RunSwitch(switchStyle, old, target);
  }
  SendPath(target, screenPath);
  return target->get_gameObject();
}

// Goes back one page, or does nothing on a page without a previous one. The links stay as they
// are: after A, B and C two calls lead to B and then A.
VE::GameObject* ScreenStack::Return() {
  if (!VE::Present(current) || !VE::Present(current->previous)) return nullptr;
  ScreenStack* back = current->previous;
  RunSwitch(returnStyle, current, back);
  SendPath(back, back->path);
  current = back;
  return back->get_gameObject();
}

bool ScreenStack::HasOpenScreens() { return VE::Present(Instance) && Instance->opened->get_Count() > 0; }

bool ScreenStack::IsOnTop(ManagedString* screenPath) {
  return HasOpenScreens() && ScreenNamed(Instance->Top(), MakeManagedString(ParseScreenPath(screenPath).name));
}

VE::GameObject* ScreenStack::OpenScreen(ManagedString* screenPath) {
  return VE::Present(Instance) ? Instance->Open(screenPath) : nullptr;
}

VE::GameObject* ScreenStack::ShowPage(ManagedString* screenPath) { return SwitchTo(screenPath); }

void ScreenStack::CloseAllScreens() {
  // The friends panel's slide-out joins here once the panel exists.
  if (VE::Present(Instance)) Instance->CloseAll();
}

VE::GameObject* ScreenStack::SwitchTo(ManagedString* screenPath) {
  return VE::Present(Instance) ? Instance->Switch(screenPath) : nullptr;
}

VE::GameObject* ScreenStack::ReturnBack() { return VE::Present(Instance) ? Instance->Return() : nullptr; }

VE::GameObject* ScreenStack::NavigateShared(NavigationMode mode, ManagedString* screenPath) {
  return VE::Present(Instance) ? Instance->Navigate(mode, screenPath) : nullptr;
}

VE::GameObject* ScreenStack::CloseScreen(ManagedString* name) {
  return VE::Present(Instance) ? Instance->Back(name) : nullptr;
}

}  // namespace Game
