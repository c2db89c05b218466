#include "Managed/Engine/Object.h"

#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"

namespace VeltoEngine {

ManagedString* StackTraceUtility::ExtractStackTrace() {
  return MakeManagedString(RuntimeApi::GetCurrentStackTrace(1));
}

ManagedString* StackTraceUtility::PostprocessStacktrace(ManagedString* stackTrace, bool strip) {
  const std::string text = RuntimeApi::StringToUTF8(stackTrace);
  const std::string folder = RuntimeApi::StringToUTF8(s_ProjectFolder);
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (strip && line.rfind("VeltoEngine.StackTraceUtility:", 0) == 0) continue;
    if (!folder.empty())
      for (size_t at; (at = line.find(folder)) != std::string::npos;) line.erase(at, folder.size());
    out += line;
    out += '\n';
  }
  return MakeManagedString(out);
}

void StackTraceUtility::ExtractStringFromExceptionInternal(ManagedObject* exception, ManagedString*& message,
                                                           ManagedString*& stackTrace) {
  if (!exception) RuntimeApi::RaiseArgumentNullException("exception");
  // An exception whose own message is null reports an empty message (not the default text).
  auto* root = ManagedCast<System::Exception>(exception);
  ManagedString* text = root && root->_message ? System::GetExceptionMessage(exception) : nullptr;
  message =
      text && text->m_Length
          ? MakeManagedString(std::string(exception->m_Class->m_Name) + ": " + RuntimeApi::StringToUTF8(text))
          : RuntimeApi::EmptyString();
  std::string trace;
  for (ManagedObject* e = exception; e;) {
    auto* typed = static_cast<System::Exception*>(e);
    if (e != exception) trace += "Rethrow as " + RuntimeApi::GetClassFullName(e->m_Class) + "\n";
    trace += RuntimeApi::StringToUTF8(typed->_stackTraceString);
    e = typed->_innerException;
  }
  stackTrace = MakeManagedString(trace);
}

void UnhandledExceptionHandler::RegisterUECatcher() {
  RuntimeApi::GetDomain()->add_UnhandledException(
      MakeDelegate<System::UnhandledExceptionEventHandler,
                   &UnhandledExceptionHandler::HandleUnhandledException>(nullptr));
}

void UnhandledExceptionHandler::HandleUnhandledException(ManagedObject*,
                                                         System::UnhandledExceptionEventArgs* args) {
  ManagedObject* exception = args ? args->m_Exception : nullptr;
  if (!exception) return;
  ErrorString("Unhandled Exception: " + RuntimeApi::StringToUTF8(ObjectToString(exception)));
}

}  // namespace VeltoEngine
