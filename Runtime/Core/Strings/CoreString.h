#pragma once
// PLACEHOLDER: labelled standard strings until the engine string types land. Code may rely
// on the std::string-like interface only (construction from text, c_str, size, append,
// comparison, find, substr).

#include <string>

#include "Runtime/Core/Memory/StlAllocator.h"

using CoreString = std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemString>>;
using ScratchString = std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemTempAlloc>>;
