/*
 * Picks a renderer from the scene's GI mapping, builds a texture of that renderer's system for a
 * chosen texture type and draws it over the screen. UpdateGITexturePreviewIfDue drives the path:
 * it may step the selection, lets RefreshTexture rebuild when the content key differs, and then
 * draws. The second half belongs to the runtime manager, which works out the key, the size, the
 * texels and the finished texture by type number. The single preview record owns its texture, so
 * both a rebuild and the shutdown callback destroy it.
 */
#include "Runtime/GI/GITexturePreview.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Hash/SpookyV2.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Textures/Texture2D.h"

namespace {

GITexturePreview* s_Preview = nullptr;

void CreatePreview(void*) {
  if (!s_Preview) s_Preview = NewWithLabel<GITexturePreview>(kMemGI);
}
void DestroyPreview(void*) {
  if (!s_Preview) return;
  if (s_Preview->texture) DestroyObject(s_Preview->texture);
  DeleteWithLabel(s_Preview, kMemGI);
  s_Preview = nullptr;
}
StartupCallbackRegistration s_PreviewRegistration(&CreatePreview, &DestroyPreview, 0);

// Counts from the first call, when the static is initialised, not from process start. The clock is
// steady, so changes to the system time cannot stall or rush the auto-cycle.
double TimeSinceStartup() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lays a point list out as a near-square grid with at least one spare cell. For 10 points the
// width is int(3.16) = 3 and the height 10 / 3 + 1 = 4, so 12 cells; 9 points also give 3 x 4.
void InputLightingSize(int32_t count, int32_t& width, int32_t& height) {
  width = std::max(1, int32_t(std::sqrt(double(count))));
  height = int32_t(count / width + 1);
}

}  // namespace

// True from the start-up callback until the shutdown callback; it tells that the preview record
// exists, not that a runtime manager does.
bool IsEnlightenActive() { return s_Preview != nullptr; }
GITexturePreview* GetEnlightenManagerInstance() { return s_Preview; }

void CollectGIPreviewCandidates(std::vector<GIPreviewCandidate>& candidates) {
  LightmapSettings* settings = GetLightmapSettings();
  if (!settings) return;
  const EnlightenSceneMapping& mapping = settings->GetSceneMapping();
  for (size_t i = 0; i < mapping.m_Renderers.size(); ++i) {
    const EnlightenRendererInformation& info = mapping.m_Renderers[i];
    // A terrain counts once, by its first chunk system; no terrain is ever live here.
    GIPreviewCandidate candidate;
    candidate.renderer =
        info.renderer.GetInstanceID() ? InstanceIDToObjectIfLive(info.renderer.GetInstanceID()) : nullptr;
    // The mapping stores an index into its systems, while the preview needs the hash. An index out
    // of range leaves the candidate's default hash.
    if (info.systemId >= 0 && size_t(info.systemId) < mapping.m_Systems.size())
      candidate.systemId = mapping.m_Systems[size_t(info.systemId)].inputSystemHash;
    candidates.push_back(candidate);
  }
}

// The remainder keeps the sign of step and is smaller than n, so one correction either way wraps
// it. With n = 5, index 4 and step 1 give 5, then 0; index 0 and step -7 give -2, then 3. The
// clamp is for a list that has shrunk since the last step: index 9 with n = 3 and step 1 gives 10,
// then 7, then 2.
void GITexturePreview::CycleSelection(int32_t step) {
  std::vector<GIPreviewCandidate> candidates;
  CollectGIPreviewCandidates(candidates);
  const int32_t n = int32_t(candidates.size());
  if (n <= 0) return;
  int32_t i = selectionIndex + step % n;
  if (i >= n) i -= n;
  if (i < 0) i += n;
  selectionIndex = std::min(std::max(i, 0), n - 1);
  const GIPreviewCandidate& chosen = candidates[size_t(selectionIndex)];
  // An entry without a live renderer still takes up the index, so the next step moves past it, but
  // the previous renderer and system stay selected.
  if (chosen.renderer) {
    rendererId = chosen.renderer->GetInstanceID();
    systemId = chosen.systemId;
  }
}

void GITexturePreview::RefreshTexture() {
  EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
  if (!manager) return;
  const Hash128 key = manager->ComputeGITextureKey(systemId, textureType);
  if (key == contentKey) return;
  // The key is cleared while the old texture is being replaced and set only after the build. A
  // build that returned null is recorded too, so it is not repeated every frame but only once the
  // key changes.
  contentKey = Hash128();
  if (texture) DestroyObject(texture);
  texture = manager->BuildGITexture(systemId, textureType);
  contentKey = key;
}

