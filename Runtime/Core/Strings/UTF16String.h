#pragma once
// UTF-16 text at the boundary to text rendering and managed strings: code units without a
// terminator, a length, and whether the units are owned (allocated under the UTF16String
// label and freed with the string) or borrowed (from a managed string, never freed).

#include <cstdint>

class UTF16String {
 public:
  UTF16String() noexcept = default;
  /// Converts a UTF-8 text; the empty text (or null) gives the empty string.
  explicit UTF16String(const char* utf8);
  UTF16String(const UTF16String& other);
  UTF16String(UTF16String&& other) noexcept;
  UTF16String& operator=(const UTF16String& other);
  UTF16String& operator=(UTF16String&& other) noexcept;
  ~UTF16String();

  /// Replaces the text with an owned copy of the other's units.
  void Assign(const UTF16String& other);
  /// Points at units owned elsewhere, which must outlive this string (or until the next
  /// assignment). A null or empty run gives the empty string.
  void AssignBorrowed(const char16_t* units, int32_t length);

  const char16_t* GetText() const noexcept { return m_Text; }
  int32_t GetLength() const noexcept { return m_Length; }
  bool OwnsText() const noexcept { return m_Owns; }
  bool IsEmpty() const noexcept { return m_Length == 0; }

 private:
  void Release() noexcept;

  char16_t* m_Text = nullptr;
  int32_t m_Length = 0;
  bool m_Owns = false;
};
