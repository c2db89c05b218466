/*
 * Turns held and released keys into widget events, and moves the hover from one widget to another.
 * Key bindings are polled each update: they check the modifier keys, then send press and click
 * notifications or take the selection or hover through UICamera. Their key names can be written as
 * text and parsed back through a shared name table. Navigation objects answer direction and tab
 * keys by picking a neighbour, either an assigned target or the nearest fitting entry in the
 * shared activeNavigations list, which they join when enabled. The closing part moves legacy
 * button links into the navigation targets.
 */
#include "Game/Toolkits/Widgets/Input/UIKeyNavigation.h"

#include <charconv>
#include <limits>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;

namespace {
constexpr int32_t kTabKey = 9;
constexpr int32_t kFirstJoystickButton = 330;
// Joystick codes run in blocks of 20 from 330. Block 0 is the one without a stick number, and
// blocks 1 to 8 belong to the numbered sticks, so stick 2 button 3 is 330 + 2 * 20 + 3 = 373.
constexpr int32_t kButtonsPerJoystick = 20;
constexpr int32_t kJoysticks = 8;

bool HeldKey(int32_t key) { return UICamera::keyHeldQuery->Invoke(key); }
bool ShiftHeld() { return HeldKey(304) || HeldKey(303); }

// A whole decimal number filling the text, within 0 to the limit.
bool ReadSmallNumber(std::string_view text, int32_t limit, int32_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing characters, such as "5x", and a number too large for int32_t
  // fails through the error code. The limit itself is excluded. The value may already be written
  // when the result is false.
  return error == std::errc() && end == text.data() + text.size() && value >= 0 && value < limit;
}
}  // namespace

// --- key binding ---------------------------------------------------------------------------------

const char* UIKeyBinding::KeyCodeName(int32_t key) {
  for (const Texts::KeyNameEntry& entry : Texts::kKeyNames)
    if (entry.code == key) return entry.name;
  return nullptr;
}

// Returns -1 for a name that cannot be resolved. The table is tried first, then the stickless
// prefix, then the numbered stick form.
int32_t UIKeyBinding::KeyCodeFromName(std::string_view name) {
  for (const Texts::KeyNameEntry& entry : Texts::kKeyNames)
    if (name == entry.name) return entry.code;
  int32_t number = 0;
  const std::string_view any = Texts::kJoystickButtonPrefix;
  // A name with this prefix is settled here, good or bad, and does not go on to the numbered stick
  // form. Number 5 gives 335.
  if (name.substr(0, any.size()) == any)
    return ReadSmallNumber(name.substr(any.size()), kButtonsPerJoystick, number) ? kFirstJoystickButton + number : -1;
  const std::string_view joystick = Texts::kJoystickPrefix, button = Texts::kButtonInfix;
  if (name.substr(0, joystick.size()) != joystick) return -1;
  const std::string_view rest = name.substr(joystick.size());
  const size_t at = rest.find(button);
  int32_t stick = 0;
  // Passing kJoysticks + 1 lets stick 8 through, since the limit is exclusive. Stick 0 is refused
  // because its block is written with the stickless prefix.
  if (at == std::string_view::npos || !ReadSmallNumber(rest.substr(0, at), kJoysticks + 1, stick) || stick == 0)
    return -1;
  if (!ReadSmallNumber(rest.substr(at + button.size()), kButtonsPerJoystick, number)) return -1;
  return kFirstJoystickButton + stick * kButtonsPerJoystick + number;
}

