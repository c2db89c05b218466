/*
 * Sorts an object's scored lights into a compact byte block, then turns such blocks or plain light
 * lists into device values, keywords and textures for a pass. AppendObjectLightData runs first and
 * stores pointers into the active light array, so that array must stay in place until the blocks
 * have been read. SetupVertexLights consumes a whole block, SetupForwardAddLight one light with a
 * fade, and the list variants bypass blocks and work in view space. The set-up functions share two
 * pieces of state: the main device's built-in values and the keywords and properties of the
 * PassContext, both of which keep earlier contents wherever a function does not write.
 */
#include "Runtime/Rendering/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

// Built-in vectors of the first light and built-in keywords of the light types.
constexpr int32_t kWorldSpaceLightPos0 = 34;
constexpr int32_t kLightColor0 = 35;
constexpr int32_t kLightPosX0 = 75;
constexpr int32_t kLightPosY0 = 76;
constexpr int32_t kLightPosZ0 = 77;
constexpr int32_t kLightAtten4 = 78;
constexpr int32_t kLightMatrix0 = 14;
constexpr int32_t kVertexLightParams = 32;
// The five light-type keywords must stay consecutive, spot first and point cookie last:
// SetLightKeywords and SetupVertexLightsViewSpace clear them with a loop over that range.
constexpr int32_t kKeywordSpot = 0;
constexpr int32_t kKeywordDirectional = 1;
constexpr int32_t kKeywordDirectionalCookie = 2;
constexpr int32_t kKeywordPoint = 3;
constexpr int32_t kKeywordPointCookie = 4;
constexpr int32_t kKeywordVertexLightOn = 24;
// Four, because SetupVertexLights packs one light into each component of a Vector4f.
constexpr int32_t kMaxVertexLights = 4;
constexpr int32_t kMaxListLights = 8;
constexpr int32_t kMaxBlockLights = 64;

// Values compared with ActiveLight::type. Other types match none of the three and take the default
// branches.
constexpr int32_t kLightSpot = 0;
constexpr int32_t kLightDirectional = 1;
constexpr int32_t kLightPoint = 2;

// Null without a main device; callers then skip the built-in values.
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

// Writes all eight slots whatever the count, so lights of an earlier call cannot linger. An unused
// slot gets a black colour and a forward position; its spot direction and attenuation are left as
// they were.
void WriteViewSpaceLights(int32_t count, const ActiveLight* const* lights, BuiltinShaderParamValues& values,
                          const Matrix4x4f& view) {
  constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
  for (int32_t i = 0; i < kMaxListLights; ++i) {
    if (i >= count) {
      values.SetVectorParam(kShaderVecLightColor0 + i, Vector4f(0, 0, 0, 0));
      values.SetVectorParam(kShaderVecLightPosition0 + i, Vector4f(0, 0, 1, 0));
      continue;
    }
    const ActiveLight& light = *lights[i];
    const Vector4f p = LightPositionValue(light);
    // A w of 0 marks a direction, which the view matrix may only rotate; a w of 1 marks a point,
    // which it must also translate.
    Vector3f viewPosition =
        p.w == 0.0f ? view.MultiplyVector3(Vector3f(p.x, p.y, p.z)) : view.MultiplyPoint3(Vector3f(p.x, p.y, p.z));
    values.SetVectorParam(kShaderVecLightColor0 + i, light.color);
    values.SetVectorParam(kShaderVecLightPosition0 + i, Vector4f(viewPosition.x, viewPosition.y, viewPosition.z, p.w));
    // The floor keeps the division below finite for a range of 0. A range of 10 gives 25 / 100 =
    // 0.25, so at the full range the attenuation is 1 / (1 + 0.25 * 100) = 1/26.
    const float range = std::max(light.range, 0.0001f);
    const float quadratic = 25.0f / (range * range);
    if (light.type == kLightSpot && light.spotAngle > 0.0f) {
      const Vector3f dir = view.MultiplyVector3(light.direction);
      values.SetVectorParam(kShaderVecSpotDirection0 + i, Vector4f(-dir.x, -dir.y, -dir.z, 0));
      // spotAngle is the full cone angle in degrees, so c2 is the cosine at the cone's edge and c4
      // the cosine halfway to it. For 60 degrees they are cos 30 = 0.866 and cos 15 = 0.966, and
      // the scale 1 / (c4 - c2) is about 10. Equal cosines would divide by zero, hence the
      // fallback of 1.
      const float t = light.spotAngle * kDegToRad;
      const float c2 = std::cos(t * 0.5f), c4 = std::cos(t * 0.25f);
      values.SetVectorParam(kShaderVecLightAtten0 + i,
                            Vector4f(c2, c4 != c2 ? 1.0f / (c4 - c2) : 1.0f, quadratic, light.range * light.range));
    } else {
      values.SetVectorParam(kShaderVecSpotDirection0 + i, Vector4f(0, 0, 1, 0));
      values.SetVectorParam(kShaderVecLightAtten0 + i, Vector4f(-1, 1, quadratic, light.range * light.range));
    }
  }
}

}  // namespace

