#include "Runtime/Rendering/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Rendering/PerObjectLights.h"

namespace {

// Built-in vectors of the first light and built-in keywords of the light types.
constexpr int32_t kWorldSpaceLightPos0 = 34;
constexpr int32_t kLightColor0 = 35;
constexpr int32_t kKeywordSpot = 0;
constexpr int32_t kKeywordDirectional = 1;
constexpr int32_t kKeywordPoint = 3;
constexpr int32_t kMaxVertexLights = 4;
constexpr int32_t kMaxListLights = 8;
constexpr int32_t kMaxBlockLights = 64;

constexpr int32_t kLightSpot = 0;
constexpr int32_t kLightDirectional = 1;
constexpr int32_t kLightPoint = 2;

BuiltinShaderParamValues* DeviceValues() {
  GfxDevice* device = GetMainGfxDevice();
  return device ? &device->GetBuiltinParamValues() : nullptr;
}

/// Position (w 1) of a local light, or the negated direction (w 0) of a directional one.
Vector4f LightPositionValue(const ActiveLight& light) {
  if (light.type == kLightDirectional)
    return Vector4f(-light.direction.x, -light.direction.y, -light.direction.z, 0.0f);
  return Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
}

void SetLightTypeKeyword(PassContext& context, int32_t type) {
  context.keywords.Disable(kKeywordSpot);
  context.keywords.Disable(kKeywordDirectional);
  context.keywords.Disable(kKeywordPoint);
  context.keywords.Enable(GetForwardLightKeyword(type));
}

void WriteViewSpaceLights(int32_t count, const ActiveLight* const* lights, BuiltinShaderParamValues& values,
                          const Matrix4x4f& view) {
  for (int32_t i = 0; i < kMaxListLights; ++i) {
    if (i >= count) {
      values.SetVectorParam(kShaderVecLightColor0 + i, Vector4f(0, 0, 0, 0));
      values.SetVectorParam(kShaderVecLightPosition0 + i, Vector4f(0, 0, 1, 0));
      values.SetVectorParam(kShaderVecLightAtten0 + i, Vector4f(0, 1, 0, 0));
      values.SetVectorParam(kShaderVecSpotDirection0 + i, Vector4f(0, 0, 1, 0));
      continue;
    }
    const ActiveLight& light = *lights[i];
    const Vector4f p = LightPositionValue(light);
    Vector3f viewPosition = p.w == 0.0f ? view.MultiplyVector3(Vector3f(p.x, p.y, p.z))
                                        : view.MultiplyPoint3(Vector3f(p.x, p.y, p.z));
    values.SetVectorParam(kShaderVecLightColor0 + i, light.color);
    values.SetVectorParam(kShaderVecLightPosition0 + i, Vector4f(viewPosition.x, viewPosition.y, viewPosition.z, p.w));
    const float range = std::max(light.range, 0.0001f);
    values.SetVectorParam(kShaderVecLightAtten0 + i, Vector4f(0, 1, 25.0f / (range * range), 0));
    const Vector3f dir = view.MultiplyVector3(light.direction);
    values.SetVectorParam(kShaderVecSpotDirection0 + i, Vector4f(-dir.x, -dir.y, -dir.z, 0));
  }
}

}  // namespace

int32_t GetForwardLightKeyword(int32_t lightType) {
  switch (lightType) {
    case kLightSpot: return kKeywordSpot;
    case kLightPoint: return kKeywordPoint;
    default: return kKeywordDirectional;
  }
}

