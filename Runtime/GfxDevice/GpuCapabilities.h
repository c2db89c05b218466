#pragma once
// The capability record lives with the shader values, below the device
// (Runtime/ShaderValues/GpuCapabilities.h); the device fills it.
#include "Runtime/ShaderValues/GpuCapabilities.h"
