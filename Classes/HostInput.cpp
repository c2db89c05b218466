// Sections: Script lines; Script files; Window input; Touches; Window lines; The script's input.

#include "Classes/HostInput.h"

#include <cmath>
#include <limits>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "Classes/BundleInformation.h"
#include "Classes/HostOptions.h"
#include "Classes/MotionSensors.h"
#include "Platform/UIKit/SystemViews.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/VeltoAppController.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"

// --- Script lines --------------------------------------------------------------------------------

namespace {

// Takes one word and accepts it only if strtof used it up to its last character: "1.5" passes,
// while "12px" stops at the p and is refused. On failure out keeps its earlier value.
bool ReadFloat(std::istringstream& in, float& out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  // strtof sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would make a good number look out of range. An overflowing "1e99" is refused
  // through this check.
  errno = 0;
  const float value = std::strtof(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || errno != 0) return false;
  out = value;
  return true;
}

// The word must match exactly; down is written only when it does, so a refused line leaves the
// event's state as it was.
bool ReadUpDown(std::istringstream& in, bool& down) {
  std::string word;
  if (!(in >> word) || (word != "down" && word != "up")) return false;
  down = word == "down";
  return true;
}

/// A quoted text in place: the characters between the quotes, with \" \\ \n \b and \e.
std::string UnquoteText(std::string& text) {
  // The result collects in out and replaces text only at the very end, so a refused line keeps its
  // raw text. The returned string is the reason for a refusal, and an empty one means the text was
  // replaced.
  std::string out;
  // Starts at 1 because the callers have already checked that text[0] is the opening quote.
  size_t i = 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash as the very last character has nothing to escape; leaving the loop with i at the
    // size makes the check below report the quotes as not closed.
    if (++i == text.size()) break;
    switch (text[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'b': out += '\b'; break;
      case 'e': out += '\x1B'; break;
      default: return std::string("unknown escape '\\") + text[i] + "' in text";
    }
  }
  // The loop ends either on the closing quote, with i inside the text, or past the end when there
  // was none. After the quote only blanks and tabs may follow.
  if (i >= text.size()) return "text's quotes are not closed";
  if (text.find_first_not_of(" \t", i + 1) != std::string::npos) return "nothing follows the text's closing quote";
  text = std::move(out);
  return {};
}

/// A "window" line's button word (left, right or middle); false for another word.
bool ReadButtonName(std::istringstream& in, int& button) {
  std::string word;
  // The button word is optional: with none left on the line the button stays 0, the left one, and
  // the line is still good. "window click 10 20" is therefore a left click.
  button = 0;
  if (!(in >> word)) return true;
  static const char* const kButtons[] = {"left", "right", "middle"};
  for (int i = 0; i < 3; ++i)
    if (word == kButtons[i]) {
      button = i;
      return true;
    }
  return false;
}

/// The rest of a "window" line (see HostInput.h); an empty reason means success.
std::string ParseWindowLine(std::istringstream& in, ScriptedInput& event) {
  std::string what;
  if (!(in >> what)) return "window needs what it does";
  WindowInput& input = event.input;
  struct Word {
    const char* word;
    ScriptedInput::WindowPush push;
  };
  static const Word kPointer[] = {{"move", ScriptedInput::kPushMove},
                                  {"press", ScriptedInput::kPushPress},
                                  {"release", ScriptedInput::kPushRelease},
                                  {"click", ScriptedInput::kPushClick},
                                  {"wheel", ScriptedInput::kPushWheel}};
  // The pointer words share one form, a position or wheel amount in two numbers. Press, release
  // and click may add a button word, move and wheel may not, and the two forms give different
  // error texts.
  for (const Word& pointer : kPointer) {
    if (what != pointer.word) continue;
    event.windowPush = pointer.push;
    if (!ReadFloat(in, input.x) || !ReadFloat(in, input.y)) return "window " + what + " needs two numbers";
    const bool buttoned = pointer.push == ScriptedInput::kPushPress || pointer.push == ScriptedInput::kPushRelease ||
                          pointer.push == ScriptedInput::kPushClick;
    std::string rest;
    // After a missing button word the stream has already failed, so the second read finds nothing
    // and the line passes. "window click 10 20 right x" still has a word left and is refused.
    if (buttoned ? !ReadButtonName(in, input.button) || (in >> rest) : bool(in >> rest))
      return buttoned ? "window " + what + " takes a position and left, right or middle"
                      : "window " + what + " takes two numbers";
    return {};
  }
  if (what == "key") {
    event.windowPush = ScriptedInput::kPushKey;
    std::string rest;
    // The whole rest of the line is read, not one word, because key names can hold spaces, such as
    // "left shift".
    std::getline(in >> std::ws, rest);
    rest.erase(rest.find_last_not_of(" \t") + 1);
    // The last word decides between two forms. "window key left shift down" gives the name "left
    // shift" and a press alone; "window key ctrl+a" has no state word and becomes a full stroke. A
    // lone "down" or "up" is taken as the state, which leaves no name, and the line is refused
    // below.
    const size_t split = rest.find_last_of(' ');
    const std::string last = split == std::string::npos ? rest : rest.substr(split + 1);
    if (last == "down" || last == "up") {
      input.down = last == "down";
      rest = split == std::string::npos ? std::string() : rest.substr(0, split);
    } else {
      event.keyPressAndRelease = true;
    }
    static const struct {
      const char* prefix;
      int32_t bit;
    } kModifiers[] = {{"ctrl+", InputEvent::kControl}, {"shift+", InputEvent::kShift}, {"alt+", InputEvent::kAlt}};
    // Passes repeat until one strips nothing, so prefixes may come in any order. With
    // "shift+ctrl+a" the first pass takes shift+, the second ctrl+, the third finds nothing, and
    // "a" remains with both bits set. A prefix is stripped only when something follows it, so the
    // name is never emptied here.
    for (bool found = true; found;) {
      found = false;
      for (const auto& modifier : kModifiers)
        if (rest.size() > std::strlen(modifier.prefix) && rest.rfind(modifier.prefix, 0) == 0) {
          input.modifiers |= modifier.bit;
          rest.erase(0, std::strlen(modifier.prefix));
          found = true;
        }
    }
    input.keyName = rest;
    if (rest.empty()) return "window key needs a key name";
    // The name is checked while the script is parsed, so a misspelt key stops the script with its
    // line number and does not surface in the middle of a run.
    if (!SdlWindow::HasKeyNamed(rest)) return "unknown key name '" + rest + "'";
    return {};
  }
  if (what == "type") {
    event.windowPush = ScriptedInput::kPushType;
    std::getline(in >> std::ws, input.text);
    if (input.text.empty() || input.text[0] != '"') return "window type needs a quoted text";
    return UnquoteText(input.text);
  }
  // These lines push a window change into the queue and do not call the application themselves.
  // The frame driver reads the change back as it would a real one: minimize pauses the
  // application, restore resumes it, and the two focus changes leave it running.
  static const struct {
    const char* word;
    WindowEvent change;
  } kChanges[] = {{"focus-out", WindowEvent::kFocusLost},
                  {"focus-in", WindowEvent::kFocusGained},
                  {"minimize", WindowEvent::kHidden},
                  {"restore", WindowEvent::kShown}};
  for (const auto& change : kChanges) {
    if (what != change.word) continue;
    event.windowPush = ScriptedInput::kPushChange;
    event.windowChange = change.change;
    std::string rest;
    if (in >> rest) return "window " + what + " takes nothing after it";
    return {};
  }
  return "unknown window event '" + what + "'";
}

/// Parses one line; an empty reason means success.
std::string ParseLine(const std::string& line, ScriptedInput& event) {
  std::istringstream in(line);
  std::string kind;
  // The frame is read before the kind because it applies to every kind of line; a missing,
  // non-numeric or negative frame is refused here, and the order between lines is checked by
  // ParseInputScript.
  if (!(in >> event.frame) || event.frame < 0) return "a frame number of 0 or more comes first";
  if (!(in >> kind)) return "an event kind follows the frame";
  WindowInput& input = event.input;
  if (kind == "key") {
    input.kind = WindowInput::kKey;
    std::string rest;
    std::getline(in >> std::ws, rest);
    // Splitting at the last blank keeps names with spaces whole: "left shift down" becomes the
    // name "left shift" and the state "down". Unlike a "window key" line, the state is required
    // here.
    const size_t split = rest.find_last_of(' ');
    if (split == std::string::npos) return "key needs a name and down or up";
    input.keyName = rest.substr(0, split);
    const std::string state = rest.substr(split + 1);
    if (state != "down" && state != "up") return "key needs a name and down or up";
    input.down = state == "down";
    // Code 0 is the answer for an unknown name. HostInput::Apply looks the name up again and
    // silently ignores code 0, so a wrong name has to be reported here or it would go unnoticed.
    if (InputManager::KeyNameToCode(input.keyName.c_str()) == 0) return "unknown key name '" + input.keyName + "'";
    return {};
  }
  // Pointer positions are measured from the bottom of the screen, as the input manager keeps them,
  // while "touch" lines count y from the top. Apply turns one into the other with the screen
  // height.
  if (kind == "pointer" || kind == "scroll") {
    input.kind = kind == "pointer" ? WindowInput::kPointerMove : WindowInput::kScroll;
    if (!ReadFloat(in, input.x) || !ReadFloat(in, input.y)) return kind + " needs two numbers";
    return {};
  }
  if (kind == "button") {
    input.kind = WindowInput::kPointerButton;
    if (!(in >> input.button) || input.button < 0 || input.button > 2 || !ReadUpDown(in, input.down))
      return "button needs 0, 1 or 2 and down or up";
    // A scripted button has no position of its own: it is pressed where the pointer is.
    input.x = input.y = std::numeric_limits<float>::quiet_NaN();
    return {};
  }
  if (kind == "text") {
    input.kind = WindowInput::kText;
    std::getline(in >> std::ws, input.text);
    // Without quotes these two words press the on-screen keyboard's buttons. To type the word
    // itself the line needs quotes: text "done" starts with a quote, so it does not match here.
    if (input.text == "done" || input.text == "cancel") {
      event.keyboardButton = input.text == "done" ? ScriptedInput::kDone : ScriptedInput::kCancel;
      input.text.clear();
      return {};
    }
    // Text without an opening quote is taken exactly as written, escapes included, so a\n stays
    // three characters. An empty text is accepted too.
    if (input.text.empty() || input.text[0] != '"') return {};
    return UnquoteText(input.text);
  }
  if (kind == "accel") {
    event.accel = true;
    for (float& value : event.acceleration)
      if (!ReadFloat(in, value)) return "accel needs three numbers";
    return {};
  }
  if (kind == "pad") {
    event.pad = true;
    // The number, element and value are read in one chain, so the first one missing or out of
    // range ends the reading. The element's name is checked separately to give a message that
    // names it.
    if (!(in >> event.padNumber) || event.padNumber < 1 || event.padNumber > 11 || !(in >> event.padElement) ||
        !ReadFloat(in, event.padValue))
      return "pad needs a controller 1-11, an element and a value";
    if (!IsScriptedPadElement(event.padElement.c_str())) return "unknown pad element '" + event.padElement + "'";
    return {};
  }
  if (kind == "joystick") {
    event.joystick = true;
    // Joystick 0 is refused, and both upper bounds are exclusive, since the numbers later go to
    // SetJoystickAxis without another check on this path.
    if (!(in >> event.joystickNumber >> event.joystickAxis) || event.joystickNumber < 1 ||
        event.joystickNumber >= InputManager::kJoystickCount || event.joystickAxis < 0 ||
        event.joystickAxis >= InputManager::kJoystickAxisCount || !ReadFloat(in, event.joystickValue))
      return "joystick needs a joystick 1-11, an axis 0-27 and a value";
    return {};
  }
  if (kind == "touch") {
    event.touch = true;
    // The index of a word here becomes the phase number that HostInput::Touch compares with
    // kTouchBegan, kTouchEnded and kTouchCancelled, so the order of the words must stay that of
    // those constants.
    static const char* const kPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
    std::string phase;
    if (!(in >> event.touchFinger) || event.touchFinger < 0 || event.touchFinger > 127 || !(in >> phase))
      return "touch needs a finger 0-127, a phase and a position";
    event.touchPhase = -1;
    for (int32_t i = 0; i < 5; ++i)
      if (phase == kPhases[i]) event.touchPhase = i;
    if (event.touchPhase < 0) return "touch phase '" + phase + "' is not began, moved, stationary, ended or cancelled";
    if (!ReadFloat(in, event.touchX) || !ReadFloat(in, event.touchY))
      return "touch needs a finger 0-127, a phase and a position";
    std::string taps;
    // The tap count is optional. One given here is at least 1, so it never meets the 0 that tells
    // Touch to count the taps itself from the time and place of the last one.
    if (in >> taps) {
      char* end = nullptr;
      const long count = std::strtol(taps.c_str(), &end, 10);
      if (*end != '\0' || count < 1 || count > 1000) return "touch taps must be a count from 1";
      event.touchTaps = int32_t(count);
    }
    return {};
  }
  if (kind == "window") return ParseWindowLine(in, event);
  static const struct {
    const char* name;
    HostEvent event;
  } kHostEvents[] = {{"resign", HostEvent::kResign},         {"active", HostEvent::kActive},
                     {"background", HostEvent::kBackground}, {"foreground", HostEvent::kForeground},
                     {"terminate", HostEvent::kTerminate},   {"memory", HostEvent::kMemory}};
  for (const auto& host : kHostEvents) {
    if (kind != host.name) continue;
    event.hostEvent = host.event;
    std::string rest;
    if (in >> rest) return kind + " takes nothing after it";
    return {};
  }
  if (kind == "await") {
    // The rest of the line, if any: the text the awaited arrival contains.
    event.hostEvent = HostEvent::kAwait;
    std::getline(in >> std::ws, event.awaitText);
    // Trailing blanks are removed because the text is matched against an arrival. With nothing but
    // blanks, find_last_not_of gives npos, which plus 1 is 0, and the whole text is erased.
    event.awaitText.erase(event.awaitText.find_last_not_of(" \t\r") + 1);
    return {};
  }
  if (kind == "openurl") {
    event.hostEvent = HostEvent::kOpenURL;
    if (!(in >> event.url)) return "openurl needs a URL";
    return {};
  }
  if (kind == "alert") {
    event.hostEvent = HostEvent::kAlert;
    std::string rest;
    if (!(in >> event.alertButton) || event.alertButton < 1 || event.alertButton > 3 || (in >> rest))
      return "alert needs a button 1-3";
    return {};
  }
  if (kind == "remote") {
    event.hostEvent = HostEvent::kRemoteNotification;
    // The rest of the line is kept as text and parsed here only to check it; DeliverHostEvent
    // parses it again when the event is due. An array or a bare number is valid JSON but no
    // dictionary, so it is refused.
    std::getline(in, event.payload);
    PlatformValue payload;
    std::string error;
    if (!ParseJSONPlatformValue(event.payload, payload, error) || payload.GetKind() != PlatformValue::kDictionary)
      return "remote needs a JSON object";
    return {};
  }
  if (kind == "rotate") {
    event.hostEvent = HostEvent::kRotate;
    // RotateDevice shifts a bit by this number and tells quarter turns by which side of 2 the two
    // orientations lie, so it relies on the range 1-4. Going from 1 to 3 swaps the view's sides,
    // going from 1 to 2 does not.
    if (!(in >> event.orientation) || event.orientation < 1 || event.orientation > 4)
      return "rotate needs an orientation 1-4";
    return {};
  }
  if (kind == "resize") {
    event.hostEvent = HostEvent::kResize;
    std::string size;
    if (!(in >> size) || !ParseSize(size, event.width, event.height)) return "resize needs WxH";
    return {};
  }
  return "unknown event kind '" + kind + "'";
}

}  // namespace

