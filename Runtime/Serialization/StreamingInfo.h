#pragma once
// A large payload kept outside the object data: a byte range of another file.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

struct StreamingInfo {
  uint32_t offset = 0;
  uint32_t size = 0;
  CoreString path;
};
