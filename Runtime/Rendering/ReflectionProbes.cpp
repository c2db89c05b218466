// Sections: helpers; the probe record; the manager; scheduled renders; rendering the faces; the
// process-wide manager.

#include "Runtime/Rendering/ReflectionProbes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Core/Hash/SpookyV2.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/CubemapFilters.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/RenderTexture.h"

// --- helpers -------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kSupportHideFlags = 61;
// One bit per cube face, bits 0 to 5 (1 + 2 + 4 + 8 + 16 + 32 = 63), matching the `1u << face`
// masks queued by face-sliced renders.
constexpr uint32_t kAllFaces = 63;
constexpr int32_t kRendererOpenGLES2 = 8;
// Floor for overlap and bounds volumes, so a weight is not zero and a division by a volume stays
// finite. ComputeBlend also compares it with a squared weight difference to decide ties.
constexpr float kMinimumWeight = 0.00001f;

// Null until CreateReflectionProbeManager runs and again after DestroyReflectionProbeManager, so
// callers of the getter have to expect null.
ReflectionProbeManager* s_Manager = nullptr;

Vector4f ToVector(const HdrDecodeConstants& c) { return Vector4f(c.x, c.y, c.z, c.w); }

/// Decode values of a texture (instance id) with an intensity; default ones without texture.
Vector4f DecodeValuesOf(int32_t textureID, float intensity) {
  // Id 0, an object that is no longer live and an object that is not a texture all end up null
  // here. In that case the default constants are returned and the intensity is not applied.
  auto* texture = dynamic_cast<Texture*>(textureID ? InstanceIDToObjectIfLive(textureID) : nullptr);
  if (!texture) return ToVector(GetHdrDecodeConstants(0, false));
  const bool linear = GetActiveColorSpace() == kLinearColorSpace && texture->GetColorSpace() != 0;
  return ToVector(GetHdrDecodeConstantsScaled(texture->GetLightmapFormat(), linear, intensity));
}

// Resolves an instance id to the device's texture id, or to the fallback's when no live texture
// stands behind it. The probe tables store the result, so a replaced texture shows up only after
// the next table update.
uint32_t DeviceTextureOf(int32_t textureID, TextureID fallback) {
  auto* texture = dynamic_cast<Texture*>(textureID ? InstanceIDToObjectIfLive(textureID) : nullptr);
  return texture ? uint32_t(texture->GetTextureId().m_ID) : uint32_t(fallback.m_ID);
}

int32_t BlackCubeInstanceID() {
  Texture* black = BuiltinTextures::GetBlackCubeTexture();
  return black ? black->GetInstanceID() : 0;
}

// Overlap volume of two boxes, used as a probe's weight. Cubes spanning 0 to 2 and 1 to 3 on each
// axis overlap by 1 x 1 x 1 and give 1.
float IntersectionVolume(const AABB& a, const AABB& b, bool& intersects) {
  float volume = 1.0f;
  const Vector3f aMin = a.GetMin(), aMax = a.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
  for (int axis = 0; axis < 3; ++axis) {
    const float overlap = std::min(aMax[axis], bMax[axis]) - std::max(aMin[axis], bMin[axis]);
    // The comparison is strict, so boxes that merely touch (overlap 0) still count as intersecting
    // and get the minimum weight from the return below.
    if (overlap < 0.0f) {
      intersects = false;
      return 0.0f;
    }
    volume *= overlap;
  }
  intersects = true;
  return std::max(volume, kMinimumWeight);
}

// Shared faces count as inside, so two equal boxes contain each other. The order of the
// containment tests in ComputeBlend decides what happens then.
bool Contains(const AABB& outer, const AABB& inner) {
  const Vector3f oMin = outer.GetMin(), oMax = outer.GetMax(), iMin = inner.GetMin(), iMax = inner.GetMax();
  for (int axis = 0; axis < 3; ++axis)
    if (iMin[axis] < oMin[axis] || iMax[axis] > oMax[axis]) return false;
  return true;
}

AABB Union(const AABB& a, const AABB& b) {
  Vector3f lo = a.GetMin(), hi = a.GetMax();
  const Vector3f bMin = b.GetMin(), bMax = b.GetMax();
  for (int axis = 0; axis < 3; ++axis) {
    lo[axis] = std::min(lo[axis], bMin[axis]);
    hi[axis] = std::max(hi[axis], bMax[axis]);
  }
  // AABB takes a centre and half sizes: x ranges 0 to 2 and 1 to 5 join to 0 to 5, stored as
  // centre 2.5 and extent 2.5.
  return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

int32_t CurrentFrame() { return GetFrameTimeSource().GetFrameCount(); }

// Decides whether probe textures get mip levels. Without them Filter returns early and a probe
// keeps only its sharp image.
bool UseMips() {
  GfxDevice* device = GetMainGfxDevice();
  if (device && device->GetRenderer() == kRendererOpenGLES2) return GetGpuCapabilities().hasShaderTextureLod;
  return GetGpuCapabilities().shaderLevel > 20;
}

// Default value of `m_Runner`. Update sends its requests through that pointer instead of calling
// RunRequest directly.
void RunOnDevice(ReflectionProbeManager& manager, const ProbeRenderRequest& request) { manager.RunRequest(request); }

}  // namespace

