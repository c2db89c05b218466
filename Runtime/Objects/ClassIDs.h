#pragma once
// Class ids of the engine classes of this build, as k<Name>ClassID (from ClassList.txt).

#include <cstdint>

enum : int32_t {
#define VELTO_CLASS(id, name, base, isAbstract, reserved, here) k##name##ClassID = id,
#include "Runtime/Objects/ClassList.inc"
#undef VELTO_CLASS
};

/// Class ids 0 to kClassIDCount - 1 take part in the constant-time derived-from test.
constexpr int32_t kClassIDCount = 327;
/// Class ids fit the 11 class-id bits of an object's packed word.
constexpr int32_t kMaxClassIDs = 2048;
