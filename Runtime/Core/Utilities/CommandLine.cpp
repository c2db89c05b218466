/*
 * Copies the arguments into one process-wide store and answers queries by scanning that list for
 * switches. ParseCommandLine derives the cached flags through the same lookups that callers use,
 * so the list must be filled before any flag is computed. The flag getters return the cached
 * results, while value lookups scan the list again on each call.
 */
#include "Runtime/Core/Utilities/CommandLine.h"

#include "Runtime/Core/Logging/Log.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct CommandLineStore {
  std::vector<std::string> arguments;
  bool batchmode = false;
  bool automated = false;
  bool runNativeTests = false;
  int stackTraceLogType = 1;
};

// Written once before other threads exist, read freely afterwards.
CommandLineStore& Store() {
  static CommandLineStore store;
  return store;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (ca != cb) return false;
  }
  // The loop stops at the shorter text's end, so both must end together: "batch" against
  // "batchmode" compares the terminator with 'm' and gives false.
  return *a == *b;
}

bool IsSwitch(const std::string& argument, const char* name) {
  // Exactly one dash is skipped, so "--batchmode" is compared as "-batchmode" and does not match.
  return argument.size() > 0 && argument[0] == '-' && EqualsIgnoringCase(argument.c_str() + 1, name);
}

}  // namespace

void ParseCommandLine(int count, const char* const* arguments) {
  CommandLineStore& s = Store();
  s.arguments.clear();
  // A null entry is stored as empty text, which keeps the later arguments at their original
  // indices.
  for (int i = 0; i < count && arguments; ++i) s.arguments.emplace_back(arguments[i] ? arguments[i] : "");
  s.batchmode = HasCommandLineArgument("batchmode");
  s.automated = HasCommandLineArgument("automated");
  s.runNativeTests = HasCommandLineArgument("runNativeTests");
  s.stackTraceLogType = 1;
  if (HasCommandLineArgument("stackTraceLogType")) {
    CoreString level = GetCommandLineArgumentValue("stackTraceLogType");
    if (level == "None")
      s.stackTraceLogType = 0;
    else if (level == "ScriptOnly")
      s.stackTraceLogType = 1;
    else if (level == "Full")
      s.stackTraceLogType = 2;
    // Reached only when the switch is present; an unknown or missing value passes on the 1 set
    // above.
    SetStackTraceLogType(s.stackTraceLogType);
  }
}

bool HasCommandLineArgument(const char* name) {
  for (const std::string& argument : Store().arguments)
    if (IsSwitch(argument, name)) return true;
  return false;
}

dynamic_array<CoreString> GetCommandLineArgumentValues(const char* name) {
  dynamic_array<CoreString> values(kMemString);
  const std::vector<std::string>& arguments = Store().arguments;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (!IsSwitch(arguments[i], name)) continue;
    // Empty arguments count as values, but a negative number such as "-1" ends the list. For
    // "-name a b -x c" the values are a and b; the break below ignores later repeats of the
    // switch.
    for (size_t j = i + 1; j < arguments.size() && (arguments[j].empty() || arguments[j][0] != '-'); ++j)
      values.push_back(CoreString(arguments[j].c_str(), arguments[j].size()));
    break;
  }
  return values;
}

CoreString GetCommandLineArgumentValue(const char* name) {
  dynamic_array<CoreString> values = GetCommandLineArgumentValues(name);
  return values.empty() ? CoreString() : values[0];
}

int GetCommandLineArgumentCount() { return static_cast<int>(Store().arguments.size()); }

const char* GetCommandLineArgument(int index) {
  const std::vector<std::string>& arguments = Store().arguments;
  // The pointer refers to the stored string, so it is valid only until the arguments are parsed
  // again.
  return index >= 0 && static_cast<size_t>(index) < arguments.size() ? arguments[index].c_str() : nullptr;
}

bool IsInteractiveSession() { return !Store().batchmode && !Store().automated; }
bool IsBatchmode() { return Store().batchmode; }
bool IsAutomated() { return Store().automated; }
bool IsRunNativeTests() { return Store().runNativeTests; }
int GetCommandLineStackTraceLogType() { return Store().stackTraceLogType; }
