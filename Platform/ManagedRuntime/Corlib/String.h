#pragma once
// System.String operations and composite formatting ("{0,-5:F2}"); System.Text.StringBuilder is
// described in StringBuilder.managed.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "Platform/ManagedRuntime/Corlib/StringSplitOptions.h"
#include "Platform/ManagedRuntime/Corlib/System.h"

namespace ManagedStrings {

/// Ordinal equality; two nulls are equal.
bool Equals(const ManagedString* a, const ManagedString* b);
/// Ordinal equality ignoring the case of ASCII and Latin-1 letters.
bool EqualsIgnoreCase(const ManagedString* a, const ManagedString* b);
/// Ordinal comparison (code unit by code unit), nulls first.
int32_t CompareOrdinal(const ManagedString* a, const ManagedString* b);
int32_t CompareOrdinalIgnoreCase(const ManagedString* a, const ManagedString* b);
/// A hash that is equal for strings equal ignoring case.
int32_t HashIgnoreCase(const ManagedString* s);
bool EqualsUTF8(const ManagedString* s, std::string_view utf8);
ManagedString* Concat(const ManagedString* a, const ManagedString* b);
ManagedString* Substring(const ManagedString* s, int32_t start, int32_t length);
int32_t IndexOf(const ManagedString* s, const ManagedString* value, int32_t start = 0);
int32_t IndexOfChar(const ManagedString* s, char16_t value, int32_t start = 0);
ManagedString* ToLowerInvariant(const ManagedString* s);
ManagedString* ToUpperInvariant(const ManagedString* s);
std::u16string_view View(const ManagedString* s);
/// The text without the spaces, tabs, line feeds and carriage returns around it (the blanks
/// that parsers of fixed-form text such as GUIDs, URIs and dates accept).
std::u16string_view TrimBlanks(std::u16string_view text);
/// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char16_t c);
/// The pieces of `s` between separators (System.String.Split): any of `separators` (null
/// or empty: white space), at most `count` pieces, the last holding the rest; empty pieces
/// left out with RemoveEmptyEntries. A negative count raises System.ArgumentOutOfRangeException.
ManagedArrayOf<ManagedString*>* Split(const ManagedString* s, const ManagedArrayOf<char16_t>* separators,
                                      int32_t count = INT32_MAX,
                                      System::StringSplitOptions options = System::StringSplitOptions::None);
/// The same with string separators (null or empty ones are skipped; none left: white space);
/// at a position the first separator in the array that matches wins.
ManagedArrayOf<ManagedString*>* SplitByStrings(const ManagedString* s, const ManagedArrayOf<ManagedString*>* separators,
                                               int32_t count = INT32_MAX,
                                               System::StringSplitOptions options = System::StringSplitOptions::None);
/// values[start .. start + count) joined with the separator (System.String.Join; a null
/// separator is "", null values are ""). A null array raises System.ArgumentNullException, a
/// range outside it System.ArgumentOutOfRangeException.
ManagedString* Join(const ManagedString* separator, const ManagedArrayOf<ManagedString*>* values, int32_t start,
                    int32_t count);
ManagedString* Join(const ManagedString* separator, const ManagedArrayOf<ManagedString*>* values);
/// Whether a code unit is white space (System.Char.IsWhiteSpace).
bool IsWhiteSpace(char16_t c);
/// The text of any object: strings themselves, null as "", others through ToString.
ManagedString* ToText(ManagedObject* value);
/// Composite formatting over boxed arguments.
ManagedString* Format(const ManagedString* format, ManagedArrayOf<ManagedObject*>* arguments);
/// A value's text with a format string: numbers and dates honour it, others use ToString.
ManagedString* FormatValue(ManagedObject* value, std::u16string_view format);

namespace format_detail {
template <class T>
ManagedObject* Argument(const T& value) {
  if constexpr (std::is_null_pointer_v<T>) {
    return nullptr;
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    return RuntimeApi::NewString(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return MakeManagedString(value);
  } else if constexpr (std::is_pointer_v<T>) {
    static_assert(std::is_base_of_v<ManagedObject, std::remove_cv_t<std::remove_pointer_t<T>>>,
                  "a pointer argument is a managed object");
    return const_cast<ManagedObject*>(static_cast<const ManagedObject*>(value));
  } else {
    return RuntimeApi::Box(TypeClass<T>(), &value);
  }
}
}  // namespace format_detail
/// Composite formatting over C++ values, each boxed by its managed type (numbers, bools, enums
/// and managed structs), managed objects as they are, C++ text as strings:
/// FormatValues("{0} has {1:F1} hit points", unit->name, unit->hitPoints).
template <class... Values>
ManagedString* FormatValues(const ManagedString* format, const Values&... values) {
  ManagedArrayOf<ManagedObject*>* arguments = ManagedArrayOf<ManagedObject*>::New(int32_t(sizeof...(Values)));
  int32_t index = 0;
  ((arguments->Data()[index++] = format_detail::Argument(values)), ...);
  (void)index;
  return Format(format, arguments);
}
template <class... Values>
ManagedString* FormatValues(const char* format, const Values&... values) {
  return FormatValues(static_cast<const ManagedString*>(RuntimeApi::NewString(format)), values...);
}

}  // namespace ManagedStrings