// --- the probe record ----------------------------------------------------------------------------

int32_t ReflectionProbe::GetTexture() const {
  switch (mode) {
    case kCustom: return customTexture;
    case kBaked: return bakedTexture;
    case kRealtime:
      // The texture exists before its first picture is copied in, so the valid flag set by Finish
      // is needed as well. Until then the probe shows the black cube.
      if (realtimeTexture && realtimeTextureValid) return realtimeTexture->GetInstanceID();
      return BlackCubeInstanceID();
    default: {
      char message[64];
      std::snprintf(message, sizeof message, "Unknown probe mode: %d", mode);
      ErrorString(message);
      return 0;
    }
  }
}

Vector4f ReflectionProbe::GetDecodeValues() const { return DecodeValuesOf(GetTexture(), intensity); }

Vector3f ReflectionProbe::GetPosition() const {
  Transform* transform = gameObject ? gameObject->GetTransform() : nullptr;
  return transform ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// The offset is added in world space without the transform's rotation or scale, so the probe box
// stays axis-aligned when its object turns.
Vector3f ReflectionProbe::GetBoxCentre() const { return GetPosition() + boxOffset; }

Vector3f ReflectionProbe::GetBoxExtents() const {
  // A negative size would give an inside-out box; -4 becomes an extent of 2 just as 4 does.
  return Vector3f(std::fabs(boxSize.x * 0.5f), std::fabs(boxSize.y * 0.5f), std::fabs(boxSize.z * 0.5f));
}

// --- the manager ---------------------------------------------------------------------------------

ReflectionProbeManager::ReflectionProbeManager() : m_Runner(&RunOnDevice) { RebuildDefaultBlend(); }

// The pool owns its targets, whether free or in use; a probe's `renderTargets` only borrows one.
// The camera object created by GetProbesCamera is owned here too.
ReflectionProbeManager::~ReflectionProbeManager() {
  for (ProbeRenderTargets* targets : m_TargetPool) {
    if (targets->color) DestroyObject(targets->color);
    if (targets->second) DestroyObject(targets->second);
    DeleteWithLabel(targets, kMemRenderer);
  }
  if (m_CameraObject) DestroyObjectChecked(m_CameraObject, 0);
}

// The manager keeps the bare pointer and does not own the probe, so the probe has to be removed
// before it is destroyed. Adding it twice leaves one entry, but the tables are still rebuilt.
void ReflectionProbeManager::AddProbe(ReflectionProbe& probe) {
  if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end()) m_Probes.push_back(&probe);
  RebuildData();
}

void ReflectionProbeManager::RemoveProbe(ReflectionProbe& probe) {
  auto found = std::find(m_Probes.begin(), m_Probes.end(), &probe);
  if (found == m_Probes.end()) return;
  m_Probes.erase(found);
  // With -1 a later UpdateProbeData for this probe fails its range check and writes to no table
  // slot.
  probe.dataIndex = -1;
  // Requests of a probe that left are dropped, its targets go back to the pool.
  m_Immediate.erase(std::remove_if(m_Immediate.begin(), m_Immediate.end(),
                                   [&](const ProbeRenderRequest& r) { return r.probe == &probe; }),
                    m_Immediate.end());
  // A queued request holds a bare probe pointer that RunRequest dereferences, so none may stay
  // behind for a probe that has left.
  m_Sliced.erase(
      std::remove_if(m_Sliced.begin(), m_Sliced.end(), [&](const ProbeRenderRequest& r) { return r.probe == &probe; }),
      m_Sliced.end());
  if (probe.renderTargets) probe.renderTargets->free = true;
  probe.renderTargets = nullptr;
  // Probes after the removed one move down a slot, so every remaining `dataIndex` has to be
  // assigned again.
  RebuildData();
}

void ReflectionProbeManager::SetDefaultReflection(int32_t texture, float intensity) {
  m_DefaultTexture = texture;
  m_DefaultIntensity = intensity;
  RebuildData();
}

int32_t ReflectionProbeManager::GetDefaultTexture() const {
  // The id is checked on each call and kept even when nothing live stands behind it, so the black
  // cube only stands in for as long as the texture is absent.
  if (m_DefaultTexture && dynamic_cast<Texture*>(InstanceIDToObjectIfLive(m_DefaultTexture))) return m_DefaultTexture;
  return BlackCubeInstanceID();
}

Vector4f ReflectionProbeManager::GetDefaultDecodeValues() const {
  return DecodeValuesOf(GetDefaultTexture(), m_DefaultIntensity);
}

