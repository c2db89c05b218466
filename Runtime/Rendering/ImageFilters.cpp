#include "Runtime/Rendering/ImageFilters.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/EffectGeometry.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

ImageFilterRunState s_RunState;
int32_t s_BlitMaterial = 0;
bool s_ReportedUnusable = false;

int32_t MainTexId() {
  static const int32_t id = FastPropertyName::IdForName("_MainTex");
  return id;
}

int32_t ComponentIndexOf(Object* context) {
  Component* component = dynamic_object_cast<Component>(context);
  GameObject* gameObject = component ? component->GetGameObjectPtr() : nullptr;
  return gameObject ? gameObject->GetComponentIndex(component) : -1;
}

bool RenderTexturesUsable() {
  const GpuCapabilities& caps = GetGpuCapabilities();
  return caps.hasRenderTextures && caps.npotSupportRT != kNPOTNone;
}

Object* AcquireTemporary(bool withDepth, bool hdr, int32_t antiAliasing) {
  GfxDevice* device = GetMainGfxDevice();
  TemporaryRenderTextureRequest request;
  request.depthBuffer = withDepth ? 2 : 0;
  request.format = device ? (hdr ? device->GetDefaultHdrTargetFormat() : device->GetDefaultTargetFormat()) : 0;
  request.antiAliasing = antiAliasing;
  request.name = "ImageEffects Temp";
  return GetCameraServices().AcquireTemporaryRenderTexture(request);
}

void ReleaseTemporary(Object*& texture) {
  if (texture) GetCameraServices().ReleaseTemporaryRenderTexture(*texture);
  texture = nullptr;
}

}  // namespace

const ImageFilterRunState& GetImageFilterRunState() { return s_RunState; }

ImageFilters::~ImageFilters() { ReleaseTemporaries(); }

void ImageFilters::AddImageFilter(const ImageFilter& filter) {
  dynamic_array<ImageFilter>& list = filter.afterOpaque ? m_AfterOpaque : m_Final;
  const int32_t index = ComponentIndexOf(filter.context);
  // After the last filter whose component comes no later; filters of one component keep the
  // order they were added in.
  size_t position = 0;
  for (size_t i = list.size(); i > 0; --i)
    if (ComponentIndexOf(list[i - 1].context) <= index) {
      position = i;
      break;
    }
  list.insert(list.begin() + position, filter);
}

void ImageFilters::RemoveImageFilter(Object* context, ImageFilterFunction callback) {
  for (dynamic_array<ImageFilter>* list : {&m_AfterOpaque, &m_Final})
    for (size_t i = list->size(); i > 0; --i)
      if ((*list)[i - 1].context == context && (*list)[i - 1].callback == callback)
        list->erase(list->begin() + (i - 1));
}

bool ImageFilters::AnyAfterOpaqueConvertsToLDR() const {
  for (const ImageFilter& filter : m_AfterOpaque)
    if (filter.convertsToLDR) return true;
  return false;
}

void ImageFilters::Prepare(bool force, bool hdr, int32_t antiAliasing) {
  if (IsEmpty() && !force) return;
  if (!RenderTexturesUsable()) {
    if (!s_ReportedUnusable)
      ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
    s_ReportedUnusable = true;
    return;
  }
  ReleaseTemporaries();
  m_TemporaryA = AcquireTemporary(true, hdr, antiAliasing);
  m_TemporaryB = AcquireTemporary(false, hdr && !AnyAfterOpaqueConvertsToLDR(), antiAliasing);
}

void ImageFilters::ReleaseTemporaries() {
  if (m_LastTarget == m_TemporaryB || m_LastTarget == m_TemporaryA) m_LastTarget = nullptr;
  ReleaseTemporary(m_TemporaryA);
  ReleaseTemporary(m_TemporaryB);
}

Object* ImageFilters::GetSourceTarget(uint32_t modeFlags, bool intermediate) const {
  const bool bit0 = (modeFlags & 1u) != 0;
  if (m_AfterOpaque.empty() || (m_Final.empty() && !bit0) || (!bit0 && intermediate)) return m_TemporaryA;
  return m_TemporaryB;
}

