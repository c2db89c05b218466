#pragma once
// Small services of the player core: the runtime platform number, the two-letter code of a
// system language, the shader property id of a managed string and in-place ASCII lower-casing.

#include <cstdint>
#include <string>

/// The platform number scripts and reports see: the handheld player's (8) on every host, so the
/// game's platform branches stay the same on Linux.
int32_t GetRuntimePlatform();
/// "" for values outside the table (negative ones included).
const char* GetSystemLanguageCode(int32_t language);
/// 'A'-'Z' become 'a'-'z'; every other byte stays.
void ToLowerASCII(std::string& text);