void UpdateGITexturePreviewIfDue(GITexturePreview& preview) {
  if (!IsPlayModeActive() || !GetEnlightenRuntimeManager()) return;
  if (preview.autoCycle && !preview.paused) {
    const double now = TimeSinceStartup();
    if (now > preview.nextStepTime) {
      // The next step is timed from now, not from the missed deadline, so a long pause causes one
      // step and not a burst of them.
      preview.nextStepTime = now + preview.interval;
      preview.CycleSelection(1);
    }
  }
  Object* renderer = preview.rendererId ? PPtrDereference(preview.rendererId) : nullptr;
  if (!renderer) return;
  // This may destroy and replace the texture, so preview.texture must be read after it.
  preview.RefreshTexture();
  Texture2D* texture = preview.texture;
  if (!texture) return;
  const int32_t filter = texture->GetSettings().filterMode;
  // The preview's filter applies to this draw only; the texture's own mode was saved above and is
  // put back at the end.
  texture->SetFilterMode(preview.filterMode);
  if (PPtrDereference(preview.rendererId)) {
    // Terrains have their bounds from the terrain module, which is never registered.
    if (MeshRenderer* meshRenderer = FindMeshRendererByInstanceID(preview.rendererId))
      DrawGIBoundsBox(meshRenderer->GetWorldAABB());
    DrawGITextureOverlay(texture, 1, renderer, preview.textureType, 1.0f);
  }
  texture->SetFilterMode(filter);
}

// Fits the overlay to the screen less a 10 pixel margin while keeping the texture's aspect. A 256
// x 128 texture on 1920 x 1080 at scale 1 has aspect 0.5: the height is min(1070, 1910 * 0.5 =
// 955) = 955 and the width 1910. A scale of 0 or less, or an empty texture, gives back the
// texture's own size.
void ComputeGIOverlaySize(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight,
                          float scale, int32_t& width, int32_t& height) {
  width = textureWidth;
  height = textureHeight;
  if (scale <= 0.0f || textureWidth <= 0 || textureHeight <= 0) return;
  const float aspect = float(textureHeight) / float(textureWidth);
  int32_t h = int32_t((float(screenHeight) - 10.0f + 0.5f) * scale);
  const int32_t limit = int32_t(float(int32_t((float(screenWidth) - 10.0f + 0.5f) * scale)) * aspect);
  h = std::min(h, limit);
  width = int32_t(float(h) / aspect);
  height = h;
}

// --- the manager's GI textures -------------------------------------------------------------------

Hash128 EnlightenRuntimeManager::ComputeGITextureKey(const Hash128& systemId, int32_t type) const {
  // The system id seeds the hash and the type is mixed in, so the types of one system have
  // separate keys. A new albedo version changes the keys of types 1 and 2, a new output version
  // those of types 3, 4 and 7.
  uint64_t a = systemId.u64[0], b = systemId.u64[1];
  SpookyHash::Hash128(&type, 4, &a, &b);
  if (type == 1 || type == 2) SpookyHash::Hash128(&m_AlbedoVersion, 4, &a, &b);
  if (type == 3 || type == 4 || type == 7) SpookyHash::Hash128(&m_OutputVersion, 4, &a, &b);
  return Hash128(a, b);
}

// Returns -1 when the system has no input workspace, which callers must tell from a real count by
// testing for <= 0.
int32_t EnlightenRuntimeManager::GetInputLightingPointCount(const Hash128& systemId) {
  RadiosityData* record = m_DataStore.FindSystemData(GetSystemDataKey(systemId));
  if (!record || !record->inputWorkspace) return -1;
  return Enlighten::GetNumberOfPointsInInputWorkspace(record->inputWorkspace);
}

bool EnlightenRuntimeManager::GetGITextureSize(const Hash128& systemId, int32_t type, int32_t& width, int32_t& height) {
  RadiosityData* record = m_DataStore.FindSystemData(GetSystemDataKey(systemId));
  if (type == 1 || type == 2) {
    if (!record || !record->radSystemCore) return false;
    if (!(type == 1 ? record->PeekAlbedoTextureData() : record->PeekEmissiveTextureData())) return false;
    return record->GetOutputSize(width, height);
  }
  if (type == 0 || type == 3 || type == 4) {
    if (!record || !record->radSystemCore) return false;
    return Enlighten::GetTextureSize(record->radSystemCore, 0, width, height);
  }
  if (type == 7) {
    const int32_t count = GetInputLightingPointCount(systemId);
    if (count <= 0) return false;
    InputLightingSize(count, width, height);
    return true;
  }
  return false;
}