// --- Script files --------------------------------------------------------------------------------

bool ParseInputScript(const std::string& text, std::vector<ScriptedInput>& out, std::string& error) {
  // Events are appended as their lines pass, so after a failure out still holds those before the
  // bad line; the caller has to go by the returned value. The error starts with the line's number,
  // for which blank and comment lines count too.
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  int64_t lastFrame = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (line.size() > kMaxInputScriptLineBytes) {
      error = "line " + std::to_string(number) + ": longer than " + std::to_string(kMaxInputScriptLineBytes) + " bytes";
      return false;
    }
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    // A file with CRLF line ends leaves the carriage return on the line. Left there, it would
    // spoil a final "down" or count as something after a closing quote.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ScriptedInput event;
    std::string reason = ParseLine(line, event);
    // Several lines may share a frame, but 5 followed by 3 is refused. ApplyDue depends on this
    // order: it walks forward from one index and stops at the first line of a later frame.
    if (reason.empty() && event.frame < lastFrame) reason = "frames must not go back";
    if (!reason.empty()) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    lastFrame = event.frame;
    out.push_back(std::move(event));
  }
  return true;
}

bool ReadInputScriptFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code failed;
  // The status follows symbolic links, so a link to a regular file is accepted. The kind is
  // checked before opening because opening a named pipe could block until something writes to it.
  const std::filesystem::file_status status = std::filesystem::status(path, failed);
  if (failed || !std::filesystem::exists(status)) {
    error = "it cannot be read";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = "it is not a regular file";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "it cannot be read";
    return false;
  }
  // Read at most one byte past the limit: the size a file reports can change under us.
  text.assign(size_t(kMaxInputScriptBytes) + 1, '\0');
  file.read(text.data(), std::streamsize(text.size()));
  // A file shorter than the buffer ends the read with the end and fail flags set, which is the
  // normal case here. The count of bytes read gives the real size, and only the bad flag below
  // means a read error.
  text.resize(size_t(file.gcount()));
  if (file.bad()) {
    error = "it cannot be read";
    return false;
  }
  // The buffer has room for one byte more than the limit, so a file of exactly the limit passes
  // and any larger one fills the extra byte and is refused, without reading the rest of it.
  if (int64_t(text.size()) > kMaxInputScriptBytes) {
    error = "it is larger than " + std::to_string(kMaxInputScriptBytes) + " bytes";
    return false;
  }
  return true;
}