void AppendObjectLightData(dynamic_array<uint8_t>& buffer, const PerObjectLightPair* lights, int32_t count,
                           const ActiveLightList& activeLights, const VisibleNode& /*node*/,
                           const ForwardLightSetup& setup) {
  ForwardLightBlock header{};
  const ActiveLight* pixel[kMaxBlockLights];
  const ActiveLight* vertex[kMaxBlockLights];
  int32_t pixelCount = 0, vertexCount = 0;
  const bool vertexLit = (setup.flags & ForwardLightSetup::kVertexLitSubShader) != 0;
  const bool lightmapped = (setup.flags & ForwardLightSetup::kLightmapped) != 0;
  const bool hasAddPass = (setup.flags & ForwardLightSetup::kNoForwardAddPass) == 0;
  const int32_t lightCount = activeLights.GetCount();
  if (!vertexLit) std::memcpy(header.ambientSH, setup.ambientProbe, sizeof(header.ambientSH));

  for (int32_t k = 0; k < count; ++k) {
    const int32_t index = lights[k].lightIndex;
    if (index < 0 || index >= lightCount || !activeLights.lights) continue;
    const ActiveLight& light = activeLights.lights[index];
    if (vertexLit) {
      if (vertexCount < kMaxListLights) vertex[vertexCount++] = &light;
      continue;
    }
    const bool realtime = light.bakeMode == 0;
    // A realtime light on a lightmapped object does not become its main light.
    if (!header.mainLight && light.type == kLightDirectional && light.renderMode != 2 && light.isMain &&
        !(lightmapped && realtime)) {
      header.mainLight = &light;
      continue;
    }
    const bool important = light.renderMode == 1;
    const bool automatic = light.renderMode == 0;
    if (hasAddPass && pixelCount < kMaxBlockLights &&
        (important || (automatic && pixelCount < setup.pixelLightBudget))) {
      pixel[pixelCount++] = &light;
      continue;
    }
    if (lightmapped) continue;
    if (light.type != kLightDirectional && vertexCount < kMaxVertexLights) vertex[vertexCount++] = &light;
  }
  header.pixelLightCount = pixelCount;
  header.vertexLightCount = vertexCount;
  header.lastPixelLightFade = 1.0f;
  header.lastVertexLightFade = 1.0f;

  const size_t start = buffer.size();
  const size_t bytes = sizeof(header) + size_t(pixelCount + vertexCount) * sizeof(const ActiveLight*);
  buffer.resize_uninitialized(start + bytes, true);
  uint8_t* out = buffer.data() + start;
  std::memcpy(out, &header, sizeof(header));
  out += sizeof(header);
  std::memcpy(out, pixel, size_t(pixelCount) * sizeof(const ActiveLight*));
  out += size_t(pixelCount) * sizeof(const ActiveLight*);
  std::memcpy(out, vertex, size_t(vertexCount) * sizeof(const ActiveLight*));
}

void SetupForwardAddLight(const ActiveLight& light, PassContext& context, float fade) {
  SetLightTypeKeyword(context, light.type);
  BuiltinShaderParamValues* values = DeviceValues();
  if (!values) return;
  values->SetVectorParam(kWorldSpaceLightPos0, LightPositionValue(light));
  values->SetVectorParam(kLightColor0, Vector4f(light.color.x * fade, light.color.y * fade, light.color.z * fade,
                                                light.color.w * fade));
}

void SetupVertexLights(const ForwardLightBlock& block, PassContext& context) {
  BuiltinShaderParamValues* values = DeviceValues();
  if (!values) return;
  if (block.mainLight) {
    SetLightTypeKeyword(context, block.mainLight->type);
    values->SetVectorParam(kWorldSpaceLightPos0, LightPositionValue(*block.mainLight));
    values->SetVectorParam(kLightColor0, block.mainLight->color);
  } else {
    SetLightTypeKeyword(context, kLightDirectional);
    values->SetVectorParam(kWorldSpaceLightPos0, Vector4f(0, 0, 1, 0));
    values->SetVectorParam(kLightColor0, Vector4f(0, 0, 0, 0));
  }
  GfxDevice* device = GetMainGfxDevice();
  WriteViewSpaceLights(std::min(block.vertexLightCount, kMaxVertexLights), block.GetVertexLights(), *values,
                       device->GetViewMatrix());
  if (block.vertexLightCount > 0) {
    const int32_t last = std::min(block.vertexLightCount, kMaxVertexLights) - 1;
    Vector4f color = values->GetVectorParam(kShaderVecLightColor0 + last);
    const float f = block.lastVertexLightFade;
    values->SetVectorParam(kShaderVecLightColor0 + last, Vector4f(color.x * f, color.y * f, color.z * f, color.w * f));
  }
}

void SetupVertexLightsFromList(int32_t count, const ActiveLight* const* lights, PassContext& /*context*/) {
  BuiltinShaderParamValues* values = DeviceValues();
  if (!values) return;
  WriteViewSpaceLights(std::clamp(count, 0, kMaxListLights), lights, *values, GetMainGfxDevice()->GetViewMatrix());
}

void SetupVertexLightsViewSpace(int32_t count, const ActiveLight* const* lights, PassContext& context) {
  SetupVertexLightsFromList(count, lights, context);
}

void SetScissorFromViewportRect(const Rectf& normalized, const Rectf& renderRect, GfxDevice& device) {
  const float x0 = renderRect.x + normalized.x * renderRect.width;
  const float y0 = renderRect.y + normalized.y * renderRect.height;
  const float x1 = x0 + normalized.width * renderRect.width;
  const float y1 = y0 + normalized.height * renderRect.height;
  RectInt rect;
  rect.x = int32_t(std::floor(x0));
  rect.y = int32_t(std::floor(y0));
  rect.width = std::max(0, int32_t(std::ceil(x1)) - rect.x);
  rect.height = std::max(0, int32_t(std::ceil(y1)) - rect.y);
  device.SetScissorRect(rect);
}

void SetOrDisableScissor(bool enabled, const RectInt& rect, GfxDevice& device) {
  if (enabled) {
    device.SetScissorRect(rect);
  } else {
    device.DisableScissor();
  }
}
