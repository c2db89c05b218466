#pragma once
// What reached the managed Game Center answers: one line per call, in call order, with whether
// it ran on the main thread. Kept until the managed social API exists; any thread may record.

#include <string>
#include <vector>

struct GameCenterCall {
  std::string method;
  /// The arguments as text: numbers as they are, null texts as "null", a texture as its size
  /// ("76x76"), a record's fields joined with "|", an array's elements in brackets.
  std::string arguments;
  bool onMainThread = false;
  std::string Line() const { return arguments.empty() ? method : method + " " + arguments; }
};

/// The calls recorded so far, which are then forgotten.
std::vector<GameCenterCall> TakeGameCenterCalls();
void RecordGameCenterCall(const char* method, std::string arguments);
