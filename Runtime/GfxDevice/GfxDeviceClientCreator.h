#pragma once
// The device creator of the non-direct path: CreateGfxDeviceClientOrReal (GfxDeviceSetup.h)
// hands every flag combination without kGfxCreateDirect to the device client's creator once
// the threaded device library has installed it; without one it logs and answers null.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

using GfxDeviceClientCreator = GfxDevice* (*)(RendererType renderer, uint32_t flags);
void SetGfxDeviceClientCreator(GfxDeviceClientCreator creator);
