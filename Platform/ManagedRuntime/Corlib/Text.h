#pragma once
// System.Text encodings (UTF-8, UTF-16 little-endian, ASCII) and
// System.Text.RegularExpressions.Regex over the C++ standard library's ECMAScript regular
// expressions.

#include "Platform/ManagedRuntime/Corlib/System.h"

namespace System::Text {

using ByteArray = ManagedArrayOf<uint8_t>;

/// System.Text.Encoding: text to bytes and back. The shared instances come from the static
/// properties.
struct Encoding : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Encoding);
  /// 0 UTF-8, 1 UTF-16 little-endian, 2 ASCII ('?' for characters above 0x7F).
  int32_t m_Kind;

  ByteArray* GetBytes(ManagedString* text);
  ManagedString* GetString(ByteArray* bytes);
  /// A null array raises System.ArgumentNullException; a range outside it
  /// System.ArgumentOutOfRangeException.
  ManagedString* GetString(ByteArray* bytes, int32_t index, int32_t count);
  int32_t GetByteCount(ManagedString* text);
  static Encoding* get_UTF8();
  static Encoding* get_Unicode();
  static Encoding* get_ASCII();
  static inline Encoding* s_UTF8 = nullptr;
  static inline Encoding* s_Unicode = nullptr;
  static inline Encoding* s_ASCII = nullptr;
};

namespace RegularExpressions {

/// One match: where it is and what it matched (Success false when nothing matched).
struct Match : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Match);
  bool m_Success;
  int32_t m_Index;
  int32_t m_Length;
  ManagedString* m_Value;
  /// Group 0 is the whole match, then the capture groups; an unmatched group is null.
  ManagedArrayOf<ManagedString*>* m_Groups;

  bool get_Success() { return m_Success; }
  int32_t get_Index() { return m_Index; }
  int32_t get_Length() { return m_Length; }
  ManagedString* get_Value() { return m_Value; }
  /// The text of a group (empty for an unmatched one).
  ManagedString* GroupValue(int32_t group);
};

using MatchResult = Match;

/// A compiled pattern (ECMAScript syntax). A malformed pattern raises System.ArgumentException.
struct Regex : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Regex);
  ManagedString* m_Pattern;
  bool m_IgnoreCase;
  uint32_t m_CompiledHandle;  // native compiled pattern, released by the finalizer

  void Ctor(ManagedString* pattern) { Ctor(pattern, false); }
  void Ctor(ManagedString* pattern, bool ignoreCase);
  bool IsMatch(ManagedString* input);
  MatchResult* Match(ManagedString* input);
  /// Every match replaced; "$1" and "$&" in the replacement name groups as in ECMAScript.
  ManagedString* Replace(ManagedString* input, ManagedString* replacement);
  ManagedArrayOf<ManagedString*>* Split(ManagedString* input);
  static bool IsMatch(ManagedString* input, ManagedString* pattern);
  static ManagedString* Escape(ManagedString* text);
  void Finalize();
};

}  // namespace RegularExpressions
}  // namespace System::Text
