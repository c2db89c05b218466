#pragma once
// Global managers of the first start-up phase: the quality settings (slot 11) and the run-on-load
// method manager (slot 19), each in its own header. The player, input and build settings have their own headers.

#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