// Builds the blend used where no probe applies. Both entries are the same, so the weight has no
// effect on the result, and ComputeBlend also borrows the second entry when it finds a single
// probe.
void ReflectionProbeManager::RebuildDefaultBlend() {
  const float inf = std::numeric_limits<float>::infinity();
  ReflectionProbeBlendEntry entry;
  entry.boxCenter = Vector3f(0, 0, 0);
  // The infinite box goes with `boxProjection` 0 below: ComputeBlend skips such entries when it
  // grows boxes, so no arithmetic is done on the infinities.
  entry.boxExtents = Vector3f(inf, inf, inf);
  entry.texture.m_ID = DeviceTextureOf(GetDefaultTexture(), BuiltinTextures::GetBlackCubeTextureID());
  entry.decodeValues = GetDefaultDecodeValues();
  entry.position = Vector3f(0, 0, 0);
  entry.boxProjection = 0.0f;
  m_DefaultBlend.probes[0] = entry;
  m_DefaultBlend.probes[1] = entry;
  m_DefaultBlend.weight = 0.0f;
}

// Refills the tables from the probes in registration order. Cube and planar probes are numbered
// separately, so `dataIndex` means a slot in the table of the probe's own type.
void ReflectionProbeManager::RebuildData() {
  m_CubeBounds.clear();
  m_CubeData.clear();
  m_PlanarTransforms.clear();
  m_PlanarData.clear();
  m_CubeBounds.reserve(m_Probes.size());
  m_CubeData.reserve(m_Probes.size());
  RebuildDefaultBlend();
  for (ReflectionProbe* probe : m_Probes) {
    if (probe->type == ReflectionProbe::kPlanar) {
      // Two vectors per planar probe, position then facing direction: planar probe 3 owns entries
      // 6 and 7. The slots must exist before UpdateProbeData, which returns on an index outside
      // the table.
      m_PlanarTransforms.resize_initialized(m_PlanarTransforms.size() + 2, Vector3f(0, 0, 0));
      m_PlanarData.emplace_back();
      UpdateProbeData(*probe, int32_t(m_PlanarData.size()) - 1);
    } else {
      m_CubeBounds.emplace_back();
      m_CubeData.emplace_back();
      UpdateProbeData(*probe, int32_t(m_CubeData.size()) - 1);
    }
  }
}

// Fills one existing slot and records its index in the probe. RebuildData calls it for each probe,
// and Finish for a single one whose texture has just changed.
void ReflectionProbeManager::UpdateProbeData(ReflectionProbe& probe, int32_t index) {
  probe.dataIndex = index;
  const int32_t texture = probe.GetTexture();
  if (probe.type == ReflectionProbe::kPlanar) {
    if (index < 0 || size_t(index) >= m_PlanarData.size()) return;
    Transform* transform = probe.gameObject ? probe.gameObject->GetTransform() : nullptr;
    const Matrix4x4f world = transform ? transform->GetLocalToWorldNoScale() : Matrix4x4f(Matrix4x4f::kInitIdentity);
    const Vector3f scale = transform ? transform->GetWorldScale() : Vector3f(1, 1, 1);
    m_PlanarTransforms[size_t(index) * 2] = world.GetPosition();
    m_PlanarTransforms[size_t(index) * 2 + 1] = world.MultiplyVector3(Vector3f(0, 0, 1));
    ProbePlanarData& data = m_PlanarData[size_t(index)];
    // The matrix has no scale, so dividing the unit axis by the scale makes a dot product with an
    // offset come out as a fraction of the scale: with scale 4, an offset of 2 along x gives 0.5.
    // The 0.01 floor avoids dividing by zero and matches the one in RenderFaces.
    data.xAxis = world.MultiplyVector3(Vector3f(1, 0, 0)) / std::max(std::fabs(scale.x), 0.01f);
    data.yAxis = world.MultiplyVector3(Vector3f(0, 1, 0)) / std::max(std::fabs(scale.y), 0.01f);
    data.texture = DeviceTextureOf(texture, BuiltinTextures::GetBlackTextureID());
    data.decodeValues = probe.GetDecodeValues();
    return;
  }
  if (index < 0 || size_t(index) >= m_CubeData.size()) return;
  m_CubeBounds[size_t(index)] = probe.GetBox();
  ProbeCubeData& data = m_CubeData[size_t(index)];
  data.texture = DeviceTextureOf(texture, BuiltinTextures::GetBlackCubeTextureID());
  data.decodeValues = probe.GetDecodeValues();
  data.position = probe.GetPosition();
  data.boxProjection = probe.boxProjection ? 1.0f : 0.0f;
  data.importance = probe.importance;
}