void ImageFilters::DoRender(Object* finalTarget, uint32_t modeFlags, bool afterOpaquePass, bool intermediate,
                            bool hdr) {
  if (!RenderTexturesUsable()) return;
  CameraServices& services = GetCameraServices();
  m_LastTarget = services.GetActiveRenderTexture();

  Object* source;
  Object* lastDestination;
  if (afterOpaquePass) {
    source = m_TemporaryA;
    lastDestination = ((modeFlags & 1u) || (!intermediate && !m_Final.empty())) ? m_TemporaryB : finalTarget;
  } else {
    source = GetSourceTarget(modeFlags, intermediate);
    lastDestination = finalTarget;
  }

  const ImageFilterRunState saved = s_RunState;
  s_RunState = ImageFilterRunState{false, source, lastDestination};

  // Filters may add or remove filters while they run.
  dynamic_array<ImageFilter> filters(kMemTempAlloc);
  filters = afterOpaquePass ? m_AfterOpaque : m_Final;
  Object* spare = nullptr;
  bool h = hdr;
  for (size_t i = 0; i < filters.size(); ++i) {
    const ImageFilter& filter = filters[i];
    Object* destination;
    if (i + 1 == filters.size()) {
      destination = lastDestination;
    } else {
      if (filter.convertsToLDR && h && spare) {
        Object*& owner = spare == m_TemporaryA ? m_TemporaryA : (spare == m_TemporaryB ? m_TemporaryB : spare);
        Object* replacement = AcquireTemporary(false, false, 1);
        ReleaseTemporary(owner);
        owner = replacement;
        spare = replacement;
        h = false;
      }
      if (!spare) spare = AcquireTemporary(false, h, 1);
      destination = spare;
    }
    s_RunState.insideFilter = true;
    filter.callback(filter.context, source, destination);
    s_RunState.insideFilter = false;
    if (hdr && filter.convertsToLDR && !h && source && source != m_TemporaryA && source != m_TemporaryB) {
      ReleaseTemporary(source);
    }
    spare = source;
    source = destination;
  }

  bool copied = false;
  if (modeFlags == 1 && !afterOpaquePass && filters.empty()) {
    BlitToTarget(source, finalTarget);
    copied = true;
  }
  if (!filters.empty() || copied) m_LastTarget = finalTarget;

  for (Object* texture : {source, spare})
    if (texture && texture != m_TemporaryA && texture != m_TemporaryB && texture != finalTarget)
      services.ReleaseTemporaryRenderTexture(*texture);
  if (!afterOpaquePass) ReleaseTemporaries();
  s_RunState = saved;
}

void DrawUnitQuad() {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  device->BeginImmediateGeometry(kPrimitiveQuads);
  static constexpr float kCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto& corner : kCorners) {
    device->SetImmediateTexCoordAllUnits(corner[0], corner[1], 0.0f);
    device->AddImmediateVertex(corner[0], corner[1], 0.1f);
  }
  device->EndImmediateGeometry();
}

namespace Graphics {

void Blit(Object* source, Object* destination, Object& material, int32_t pass, bool setTarget, int32_t cubeFace,
          float scaleX, float scaleY, float offsetX, float offsetY) {
  GfxDevice* device = GetMainGfxDevice();
  MaterialServices* materials = GetMaterialServices();
  if (!device || !materials) return;
  if (setTarget || device->HasUnorderedTargets()) GetCameraServices().SetActiveRenderTexture(destination, 0, cubeFace);

  const bool setsMainTex = source && materials->MaterialHasProperty(material, MainTexId());
  if (setsMainTex) materials->SetMaterialTexture(material, MainTexId(), source, scaleX, scaleY, offsetX, offsetY);

  {
    DeviceMatrixState savedMatrices(*device);
    SetUnitSquareOrthoProjection(0, *device, -1.0f, 100.0f);
    ShaderPropertySheet& globals = GetGlobalShaderProperties();
    const int32_t passCount = materials->GetMaterialPassCount(material);
    if (pass == -1) {
      for (int32_t p = 0; p < passCount; ++p) {
        materials->SetMaterialPass(material, p, globals);
        DrawUnitQuad();
      }
    } else if (pass >= 0 && pass < passCount) {
      materials->SetMaterialPass(material, pass, globals);
      DrawUnitQuad();
    } else {
      ErrorString(FormatString("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                               material.GetName(), passCount));
    }
  }
  if (setsMainTex) materials->SetMaterialTexture(material, MainTexId(), nullptr);
}

}  // namespace Graphics

void BlitToTarget(Object* source, Object* destination) {
  if (source || !destination) {
    Object* material = GetBuiltinEffectMaterial(s_BlitMaterial, "Hidden/BlitCopy");
    if (!material) {
      ErrorString("Unable to use Blit. Shader is not yet initialized!");
      return;
    }
    Graphics::Blit(source, destination, *material, -1, true, -1);
    return;
  }
  // Copying the back buffer into a texture belongs to the render-texture side.
  GetCameraServices().BlitToTarget(nullptr, destination);
}

void ReleaseBlitMaterial() { s_BlitMaterial = 0; }
