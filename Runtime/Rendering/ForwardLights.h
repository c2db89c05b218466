#pragma once
// The forward lights of one object as the forward path draws them: the light block appended
// per record (ambient harmonics, main light, pixel and vertex lights with the fades of the
// border lights) and the device set-up of those lights for a pass. The block takes at most one
// main directional light, the important and budgeted automatic lights per pixel, up to four
// spot or point lights per vertex and folds the rest into the ambient harmonics; the light that
// used up the budget fades out per pixel and in as the first vertex light when its neighbours'
// keys lie close together. An object lit by light probes starts from zero ambient, keeps a
// mixed main light out, and gets its probe lighting added last.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ActiveLight;
struct ActiveLightList;
struct PassContext;
struct PerObjectLightPair;
struct VisibleNode;
class GfxDevice;

/// The header of a light block in the forward path's byte buffer, followed by `pixelLightCount`
/// then `vertexLightCount` light pointers.
struct ForwardLightBlock {
  float ambientSH[27];
  const ActiveLight* mainLight;
  int32_t pixelLightCount;
  int32_t vertexLightCount;
  /// The fade of the last pixel light (1 - it is the first vertex light's); 1 for none.
  float lastPixelLightFade;
  /// The fade of the last vertex light; 1 for none.
  float lastVertexLightFade;

  const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
  const ActiveLight* const* GetPixelLights() const { return GetLights(); }
  const ActiveLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
};

/// What every record's light block is chosen with (one per forward call).
struct ForwardLightSetup {
  enum : uint8_t {
    kLightmapped = 1,
    kVertexLitSubShader = 2,
    kNoForwardAddPass = 4,
    kHasGIProbeSets = 8,
    kHasGISystems = 16,
  };
  uint8_t flags = 0;
  int32_t pixelLightBudget = 0;
  float ambientProbe[27] = {};
  /// The pass's light-probe flags: 1 when probes can be blended (objects of usage 1), bit 0
  /// of the second when single probes exist (usage 2).
  int32_t lightProbePassFlag = 0;
  uint32_t lightProbeFlags = 0;
};

/// 1 / (1 + 25 x) for the squared distance over the squared range x, fading linearly to 0
/// between 0.64 and 1.
float LightAttenuationNormalized(float x);
/// 1 / (1 + 25 distanceSq / range^2): the sort key's distance factor.
float LightAttenuationAtDistanceSq(float distanceSq, float range);
/// +1000 for important lights, -1000 for not important ones, else 0.
float GetLightRenderModeBias(int32_t renderMode);

/// Appends the object's light block for its scored lights (highest first; indices into the
/// active lights) to `buffer`.
void AppendObjectLightData(dynamic_array<uint8_t>& buffer, const PerObjectLightPair* lights, int32_t count,
                           const ActiveLightList& activeLights, const VisibleNode& node,
                           const ForwardLightSetup& setup);

/// The light-type keywords of the light ("SPOT", "DIRECTIONAL" or "DIRECTIONAL_COOKIE",
/// "POINT" or "POINT_COOKIE"; none for area lights), the others of the five cleared.
void SetLightKeywords(const ActiveLight& light, PassContext& context);
/// The light's cookie and attenuation space: false (nothing written) for a directional light
/// without a cookie and for area lights.
bool CalculateLightMatrix(const ActiveLight& light, Matrix4x4f& out);

/// Binds the light's "_LightTexture0" (cookie, attenuation or scene spot cookie) in the pass's
/// sheet when it has one.
void BindLightTexture(const ActiveLight& light, PassContext& context);
/// One additive light: its position (w 0 for a directional light: its negated direction) and
/// colour times the fade into the built-in values, and its light-type keyword.
void SetupForwardAddLight(const ActiveLight& light, PassContext& context, float fade);
/// The block's main light into the first light values and its vertex lights into the built-in
/// light arrays (attenuation 25 / range^2, the last one faded).
void SetupVertexLights(const ForwardLightBlock& block, PassContext& context);
/// Up to eight lights of the list into the built-in light arrays (view space).
void SetupVertexLightsFromList(int32_t count, const ActiveLight* const* lights, PassContext& context);
/// With a count of 0 clears the built-in light arrays.
void SetupVertexLightsViewSpace(int32_t count, const ActiveLight* const* lights, PassContext& context);
/// Scissors the device to the normalised rectangle within the render rectangle (pixels).
void SetScissorFromViewportRect(const Rectf& normalized, const Rectf& renderRect, GfxDevice& device);
/// Restores a saved scissor state.
void SetOrDisableScissor(bool enabled, const RectInt& rect, GfxDevice& device);

/// The light-type keywords of the forward additive passes (created on first use).
int32_t GetForwardLightKeyword(int32_t lightType);