// --- Window input --------------------------------------------------------------------------------

namespace {
// The host's finger number of the left mouse button (a touch device's ids are its own).
constexpr int64_t kLeftButtonFinger = INT64_MIN;

// The engine's key codes of the modifier keys ("right shift" to "left cmd" in its key names).
constexpr int32_t kRightShiftKey = 303, kLeftShiftKey = 304, kRightControlKey = 305, kLeftControlKey = 306,
                  kRightAltKey = 307, kLeftAltKey = 308, kRightCommandKey = 309, kLeftCommandKey = 310;

// The engine's modifier bits of a key event from the keys held (either key of each pair) at this
// moment of the frame: a Ctrl pressed and released before a key of the same frame does not hold
// for that key (Ctrl+A, then the typed letters, in one slow frame).
int32_t HeldModifiers(const InputManager& manager) {
  auto held = [&](int32_t right, int32_t left) { return manager.IsKeyDownNow(right) || manager.IsKeyDownNow(left); };
  return (held(kRightShiftKey, kLeftShiftKey) ? InputEvent::kShift : 0) |
         (held(kRightControlKey, kLeftControlKey) ? InputEvent::kControl : 0) |
         (held(kRightAltKey, kLeftAltKey) ? InputEvent::kAlt : 0) |
         (held(kRightCommandKey, kLeftCommandKey) ? InputEvent::kCommand : 0);
}
}  // namespace

