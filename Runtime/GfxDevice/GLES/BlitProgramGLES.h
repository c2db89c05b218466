#pragma once
// The OpenGL ES device's one built-in program: a textured full-screen triangle that copies a
// texture into the current target (the presentation path and the framebuffer state use it),
// optionally converting linear colour to sRGB.

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
class GLESDeviceServices;
struct DeviceStateGLES;

/// Output variants of the blit: 0 writes alpha 1, 1 keeps the source alpha.
enum BlitVariantGLES : int32_t { kBlitOpaque = 0, kBlitKeepAlpha = 1 };

struct BlitProgramGLES {
  GLuint program = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  GLint textureLocation = -1;
  GLint uvOffsetAndScaleLocation = -1;
  // The fixed states, created through the device on first use (none with the base services).
  const DeviceDepthState* depthState = nullptr;
  const DeviceStencilState* stencilState = nullptr;
  const DeviceBlendState* blendState = nullptr;
  const DeviceRasterState* rasterState = nullptr;
};

/// The vertex and fragment sources of the blit for a level.
std::string GetBlitVertexSource(int level);
std::string GetBlitFragmentSource(int level, int variant, bool srgbOutput);

/// Builds the program once (a second call keeps the first variant); false when no program
/// could be created.
bool BuildBlitProgram(ApiGLES& api, GLESDeviceServices& services, BlitProgramGLES& blit, int variant, bool srgbOutput);
void ReleaseBlitProgram(ApiGLES& api, BlitProgramGLES& blit);

/// Draws the texture over the current viewport; uvOffsetAndScale maps (0..1) to the source.
void Blit(BlitProgramGLES& blit, GLESDeviceServices& services, DeviceStateGLES& state, TextureID texture,
          const float uvOffsetAndScale[4]);
void BlitFull(BlitProgramGLES& blit, GLESDeviceServices& services, DeviceStateGLES& state, TextureID texture);
/// Draws a region of the source into the destination rectangle; viewport and scissor are
/// restored afterwards.
void BlitRegion(BlitProgramGLES& blit, GLESDeviceServices& services, DeviceStateGLES& state, int sourceWidth,
                int sourceHeight, TextureID texture, int x, int y, int width, int height, const RectInt& destination);
