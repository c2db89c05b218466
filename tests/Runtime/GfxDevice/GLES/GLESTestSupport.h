#pragma once
// Shared helpers of the OpenGL ES tests, each in its own header:
// - GLESContextTest.h: fixtures with a real Mesa context current, and read-back helpers;
// - ContextReport.h: what the context reports, overridden on top of the real context;
// - RecordingGL.h: the GL double that records every call, and RecordedApi over it.

#include "tests/Runtime/GfxDevice/GLES/ContextReport.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"