// The event is filled from the input manager, so callers must store the new position and delta
// there first. The manager counts y from the bottom and the event from the top: with a screen
// height of 480, a y of 100 becomes 380.
void HostInput::PushMouseEvent(int32_t type, int32_t button) {
  InputEventQueue* queue = GetInputEventQueue();
  const InputManager* manager = GetInputManager();
  if (!queue || !manager) return;
  InputEvent event;
  event.type = type;
  event.mousePosition[0] = manager->GetMousePosition().x;
  event.mousePosition[1] = m_ScreenHeight - manager->GetMousePosition().y;
  event.delta[0] = manager->GetMouseDelta().x;
  event.delta[1] = manager->GetMouseDelta().y;
  event.button = button;
  event.pressure = 1.0f;
  event.clickCount = 1;
  queue->Push(event);
}

namespace {
/// The on-screen keyboard's editor while it takes the keyboard (first responder), else null.
KeyboardDelegate* EditingKeyboard() {
  KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
  // The keyboard object may exist without taking input; only as first responder does it get the
  // editing keys and the typed text ahead of the game.
  return keyboard && keyboard->IsFirstResponder() ? keyboard : nullptr;
}

/// A desktop's editing key of a key pressed with the modifiers held (the engine's bits); false
/// for a key that edits nothing.
bool EditKeyOf(const std::string& name, int32_t modifiers, KeyboardEditKey& key) {
  const bool control = (modifiers & InputEvent::kControl) != 0;
  static const struct {
    const char* name;
    bool control;
    KeyboardEditKey key;
  } kKeys[] = {{"backspace", false, KeyboardEditKey::kBackspace},
               {"delete", false, KeyboardEditKey::kDelete},
               {"left", false, KeyboardEditKey::kLeft},
               {"right", false, KeyboardEditKey::kRight},
               {"home", false, KeyboardEditKey::kHome},
               {"end", false, KeyboardEditKey::kEnd},
               {"return", false, KeyboardEditKey::kReturn},
               {"enter", false, KeyboardEditKey::kReturn},
               {"escape", false, KeyboardEditKey::kEscape},
               {"a", true, KeyboardEditKey::kSelectAll},
               {"c", true, KeyboardEditKey::kCopy},
               {"x", true, KeyboardEditKey::kCut},
               {"v", true, KeyboardEditKey::kPaste}};
  // Entries marked control need Ctrl held, so a plain "a" is no editing key and goes on to the
  // game. The others match with or without it: Ctrl with "left" is still kLeft. Shift plays no
  // part in the match; the caller passes it along separately.
  for (const auto& entry : kKeys)
    if (name == entry.name && (!entry.control || control)) {
      key = entry.key;
      return true;
    }
  return false;
}
}  // namespace