namespace {
// The key code's engine name; a code without one is written as its number.
std::string KeyText(int32_t key) {
  if (const char* name = UIKeyBinding::KeyCodeName(key)) return name;
  // Reverses the block arithmetic of KeyCodeFromName: 373 gives button 43, hence stick 2, index 3.
  // The table lookup comes first, so a code listed there keeps its table name.
  const int32_t button = key - kFirstJoystickButton;
  if (button >= 0 && button < kButtonsPerJoystick * (kJoysticks + 1)) {
    const int32_t stick = button / kButtonsPerJoystick, index = button % kButtonsPerJoystick;
    if (stick == 0) return Texts::kJoystickButtonPrefix + std::to_string(index);
    return Texts::kJoystickPrefix + std::to_string(stick) + Texts::kButtonInfix + std::to_string(index);
  }
  return std::to_string(key);
}
}  // namespace

// Compares the key alone; the modifier of a binding plays no part in the answer.
bool UIKeyBinding::IsKeyBoundBody(int32_t key) {
  for (UIKeyBinding* binding : *activeBindings)
    if (VE::Present(binding) && binding->boundKey == key) return true;
  return false;
}

ManagedString* UIKeyBinding::GetCaption() {
  ManagedString* caption = TarqTools::KeyCaption(boundKey);
  const int32_t m = int32_t(modifier);
  // Only modifier values 1 to 3 index the prefix table; with any other value the caption is the
  // key's alone.
  if (m < 1 || m > 3) return caption;
  return ManagedStrings::Concat(MakeManagedString(Texts::kModifierCaptionPrefixes[m]), caption);
}

ManagedString* UIKeyBinding::ToStringBody() {
  const int32_t m = int32_t(modifier);
  if (modifier == Modifier::NoModifier) return MakeManagedString(KeyText(boundKey));
  // A modifier outside 0 to 4 has no entry in the name table, so its number is written instead.
  const std::string prefix = m >= 0 && m < 5 ? Texts::kModifierNames[m] : std::to_string(m);
  return MakeManagedString(prefix + Texts::kBindingSeparator + KeyText(boundKey));
}

bool UIKeyBinding::ParseBindingBody(ManagedString* text, int32_t& key, Modifier& modifierOut) {
  // Both outputs are reset first, so null or empty text leaves key 0 and no modifier. The key is
  // written only on success, but the modifier may already be set when the key part then fails, so
  // callers should go by the return value.
  key = 0;
  modifierOut = Modifier::NoModifier;
  if (!text || ManagedStrings::View(text).empty()) return false;
  // The string views below point into this string, so it has to outlive them.
  const std::string all = RuntimeApi::StringToUTF8(text);
  std::string_view keyPart = all;
  const size_t separator = all.find(Texts::kBindingSeparator);
  if (separator != std::string::npos) {
    const std::string_view modifierPart = std::string_view(all).substr(0, separator);
    int32_t found = -1;
    for (int32_t i = 0; i < 5; ++i)
      if (modifierPart == Texts::kModifierNames[i]) found = i;
    if (found < 0) return false;
    modifierOut = Modifier(found);
    // Skipping one character relies on the separator being exactly one character long.
    keyPart = std::string_view(all).substr(separator + 1);
  }
  const int32_t code = KeyCodeFromName(keyPart);
  if (code < 0) return false;
  key = code;
  return true;
}

void UIKeyBinding::Awake() {
  TarqTools::HoldStoredValue(this, boundKey, 0, VE::Input::kLastKeyCode, 0, Texts::kBoundKey);
  TarqTools::HoldStoredEnum(this, modifier, Modifier::NoModifier, Modifier::AnyModifiers, Texts::kModifier);
  TarqTools::HoldStoredEnum(this, action, Action::Both, Action::SendPressAndClick, Texts::kAction);
}

void UIKeyBinding::StartBody() {
  auto* input = get_gameObject()->GetComponentGeneric<UIInput>();
  if (!VE::Present(input)) return;
  // Decides what a release does in UpdateBody: with an input the object is selected, without one
  // it is hovered.
  hasInput = true;
  EventDelegate::Add(input->onSubmit, MakeDelegate<EventDelegate::Callback, &UIKeyBinding::OnInputSubmit>(this));
}

