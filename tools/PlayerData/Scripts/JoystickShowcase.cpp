/*
 * Builds a touch-control scene at run time: a virtual joystick that moves a character found by
 * name, and two buttons whose presses are logged. Awake creates the controls and keeps the
 * character, the joystick and the press handler in the component. LateUpdate reads the joystick
 * and the character and logs them while the stick is deflected. The handler is registered on the
 * button class, not on one button, so OnDestroy hands the same delegate back to unregister it.
 */
#include "tools/PlayerData/Scripts/JoystickShowcase.h"

#include <string>

#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace TK = TouchKit;

namespace {
// Compares names exactly and returns the first match, so with duplicate names the array's order
// decides. A miss is logged and gives null, which the callers assign as it is.
VE::Texture* FindTexture(const char* name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(VE::Object::TypeObjectOf<VE::Texture2D>());
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == name)
      return ManagedCast<VE::Texture>((*found)[size_t(i)]);
  PrintLog("JoystickShowcase: no texture named %s\n", name);
  return nullptr;
}

TK::TouchButton* AddButton(const char* name, const char* normal, const char* active, VE::Vector2 offset) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  auto* button = object->AddComponentGeneric<TK::TouchButton>();
  button->activeTexture = FindTexture(active);
  button->set_NormalTexture(FindTexture(normal));
  button->set_Anchor(TK::ButtonAnchor::LowerRight);
  button->set_Offset(offset);
  return button;
}
}  // namespace

void JoystickShowcase::Awake() {
  // A gesture manager already on this object is kept, so no second one is added.
  if (!VE::Object::ImplicitToBool(get_gameObject()->GetComponentGeneric<TK::TouchGestureManager>()))
    get_gameObject()->AddComponentGeneric<TK::TouchGestureManager>();
  VE::GameObject* body = VE::GameObject::Find(MakeManagedString(kCharacterName));
  // Stopping here leaves the controls and the handler uncreated; the null tests in LateUpdate and
  // OnDestroy cover that state.
  if (!VE::Object::ImplicitToBool(body)) {
    PrintLog("JoystickShowcase: no %s in the scene\n", kCharacterName);
    return;
  }
  character = body->get_transform();
  // The default joystick (lower left), its x axis moving the controller along world x, 2 units a
  // second at full deflection, without gravity; its y axis is off.
  joystick =
      RuntimeApi::New<VE::GameObject>(MakeManagedString("Move Stick"))->AddComponentGeneric<TK::VirtualJoystick>();
  joystick->areaTexture = FindTexture("Joystick Area");
  joystick->touchTexture = FindTexture("Joystick Knob");
  joystick->deadTexture = FindTexture("Joystick Dead Zone");
  joystick->set_XAxisTransform(character);
  joystick->set_XAxisInfluence(TK::AxisInfluence::Translate);
  joystick->xAxisAffected = TK::AffectedAxis::X;
  joystick->enableYAxis = false;
  joystick->xAxisGravity = joystick->yAxisGravity = 0.0f;
  joystick->speed = VE::Vector2{2.0f, 2.0f};
  // Two buttons in the lower right corner, side by side.
  AddButton("Fire", "Fire Button", "Fire Button Pressed", VE::Vector2{-10.0f, -10.0f});
  // The x offset is 110 less than Fire's and the y offset is the same, which puts the two in one
  // row.
  AddButton("Jump", "Jump Button", "Jump Button Pressed", VE::Vector2{-120.0f, -10.0f});
  downHandler = System::MakeCallableDelegate<TK::TouchButton::ButtonDownHandler>([](ManagedString* name) {
    const std::string text = ScriptingStringToUTF8(name);
    PrintLog("JoystickShowcase: button %s down\n", text.c_str());
  });
  // The field keeps the delegate because OnDestroy must pass this same object to the removal.
  TK::TouchButton::AddButtonDownHandler(static_cast<TK::TouchButton::ButtonDownHandler*>(downHandler));
  const VE::Vector3 at = character->get_position();
  PrintLog("JoystickShowcase: character starts at (%.6f, %.6f, %.6f)\n", double(at.x), double(at.y), double(at.z));
}

void JoystickShowcase::LateUpdate() {
  if (!joystick || !character) return;
  const VE::Vector2 value = joystick->get_JoystickValue();
  // One axis away from exactly zero is enough to log the frame; a stick at rest prints nothing.
  if (value.x == 0.0f && value.y == 0.0f) return;
  const VE::Vector3 at = character->get_position();
  PrintLog("JoystickShowcase: value (%.6f, %.6f) over %.6f s, character at (%.6f, %.6f, %.6f)\n", double(value.x),
           double(value.y), double(VE::Time::get_deltaTime()), double(at.x), double(at.y), double(at.z));
}

void JoystickShowcase::OnDestroy() {
  if (downHandler)
    TK::TouchButton::RemoveButtonDownHandler(static_cast<TK::TouchButton::ButtonDownHandler*>(downHandler));
  downHandler = nullptr;
}

}  // namespace Battle