// Turns one input into engine state and, for keys and mouse, queued events. Position, delta and
// scroll live in the input manager, so they must be updated before an event is built from them.
// Without a manager the input is dropped.
void HostInput::Apply(const WindowInput& input) {
  InputManager* manager = GetInputManager();
  if (!manager) return;
  switch (input.kind) {
    case WindowInput::kKey: {
      const int32_t code = InputManager::KeyNameToCode(input.keyName.c_str());
      if (code == 0) return;
      // While a text editor takes the keyboard, its editing keys (repeats too) edit its text
      // and are not the game's keys, as the keys of a phone's keyboard are not.
      if (input.down) {
        KeyboardEditKey key;
        // Joins the modifier keys the engine sees as held with those the event itself carries, so
        // either source is enough to make "a" a select-all.
        const int32_t modifiers = HeldModifiers(*manager) | input.modifiers;
        if (KeyboardDelegate* keyboard = EditingKeyboard(); keyboard && EditKeyOf(input.keyName, modifiers, key)) {
          keyboard->TakeEditKey(key, (modifiers & InputEvent::kShift) != 0);
          break;
        }
      }
      if (input.repeat) break;  // a held key's repeat changes no key state
      // A release comes here even while an editor has the keyboard, because only presses are taken
      // above. A key that went down before the editor opened is therefore still let go and does
      // not stay held in the game.
      manager->SetKeyState(code, input.down);
      if (input.down) {
        if (InputEventQueue* queue = GetInputEventQueue()) {
          InputEvent event;
          event.type = InputEvent::kKeyDown;
          event.keyCode = uint16_t(code);
          event.modifiers = HeldModifiers(*manager);
          queue->Push(event);
        }
      }
      break;
    }
    case WindowInput::kTouch: Touch(input.finger, input.phase, input.x, input.y, input.time); break;
    case WindowInput::kPointerMove: {
      // While the left button acts as a finger, moving the pointer moves that finger and leaves
      // the mouse state alone. Touches count y from the top, hence the flip: at a height of 480, a
      // y of 100 becomes 380.
      if (m_LeftButtonFingerDown) {
        Touch(kLeftButtonFinger, kTouchMoved, input.x, m_ScreenHeight - input.y, input.time);
        break;
      }
      // The old position must be read before the new one is stored. The delta adds up over the
      // moves of a frame: from x 10 to 15 and then to 25 adds 5 and 10, so a delta that began at 0
      // ends at 15.
      const Vector2f previous = manager->GetMousePosition();
      Vector2f delta = manager->GetMouseDelta();
      delta += Vector2f(input.x - previous.x, input.y - previous.y);
      manager->SetMouseDelta(delta);
      manager->SetMousePosition(Vector2f(input.x, input.y));
      const bool held = m_ButtonHeld[0] || m_ButtonHeld[1] || m_ButtonHeld[2];
      PushMouseEvent(held ? InputEvent::kMouseDrag : InputEvent::kMouseMove, 0);
      break;
    }
    case WindowInput::kPointerButton: {
      // A scripted button carries NaN for its position, which here means the place where the
      // pointer already is.
      const bool placed = !std::isnan(input.x) && !std::isnan(input.y);
      const float x = placed ? input.x : manager->GetMousePosition().x;
      const float y = placed ? input.y : manager->GetMousePosition().y;
      if (m_LeftButtonIsFinger && input.button == 0) {
        // A second press without a release, or a release without a press, changes nothing. This
        // keeps one finger from beginning twice.
        if (input.down == m_LeftButtonFingerDown) break;
        // The button counts as down even if Touch then drops the press. The moves and the release
        // that follow still go to Touch, which does not know the finger and ignores them, so they
        // do not turn into mouse input halfway.
        m_LeftButtonFingerDown = input.down;
        Touch(kLeftButtonFinger, input.down ? kTouchBegan : kTouchEnded, x, m_ScreenHeight - y, input.time);
        break;
      }
      manager->SetMousePosition(Vector2f(x, y));
      // A button outside 0-2 is treated as the left one, which also keeps the index into
      // m_ButtonHeld in range. The key code below is found by adding the button to that of "mouse
      // 0", so the codes of the three must follow one another.
      const int32_t button = input.button < 0 || input.button > 2 ? 0 : input.button;
      manager->SetKeyState(InputManager::KeyNameToCode("mouse 0") + button, input.down);
      // The mouse event goes out only when the button really changes, so a repeated press sets the
      // key state again but queues no second mouse-down.
      if (m_ButtonHeld[button] != input.down) {
        m_ButtonHeld[button] = input.down;
        PushMouseEvent(input.down ? InputEvent::kMouseDown : InputEvent::kMouseUp, button);
      }
      break;
    }
    case WindowInput::kScroll: {
      // Added to what is already there, so several wheel steps within one frame are all kept.
      Vector2f scroll = manager->GetMouseScrollDelta();
      scroll += Vector2f(input.x, input.y);
      manager->SetMouseScrollDelta(scroll);
      break;
    }
    case WindowInput::kText:
      // Typed text goes to the editor taking the keyboard in order with its editing keys.
      if (KeyboardDelegate* keyboard = EditingKeyboard())
        keyboard->TakeTypedText(input.text);
      else
        manager->AppendInputString(input.text.c_str());
      break;
  }
}