// Picks up to two cube probes for the bounds and works out the weight, which is the share of
// `probes[0]`. It reads only the tables, so it sees probes as they were at the last update of
// their slots.
void ReflectionProbeManager::ComputeBlend(const AABB& bounds, int32_t anchorIndex, int32_t usage,
                                          ReflectionProbeBlendData& out) const {
  if (m_CubeData.empty()) {
    out = m_DefaultBlend;
    return;
  }
  struct Candidate {
    int32_t index;
    float weight;
    int32_t importance;
  };
  Candidate candidates[2];
  int32_t count = 0;
  // Orders by importance, then overlap, then nearness of the box centre. Overlaps count as equal
  // when their squared difference is at most 0.00001, about 0.003 apart: 2.000 and 2.002 tie, and
  // the nearer centre wins.
  auto before = [&](const Candidate& a, const Candidate& b) {
    if (a.importance != b.importance) return a.importance > b.importance;
    const float d = a.weight - b.weight;
    if (d * d > kMinimumWeight) return a.weight > b.weight;
    const Vector3f ca = m_CubeBounds[size_t(a.index)].GetCenter() - bounds.GetCenter();
    const Vector3f cb = m_CubeBounds[size_t(b.index)].GetCenter() - bounds.GetCenter();
    return Dot(ca, ca) < Dot(cb, cb);
  };
  // Keeps the best two in order.
  auto offer = [&](const Candidate& c) {
    // Importances 1, 2, 3 offered in turn give [1], then [2, 1]; 3 then replaces 1 and the swap
    // below leaves [3, 2].
    if (count < 2) {
      candidates[count++] = c;
    } else if (before(c, candidates[1])) {
      candidates[1] = c;
    } else {
      return;
    }
    if (count == 2 && before(candidates[1], candidates[0])) std::swap(candidates[0], candidates[1]);
  };
  if (anchorIndex >= 0 && size_t(anchorIndex) < m_CubeData.size()) {
    bool intersects = false;
    const float weight = IntersectionVolume(bounds, m_CubeBounds[size_t(anchorIndex)], intersects);
    // The anchor's probe is taken even when its box misses the bounds, with the minimum weight in
    // place of a zero overlap. Usage 3 then gives it the full share.
    offer(Candidate{anchorIndex, intersects ? weight : kMinimumWeight, m_CubeData[size_t(anchorIndex)].importance});
    usage = 3;
  } else {
    for (size_t i = 0; i < m_CubeData.size(); ++i) {
      bool intersects = false;
      const float weight = IntersectionVolume(bounds, m_CubeBounds[i], intersects);
      if (intersects) offer(Candidate{int32_t(i), weight, m_CubeData[i].importance});
    }
  }
  if (count == 0) {
    out = m_DefaultBlend;
    return;
  }
  for (int32_t e = 0; e < 2; ++e) {
    if (e >= count) {
      // With a single candidate the second slot gets the default reflection, which is what usage 2
      // fades towards.
      out.probes[1] = m_DefaultBlend.probes[1];
      continue;
    }
    const AABB& box = m_CubeBounds[size_t(candidates[e].index)];
    const ProbeCubeData& data = m_CubeData[size_t(candidates[e].index)];
    ReflectionProbeBlendEntry& entry = out.probes[e];
    entry.boxCenter = box.GetCenter();
    entry.boxExtents = box.GetExtent();
    entry.texture.m_ID = data.texture;
    entry.decodeValues = data.decodeValues;
    entry.position = data.position;
    entry.boxProjection = data.boxProjection;
  }
  if (usage == 3) {
    out.weight = 1.0f;
  } else {
    const Vector3f e = bounds.GetExtent();
    // Extents are half sizes, hence the 8: extents of 1, 1, 1 give a volume of 8. Flat bounds have
    // volume 0 and would divide by zero without the floor.
    const float volume = std::max(8.0f * e.x * e.y * e.z, kMinimumWeight);
    const float w0 = candidates[0].weight;
    const float w1 = count > 1 ? candidates[1].weight : 0.0f;
    if (count > 1) {
      // The candidates are sorted, so `i1` is at most `i0`. The last branch below is therefore
      // reached only with equal importance and the first box enclosing the second.
      const int32_t i0 = candidates[0].importance, i1 = candidates[1].importance;
      const AABB& box0 = m_CubeBounds[size_t(candidates[0].index)];
      const AABB& box1 = m_CubeBounds[size_t(candidates[1].index)];
      if (i1 < i0) {
        // The more important probe takes the part of the bounds it covers and leaves the rest to
        // the other: an overlap of 6 in a volume of 8 gives 0.75.
        out.weight = w0 / volume;
      } else if (i1 == i0 && Contains(box1, box0)) {
        // Equal importance with the first box inside the second: the inner probe rules where it
        // reaches, so its covered part is its share. Equal boxes land here as well.
        out.weight = w0 / volume;
      } else if (i1 == i0 && !Contains(box0, box1)) {
        // Neither box encloses the other, so the overlaps are set against each other: 3 and 1 give
        // 0.75. The volume floor in IntersectionVolume keeps the sum above zero.
        out.weight = w0 / (w0 + w1);
      } else {
        // Here the second probe is the inner one and gets its covered part; the outer one keeps
        // the remainder. With `w1` 2 and volume 8 the first probe's weight is 0.75.
        out.weight = 1.0f - w1 / volume;
      }
    } else {
      // Usage 2 mixes a lone probe with the default reflection by how much of the bounds it
      // covers; other usages give it everything, even when it covers only a corner.
      out.weight = usage == 2 ? std::clamp(w0 / volume, 0.0f, 1.0f) : 1.0f;
    }
  }
  for (ReflectionProbeBlendEntry& entry : out.probes) {
    if (entry.boxProjection <= 0.0f) continue;
    // A projected box is widened until it holds the whole bounds, so no part of the object lies
    // outside the box its reflection is projected on. Only the output changes; the stored probe
    // box stays as it was.
    const AABB grown = Union(AABB(entry.boxCenter, entry.boxExtents), bounds);
    entry.boxCenter = grown.GetCenter();
    entry.boxExtents = grown.GetExtent();
  }
}

