/*
 * Logs the order in which script callbacks, messages, delayed calls and coroutines reach two
 * behaviours, along with touch, keyboard and axis input. Sentry's Start sets its patrol coroutine
 * going, broadcasts a sighting that Lookout can receive, and schedules Alarm. The frames counter,
 * raised in Update, limits the per-frame lines and dates pause messages.
 */
#include "tools/PlayerData/Scripts/BattleScripts.h"

#include <cstdio>
#include <string>

#include "Managed/Engine/Input.h"
#include "Managed/Engine/TouchScreenKeyboard.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace Battle {
namespace {

/// The behaviour's native side (the wrapper's native pointer).
::GameBehaviour* NativeOf(ManagedObject* self) {
  // The cast is unchecked, so self must wrap a GameBehaviour.
  return static_cast<::GameBehaviour*>(ScriptingObject::GetCachedNativePtr(self));
}

void Say(ManagedObject* self, const char* script, const std::string& what) {
  ::GameBehaviour* native = NativeOf(self);
  // Without a native side the line still prints, with "?" for the name.
  PrintLog("%s (%s): %s\n", native ? native->GetName() : "?", script, what.c_str());
}

constexpr int32_t kFramesToReport = 3;

}  // namespace

void Sentry::Awake() { Say(this, "Sentry", "Awake"); }
void Sentry::OnEnable() { Say(this, "Sentry", "OnEnable"); }

void Sentry::Start() {
  Say(this, "Sentry", "Start");
  if (orders) Say(this, "Sentry", "Orders: " + ScriptingStringToUTF8(orders->get_text()));
  StartCoroutineEnumerator(Patrol());
  // GetGameObject is called through the native pointer, so a null one skips the broadcast. The
  // receiver is named by string: renaming Lookout::OnSighted means changing this text too.
  if (::GameBehaviour* native = NativeOf(this))
    BroadcastMessageFromScripting(native->GetGameObject(), "OnSighted", CreateScriptingString("intruder"), 0);
  Invoke(MakeManagedString("Alarm"), 0.0f);
}

void Sentry::Update() {
  // Counts before reporting, so the first line reads "Update 1". The counter keeps rising after
  // the third report because other callbacks read it.
  if (++frames <= kFramesToReport) Say(this, "Sentry", "Update " + std::to_string(frames));
  // The frame's touches and a moved horizontal axis, read through the managed input (a run
  // fed with scripted touches and keys shows them).
  for (int32_t i = 0; i < VeltoEngine::Input::get_touchCount(); ++i) {
    VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(i);
    char line[96];
    std::snprintf(line, sizeof line, "touch %d phase %d at (%g, %g)", touch.GetFingerId(), int(touch.GetPhase()),
                  double(touch.GetPosition().x), double(touch.GetPosition().y));
    Say(this, "Sentry", line);
    // The keyboard field is kept after opening, so only the first touch to end opens one; later
    // touches are just logged.
    if (touch.GetPhase() == VeltoEngine::TouchPhase::Ended && !keyboard) {
      keyboard = VeltoEngine::TouchScreenKeyboard::OpenKeyboardSimple(
          MakeManagedString(""), VeltoEngine::TouchScreenKeyboardType::Default, false, false);
      // Stores the text the keyboard was opened with, so the comparison below reports only a
      // change from it.
      keyboardText = MakeManagedString("");
      Say(this, "Sentry", "keyboard opened");
    }
  }
  if (keyboard && !keyboardDone) {
    ManagedString* text = keyboard->get_text();
    if (!ManagedStrings::Equals(text, keyboardText)) {
      keyboardText = text;
      Say(this, "Sentry", "keyboard text \"" + ScriptingStringToUTF8(text) + "\"");
    }
    // The text is compared before this check, so a final edit is logged ahead of "done" or
    // "canceled". keyboardDone then stops the polling for good.
    if (keyboard->get_done()) {
      keyboardDone = true;
      Say(this, "Sentry", std::string("keyboard ") + (keyboard->get_wasCanceled() ? "canceled" : "done"));
    }
  }
  const float horizontal = VeltoEngine::Input::GetAxis(MakeManagedString("Horizontal"));
  if (horizontal != 0.0f) {
    char line[48];
    std::snprintf(line, sizeof line, "Horizontal %.2f", double(horizontal));
    Say(this, "Sentry", line);
  }
}
void Sentry::FixedUpdate() {
  // Strictly less, unlike LateUpdate: once Update has counted to 3 this falls silent, while
  // LateUpdate still reports 3.
  if (frames < kFramesToReport) Say(this, "Sentry", "FixedUpdate");
}
void Sentry::LateUpdate() {
  if (frames <= kFramesToReport) Say(this, "Sentry", "LateUpdate " + std::to_string(frames));
}
void Sentry::Alarm() { Say(this, "Sentry", "Alarm (invoked)"); }
void Sentry::OnApplicationPause(bool paused) {
  Say(this, "Sentry",
      std::string("OnApplicationPause(") + (paused ? "True" : "False") + ") after frame " + std::to_string(frames));
}

// Start launches this through Patrol. Steps 0, 1 and 2 each log once and then yield, so every line
// comes from a separate resumption; route has to survive those suspensions.
CoroutineBody Sentry::PatrolBody() {
  ManagedString* route = MakeManagedString("north gate, ridge, river");
  for (int32_t step = 0; step < 3; ++step) {
    Say(this, "Sentry", "Patrol step " + std::to_string(step) + " along " + ScriptingStringToUTF8(route));
    co_yield nullptr;
  }
  co_yield RuntimeApi::New<VeltoEngine::WaitForSeconds>(0.1f);
  Say(this, "Sentry", "Patrol done");
}

void Lookout::Awake() { Say(this, "Lookout", "Awake"); }
void Lookout::Start() {
  // post may be null, in which case "no post" is logged instead of converting it.
  Say(this, "Lookout", "Start at " + (post ? ScriptingStringToUTF8(post) : std::string("no post")));
}
void Lookout::OnSighted(ManagedString* what) { Say(this, "Lookout", "OnSighted " + ScriptingStringToUTF8(what)); }

void Boot::BeforeSceneLoad() { PrintLog("Boot: before the scene wakes\n"); }
void Boot::AfterSceneLoad() { PrintLog("Boot: after the scene woke\n"); }

}  // namespace Battle
