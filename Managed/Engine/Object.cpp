/*
 * Turns managed stacks and exceptions into log text, reports exceptions that reach the domain's
 * unhandled-exception event, and implements the internal calls of the base engine object. Trace
 * text runs one way: it is split into trimmed lines, each line is filtered and rewritten on its
 * own, and the survivors are joined again. The project folder is state shared through a static, so
 * it must be set before a trace is cleaned for its paths to come out relative. The internal calls
 * turn a wrapper into its native object, act on that, and wrap the result; the registrations at
 * the end bind them to their managed names.
 */
#include "Managed/Engine/Object.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/Engine/Debug.h"

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"

namespace VeltoEngine {

// Literals of the stack-trace texts.
namespace {
constexpr const char* kLineEnd = "\n";
constexpr const char* kMessageSeparator = ": ";
constexpr const char* kInnerExceptionHeading = "Rethrow as ";
/// Lines of the logging machinery itself, never shown.
constexpr const char* kMachineryPrefix = "VeltoEngine.StackTraceUtility:";
/// With strip, the engine's call-in helpers end the trace.
constexpr const char* kStopPrefix = "VeltoEngine.SetupCoroutine:";
/// Frames of the base library and of the logger between the caller and the engine log.
constexpr const char* kSystemPrefixes[] = {
    "System.", "VeltoEngine.Debug:", "VeltoEngine.ScriptLogger:", "VeltoEngine.DebugLogHandler:", "VeltoEngine.Logger:",
    "Mono."};
/// A system frame followed by a caller frame keeps only its method name.
constexpr const char* kCutMarker = "(";
/// Frames the runtime makes for its own calls.
constexpr const char* kExcludedMarkers[] = {"(wrapper managed-to-native)", "(wrapper delegate-invoke)",
                                            "(wrapper dynamic-method)"};
constexpr const char* kGeneratedOpen = "<";
constexpr const char* kGeneratedClose = ">";
// Three characters long; PostprocessStacktrace erases exactly that many when a line starts with
// it, so the two must change together.
constexpr const char* kFramePrefix = "at ";
// An offset runs from this marker, its leading space included, to the next closing bracket, so
// "Foo () [0x0001a] in: x" becomes "Foo () in: x".
constexpr const char* kOffsetMarker = " [0x";
constexpr const char* kOffsetClose = "]";
constexpr const char* kRemovalMarker = "<filename unknown>";
/// " in: " (5 characters) before a file part; the file part is written " (at FILE)".
constexpr const char* kLocationMarker = " in: ";
constexpr const char* kFileOpener = " (at ";
constexpr const char* kListClose = ")";

// Searching backwards from position 0 can match only at the start, so the rest of the line is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const char* suffix) {
  // The size test below must come before the subtraction, which would wrap around for a text
  // shorter than the suffix.
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // A line of nothing but white space becomes empty here. Past this point a non-blank character
  // exists, so the search for the last one must succeed.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
void EraseAll(std::string& text, const std::string& what) {
  // An empty pattern is found at position 0 every time and erasing it removes nothing, so without
  // this return the loop would not end.
  if (what.empty()) return;
  // Each pass searches from the start again, so a match formed by joining the two sides of a
  // removed piece goes too: erasing "ab" from "aabb" leaves "ab", then nothing.
  for (size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
}
}  // namespace

ManagedString* StackTraceUtility::ExtractStackTrace() { return MakeManagedString(RuntimeApi::GetCurrentStackTrace(1)); }

bool StackTraceUtility::IsSystemStackFrame(ManagedString* stackFrame) {
  const std::string line = RuntimeApi::StringToUTF8(stackFrame);
  // Only the beginning of the line counts, so a caller frame that merely mentions one of these
  // names in its parameters is not a system frame.
  for (const char* prefix : kSystemPrefixes)
    if (StartsWith(line, prefix)) return true;
  return false;
}

// Runs the steps on each line in a fixed order: drop, shorten, remove offset and folder, turn
// slashes, then rewrite the file part. Later steps rely on the text the earlier ones leave.
ManagedString* StackTraceUtility::PostprocessStacktrace(ManagedString* oldString, bool strip) {
  if (!oldString) return RuntimeApi::EmptyString();
  const std::string text = RuntimeApi::StringToUTF8(oldString);
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    // Trimming also removes the carriage return of a "\r\n" line end. A text ending in a newline
    // yields one last empty line, which the main loop skips.
    lines.push_back(Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::string folder = RuntimeApi::StringToUTF8(s_ProjectFolder);
  // The frame test takes a managed string, so each check makes one from the native line.
  auto isSystem = [](const std::string& line) { return IsSystemStackFrame(MakeManagedString(line)); };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (line.empty() || line[0] == '\n' || StartsWith(line, kMachineryPrefix)) continue;
    if (strip) {
      // This ends the whole trace, not just the line: whatever lies below the helper frame is left
      // out.
      if (StartsWith(line, kStopPrefix)) break;
      // The last line has no follower to compare with, so it is kept whole even when it is a
      // system frame.
      if (i + 1 < lines.size() && isSystem(line)) {
        // In a run of system frames only the last one, next to the caller, survives.
        // "VeltoEngine.Logger:Log(Object)", "VeltoEngine.Debug:Log(Object)", "Player:Update()"
        // becomes "VeltoEngine.Debug:Log", "Player:Update()".
        if (isSystem(lines[i + 1])) continue;
        const size_t cut = line.find(kCutMarker);
        if (cut != std::string::npos) line.erase(cut);
      }
    }
    bool excluded = false;
    for (const char* marker : kExcludedMarkers) excluded = excluded || line.find(marker) != std::string::npos;
    // Wrapper frames are dropped with or without strip; a line wholly enclosed in angle brackets
    // is dropped only with it.
    if (excluded || (strip && StartsWith(line, kGeneratedOpen) && EndsWith(line, kGeneratedClose))) continue;
    if (StartsWith(line, kFramePrefix)) line.erase(0, 3);
    const size_t offset = line.find(kOffsetMarker);
    if (offset != std::string::npos) {
      const size_t close = line.find(kOffsetClose, offset);
      // An offset without a closing bracket is left in place, since its end is unknown.
      if (close != std::string::npos) line.erase(offset, close - offset + 1);
    }
    EraseAll(line, kRemovalMarker);
    // The folder is erased before the backslashes are turned, so it is matched against the path as
    // the trace spells it.
    EraseAll(line, folder);
    for (char& c : line)
      if (c == '\\') c = '/';
    // With the folder "C:\Proj\", "at Player.Update () [0x00012] in: C:\Proj\Assets\P.cs:7" has by
    // now become "Player.Update () in: Assets/P.cs:7" and leaves this step as "Player.Update ()
    // (at Assets/P.cs:7)".
    const size_t location = line.find(kLocationMarker);
    if (location != std::string::npos) {
      line.erase(location, 5);
      line.insert(location, kFileOpener);
      // The bracket goes at the very end of the line, so everything after the location marker
      // counts as the file part.
      line += kListClose;
    }
    out += line;
    out += kLineEnd;
  }
  return MakeManagedString(out);
}

void StackTraceUtility::ExtractStringFromExceptionInternal(ManagedObject* exceptiono, ManagedString*& message,
                                                           ManagedString*& stackTrace) {
  if (!exceptiono)
    RuntimeApi::RaiseArgumentException(nullptr, "ExtractStringFromExceptionInternal called with null exception");
  auto* root = ManagedCast<System::Exception>(exceptiono);
  if (!root)
    RuntimeApi::RaiseArgumentException(
        nullptr, "ExtractStringFromExceptionInternal called with an exceptoin that was not of type System.Exception");
  std::string description;
  std::string accumulated;
  // Walks from the outermost exception inwards and puts each inner trace in front of what is
  // gathered so far, so the root cause ends up on top. For A("a") wrapping B("b") the text is B's
  // trace, "Rethrow as A: a", then A's trace.
  for (System::Exception* e = root; e; e = e->_innerException) {
    std::string trace = e->_stackTraceString ? RuntimeApi::StringToUTF8(e->_stackTraceString) : std::string();
    if (!accumulated.empty()) trace += kLineEnd + accumulated;
    // Overwritten on each pass, so after the loop it describes the innermost exception, and that
    // becomes the message: "B: b" in the case above.
    description = e->m_Class->m_Name;
    const std::string text = e->_message ? RuntimeApi::StringToUTF8(e->_message) : std::string();
    // A message that is null, empty or blank adds no separator, leaving the class name alone. The
    // test uses the trimmed text, but the message is appended untrimmed.
    if (!Trim(text).empty()) description += kMessageSeparator + text;
    if (e->_innerException) trace = kInnerExceptionHeading + description + kLineEnd + trace;
    accumulated = trace;
  }
  message = MakeManagedString(description);
  // The exceptions' own traces come first, followed by the stack of the code that is asking for
  // the text.
  stackTrace = MakeManagedString(accumulated + kLineEnd + RuntimeApi::GetCurrentStackTrace(1));
}

Object* Object::FindObjectOfType(ManagedTypeObject* type) {
  ManagedArrayOf<Object*>* found = FindObjectsOfType(type);
  if (!found) RuntimeApi::RaiseNullReferenceException();
  // The full search runs even though one element is used. No match gives null, not an exception.
  return found->Length() > 0 ? (*found)[0] : nullptr;
}

void UnhandledExceptionHandler::RegisterUECatcher() {
  // The handler is a static method, so the delegate has no target object.
  RuntimeApi::GetDomain()->add_UnhandledException(
      MakeDelegate<System::UnhandledExceptionEventHandler, &UnhandledExceptionHandler::HandleUnhandledException>(
          nullptr));
}

void UnhandledExceptionHandler::HandleUnhandledException(ManagedObject*, System::UnhandledExceptionEventArgs* args) {
  ManagedObject* exception = args ? args->m_Exception : nullptr;
  if (auto* typed = ManagedCast<System::Exception>(exception))
    PrintException(MakeManagedString("Unhandled Exception: "), typed);
  // Runs whether or not something was printed, so an object that is not a System::Exception still
  // reaches the native handler.
  NativeUnhandledExceptionHandler();
}

void UnhandledExceptionHandler::PrintException(ManagedString* title, System::Exception* e) {
  // Logs one error per exception, outermost first, which is the reverse of the order in
  // ExtractStringFromExceptionInternal. The caller's title is used for the first entry and
  // replaced for all inner ones.
  for (; e; e = e->_innerException, title = MakeManagedString("Inner Exception: "))
    Debug::LogError(ManagedStrings::Concat(title, ObjectToString(e)));
}

}  // namespace VeltoEngine

// --- internal calls of VeltoEngine.Object --------------------------------------------------------

namespace {

using ManagedEngineObject = VeltoEngine::Object;

ManagedEngineObject* WrapperOf(::Object* object) {
  return static_cast<ManagedEngineObject*>(ScriptingWrapperOf(object));
}

ManagedEngineObject* Object_CUSTOM_Internal_CloneSingle(ManagedEngineObject* data) {
  // The native pointer is dereferenced at once, so the source must have a live native object.
  // Calls that accept a missing one go through OptionalNativeObject instead.
  return WrapperOf(CloneObject(*NativeObjectFromScripting(data)));
}
ManagedEngineObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ManagedEngineObject* data,
                                                                            VeltoEngine::Vector3& position,
                                                                            VeltoEngine::Quaternion& rotation) {
  ::Object& source = *NativeObjectFromScripting(data);
  // Position and rotation are rebuilt component by component, as the managed and engine math types
  // are separate; the quaternion order is x, y, z, w on both sides.
  return WrapperOf(CloneObjectAtAndFinish(source, Vector3f(position.x, position.y, position.z),
                                          Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w)));
}
void Object_CUSTOM_Destroy(ManagedEngineObject* object, float delay) {
  // Hands over an instance id, with 0 standing for a null wrapper, so no native pointer is needed
  // here. DestroyObject is bound to this function as well.
  DestroyFromScripting(object ? ScriptingObject::GetInstanceID(object) : 0, delay);
}
void Object_CUSTOM_DestroyImmediate(ManagedEngineObject* object, bool allowDestroyingAssets) {
  DestroyImmediateFromScripting(OptionalNativeObject(object), allowDestroyingAssets);
}
ManagedArray* Object_CUSTOM_FindObjectsOfType(ManagedTypeObject* type) {
  return FindObjectsOfTypeFromScripting(reinterpret_cast<ScriptingTypeObjectPtr>(type), kFindObjectsInScene);
}
ManagedArray* Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ManagedTypeObject* type) {
  return FindObjectsOfTypeFromScripting(reinterpret_cast<ScriptingTypeObjectPtr>(type), kFindObjectsIncludingAssets);
}
ManagedString* Object_Get_Custom_PropName(ManagedEngineObject* self) {
  return CreateScriptingString(NativeObjectFromScripting(self)->GetName());
}
void Object_Set_Custom_PropName(ManagedEngineObject* self, ManagedString* name) {
  ::Object& object = *NativeObjectFromScripting(self);
  // The temporary string lives until the end of the statement, so SetName must be done with the
  // pointer when it returns. No length is passed along.
  object.SetName(ScriptingStringToUTF8(name).c_str());
}
void Object_CUSTOM_DontDestroyOnLoad(ManagedEngineObject* target) {
  // A target without a native object is ignored silently.
  if (::Object* object = OptionalNativeObject(target)) GetRuntimeSceneManager().DontDestroyOnLoad(*object);
}
int32_t Object_Get_Custom_PropHideFlags(ManagedEngineObject* self) {
  return int32_t(NativeObjectFromScripting(self)->GetHideFlags());
}
void Object_Set_Custom_PropHideFlags(ManagedEngineObject* self, int32_t flags) {
  NativeObjectFromScripting(self)->SetHideFlags(uint32_t(flags));
}
ManagedString* Object_CUSTOM_ToString(ManagedEngineObject* object) {
  const CoreString text = DescribeObjectForScript(OptionalNativeObject(object));
  // The length is passed along with the text, so the conversion need not look for a terminator.
  return CreateScriptingStringFromUTF8(text.c_str(), text.size());
}
bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID) {
  // Id 0 means "no object" in these calls and is answered without taking the registry lock.
  if (instanceID == 0) return false;
  ObjectRegistryLock lock;
  // The lock is held while the registry is asked and released on return, so the answer describes
  // that moment; another thread may change it afterwards.
  return IsInstanceIDAvailable(instanceID);
}

}  // namespace