// --- Touches -------------------------------------------------------------------------------------

namespace {
/// The front-most subview of the root view taking touches under the point, or null.
View* TouchTakingViewAt(float x, float y) {
  VeltoAppController* app = GetAppController();
  View* root = app ? app->GetRootView() : nullptr;
  if (!root) return nullptr;
  const auto& subviews = root->GetSubviews();
  // Later subviews lie in front of earlier ones, so walking backwards finds the front-most match
  // first. Hidden views and those that take no touches let the point through to what is behind
  // them.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
    if (!(*it)->hidden && (*it)->TakesTouches() && (*it)->GetFrame().Contains(x, y)) return *it;
  return nullptr;
}
/// "(x, y)" of a point in the main view's points, as the input notes print it.
std::string PointText(float x, float y) { return FormatString("(%g, %g)", double(x), double(y)); }
/// The view again when it is still one of the root view's subviews (it may have gone).
View* StillShown(const View* view) {
  VeltoAppController* app = GetAppController();
  View* root = app ? app->GetRootView() : nullptr;
  if (!root) return nullptr;
  // Only the pointers are compared. The given view may already be destroyed, so it must not be
  // used until it is found among the children.
  for (View* child : root->GetSubviews())
    if (child == view) return child;
  return nullptr;
}
}  // namespace

// Sends one finger's change to the view that claimed it, or else to the game's main view. Here x
// and y are points from the top, and taps of 0 leave the tap count to be worked out from the last
// tap. Answers false when the change was dropped: a new touch while interaction is ignored, or a
// finger that never began.
bool HostInput::Touch(int64_t finger, int32_t phase, float x, float y, double time, int32_t taps) {
  // While the application ignores interaction events no finger goes down; one already down
  // still moves and ends, so nothing stays pressed. Each drop says so, as the host's other
  // input notes do (the host has no quieter level).
  if (phase == kTouchBegan && uikit_views::IsIgnoringInteractionEvents()) {
    LogString("input: the touch at " + PointText(x, y) +
              " is dropped: the application ignores interaction events (the activity indicator is shown)");
    return false;
  }
  // A touch over a view that takes touches goes to that view for the whole of the finger.
  if (phase == kTouchBegan) {
    if (View* taker = TouchTakingViewAt(x, y)) {
      LogString("input: the touch at " + PointText(x, y) +
                " goes to a view taking touches (a full-screen movie's), not to the game");
      // The claim is kept per finger, so later moves go to the same view even outside its frame,
      // and the game never sees that finger.
      m_ViewFingers[finger] = taker;
      taker->OnTouch(phase);
      return true;
    }
  } else if (auto taken = m_ViewFingers.find(finger); taken != m_ViewFingers.end()) {
    View* view = StillShown(taken->second);
    // The view is looked up first because this erase invalidates the iterator. The answer is true
    // even when the view has gone: the finger was claimed, so its remaining changes are not passed
    // to the game.
    if (phase == kTouchEnded || phase == kTouchCancelled) m_ViewFingers.erase(taken);
    if (view) view->OnTouch(phase);  // last: ending may remove the view
    return true;
  }
  // Looking a finger up this way creates an empty entry when it is unknown; a begin fills the
  // entry, and the branch for an unknown finger has to remove it again.
  SystemTouchRef& touch = m_Fingers[finger];
  if (phase == kTouchBegan) {
    touch = std::make_shared<SystemTouch>();
    touch->view = static_cast<const View*>(GetMainView());
    touch->location[0] = touch->previousLocation[0] = x;
    touch->location[1] = touch->previousLocation[1] = y;
    if (taps == 0) {
      const float dx = x - m_LastTapLocation[0], dy = y - m_LastTapLocation[1];
      // The next tap counts on if it begins within 0.35 s of the last release and within 10 points
      // of it. After a release at (100, 100) at 2.0 s, a press at (106, 108) at 2.3 s has 36 + 64
      // = 100, just inside, so a count of 1 becomes 2. A negative last time means there is no tap
      // to continue.
      const bool again = m_LastTapTime >= 0 && time - m_LastTapTime <= 0.35 && dx * dx + dy * dy <= 100.0f;
      taps = again ? m_LastTapCount + 1 : 1;
    }
    touch->tapCount = taps;
  } else if (!touch) {
    // Reached by the moves and the end of a finger whose begin was dropped. Without the erase an
    // empty pointer would stay in the map and be handed on in the list of all touches.
    m_Fingers.erase(finger);
    return false;
  } else {
    // The old location has to be saved before it is overwritten, since the pair gives the movement
    // of this change.
    touch->previousLocation[0] = touch->location[0];
    touch->previousLocation[1] = touch->location[1];
    touch->location[0] = x;
    touch->location[1] = y;
    if (taps > 0) touch->tapCount = taps;
  }
  touch->phase = phase;
  touch->timestamp = time;
  // An own reference to the touch: it serves as the one-element list for the callbacks and keeps
  // the object valid whatever happens to the map entry meanwhile.
  const SystemTouchRef changed = touch;
  // The list of all touches still includes a finger that is ending, because it leaves the map only
  // after the callback.
  std::vector<SystemTouchRef> all;
  all.reserve(m_Fingers.size());
  for (const auto& entry : m_Fingers) all.push_back(entry.second);
  // The system hands a finger's change to the root view's touch callback of its phase.
  VeltoView* view = GetMainView();
  const int32_t allCount = int32_t(all.size());
  if (!view)
    ProcessTouches(&changed, 1, all.data(), allCount);
  else if (phase == kTouchBegan)
    view->TouchesBegan(&changed, 1, all.data(), allCount);
  else if (phase == kTouchEnded)
    view->TouchesEnded(&changed, 1, all.data(), allCount);
  else if (phase == kTouchCancelled)
    view->TouchesCancelled(&changed, 1, all.data(), allCount);
  else
    view->TouchesMoved(&changed, 1, all.data(), allCount);
  if (phase == kTouchEnded || phase == kTouchCancelled) {
    // Only a touch that really ended can be the first of a double tap; a cancelled one leaves the
    // last tap's record as it was.
    if (phase == kTouchEnded) {
      m_LastTapLocation[0] = x;
      m_LastTapLocation[1] = y;
      m_LastTapTime = time;
      m_LastTapCount = changed->tapCount;
    }
    m_Fingers.erase(finger);
  }
  return true;
}