void ReflectionProbeManager::ComputeBlendForAnchor(const AABB& bounds, Transform* anchor, int32_t usage,
                                                   ReflectionProbeBlendData& out) const {
  int32_t anchorIndex = -1;
  AABB lookup = bounds;
  if (anchor) {
    // An anchor that is a cube probe's transform makes that probe the only candidate; any other
    // anchor moves the lookup to its position.
    for (const ReflectionProbe* probe : m_Probes)
      if (probe->type == ReflectionProbe::kCube && probe->gameObject && probe->gameObject->GetTransform() == anchor)
        anchorIndex = probe->dataIndex;
    // Only the centre moves. The extents stay those of the object, so overlap shares are still
    // measured against its own volume.
    if (anchorIndex < 0) lookup.GetCenter() = anchor->GetPosition();
  }
  ComputeBlend(lookup, anchorIndex, usage, out);
}

// --- scheduled renders ---------------------------------------------------------------------------

int32_t ReflectionProbeManager::ScheduleRender(ReflectionProbe& probe, int32_t timeSlicing, int32_t targetOverride,
                                               bool forced) {
  // A probe that is already waiting keeps its queued work and settings, including its target
  // override; the caller gets the frame of the earlier schedule.
  if (probe.renderPending && !forced) return probe.lastScheduledFrame;
  probe.renderPending = false;
  if (probe.renderTargets) probe.renderTargets->free = true;
  probe.renderTargets = nullptr;
  probe.targetOverride = targetOverride;
  const bool registered = std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
  if (timeSlicing == ReflectionProbe::kNoTimeSlicing) {
    probe.immediateRender = true;
    // An immediate render is queued only for a registered realtime probe, while the sliced path
    // below asks only for registration.
    if (probe.mode == ReflectionProbe::kRealtime && registered) {
      // A forced schedule can arrive while the earlier request still waits in the list; this check
      // stops the probe from being rendered twice in one update.
      const bool queued = std::any_of(m_Immediate.begin(), m_Immediate.end(), [&](const ProbeRenderRequest& r) {
        return r.probe == &probe && r.kind == ProbeRenderRequest::kEverything;
      });
      if (!queued) {
        m_Immediate.push_back(ProbeRenderRequest{&probe, kAllFaces, ProbeRenderRequest::kEverything});
        probe.renderPending = true;
      }
    }
  } else if (registered) {
    // Update runs one sliced request per call, so with nothing else queued a render takes 8
    // updates face by face (6 faces, 2 filter steps) and 3 with all faces at once.
    if (timeSlicing == ReflectionProbe::kIndividualFaces) {
      for (uint32_t face = 0; face < 6; ++face)
        m_Sliced.push_back(ProbeRenderRequest{&probe, 1u << face, ProbeRenderRequest::kRenderFaces});
    } else {
      m_Sliced.push_back(ProbeRenderRequest{&probe, kAllFaces, ProbeRenderRequest::kRenderFaces});
    }
    // The filters read the finished faces, so they have to follow the face requests in this
    // first-in, first-out queue.
    m_Sliced.push_back(ProbeRenderRequest{&probe, kAllFaces, ProbeRenderRequest::kFilterFirst});
    m_Sliced.push_back(ProbeRenderRequest{&probe, kAllFaces, ProbeRenderRequest::kFilterSecondAndFinish});
    probe.renderPending = true;
  }
  // The frame is stamped even when nothing was queued, so the returned number alone does not prove
  // that a render will follow.
  probe.lastScheduledFrame = CurrentFrame();
  return probe.lastScheduledFrame;
}