// The text must match the managed class and method exactly, and the function's parameters must
// match the managed declaration, with the wrapper first for instance members.
VELTO_INTERNAL_CALL("VeltoEngine.Object::Internal_CloneSingle", Object_CUSTOM_Internal_CloneSingle);
VELTO_INTERNAL_CALL("VeltoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
                    Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle);
VELTO_INTERNAL_CALL("VeltoEngine.Object::Destroy", Object_CUSTOM_Destroy);
VELTO_INTERNAL_CALL("VeltoEngine.Object::DestroyImmediate", Object_CUSTOM_DestroyImmediate);
VELTO_INTERNAL_CALL("VeltoEngine.Object::FindObjectsOfType", Object_CUSTOM_FindObjectsOfType);
VELTO_INTERNAL_CALL("VeltoEngine.Object::get_name", Object_Get_Custom_PropName);
VELTO_INTERNAL_CALL("VeltoEngine.Object::set_name", Object_Set_Custom_PropName);
VELTO_INTERNAL_CALL("VeltoEngine.Object::DontDestroyOnLoad", Object_CUSTOM_DontDestroyOnLoad);
VELTO_INTERNAL_CALL("VeltoEngine.Object::get_hideFlags", Object_Get_Custom_PropHideFlags);
VELTO_INTERNAL_CALL("VeltoEngine.Object::set_hideFlags", Object_Set_Custom_PropHideFlags);
VELTO_INTERNAL_CALL("VeltoEngine.Object::DestroyObject", Object_CUSTOM_Destroy);
// An older spelling of the same search: both names share one function and return the same scene
// objects.
VELTO_INTERNAL_CALL("VeltoEngine.Object::FindSceneObjectsOfType", Object_CUSTOM_FindObjectsOfType);
VELTO_INTERNAL_CALL("VeltoEngine.Object::FindObjectsOfTypeIncludingAssets",
                    Object_CUSTOM_FindObjectsOfTypeIncludingAssets);
VELTO_INTERNAL_CALL("VeltoEngine.Object::ToString", Object_CUSTOM_ToString);
VELTO_INTERNAL_CALL("VeltoEngine.Object::DoesObjectWithInstanceIDExist", Object_CUSTOM_DoesObjectWithInstanceIDExist);
