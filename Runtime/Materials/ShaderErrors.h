#pragma once
// The messages of one shader load: errors and warnings with the line they refer to (-1 for
// none), kept ordered (errors first, then by line, then by text) and without duplicates.

#include <cstdint>
#include <set>
#include <string>

class ShaderErrors {
 public:
  struct Entry {
    std::string message;
    int32_t line = -1;
    bool warning = false;
    bool keep = false;
    friend bool operator<(const Entry& a, const Entry& b) {
      if (a.warning != b.warning) return !a.warning;
      if (a.line != b.line) return a.line < b.line;
      return a.message < b.message;
    }
  };

  void Add(const std::string& message, int32_t line, bool warning, bool keep = false);
  /// Removes every entry not flagged to be kept.
  void Clear();
  bool HasErrors() const;
  const std::set<Entry>& GetEntries() const { return m_Entries; }
  /// The first entry's message, or empty.
  std::string First() const { return m_Entries.empty() ? std::string() : m_Entries.begin()->message; }

 private:
  std::set<Entry> m_Entries;
};