void UIKeyBinding::OnInputSubmitBody() {
  // When the bound key itself submitted the input, its release would select that same input again.
  // The flag makes UpdateBody drop that one release.
  if (UICamera::GetLastInputKey() == boundKey && IsModifierHeld()) ignoreNextRelease = true;
}

bool UIKeyBinding::IsModifierHeldBody() {
  // Shift, Control and Alt accept either of their two keys and do not mind other modifiers being
  // held as well. NoModifier is strict: any key from 303 to 308 being held blocks the binding.
  switch (modifier) {
    case Modifier::AnyModifiers: return true;
    case Modifier::Shift: return HeldKey(304) || HeldKey(303);
    case Modifier::Control: return HeldKey(306) || HeldKey(305);
    case Modifier::Alt: return HeldKey(308) || HeldKey(307);
    case Modifier::NoModifier:
      for (int32_t key = 303; key <= 308; ++key)
        if (HeldKey(key)) return false;
      return true;
  }
  return false;
}

void UIKeyBinding::UpdateBody() {
  if (UICamera::get_selectionHasInput() || boundKey == 0 || !IsModifierHeld()) return;
  const bool down = UICamera::keyDownQuery->Invoke(boundKey);
  const bool up = UICamera::keyUpQuery->Invoke(boundKey);
  // Set before the branches, so a key that goes down and up within one update still gives press,
  // release and click.
  if (down) isKeyDown = true;
  if (action == Action::SendPressAndClick || action == Action::Both) {
    if (down) {
      // Recorded before the notification, so that handlers run with the bound key as the last
      // input key.
      UICamera::SetLastInputKey(boundKey);
      SendPress(true);
    }
    if (isKeyDown && up) {
      UICamera::SetLastInputKey(boundKey);
      SendPress(false);
      SendClick();
    }
  }
  if ((action == Action::SelectOrHover || action == Action::Both) && up) {
    if (hasInput) {
      // The selection is tested again because the press and click notifications above may have
      // changed it since the test at the top.
      if (!ignoreNextRelease && !UICamera::get_selectionHasInput() && isKeyDown)
        UICamera::SetSelectedObject(get_gameObject());
      ignoreNextRelease = false;
    } else if (isKeyDown) {
      UICamera::SetHoveredObject(get_gameObject());
    }
  }
  // Cleared last, because both branches above read it to tell whether the press was seen by this
  // binding.
  if (up) isKeyDown = false;
}

void UIKeyBinding::SendPressBody(bool pressed) {
  UICamera::Notify(get_gameObject(), MakeManagedString(Texts::kOnPress), RuntimeApi::Box(ClassOf<bool>(), &pressed));
}

void UIKeyBinding::SendClickBody() { UICamera::Notify(get_gameObject(), MakeManagedString(Texts::kOnClick), nullptr); }

// --- key navigation ------------------------------------------------------------------------------

UIKeyNavigation* UIKeyNavigation::GetCurrentBody() {
  VE::GameObject* hovered = UICamera::GetHoveredObject();
  if (!VE::Present(hovered)) return nullptr;
  auto* navigation = hovered->GetComponentGeneric<UIKeyNavigation>();
  return VE::Present(navigation) ? navigation : nullptr;
}

bool UIKeyNavigation::IsSelectableBody(VE::GameObject* target) {
  return VE::Present(target) && target->get_activeInHierarchy() && UIEventListener::IsColliderEnabled(target);
}

bool UIKeyNavigation::HasEnabledCollider() { return get_enabled() && IsSelectable(get_gameObject()); }

