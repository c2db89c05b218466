/*
 * Connects the system keyboard to the shared KeyboardDelegate through hooks and notifications. The
 * delegate's hooks raise or lower the keyboard here, which switches SDL's text input and posts
 * notifications; the observers registered by InitializeSystemKeyboard pass these back to the
 * delegate. A frame travels inside a notification as an array of four numbers. Two flags hold the
 * state: whether the keyboard is up, and whether SDL's text input was started here.
 */
#include "Classes/SystemKeyboard.h"

#include <SDL.h>

#include "Classes/DeviceInformation.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/VeltoAppController.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Platform/UIKit/UIKit.h"

namespace {

const char kDidShow[] = "UIKeyboardDidShowNotification";
const char kWillHide[] = "UIKeyboardWillHideNotification";
const char kDidChangeFrame[] = "UIKeyboardDidChangeFrameNotification";
const char kTextFieldDidEndEditing[] = "UITextFieldTextDidEndEditingNotification";
const char kFrameEndKey[] = "UIKeyboardFrameEndUserInfoKey";
// Only its address is used, as the identity under which the observers are added and removed
// together.
const char kObserver = 0;
bool s_Up = false;
bool s_StartedTextInput = false;  // SDL's text input was off before the keyboard came up

float RootHeight() {
  const VeltoView* view = GetMainView();
  return view ? float(view->GetBounds().height) : 0.0f;
}

PlatformValue FrameInfo(const KeyboardRect& frame) {
  PlatformValue rect = PlatformValue::Array();
  for (const float v : {frame.x, frame.y, frame.width, frame.height}) rect.Append(PlatformValue::Double(v));
  PlatformValue info = PlatformValue::Dictionary();
  info.Set(kFrameEndKey, std::move(rect));
  return info;
}

bool ReadFrame(const Notification& notification, KeyboardRect& frame) {
  const PlatformValue* rect = notification.userInfo.Find(kFrameEndKey);
  // Kind and count are checked before the items are indexed; on false the caller's frame is left
  // unset and must not be used.
  if (!rect || rect->GetKind() != PlatformValue::kArray || rect->Count() != 4) return false;
  const auto& items = rect->GetItems();
  frame = {float(items[0].GetDouble()), float(items[1].GetDouble()), float(items[2].GetDouble()),
           float(items[3].GetDouble())};
  return true;
}

void PostFrame(const char* name, const KeyboardRect& frame) {
  NotificationCenter::Default().Post(name, nullptr, FrameInfo(frame));
}

void KeyboardUp() {
  s_Up = true;
  // Text input that was already running belongs to someone else: it is not started again, and
  // KeyboardDown will leave it on.
  s_StartedTextInput = SDL_WasInit(SDL_INIT_VIDEO) && !SDL_IsTextInputActive();
  if (s_StartedTextInput) SDL_StartTextInput();
  const KeyboardRect frame = SystemKeyboardFrame();
  PostFrame(kDidShow, frame);
  PostFrame(kDidChangeFrame, frame);
}

void KeyboardDown() {
  if (!s_Up) return;
  // Cleared before anything is posted, so a handler that lowers the keyboard again returns at the
  // check above.
  s_Up = false;
  // The single-line field ends its editing as it resigns, before the keyboard goes.
  if (const KeyboardDelegate* keyboard = KeyboardDelegate::Existing(); keyboard && !keyboard->IsMultiline())
    NotificationCenter::Default().Post(kTextFieldDidEndEditing, nullptr);
  NotificationCenter::Default().Post(kWillHide, nullptr);
  KeyboardRect below = SystemKeyboardFrame();
  // The hidden keyboard keeps its size but starts at the view's bottom edge: in a view 800 high
  // its y is 800, wholly below the visible area.
  below.y = RootHeight();
  PostFrame(kDidChangeFrame, below);
  // SDL's video may have been shut down since the keyboard came up, so it is asked again.
  if (s_StartedTextInput && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  s_StartedTextInput = false;
}

float StatusBarHeight() { return float(Application::Shared().statusBarFrame.height); }
float ScreenDPI() { return QueryScreenDPI(); }

}  // namespace

// The keyboard spans the view's width along its bottom edge. Without a main view the width is 0
// and y is minus the keyboard height.
KeyboardRect SystemKeyboardFrame() {
  const VeltoView* view = GetMainView();
  const float width = view ? float(view->GetBounds().width) : 0.0f;
  return {0, RootHeight() - kSystemKeyboardHeight, width, kSystemKeyboardHeight};
}

void InitializeSystemKeyboard() {
  if (!KeyboardDelegate::Existing()) KeyboardDelegate::Initialize();
  KeyboardSystemHooks hooks;
  hooks.keyboardUp = &KeyboardUp;
  hooks.keyboardDown = &KeyboardDown;
  hooks.statusBarHeight = &StatusBarHeight;
  hooks.screenDPI = &ScreenDPI;
  // No emoji check: a desktop's typed or pasted text goes into a single-line field whole (the
  // check dropped a whole typed chunk silently, so a name lost letters on its way to the server);
  // a label draws a character its font lacks as the replacement character.
  SetKeyboardSystemHooks(hooks);
  NotificationCenter& center = NotificationCenter::Default();
  // Removing first lets this function run again without each notification being handled twice.
  center.RemoveObserver(&kObserver);
  center.AddObserver(&kObserver, kDidShow, [](const Notification& notification) {
    KeyboardRect frame;
    // The delegate is looked up at each delivery, not captured, since ShutdownSystemKeyboard
    // destroys it. A notification without a readable frame is ignored.
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing(); keyboard && ReadFrame(notification, frame))
      keyboard->KeyboardDidShow(frame);
  });
  center.AddObserver(&kObserver, kWillHide, [](const Notification&) {
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing()) keyboard->KeyboardWillHide();
  });
  center.AddObserver(&kObserver, kDidChangeFrame, [](const Notification& notification) {
    KeyboardRect frame;
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing(); keyboard && ReadFrame(notification, frame))
      keyboard->KeyboardDidChangeFrame(frame, RootHeight());
  });
  center.AddObserver(&kObserver, kTextFieldDidEndEditing, [](const Notification&) {
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing()) keyboard->TextFieldDidEndEditing();
  });
}

void ShutdownSystemKeyboard() {
  // Lowered first, while the observers and the delegate still exist to receive the closing
  // notifications; the delegate goes last, after the hooks are cleared.
  KeyboardDown();
  NotificationCenter::Default().RemoveObserver(&kObserver);
  SetKeyboardSystemHooks(KeyboardSystemHooks());
  KeyboardDelegate::Destroy();
}

void SystemKeyboardViewResized() {
  // The frame depends on the view's size, so a resize moves a raised keyboard; a lowered one posts
  // nothing.
  if (s_Up) PostFrame(kDidChangeFrame, SystemKeyboardFrame());
}
