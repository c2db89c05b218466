#pragma once
// The light component lives with the lighting subsystem.
#include "Runtime/Lighting/Light.h"