VE::Vector3 UIKeyNavigation::GetScreenCenterBody(VE::GameObject* target) {
  auto* widget = target->GetComponentGeneric<UIWidget>();
  VE::Vector3 p = target->get_transform()->get_position();
  if (VE::Present(widget)) {
    ManagedArrayOf<VE::Vector3>* corners = widget->GetWorldCorners();
    // Corners 0 and 2 are taken as opposite ones, so their average is the centre: (0, 0) and (10,
    // 4) give (5, 2).
    const VE::Vector3 a = (*corners)[0], b = (*corners)[2];
    p = VE::Vector3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
  }
  UICamera* eventCamera = UICamera::FindEventCameraForLayer(target->get_layer());
  // Without an event camera the result stays in world space, with its z kept.
  if (!eventCamera) return p;
  VE::Vector3 screen = eventCamera->GetCachedCamera()->WorldToScreenPoint(p);
  // Depth is dropped so that it affects neither the angle nor the distance between two screen
  // points.
  screen.z = 0.0f;
  return screen;
}

// Returns the nearest candidate inside a cone around the direction, or nullptr. The direction is
// given in this object's local axes, and a larger weight makes distance along that axis count for
// more.
VE::GameObject* UIKeyNavigation::FindInDirection(VE::Vector3 direction, float weightX, float weightY) {
  VE::Transform* own = get_transform();
  const VE::Vector3 d = own->TransformDirection(direction);
  const VE::Vector3 c = GetScreenCenter(get_gameObject());
  VE::GameObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (int32_t i = 0; i < activeNavigations->size; ++i) {
    UIKeyNavigation* n = (*activeNavigations->buffer)[size_t(i)];
    // ExplicitOnly works both ways: such an object does not search, and it is not found by the
    // searches of others either.
    if (n == this || !VE::Present(n) || n->constraint == Constraint::ExplicitOnly || !n->HasEnabledCollider()) continue;
    VE::GameObject* object = n->get_gameObject();
    if (auto* widget = object->GetComponentGeneric<UIWidget>(); VE::Present(widget) && widget->get_alpha() == 0.0f)
      continue;
    const VE::Vector3 s = GetScreenCenter(object);
    VE::Vector3 offset{s.x - c.x, s.y - c.y, s.z - c.z};
    // 0.707 is about the cosine of 45 degrees, so a candidate may lie at most that far to either
    // side of the direction.
    if (VE::Vector3::Dot(d, VE::Vector3::NormalizeVector(offset)) < 0.707f) continue;
    // Turned back into local axes so that the weights apply along this object's own x and y. With
    // weights 1 and 2, an offset of (10, 5) scores 100 + 100 = 200 and loses to (13, 0) with 169,
    // though it is closer unweighted. This favours targets in the same row.
    offset = own->InverseTransformDirection(offset);
    offset.x *= weightX;
    offset.y *= weightY;
    const float distance = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    // Squared distances suffice for comparing. On a tie the later list entry wins.
    if (distance > bestDistance) continue;
    best = object;
    bestDistance = distance;
  }
  return best;
}

VE::GameObject* UIKeyNavigation::FindLeft() {
  // An assigned target wins even when the constraint forbids this axis, since the constraint
  // limits only the search. A target that cannot be selected falls through to the search. The
  // other three finders follow the same order.
  if (IsSelectable(leftTarget)) return leftTarget;
  if (constraint == Constraint::VerticalOnly || constraint == Constraint::ExplicitOnly) return nullptr;
  return FindInDirection(VE::Vector3{-1.0f, 0.0f, 0.0f}, 1.0f, 2.0f);
}

VE::GameObject* UIKeyNavigation::FindRight() {
  if (IsSelectable(rightTarget)) return rightTarget;
  if (constraint == Constraint::VerticalOnly || constraint == Constraint::ExplicitOnly) return nullptr;
  return FindInDirection(VE::Vector3{1.0f, 0.0f, 0.0f}, 1.0f, 2.0f);
}

VE::GameObject* UIKeyNavigation::FindUp() {
  if (IsSelectable(upTarget)) return upTarget;
  if (constraint == Constraint::HorizontalOnly || constraint == Constraint::ExplicitOnly) return nullptr;
  return FindInDirection(VE::Vector3{0.0f, 1.0f, 0.0f}, 2.0f, 1.0f);
}

