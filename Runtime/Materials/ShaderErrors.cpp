#include "Runtime/Materials/ShaderErrors.h"

void ShaderErrors::Add(const std::string& message, int32_t line, bool warning, bool keep) {
  m_Entries.insert(Entry{message, line, warning, keep});
}

void ShaderErrors::Clear() {
  for (auto it = m_Entries.begin(); it != m_Entries.end();) {
    it = it->keep ? std::next(it) : m_Entries.erase(it);
  }
}

bool ShaderErrors::HasErrors() const { return !m_Entries.empty() && !m_Entries.begin()->warning; }
