#pragma once
// A sheet format with its "{}" places filled in order (the battle's log lines, effect texts,
// the guides' preference keys); a value's own braces are never filled.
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