void ReflectionProbeManager::Update() {
  // Probes with refresh mode 1 are scheduled again on each update. Those still waiting return
  // early, so a sliced render can complete before it restarts.
  for (ReflectionProbe* probe : m_Probes)
    if (probe->refreshMode == 1 && probe->mode == ReflectionProbe::kRealtime)
      ScheduleRender(*probe, probe->timeSlicing, 0, false);
  // Comes before the early return below, so moved probes and changed textures reach the tables
  // even while realtime probes are switched off. Requests queued in that state wait until they are
  // switched on.
  RebuildData();
  const int32_t enabled =
      (m_RealtimeQuery ? m_RealtimeQuery() : GetCameraServices().GetRealtimeReflectionProbes()) ? 1 : 0;
  if (enabled != m_RealtimeProbesEnabled) m_RealtimeProbesEnabled = enabled;
  if (!m_RealtimeProbesEnabled) return;
  // Requests run may queue more; the ones present now run.
  dynamic_array<ProbeRenderRequest> immediate(kMemTempAlloc);
  // Running from a separate list matters because a request added to `m_Immediate` during the loop
  // could move its storage; such additions wait for the next update.
  immediate.swap(m_Immediate);
  for (const ProbeRenderRequest& request : immediate) m_Runner(*this, request);
  if (!m_Sliced.empty()) {
    // Copied and popped before it runs, so the runner may change the queue freely. One request
    // runs per update across all probes, not one per probe.
    const ProbeRenderRequest request = m_Sliced.front();
    m_Sliced.pop_front();
    m_Runner(*this, request);
  }
}

void ReflectionProbeManager::RunRequest(const ProbeRenderRequest& request) {
  ReflectionProbe& probe = *request.probe;
  switch (request.kind) {
    case ProbeRenderRequest::kRenderFaces:
      if (m_Bounces == 1) {
        // The render sees the sky but no probe.
        for (ProbeCubeData& data : m_CubeData) {
          data.texture = uint32_t(BuiltinTextures::GetBlackCubeTextureID().m_ID);
          data.decodeValues = ToVector(GetHdrDecodeConstants(0, false));
        }
        for (ProbePlanarData& data : m_PlanarData) {
          data.texture = uint32_t(BuiltinTextures::GetBlackTextureID().m_ID);
          data.decodeValues = ToVector(GetHdrDecodeConstants(0, false));
        }
        RenderFaces(probe, request.faceMask);
        // The black entries written above stand in the shared tables only for the render;
        // rebuilding takes the real values from the probes again.
        RebuildData();
      } else {
        RenderFaces(probe, request.faceMask);
      }
      break;
    case ProbeRenderRequest::kFilterFirst: Filter(probe, false); break;
    case ProbeRenderRequest::kFilterSecondAndFinish:
      Filter(probe, true);
      Finish(probe);
      break;
    case ProbeRenderRequest::kEverything:
      // Each bounce is finished before the next begins, since Finish updates the probe's table
      // slot that the next render may read. Finish also gives the targets back, so RenderFaces
      // acquires them afresh. A bounce count of 0 or less still renders once.
      for (int32_t bounce = 0; bounce < std::max(m_Bounces, 1); ++bounce) {
        RenderFaces(probe, kAllFaces);
        Filter(probe, false);
        Filter(probe, true);
        Finish(probe);
      }
      break;
    default: break;
  }
}

// Hands out a free pair of targets with the same hashed settings, or creates one. The pair belongs
// to the probe until `free` is set again, and the pool does not shrink before the manager goes.
ProbeRenderTargets* ReflectionProbeManager::AcquireTargets(ReflectionProbe& probe) {
  // The devices of this program give 0 as their target-pool key.
  uint64_t poolKey = 0;
  const int32_t colorSpace = GetActiveColorSpace();
  const uint8_t hdr = probe.hdr ? 1 : 0;
  const uint8_t srgb = (!probe.hdr && colorSpace == kLinearColorSpace) ? 1 : 0;
  // 8 + 4 + 4 + 1 + 4 + 1 = 22 bytes. Fields are copied one after another so that no struct
  // padding gets into the hash; a new field needs both more room here and its own `put`.
  uint8_t bytes[sizeof(poolKey) + 4 + 4 + 1 + 4 + 1];
  size_t at = 0;
  auto put = [&](const void* value, size_t size) {
    std::memcpy(bytes + at, value, size);
    at += size;
  };
  put(&poolKey, sizeof(poolKey));
  put(&probe.type, 4);
  put(&probe.resolution, 4);
  put(&hdr, 1);
  put(&colorSpace, 4);
  put(&srgb, 1);
  uint64_t key[2] = {0, 0};
  SpookyHash::Hash128(bytes, at, &key[0], &key[1]);
  for (ProbeRenderTargets* targets : m_TargetPool) {
    if (targets->free && targets->key[0] == key[0] && targets->key[1] == key[1]) {
      targets->free = false;
      probe.renderTargets = targets;
      return targets;
    }
  }
  auto* targets = NewWithLabel<ProbeRenderTargets>(kMemRenderer);
  targets->key[0] = key[0];
  targets->key[1] = key[1];
  targets->free = false;
  const bool mips = UseMips();
  targets->color = CreateProbeTexture(probe, mips);
  // The faces are drawn into `color`; `second` is an equal partner that the blur chain needs
  // beside it.
  targets->second = CreateProbeTexture(probe, mips);
  m_TargetPool.push_back(targets);
  probe.renderTargets = targets;
  return targets;
}

