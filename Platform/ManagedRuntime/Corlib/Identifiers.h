#pragma once
// System.Guid (128-bit identifiers) and System.Uri (absolute resource identifiers).

#include <cstdint>

#include "Platform/ManagedRuntime/Corlib/System.h"

namespace System {

/// System.Guid: a 128-bit identifier; its text is 32 hex digits in groups 8-4-4-4-12, the
/// first three groups being the numbers a, b and c, the last two the bytes d to k.
struct Guid {
  VELTO_MANAGED_CLASS_BODY(Guid);
  int32_t _a;
  int16_t _b;
  int16_t _c;
  uint8_t _d;
  uint8_t _e;
  uint8_t _f;
  uint8_t _g;
  uint8_t _h;
  uint8_t _i;
  uint8_t _j;
  uint8_t _k;

  /// Reads "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", optionally in braces or parentheses, or
  /// the 32 digits alone (either case, blanks around allowed). Null raises
  /// System.ArgumentNullException, other text System.FormatException.
  void Ctor(ManagedString* g);
  static Guid Parse(ManagedString* input);
  /// The grouped form in lower case, without braces.
  ManagedString* ToString();
  bool Equals(ManagedObject* other);
  int32_t GetHashCode();
};
static_assert(sizeof(Guid) == 16);

/// System.Uri: an absolute URI. Its text is the given one with the scheme and the host in
/// lower case and, when an authority is given without a path, the root path "/".
struct Uri : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Uri);
  ManagedString* m_OriginalString;
  ManagedString* m_String;

  /// Null raises System.ArgumentNullException; a text without a scheme
  /// System.UriFormatException.
  void Ctor(ManagedString* uriString);
  ManagedString* get_OriginalString() { return m_OriginalString; }
  ManagedString* ToString() { return m_String; }
  /// Equal when the other is a URI with the same text.
  bool Equals(ManagedObject* other);
  int32_t GetHashCode();
};

}  // namespace System
