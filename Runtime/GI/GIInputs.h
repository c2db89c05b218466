#pragma once
// The surface and sky inputs of the real-time GI: the ambient colours of the render settings,
// the gamma and linear curves the GI uses, a system's albedo and emission from its
// renderers' meta passes, the fast emissive-colour change of one renderer, and the capture of
// the environment as six cube faces of linear float colour. Main thread (the device).

#include <cstdint>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Vector4f.h"

struct RadiosityData;
class ImageView;

float GIGammaToLinear(float c);
float GILinearToGamma(float c);

Vector4f GetLinearAmbientSkyColor();
Vector4f GetLinearAmbientEquatorColor();
Vector4f GetLinearAmbientGroundColor();
Vector4f GetScaledAmbientSkyColor();
Vector4f GetScaledAmbientEquatorColor();
Vector4f GetScaledAmbientGroundColor();

/// Full albedo and emission update of the system whose scene-mapping id is given.
bool UpdateSystemAlbedo(const Hash128& systemId, bool emissionEnabled, bool bothEmissiveKinds);
/// Material key = the renderer's instance hash then its system's id (32 bytes); colour in gamma.
bool SetRendererEmissiveColour(const uint8_t materialKey[32], RadiosityData* record, const Vector4f& colour);
/// resolution^2 x 6 texels of four floats (+X, -X, +Y, -Y, +Z, -Z); false on failure.
bool CaptureEnvironment(int32_t resolution, float* buffer);
/// Converts an image of format 5 (bytes) or 6 (floats) into face `face` of the buffer.
void ConvertImageToEnvironmentFace(const ImageView& image, float scale, int32_t resolution, int32_t face,
                                   float* buffer);