// --- Window lines --------------------------------------------------------------------------------

namespace {
// The modifier keys of the engine's bits, in the order they go down.
const struct {
  int32_t bit;
  const char* key;
} kModifierKeys[] = {
    {InputEvent::kControl, "left ctrl"}, {InputEvent::kShift, "left shift"}, {InputEvent::kAlt, "left alt"}};

/// A key pressed and released with the modifiers held around it, as a person types it.
bool PushKeyStroke(SdlWindow& window, const std::string& key, int32_t modifiers) {
  // Each push is called before pushed is consulted, so a refused modifier does not keep the later
  // events back, the modifier releases among them. Ctrl and shift with "a" give six events: ctrl
  // down, shift down, a down, a up, ctrl up, shift up, with held following the modifiers still
  // down at each step.
  bool pushed = true;
  int32_t held = 0;
  for (const auto& modifier : kModifierKeys)
    if (modifiers & modifier.bit) pushed = window.PushKey(modifier.key, true, held |= modifier.bit) && pushed;
  pushed = window.PushKey(key, true, modifiers) && window.PushKey(key, false, modifiers) && pushed;
  for (const auto& modifier : kModifierKeys)
    if (modifiers & modifier.bit) pushed = window.PushKey(modifier.key, false, held &= ~modifier.bit) && pushed;
  return pushed;
}

/// Typed text as the window system gives it: each ASCII character's key (a capital with shift)
/// and its text; a backspace, line break or escape is only its key; other characters only text.
bool PushTyping(SdlWindow& window, const std::string& text) {
  bool pushed = true;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\b' || c == '\n' || c == '\x1B') {
      pushed = PushKeyStroke(window, c == '\b' ? "backspace" : c == '\n' ? "return" : "escape", 0) && pushed;
      ++i;
      continue;
    }
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are gathered with the byte
    // before them. A two-byte é is thus pushed as one text and not as two broken halves.
    size_t end = i + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    const std::string character = text.substr(i, end - i);
    const bool capital = c >= 'A' && c <= 'Z';
    const std::string key = capital ? std::string(1, char(c - 'A' + 'a')) : c == ' ' ? "space" : character;
    // Only a single-byte character with a known key name gets key events. "A" gives key a down
    // with shift, the text "A", then key a up; é gives its text alone.
    const bool keyed = end == i + 1 && SdlWindow::HasKeyNamed(key);
    if (keyed) pushed = window.PushKey(key, true, capital ? InputEvent::kShift : 0) && pushed;
    pushed = window.PushText(character) && pushed;
    if (keyed) pushed = window.PushKey(key, false, capital ? InputEvent::kShift : 0) && pushed;
    i = end;
  }
  return pushed;
}

/// A window line's events pushed into the window's queue (or counted, while the window counts).
bool PushWindowLine(SdlWindow& window, const ScriptedInput& event) {
  const WindowInput& input = event.input;
  switch (event.windowPush) {
    case ScriptedInput::kNoPush: return false;
    case ScriptedInput::kPushMove: return window.PushPointerMove(input.x, input.y);
    case ScriptedInput::kPushPress:
    case ScriptedInput::kPushRelease:
      // The pointer comes to the place first, as a hand moves the mouse there.
      return window.PushPointerMove(input.x, input.y) &&
             window.PushButton(input.button, event.windowPush == ScriptedInput::kPushPress, input.x, input.y);
    case ScriptedInput::kPushClick:
      // A click is three events, and the chain stops at the first one refused, so no release is
      // pushed for a press that did not go in.
      return window.PushPointerMove(input.x, input.y) && window.PushButton(input.button, true, input.x, input.y) &&
             window.PushButton(input.button, false, input.x, input.y);
    case ScriptedInput::kPushWheel: return window.PushWheel(input.x, input.y);
    case ScriptedInput::kPushKey:
      return event.keyPressAndRelease ? PushKeyStroke(window, input.keyName, input.modifiers)
                                      : window.PushKey(input.keyName, input.down, input.modifiers);
    case ScriptedInput::kPushType: return PushTyping(window, input.text);
    case ScriptedInput::kPushChange: return window.PushWindowChange(event.windowChange);
  }
  return false;
}
}  // namespace

