#pragma once
// Conversions between the engine's strings and the platform's text objects. The platform's text
// is held as a std::string of valid UTF-8 (the stand-in of the system's string objects); a
// pointer to one may be null (the system's nil).

#include <cstddef>
#include <string>

/// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
/// U+10FFFF).
bool IsValidUTF8(const char* text, size_t length);

/// The platform text of a C string's UTF-8; the empty text for NULL or for bytes that are not
/// valid UTF-8. Never nil.
std::string CStringToNSString(const char* text);
/// As CStringToNSString on the string's characters (all of them, NULs included).
std::string StringToNSString(const std::string& text);
/// The engine string of a platform text: its UTF-8; empty for nil or text without valid UTF-8.
std::string NSStringToString(const std::string* text);
/// From UTF-8, the empty text for NULL (the advertising SDK bridge).
std::string CreateNSString(const char* text);
/// A heap copy (malloc) of the C string, NULL for NULL; the caller frees it.
char* DuplicateCString(const char* text);

/// A preference key as the store names it: every '@' replaced by '_', then as StringToNSString.
/// So the keys "a@b" and "a_b" name the same preference.
std::string PlayerPrefsKey(const std::string& key);
