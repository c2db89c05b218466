#pragma once
// The system keyboard of this machine, under the on-screen keyboard's delegate: when an editor
// becomes first responder a 216-point keyboard is shown at the bottom of the main view,
// announced by "UIKeyboardDidShowNotification" and "UIKeyboardDidChangeFrameNotification", and
// SDL's text input starts when a window is up and it was off; when the editor resigns,
// "UIKeyboardWillHideNotification" and a frame change below the view, and the text input stops
// when the keyboard started it; a single-line editor's resignation first posts
// "UITextFieldTextDidEndEditingNotification". The delegate observes the four notifications, and
// the status bar's height it asks is the application's status-bar frame (none on this machine).
// Main thread only.

#include "Runtime/Platform/iOS/OnScreenKeyboard.h"

/// The keyboard's height in points.
constexpr float kSystemKeyboardHeight = 216.0f;

/// At launch: the shared delegate (KeyboardDelegate::Initialize), the system hooks and the
/// delegate's observers.
void InitializeSystemKeyboard();
/// At shutdown: the observers and hooks removed, the delegate dropped.
void ShutdownSystemKeyboard();
/// The main view's size changed: a shown keyboard moves to its new bottom.
void SystemKeyboardViewResized();
/// The keyboard's frame over the main view's current bounds.
KeyboardRect SystemKeyboardFrame();
