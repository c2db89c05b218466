/*
 * Keeps a run of UTF-16 units together with a flag that decides whether Release frees it.
 * Replacing the text goes through Release first, so an owned buffer is not leaked. Copying
 * non-empty text allocates even when the source only borrows, while moving passes on the pointer
 * and its ownership as they are.
 */
#include "Runtime/Core/Strings/UTF16String.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/UnicodeConversion.h"

namespace {
char16_t* AllocateUnits(size_t count) {
  return static_cast<char16_t*>(AllocateMemory(count * sizeof(char16_t), kMemUTF16String, 16, __FILE__, __LINE__));
}
}  // namespace

UTF16String::UTF16String(const char* utf8) {
  if (!utf8 || !*utf8) return;
  const size_t bytes = std::strlen(utf8);
  // The length is stored as int32_t; since units never outnumber bytes, this bound also covers the
  // cast after the conversion.
  if (bytes > static_cast<size_t>(INT32_MAX)) {
    ErrorString("UTF16String: text too long to convert");
    return;
  }
  // One unit per input byte is always enough: no sequence yields more units than bytes.
  m_Text = AllocateUnits(bytes);
  // Ownership is set before converting, so the buffer is freed later even if the length stays 0.
  m_Owns = true;
  size_t units = 0;
  if (ConvertUTF8ToUTF16(utf8, bytes, m_Text, units)) m_Length = static_cast<int32_t>(units);
}

UTF16String::UTF16String(const UTF16String& other) { Assign(other); }

UTF16String::UTF16String(UTF16String&& other) noexcept
    : m_Text(other.m_Text), m_Length(other.m_Length), m_Owns(other.m_Owns) {
  // The source must forget the units, or both destructors would free them.
  other.m_Text = nullptr;
  other.m_Length = 0;
  other.m_Owns = false;
}

UTF16String& UTF16String::operator=(const UTF16String& other) {
  Assign(other);
  return *this;
}

UTF16String& UTF16String::operator=(UTF16String&& other) noexcept {
  if (this != &other) {
    Release();
    m_Text = other.m_Text;
    m_Length = other.m_Length;
    m_Owns = other.m_Owns;
    other.m_Text = nullptr;
    other.m_Length = 0;
    other.m_Owns = false;
  }
  return *this;
}

UTF16String::~UTF16String() { Release(); }

void UTF16String::Assign(const UTF16String& other) {
  // Without this test, Release would free the very units about to be copied.
  if (this == &other) return;
  Release();
  if (other.m_Length <= 0 || !other.m_Text) return;
  m_Text = AllocateUnits(static_cast<size_t>(other.m_Length));
  std::memcpy(m_Text, other.m_Text, static_cast<size_t>(other.m_Length) * sizeof(char16_t));
  m_Length = other.m_Length;
  m_Owns = true;
}

void UTF16String::AssignBorrowed(const char16_t* units, int32_t length) {
  Release();
  if (!units || length <= 0) return;
  // The cast only lets both kinds share one field; m_Owns is still false from Release, so borrowed
  // units are not freed.
  m_Text = const_cast<char16_t*>(units);
  m_Length = length;
}

void UTF16String::Release() noexcept {
  if (m_Owns && m_Text) FreeMemoryNoThrow(m_Text, kMemUTF16String);
  m_Text = nullptr;
  m_Length = 0;
  m_Owns = false;
}