// Tells the caller whether the line is finished. kWaits means nothing was pushed and the same line
// must be offered again; kPushed and kLeftOut both let the script move on.
HostInput::WindowLine HostInput::PushToWindow(const ScriptedInput& event) {
  const std::string line = "input: the window line of frame " + std::to_string(event.frame);
  SdlWindow* window = m_Window;
  if (!window) {
    LogString(line + " found no window to push into");
    return WindowLine::kLeftOut;
  }
  // The line goes whole or waits: its events are counted first, against the queue's room.
  window->CountPushes(true);
  // The same function runs for counting and for pushing, so the count matches the events that
  // follow, whatever the line expands to.
  PushWindowLine(*window, event);
  const size_t events = window->PushesCounted();
  window->CountPushes(false);
  // A line larger than the whole queue would not fit even when it is empty, and waiting for room
  // would hold up the script for good.
  if (events > SdlWindow::kQueueCapacity) {
    LogString(line + " is " + std::to_string(events) + " events, more than the window's queue holds (" +
              std::to_string(SdlWindow::kQueueCapacity) + "): it is left out");
    return WindowLine::kLeftOut;
  }
  // A negative room means it has not been asked for yet. After that it is lowered by each line:
  // with room for 10, a line of 4 leaves 6, and a following line of 7 waits.
  if (m_WindowRoom < 0) m_WindowRoom = int64_t(window->QueueRoom());
  if (int64_t(events) > m_WindowRoom) return WindowLine::kWaits;
  m_WindowRoom -= int64_t(events);
  if (!PushWindowLine(*window, event)) LogString(line + " was refused by the window's queue");
  return WindowLine::kPushed;
}

// --- The script's input --------------------------------------------------------------------------

bool HostInput::Apply(const ScriptedInput& input) {
  // A waiting window line is the only input answered with false, which makes ApplyDue offer it
  // again. The other kinds count as applied even when nothing was there to take them, such as a
  // keyboard button without a keyboard.
  if (input.windowPush != ScriptedInput::kNoPush) return PushToWindow(input) != WindowLine::kWaits;
  if (input.keyboardButton != ScriptedInput::kNoButton) {
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing()) {
      if (input.keyboardButton == ScriptedInput::kDone)
        keyboard->TextInputDone();
      else
        keyboard->TextInputCancel();
    }
    return true;
  }
  if (input.accel) {
    // As the accelerometer's queue hands a sample over, timed by the script's frames.
    OnAccelerometerData(input.acceleration[0], input.acceleration[1], input.acceleration[2],
                        double(input.frame) / 60.0);
    return true;
  }
  if (input.pad) {
    SetScriptedPadElement(input.padNumber, input.padElement.c_str(), input.padValue);
    return true;
  }
  // Because the time comes from the script's frames, double taps do not depend on the real speed
  // of the run: a release at frame 30 and a press at frame 50 are 0.33 s apart and count as two
  // taps.
  if (input.touch) {
    // Timed by the script's frames at 60 per second.
    Touch(input.touchFinger, input.touchPhase, input.touchX, input.touchY, double(input.frame) / 60.0, input.touchTaps);
    return true;
  }
  if (!input.joystick) {
    Apply(input.input);
    return true;
  }
  if (InputManager* manager = GetInputManager())
    manager->SetJoystickAxis(input.joystickNumber, input.joystickAxis, input.joystickValue);
  return true;
}

// Lets a headless run decide whether it needs an offscreen window before the first frame.
bool InputScript::HasWindowLines() const {
  for (const ScriptedInput& event : m_Events)
    if (event.windowPush != ScriptedInput::kNoPush) return true;
  return false;
}

// Applies the lines due by this frame, but hands a host event back to the caller, who delivers it
// and calls again; lines after it thus see its effect. Null means there is nothing more for now,
// either because all due lines are applied or because one waits for room in the window's queue.
const ScriptedInput* InputScript::ApplyDue(int64_t frame, HostInput& input) {
  input.ForgetWindowRoom();
  while (m_Next < m_Events.size() && m_Events[m_Next].frame <= frame) {
    const ScriptedInput& event = m_Events[m_Next];
    if (event.hostEvent != HostEvent::kNone) {
      // Moves on before returning, or the next call would give the same host event again.
      ++m_Next;
      return &event;
    }
    if (!input.Apply(event)) {
      // The window's queue is full: this line and those after it wait for the next frame, whose
      // start reads the queue empty (the first wait of a run logged, its lines counted).
      if (m_WaitingSince < 0) {
        m_WaitingSince = event.frame;
        LogString("input: the window's event queue is full: the script's lines from frame " +
                  std::to_string(event.frame) + " on wait for a later frame");
      }
      // m_Next stays on the refused line, so it and the lines behind it keep their order when the
      // next call tries again.
      return nullptr;
    }
    // Counts the lines applied later than the frame they were written for while a wait is on: a
    // line of frame 5 that goes in at frame 6 counts, a line of frame 6 does not.
    if (m_WaitingSince >= 0 && event.frame < frame) ++m_LinesWaited;
    ++m_Next;
  }
  // Reached only once no due line is left, so the wait is over. It is logged with its count, and
  // both fields are reset so that a later wait is reported anew.
  if (m_WaitingSince >= 0) {
    LogString("input: " + std::to_string(m_LinesWaited) + " lines of the script from frame " +
              std::to_string(m_WaitingSince) + " on waited for a later frame, the window's event queue being full");
    m_WaitingSince = -1;
    m_LinesWaited = 0;
  }
  return nullptr;
}