// Cookies are not considered here, and every type other than spot and point yields the directional
// keyword.
int32_t GetForwardLightKeyword(int32_t lightType) {
  switch (lightType) {
    case kLightSpot: return kKeywordSpot;
    case kLightPoint: return kKeywordPoint;
    default: return kKeywordDirectional;
  }
}

// The input is a ratio of squares, so the fade start of 0.64 lies at 80% of the range. For x =
// 0.82 the base value 1 / 21.5 = 0.0465 is halved, as 0.18 / 0.36 of the fade has passed, giving
// about 0.023.
float LightAttenuationNormalized(float x) {
  const float a = 1.0f / (1.0f + 25.0f * x);
  constexpr float kFadeStart = 0.8f * 0.8f;
  if (x < kFadeStart) return a;
  if (x > 1.0f) return 0.0f;
  return a * (1.0f - (x - kFadeStart) / (1.0f - kFadeStart));
}

// Has no cut-off, unlike LightAttenuationNormalized: at the range it is still 1/26, and it stays
// above zero beyond, so distant lights can still be ordered. The range must not be 0.
float LightAttenuationAtDistanceSq(float distanceSq, float range) {
  return 1.0f / (1.0f + 25.0f * distanceSq / (range * range));
}

float GetLightRenderModeBias(int32_t renderMode) {
  // Indexed by render mode; AppendObjectLightData treats mode 1 as always per pixel and mode 2 as
  // never. The step of 1000 equals the span at which BorderFade stops blending.
  static constexpr float kBias[4] = {0.0f, 1000.0f, -1000.0f, 0.0f};
  return renderMode >= 0 && renderMode < 4 ? kBias[renderMode] : 0.0f;
}

namespace {

/// The light's colour times its intensity in linear space.
Vector3f LinearColor(const ActiveLight& light) {
  return Vector3f(light.linearColor.x, light.linearColor.y, light.linearColor.z);
}

/// Folds the light into the object's ambient harmonics with the weight.
void AddLightToSH(const VisibleNode& node, const ActiveLight& light, float* ambient, float weight) {
  // ambient must hold the 27 floats of the harmonics; they are copied into a temporary, added to
  // and copied back. Uses the linear colour, unlike the device set-up, which writes light.color.
  Vector3f direction, color = LinearColor(light);
  if (light.type == kLightDirectional) {
    direction = -light.direction;
  } else {
    const Vector3f v = light.position - node.transform.worldAABB.GetCenter();
    const float length = Magnitude(v);
    // A light at the centre of the bounds has no direction; the zero vector avoids dividing by a
    // zero length.
    direction = length > 1e-5f ? v / length : Vector3f(0, 0, 0);
    const float e = SqrMagnitude(node.transform.worldAABB.GetExtent());
    const float d = SqrMagnitude(v);
    const float r = light.range * light.range;
    // The distance is never taken as less than the object's own extent, so a light inside large
    // bounds does not count at full strength for the whole object. Bounds larger than the range
    // dim it further: with range 10, squared extent 400 and squared distance 100, a is 1/101 and
    // is then scaled by 100/400, to about 0.0025.
    float a = 1.0f / (1.0f + 25.0f / r * std::max(d, e));
    if (e > r) a *= r / e;
    color = color * a;
  }
  SphericalHarmonicsL2 sh;
  std::memcpy(sh.sh, ambient, sizeof(sh.sh));
  sh.AddDirectionalLight(direction, color * weight);
  std::memcpy(ambient, sh.sh, sizeof(sh.sh));
}

// Gives the position of entry g's score between its two neighbours, so a light has faded to 0 by
// the time the next one overtakes it and the swap does not pop. Scores 10, 7, 6 give (7 - 6) /
// 4.001, about 0.25. Without a neighbour on both sides there is no fade.
float BorderFade(const PerObjectLightPair* list, int32_t count, int32_t g) {
  if (g < 1 || g >= count - 1) return 1.0f;
  const float span = list[g - 1].score - list[g + 1].score;
  // Written as a negation so that a NaN span also ends in no fade.
  if (!(span < 1000.0f)) return 1.0f;
  // The small addend keeps three equal scores from dividing zero by zero; they give 0.
  return std::clamp((list[g].score - list[g + 1].score) / (span + 0.001f), 0.0f, 1.0f);
}

}  // namespace