VE::GameObject* UIKeyNavigation::FindDown() {
  if (IsSelectable(downTarget)) return downTarget;
  if (constraint == Constraint::HorizontalOnly || constraint == Constraint::ExplicitOnly) return nullptr;
  return FindInDirection(VE::Vector3{0.0f, -1.0f, 0.0f}, 2.0f, 1.0f);
}

void UIKeyNavigation::OnEnableBody() {
  activeNavigations->Add(this);
  // The first enable only joins the list, because started is still false. Later enables run Start
  // again, so selectOnStart takes the hover each time.
  if (started) Start();
}

void UIKeyNavigation::Start() {
  started = true;
  if (selectOnStart && HasEnabledCollider()) UICamera::SetHoveredObject(get_gameObject());
}

// Has a side effect: a false result also claims the current frame, so a second call in that frame
// returns true. Call it once per step. An open popup list blocks the step without claiming the
// frame.
bool UIKeyNavigation::SkipStep() {
  if (UIPopupList::IsOpen()) return true;
  const int32_t frame = VE::Time::get_frameCount();
  if (lastHandledFrame == frame) return true;
  lastHandledFrame = frame;
  return false;
}

void UIKeyNavigation::OnNavigate(int32_t key) {
  if (SkipStep()) return;
  VE::GameObject* target = nullptr;
  switch (key) {
    case 273: target = FindUp(); break;
    case 274: target = FindDown(); break;
    case 275: target = FindRight(); break;
    case 276: target = FindLeft(); break;
    default: return;
  }
  if (VE::Present(target)) UICamera::SetHoveredObject(target);
}

void UIKeyNavigation::OnKey(int32_t key) {
  if (SkipStep() || key != kTabKey) return;
  VE::GameObject* target = tabTarget;
  // An assigned tab target needs only to be present; unlike the direction targets it is not tested
  // with IsSelectable.
  if (!VE::Present(target)) {
    using Finder = VE::GameObject* (UIKeyNavigation::*)();
    static constexpr Finder kBackward[] = {&UIKeyNavigation::FindLeft, &UIKeyNavigation::FindUp,
                                           &UIKeyNavigation::FindDown, &UIKeyNavigation::FindRight};
    static constexpr Finder kForward[] = {&UIKeyNavigation::FindRight, &UIKeyNavigation::FindDown,
                                          &UIKeyNavigation::FindUp, &UIKeyNavigation::FindLeft};
    // The backward order is the exact reverse of the forward one, and the loop stops at the first
    // finder that yields a target.
    const Finder* order = ShiftHeld() ? kBackward : kForward;
    for (size_t i = 0; i < 4 && !VE::Present(target); ++i) target = (this->*order[i])();
  }
  if (!VE::Present(target)) return;
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  UICamera::SetHoveredObject(target);
  // Hovering alone does not select an input, so it is selected explicitly.
  if (auto* input = target->GetComponentGeneric<UIInput>(); VE::Present(input)) input->set_isSelected(true);
}

void UIKeyNavigation::OnClick() {
  if (TarqTools::GetActive(clickTarget)) UICamera::SetHoveredObject(clickTarget);
}

void UIButtonKeys::Upgrade() {
  auto move = [this](VE::GameObject*& target, UIButtonKeys*& legacy) {
    // A target that is already set is kept and its legacy link stays as it is. A moved link is
    // cleared, so running this again changes nothing and marks nothing.
    if (VE::Present(target) || !VE::Present(legacy)) return;
    target = legacy->get_gameObject();
    legacy = nullptr;
    TarqTools::MarkObjectChanged(this);
  };
  move(clickTarget, legacyClick);
  move(leftTarget, legacyLeft);
  move(rightTarget, legacyRight);
  move(upTarget, legacyUp);
  move(downTarget, legacyDown);
}

}  // namespace Tarq