// Appends one colour per input point to the list without clearing it. The lit values are copied
// out by the update manager's worker, so this call blocks until the worker has caught up.
bool EnlightenRuntimeManager::CopyInputLighting(const Hash128& systemId, std::vector<Vector4f>& colours) {
  RadiosityData* record = m_DataStore.FindSystemData(GetSystemDataKey(systemId));
  if (!m_UpdateManager || !record || !record->inputWorkspace) return false;
  const int32_t count = Enlighten::GetNumberOfPointsInInputWorkspace(record->inputWorkspace);
  if (count <= 0) return false;
  constexpr char kLabel[] = "CopyInputLightingBuffer";
  auto* lit = static_cast<float*>(Geo::GeoAlloc(size_t(count) * 3 * sizeof(float), 16, kLabel));
  if (!lit) return false;
  // Three floats per point, zeroed so that nothing the worker leaves unwritten is read as stray
  // memory.
  std::memset(lit, 0, size_t(count) * 3 * sizeof(float));
  std::atomic<bool> done{false};
  Enlighten::CopyInputLightingBufferInfo info;
  info.system = ToGeoGuid(systemId);
  info.destination = lit;
  info.capacity = count;
  info.done = &done;
  m_UpdateManager->EnqueueCommand(
      Geo::GeoNew<Enlighten::WorkerFunctionParameterCommand<Enlighten::CopyInputLightingBufferInfo>>("Command", info));
  // The command holds pointers to lit and to the local done flag. The wait must come before the
  // loop reads the buffer, before it is freed and before this frame ends.
  m_UpdateManager->WaitForWorker();
  for (int32_t point = 0; point < count; ++point) {
    float position[3], normal[3], colour[3] = {0, 0, 0};
    int32_t cluster = 0;
    Enlighten::GetInputWorkspaceDebugPoint(record->inputWorkspace, point, position, normal, cluster);
    Enlighten::GetInputWorkspaceLitDebugPoint(lit, count, point, colour);
    colours.push_back(Vector4f(colour[0], colour[1], colour[2], 1.0f));
  }
  Geo::GeoFree(lit, kLabel);
  return true;
}

// The count is in texels of four bytes, not in bytes.
bool EnlightenRuntimeManager::ReadGITexturePixels(const Hash128& systemId, int32_t type, uint8_t* rgba, int32_t count) {
  if (!rgba || count <= 0) return false;
  if (type == 7) {
    std::vector<Vector4f> colours;
    if (!CopyInputLighting(systemId, colours)) return false;
    // The grid has more cells than there are points, so the cells behind the last point stay zero.
    std::memset(rgba, 0, size_t(count) * 4);
    for (size_t i = 0; i < colours.size() && i < size_t(count); ++i) {
      const ColorRGBA32 c = ColorRGBAf{colours[i].x, colours[i].y, colours[i].z, 1.0f}.ToColorRGBA32();
      std::memcpy(rgba + i * 4, &c, 4);
    }
    return true;
  }
  if (type != 1 && type != 2) return false;
  RadiosityData* record = m_DataStore.FindSystemData(GetSystemDataKey(systemId));
  const uint8_t* texels = !record     ? nullptr
                          : type == 1 ? record->PeekAlbedoTextureData()
                                      : record->PeekEmissiveTextureData();
  int32_t w = 0, h = 0;
  if (!texels || !record->radSystemCore || !Enlighten::GetTextureSize(record->radSystemCore, 1, w, h)) return false;
  // Copies no more than both sides hold; BuildGITexture passes a zeroed buffer, so texels beyond
  // the copy stay zero.
  std::memcpy(rgba, texels, std::min(size_t(w) * size_t(h), size_t(count)) * 4);
  return true;
}

Texture2D* EnlightenRuntimeManager::BuildGITexture(const Hash128& systemId, int32_t type) {
  int32_t w = 0, h = 0;
  LightmapSettings* settings = GetLightmapSettings();
  const EnlightenSystemInformation* system =
      settings ? settings->GetSceneMapping().FindSystemInformation(systemId) : nullptr;
  if (!system || !GetGITextureSize(systemId, type, w, h) || w <= 0 || h <= 0) return nullptr;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
  if (type == 3 || type == 4) {
    // Types 3 and 4 have no buffer of their own here: they are cut out of the shared system atlas
    // at this system's offset, from atlas texture 0 or 1.
    Texture2D* atlas = GetSystemAtlasTexture(system->radiositySystemHash, type == 3 ? 0 : 1);
    if (!atlas || !atlas->GetPixelsB(system->atlasOffsetX, system->atlasOffsetY, w, h, 0,
                                     reinterpret_cast<ColorRGBA32*>(pixels.data()), 0))
      return nullptr;
  } else if (!ReadGITexturePixels(systemId, type, pixels.data(), w * h)) {
    return nullptr;
  }
  const std::string name = FormatString("Velto GI textype:%d (%dx%d)", type, w, h);
  Texture2D* texture = CreateGITexture(w, h, type, name.c_str());
  if (!texture) return nullptr;
  texture->SetPixels32(0, reinterpret_cast<const ColorRGBA32*>(pixels.data()), int64_t(w) * h);
  texture->ApplyFromScript(false, false);
  return texture;
}