// Filters the scored lights, hands each to a category in score order, blends the light at the
// budget's edge, and appends the result. The input must be sorted by descending score, since
// budget, vertex slots and fades all follow that order.
void AppendObjectLightData(dynamic_array<uint8_t>& buffer, const PerObjectLightPair* lights, int32_t count,
                           const ActiveLightList& activeLights, const VisibleNode& node,
                           const ForwardLightSetup& setup) {
  ForwardLightBlock header{};
  header.lastPixelLightFade = 1.0f;
  header.lastVertexLightFade = 1.0f;
  const ActiveLight* pixel[kMaxBlockLights];
  const ActiveLight* vertex[kMaxBlockLights + 1];
  int32_t pixelCount = 0, vertexCount = 0;
  const bool vertexLit = (setup.flags & ForwardLightSetup::kVertexLitSubShader) != 0;
  const bool lightmapped = (setup.flags & ForwardLightSetup::kLightmapped) != 0;
  const bool noAddPass = (setup.flags & ForwardLightSetup::kNoForwardAddPass) != 0;
  const int32_t lightCount = activeLights.lights ? activeLights.GetCount() : 0;
  const uint32_t layer = node.renderer ? node.renderer->GetLayer() : 0u;
  const bool probes = !vertexLit && node.renderer &&
                      RendererUsesLightProbes(*node.renderer, setup.lightProbePassFlag, setup.lightProbeFlags);

  // The valid entries; lights kept only because they are near the view are not drawn per
  // object unless the object is vertex-lit.
  PerObjectLightPair list[kMaxBlockLights];
  // Filtering keeps the order but closes the gaps, so later indices such as border refer to this
  // list and not to the lights argument.
  int32_t n = 0;
  for (int32_t k = 0; k < count && n < kMaxBlockLights; ++k) {
    const int32_t index = lights[k].lightIndex;
    if (index < 0 || index >= lightCount) continue;
    if (!vertexLit && activeLights.lights[index].offScreen) continue;
    list[n++] = lights[k];
  }

  if (vertexLit) {
    // Vertex-lit objects take up to eight lights in score order and nothing else: main light stays
    // null, ambient stays zero and both fades stay 1.
    for (int32_t k = 0; k < n && vertexCount < kMaxListLights; ++k)
      vertex[vertexCount++] = &activeLights.lights[list[k].lightIndex];
  } else {
    // Points into the active array, which lets the loop below recognise this light by its address.
    const ActiveLight* cameraMain = activeLights.hasMainLight && lightCount > 0 ? &activeLights.lights[0] : nullptr;
    if (cameraMain && (cameraMain->cullingMask & (1u << (layer & 31))) && !cameraMain->hasCookie &&
        !(probes && cameraMain->bakeType == 1))
      header.mainLight = cameraMain;
    if (probes) {
      std::memset(header.ambientSH, 0, sizeof(header.ambientSH));
    } else {
      std::memcpy(header.ambientSH, setup.ambientProbe, sizeof(header.ambientSH));
    }
    int32_t border = -1;
    for (int32_t i = 0; i < n; ++i) {
      const ActiveLight& light = activeLights.lights[list[i].lightIndex];
      const bool realtimeOnLightmap = lightmapped && light.bakeType == 0;
      if (&light == cameraMain && !realtimeOnLightmap && header.mainLight) continue;
      if (!header.mainLight && light.type == kLightDirectional && light.renderMode != 2 && !light.hasCookie &&
          !realtimeOnLightmap) {
        header.mainLight = &light;
        continue;
      }
      // Important lights ignore the budget but use it up. With a budget of 2, three important
      // lights all go per pixel and no automatic one follows; with one important light, a single
      // automatic light still fits.
      const bool isPixel = !noAddPass && pixelCount < kMaxBlockLights &&
                           (light.renderMode == 1 || (light.renderMode == 0 && pixelCount < setup.pixelLightBudget));
      if (isPixel) {
        pixel[pixelCount++] = &light;
        // Only an automatic light that fills the budget exactly becomes the border. When important
        // lights fill it, nothing fades.
        if (pixelCount == setup.pixelLightBudget && light.renderMode != 1) border = i;
        continue;
      }
      // Lightmapped objects receive neither vertex lights nor harmonics from the lights left over.
      if (lightmapped) continue;
      // The vertex arrays hold positions and ranges, which a directional light lacks, so it goes
      // into the harmonics whatever slots are free.
      if (light.type == kLightDirectional) {
        AddLightToSH(node, light, header.ambientSH, 1.0f);
      } else if (vertexCount < kMaxVertexLights) {
        vertex[vertexCount++] = &light;
      } else {
        AddLightToSH(node, light, header.ambientSH, 1.0f);
      }
    }
    int32_t last = pixelCount + vertexCount - 1;
    // The border light (the last one the budget allowed) fades out per pixel and in per vertex.
    if (border >= 1 && border < n - 1 && list[border - 1].score - list[border + 1].score < 1000.0f) {
      const float f = BorderFade(list, n, border);
      header.lastPixelLightFade = f;
      // Lightmapped objects have no vertex or harmonic share to take up the remainder, so there
      // the border light just fades per pixel.
      if (!lightmapped) {
        const ActiveLight& light = activeLights.lights[list[border].lightIndex];
        if (light.type == kLightDirectional) {
          AddLightToSH(node, light, header.ambientSH, 1.0f - f);
        } else {
          const int32_t oldCount = vertexCount;
          // Frees slot 0 for the border light, to which SetupVertexLights gives the weight 1 - f:
          // 0.25 per pixel leaves 0.75 per vertex. With four slots taken, A B C D becomes X A B C
          // and D leaves the block.
          for (int32_t k = std::min(vertexCount, kMaxVertexLights - 1); k > 0; --k) vertex[k] = vertex[k - 1];
          vertex[0] = &light;
          if (oldCount < kMaxVertexLights) {
            ++vertexCount;
          } else {
            last = pixelCount + oldCount - 2;
          }
        }
      }
    }
    if (vertexCount >= 1) header.lastVertexLightFade = BorderFade(list, n, last);
    if (probes) {
      // If the probe lookup fails, the harmonics keep just the lights folded in above.
      float sh[27];
      if (GetRendererLightProbeSH(*node.renderer, node.transform.worldAABB.GetCenter(), sh))
        for (int k = 0; k < 27; ++k) header.ambientSH[k] += sh[k];
    }
  }
  header.pixelLightCount = pixelCount;
  header.vertexLightCount = vertexCount;

  // The layout must match the accessors of ForwardLightBlock: header, pixel pointers, vertex
  // pointers. Growing the buffer may move it, so the write pointer is taken after the resize, and
  // callers should remember a block by its offset rather than its address.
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

void SetLightKeywords(const ActiveLight& light, PassContext& context) {
  for (int32_t k = kKeywordSpot; k <= kKeywordPointCookie; ++k) context.keywords.Disable(k);
  switch (light.type) {
    case kLightSpot: context.keywords.Enable(kKeywordSpot); break;
    case kLightPoint: context.keywords.Enable(light.hasCookie ? kKeywordPointCookie : kKeywordPoint); break;
    case kLightDirectional:
      context.keywords.Enable(light.hasCookie ? kKeywordDirectionalCookie : kKeywordDirectional);
      break;
    default: break;
  }
}

// A zero id, an object that does not resolve or a texture without a source leaves the property
// sheet untouched, so a texture set earlier stays bound.
void BindLightTexture(const ActiveLight& light, PassContext& context) {
  if (light.lightTexture == 0) return;
  Object* texture = PPtr<Object>(light.lightTexture).Dereference();
  ShaderTextureSource source;
  if (!texture || !GetCameraServices().GetShaderTextureSource(*texture, source)) return;
  static const int32_t s_LightTexture0 = FastPropertyName::IdForName("_LightTexture0");
  context.properties.SetTexture(s_LightTexture0, &source);
}

// Builds a matrix that takes world positions into the light's space and then scales them. out is
// written only when the result is true.
bool CalculateLightMatrix(const ActiveLight& light, Matrix4x4f& out) {
  // A range of 0 gives a zero scale instead of a division by zero.
  const float inv = light.range > 0.0f ? 1.0f / light.range : 0.0f;
  Matrix4x4f m;
  if (light.type == kLightPoint) {
    m.SetScale(Vector3f(inv, inv, inv));
  } else if (light.type == kLightSpot) {
    Matrix4x4f p(Matrix4x4f::kInitIdentity), scale;
    // Makes w depend on z alone, so that dividing by w projects the cone. With a cotangent of 1, w
    // is 2z and a point at x = z lands on 0.5.
    p.Get(3, 2) = 2.0f / light.spotCotangent;
    p.Get(3, 3) = 0.0f;
    scale.SetScale(Vector3f(inv, inv, inv));
    m = p * scale;
  } else if (light.type == kLightDirectional && light.hasCookie) {
    const float c = light.cookieSize > 0.0f ? 1.0f / light.cookieSize : 0.0f;
    Matrix4x4f t, scale;
    // Puts the light's axis in the middle of the cookie. With a cookie size of 10, x = -5 maps to
    // 0 and x = 5 to 1; depth is flattened, as it does not matter to the projection.
    t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    scale.SetScale(Vector3f(c, c, 0.0f));
    m = t * scale;
  } else {
    return false;
  }
  out = m * light.worldToLight;
  return true;
}

// Keywords and texture go into the context even without a device. For a light that has no matrix,
// the matrix of an earlier light stays in place.
void SetupForwardAddLight(const ActiveLight& light, PassContext& context, float fade) {
  SetLightKeywords(light, context);
  BindLightTexture(light, context);
  BuiltinShaderParamValues* values = DeviceValues();
  if (!values) return;
  values->SetVectorParam(kWorldSpaceLightPos0, LightPositionValue(light));
  Matrix4x4f matrix;
  if (CalculateLightMatrix(light, matrix)) values->SetMatrixParam(kLightMatrix0, matrix);
  values->SetVectorParam(
      kLightColor0, Vector4f(light.color.x * fade, light.color.y * fade, light.color.z * fade, light.color.w * fade));
}

void SetupVertexLights(const ForwardLightBlock& block, PassContext& context) {
  BuiltinShaderParamValues* values = DeviceValues();
  if (!values) return;
  // A vertex-lit block can hold eight lights; just the first four are used here.
  const int32_t count = std::min(block.vertexLightCount, kMaxVertexLights);
  if (count > 0) {
    // Stored by component instead of by light: x holds the x positions of all four lights, and so
    // on. Unused lanes keep position 0 and attenuation 1, and their colour is set to black.
    Vector4f x(0, 0, 0, 0), y(0, 0, 0, 0), z(0, 0, 0, 0), atten(1, 1, 1, 1);
    for (int32_t i = 0; i < kMaxVertexLights; ++i) {
      if (i >= count) {
        values->SetVectorParam(kShaderVecLightColor0 + i, Vector4f(0, 0, 0, 0));
        continue;
      }
      const ActiveLight& light = *block.GetVertexLights()[i];
      float fade = 1.0f;
      const bool firstFaded = i == 0 && block.lastPixelLightFade != 1.0f;
      if (firstFaded) fade = 1.0f - block.lastPixelLightFade;
      // When the first light is also the last, the complement of the pixel fade takes precedence
      // over the vertex fade.
      if (i == count - 1 && !firstFaded) fade = block.lastVertexLightFade;
      values->SetVectorParam(kShaderVecLightColor0 + i, light.color * fade);
      (&x.x)[i] = light.position.x;
      (&y.x)[i] = light.position.y;
      (&z.x)[i] = light.position.z;
      const float range = std::max(light.range, 0.0001f);
      (&atten.x)[i] = 25.0f / (range * range);
    }
    values->SetVectorParam(kLightPosX0, x);
    values->SetVectorParam(kLightPosY0, y);
    values->SetVectorParam(kLightPosZ0, z);
    values->SetVectorParam(kLightAtten4, atten);
    context.keywords.Enable(kKeywordVertexLightOn);
  } else {
    // The arrays are not cleared on this path; the disabled keyword is what marks them as unused.
    context.keywords.Disable(kKeywordVertexLightOn);
  }
  if (const ActiveLight* main = block.mainLight) {
    values->SetVectorParam(kWorldSpaceLightPos0,
                           Vector4f(-main->direction.x, -main->direction.y, -main->direction.z, 0));
    Matrix4x4f matrix;
    if (CalculateLightMatrix(*main, matrix)) values->SetMatrixParam(kLightMatrix0, matrix);
    SetLightKeywords(*main, context);
    BindLightTexture(*main, context);
    values->SetVectorParam(kLightColor0, main->color);
  } else {
    // Black overwrites the colour of an earlier object's main light. Its position, matrix and
    // light-type keywords are not reset.
    values->SetVectorParam(kLightColor0, Vector4f(0, 0, 0, 0));
  }
}

// Folds each light's fade into the colour of a local copy, leaving the shared active lights
// unchanged. The view-space writer does not read the fade itself, so it is applied once.
void SetupVertexLightsFromList(int32_t count, const ActiveLight* const* lights, PassContext& context) {
  const ActiveLight* faded[kMaxListLights];
  ActiveLight copies[kMaxListLights];
  const int32_t n = std::clamp(count, 0, kMaxListLights);
  for (int32_t i = 0; i < n; ++i) {
    copies[i] = *lights[i];
    copies[i].lightData = nullptr;
    copies[i].color = Vector4f(lights[i]->color.x * lights[i]->fade, lights[i]->color.y * lights[i]->fade,
                               lights[i]->color.z * lights[i]->fade, 1.0f);
    faded[i] = &copies[i];
  }
  SetupVertexLightsViewSpace(n, faded, context);
}

// Reads the view matrix from the device, so that must be set before the call. Keywords are updated
// even when no device exists.
void SetupVertexLightsViewSpace(int32_t count, const ActiveLight* const* lights, PassContext& context) {
  BuiltinShaderParamValues* values = DeviceValues();
  const int32_t n = std::clamp(count, 0, kMaxListLights);
  if (values) {
    GfxDevice* device = GetMainGfxDevice();
    WriteViewSpaceLights(n, lights, *values, device->GetViewMatrix());
    values->SetVectorParam(kVertexLightParams, Vector4f(float(n), 0, 1, 0));
  }
  // One keyword has to serve the whole list: a single spot among seven point lights selects the
  // spot variant. A list that is empty or purely directional leaves all five off.
  bool anySpot = false, anyLocal = false;
  for (int32_t i = 0; i < n; ++i) {
    anySpot |= lights[i]->type == kLightSpot;
    anyLocal |= lights[i]->type != kLightDirectional;
  }
  for (int32_t k = kKeywordSpot; k <= kKeywordPointCookie; ++k) context.keywords.Disable(k);
  if (anySpot) {
    context.keywords.Enable(kKeywordSpot);
  } else if (anyLocal) {
    context.keywords.Enable(kKeywordPoint);
  }
}

void SetScissorFromViewportRect(const Rectf& normalized, const Rectf& renderRect, GfxDevice& device) {
  const float x0 = renderRect.x + normalized.x * renderRect.width;
  const float y0 = renderRect.y + normalized.y * renderRect.height;
  const float x1 = x0 + normalized.width * renderRect.width;
  const float y1 = y0 + normalized.height * renderRect.height;
  // Rounds the low edges down and the high edges up so that partly covered pixels stay inside.
  // Edges at 25.25 and 75.75 give x = 25 and width 76 - 25 = 51. A negative size becomes an empty
  // rectangle.
  RectInt rect;
  rect.x = int32_t(std::floor(x0));
  rect.y = int32_t(std::floor(y0));
  rect.width = std::max(0, int32_t(std::ceil(x1)) - rect.x);
  rect.height = std::max(0, int32_t(std::ceil(y1)) - rect.y);
  device.SetScissorRect(rect);
}

// The rectangle is read only when enabled is true, so its contents do not matter for a saved state
// that was off.
void SetOrDisableScissor(bool enabled, const RectInt& rect, GfxDevice& device) {
  if (enabled) {
    device.SetScissorRect(rect);
  } else {
    device.DisableScissor();
  }
}
