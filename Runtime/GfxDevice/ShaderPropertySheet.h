#pragma once
// Property ids and sheets live with the shader values, below the device
// (Runtime/ShaderValues/); the device reads them.
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