// Makes the pooled targets as well as the probe's lasting realtime texture. The result is null
// when the object cannot be created, and whoever stores it has to destroy it.
RenderTexture* ReflectionProbeManager::CreateProbeTexture(const ReflectionProbe& probe, bool mips) {
  auto* texture = dynamic_cast<RenderTexture*>(
      CreateObjectFromClassID(kRenderTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!texture) return nullptr;
  texture->SetHideFlags(kSupportHideFlags);
  if (probe.gameObject) texture->SetName(probe.gameObject->GetName());
  texture->SetWidth(probe.resolution);
  texture->SetHeight(probe.resolution);
  GfxDevice* device = GetMainGfxDevice();
  if (device)
    texture->SetColorFormat(probe.hdr ? device->GetDefaultHdrTargetFormat() : device->GetDefaultTargetFormat());
  texture->SetDepthFormat(0);
  texture->SetDimension(probe.type == ReflectionProbe::kCube ? kTexDimCube : kTexDim2D);
  texture->SetSrgbReadWrite(!probe.hdr && GetActiveColorSpace() == kLinearColorSpace);
  texture->SetMipMap(mips);
  // Automatic mips would be plain reductions; the blur passes in Filter fill the levels instead.
  texture->SetAutoMipGeneration(false);
  if (mips) texture->SetFilterMode(2);
  texture->SetAnisoLevel(0);
  texture->Create();
  return texture;
}

// One camera, created on first use, serves all probes, so RenderFaces has to set whatever the
// previous probe may have left different.
Camera* ReflectionProbeManager::GetProbesCamera() {
  if (!m_CameraObject) {
    m_CameraObject = MakeGameObjectWithComponents("Reflection Probes Camera", "Transform", "Camera", nullptr);
    if (!m_CameraObject) return nullptr;
    m_CameraObject->SetHideFlags(kSupportHideFlags);
  }
  auto* camera = static_cast<Camera*>(m_CameraObject->QueryComponentDerivedFrom(kCameraClassID));
  // Kept disabled so that it draws only when RenderFaces asks it to, not along with the ordinary
  // cameras.
  if (camera) camera->SetEnabled(false);
  return camera;
}

// --- rendering the faces -------------------------------------------------------------------------

namespace {
// Above zero while probe faces are being drawn; it is a count rather than a flag so that an inner
// render ending does not clear the state of the outer one.
int32_t s_ProbeRenderNesting = 0;
// Counts a probe render for its duration.
struct ProbeRenderScope {
  ProbeRenderScope() { ++s_ProbeRenderNesting; }
  ~ProbeRenderScope() { --s_ProbeRenderNesting; }
  // A copy would lower the count a second time when destroyed, hence no copying.
  ProbeRenderScope(const ProbeRenderScope&) = delete;
  ProbeRenderScope& operator=(const ProbeRenderScope&) = delete;
};
}  // namespace

int32_t GetReflectionProbeRenderNesting() { return s_ProbeRenderNesting; }

void ReflectionProbeManager::RenderFaces(ReflectionProbe& probe, uint32_t faceMask) {
  const ProbeRenderScope scope;
  // Later slices of the same render find the targets the first slice acquired, so the six faces
  // gather in one texture.
  ProbeRenderTargets* targets = probe.renderTargets ? probe.renderTargets : AcquireTargets(probe);
  if (!targets || !targets->color) return;
  // The colour contents may be dropped only when all six faces are redrawn; a single-face slice
  // must keep what earlier slices drew.
  RenderTexture::DiscardContents(targets->color, faceMask == kAllFaces, true);
  Camera* camera = GetProbesCamera();
  if (!camera) return;
  Transform& transform = *m_CameraObject->GetTransform();
  // Passing through 8-bit colour limits the background to steps of 1/255 between 0 and 1, and
  // alpha is forced to 1.
  const ColorRGBA32 quantised = probe.backgroundColor.ToColorRGBA32();
  camera->SetBackgroundColor(ColorRGBAf(quantised.r / 255.0f, quantised.g / 255.0f, quantised.b / 255.0f, 1.0f));
  camera->SetNear(probe.nearClip);
  camera->SetFar(probe.farClip);
  camera->SetClearFlags(probe.clearFlags);
  camera->SetCullingMask(probe.cullingMask);
  camera->SetOcclusionCulling(probe.occlusionCulling);
  if (probe.type == ReflectionProbe::kPlanar) {
    Transform* probeTransform = probe.gameObject ? probe.gameObject->GetTransform() : nullptr;
    const Matrix4x4f world =
        probeTransform ? probeTransform->GetLocalToWorldNoScale() : Matrix4x4f(Matrix4x4f::kInitIdentity);
    const Vector3f scale = probeTransform ? probeTransform->GetWorldScale() : Vector3f(1, 1, 1);
    const Vector3f z = world.MultiplyVector3(Vector3f(0, 0, 1));
    const Vector3f y = world.MultiplyVector3(Vector3f(0, 1, 0));
    // The camera looks back along -z from `nearClip` in front, which puts its near plane exactly
    // on the probe's plane: with a near clip of 0.3 it stands 0.3 along +z.
    transform.SetPosition(probe.GetPosition() + z * probe.nearClip);
    Quaternionf rotation;
    if (LookRotationToQuaternion(-z, -y, rotation)) transform.SetRotation(rotation);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    // Same floors as in UpdateProbeData, so the rendered area agrees with the stored axes. A scale
    // of 4 by 2 gives size 2 and aspect 2.
    const float sy = std::max(std::fabs(scale.y), 0.01f), sx = std::max(std::fabs(scale.x), 0.01f);
    camera->SetOrthographicSize(sy);
    camera->SetAspect(sx / sy);
    camera->SetTargetTexture(RenderTextureReference(targets->color->GetInstanceID()));
    camera->StandaloneRender(kRenderSetTargetAndViewport, nullptr, "");
    // Detaches the shared camera from a pooled texture that another probe may be using next.
    camera->SetTargetTexture(RenderTextureReference());
    return;
  }
  // Cube faces follow the world axes whatever the probe's rotation. The reset is also needed
  // because a planar render leaves this camera turned and orthographic.
  transform.SetRotation(Quaternionf::identity());
  camera->SetOrthographic(false);
  camera->SetAspect(1.0f);
  transform.SetPosition(probe.GetPosition());
  camera->RenderToCubemap(targets->color, faceMask);
}

// Both passes work on the cube in place and share one blur chain, split so that sliced renders can
// spread it over two updates. The second pass relies on the first having run.
void ReflectionProbeManager::Filter(ReflectionProbe& probe, bool second) {
  ProbeRenderTargets* targets = probe.renderTargets;
  if (!targets || !targets->color || !targets->second || !targets->color->GetMipMap()) return;
  if (probe.type != ReflectionProbe::kCube) return;
  if (second) {
    CubemapBlurChain(targets->color, targets->second, true, kAllFaces, 2, UINT32_MAX, true);
  } else {
    CubemapBlurChain(targets->color, targets->second, true, kAllFaces, 1, 1, false);
  }
}

// Copies the result to its destination, refreshes the probe's table slot and returns the targets
// to the pool.
void ReflectionProbeManager::Finish(ReflectionProbe& probe) {
  ProbeRenderTargets* targets = probe.renderTargets;
  auto* overrideTarget =
      dynamic_cast<RenderTexture*>(probe.targetOverride ? InstanceIDToObjectIfLive(probe.targetOverride) : nullptr);
  RenderTexture* source = targets ? targets->color : nullptr;
  auto copy = [&](RenderTexture& destination) {
    if (!source) return;
    if (probe.type == ReflectionProbe::kCube) {
      // Blending a cube with itself changes nothing, so this acts as a copy that also suits a
      // destination of another kind than the source.
      CubemapBlend(source, source, destination, 1.0f);
    } else {
      GetCameraServices().BlitToTarget(source, &destination, -1);
    }
  };
  if (overrideTarget) {
    copy(*overrideTarget);
    // With the picture going to the override target, the probe's own texture is dropped, and
    // GetTexture gives the black cube in realtime mode until a later render without an override.
    if (probe.realtimeTexture) {
      DestroyObject(probe.realtimeTexture);
      probe.realtimeTexture = nullptr;
      probe.realtimeTextureValid = false;
    }
    // The render is finished: a later schedule queues the probe again.
    probe.renderPending = false;
  } else {
    if (!probe.realtimeTexture) probe.realtimeTexture = CreateProbeTexture(probe, UseMips());
    if (probe.realtimeTexture) copy(*probe.realtimeTexture);
    probe.realtimeTextureValid = probe.realtimeTexture != nullptr;
    probe.renderPending = false;
    probe.lastFinishedFrame = CurrentFrame();
  }
  // Has to follow the texture changes above, because it reads them through GetTexture. An
  // unregistered probe has index -1 and no slot is written.
  UpdateProbeData(probe, probe.dataIndex);
  probe.immediateRender = false;
  // Released only after the copy, since from here on another probe may acquire these textures and
  // draw over them.
  if (targets) targets->free = true;
  probe.renderTargets = nullptr;
}

// --- the process-wide manager --------------------------------------------------------------------

ReflectionProbeManager* GetReflectionProbeManager() { return s_Manager; }

void CreateReflectionProbeManager() {
  if (s_Manager) return;
  s_Manager = NewWithLabel<ReflectionProbeManager>(kMemRenderer);
  SetReflectionProbes(s_Manager);
  // The unary plus turns the captureless lambda into a plain function pointer; it reaches the
  // manager through the global, hence the null check.
  SetReflectionProbeUpdate(+[] {
    if (s_Manager) s_Manager->Update();
  });
}

void DestroyReflectionProbeManager() {
  if (!s_Manager) return;
  // Both hooks are cleared before the delete, so neither the update callback nor the registered
  // pointer can lead to a destroyed manager.
  SetReflectionProbeUpdate(nullptr);
  SetReflectionProbes(nullptr);
  DeleteWithLabel(s_Manager, kMemRenderer);
  s_Manager = nullptr;
}
