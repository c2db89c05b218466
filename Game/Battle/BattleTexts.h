#pragma once
// The battle's log lines: a sheet format with its "{}" places filled in order.
#include <initializer_list>
#include <string>

namespace Game {
inline std::string FillBraces(const char* format, std::initializer_list<std::string> values) {
  std::string out(format);
  size_t from = 0;
  for (const std::string& value : values) {
    const size_t at = out.find("{}", from);
    if (at == std::string::npos) break;
    out.replace(at, 2, value);
    from = at + value.size();
  }
  return out;
}
}  // namespace Game
