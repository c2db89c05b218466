/*
 * Holds the storage behind the module slots and the small queries kept beside them. Each slot is a
 * bare pointer that its setter overwrites and its getter hands back; the slot never deletes the
 * object, so a module has to clear it before that object dies. The colour-space query gets its
 * inputs through registered callbacks and leaves its answer in a cache, the segment helpers keep
 * no state, and the cursor functions share one heap record.
 */
#include "Runtime/Objects/ModuleInterfaces.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Object.h"

IPhysics::~IPhysics() = default;
void* IPhysics::CreateMeshFromCookedData(bool, const void*, uint32_t) { return nullptr; }
IPhysics2D::~IPhysics2D() = default;
IRaycast::~IRaycast() = default;
IAudio::~IAudio() = default;
IAnimation::~IAnimation() = default;
IAnimationStateNetworkProvider::~IAnimationStateNetworkProvider() = default;
ITextRendering::~ITextRendering() = default;
IIMGUI::~IIMGUI() = default;
IParticleSystem::~IParticleSystem() = default;
IEnlighten::~IEnlighten() = default;
ILightingModule::~ILightingModule() = default;

// Each slot: one pointer, its getter and its setter.
#define VELTO_MODULE_SLOT(Type, Getter, Setter) \
  namespace {                                   \
  Type* s_##Getter = nullptr;                   \
  }                                             \
  Type* Getter() { return s_##Getter; }         \
  void Setter(Type* module) { s_##Getter = module; }

// The pointer takes its name from the getter, here s_GetPhysicsInterface, so the slots do not
// collide in the unnamed namespace they share.
VELTO_MODULE_SLOT(IPhysics, GetPhysicsInterface, SetPhysicsInterface)
VELTO_MODULE_SLOT(IPhysics2D, GetPhysics2DInterface, SetPhysics2DInterface)
VELTO_MODULE_SLOT(IRaycast, GetRaycastInterface, SetRaycastInterface)
VELTO_MODULE_SLOT(IAudio, GetAudioInterface, SetAudioInterface)
VELTO_MODULE_SLOT(IAnimation, GetAnimationInterface, SetAnimationInterface)
VELTO_MODULE_SLOT(IAnimationStateNetworkProvider, GetAnimationStateNetworkProvider, SetAnimationStateNetworkProvider)
VELTO_MODULE_SLOT(ITextRendering, GetTextRenderingInterface, SetTextRenderingInterface)
VELTO_MODULE_SLOT(IIMGUI, GetIMGUIInterface, SetIMGUIInterface)
VELTO_MODULE_SLOT(IParticleSystem, GetParticleSystemInterface, SetParticleSystemInterface)
VELTO_MODULE_SLOT(IEnlighten, GetEnlightenInterface, SetEnlightenInterface)
VELTO_MODULE_SLOT(ILightingModule, GetLightingModuleInterface, SetLightingModuleInterface)
#undef VELTO_MODULE_SLOT

namespace {
ColorSpaceSources s_ColorSpaceSources;
int32_t s_CachedActiveColorSpace = -1;
CursorRecord* s_CursorRecord = nullptr;
}  // namespace

ICullingModule* GetCullingModuleInterface() { return nullptr; }
IDisplayModule* GetDisplayModuleInterface() { return nullptr; }
IFrameHook* GetFrameHookInterface() { return nullptr; }
IAudioPauseOverride* GetAudioPauseOverrideInterface() { return nullptr; }

void SetColorSpaceSources(const ColorSpaceSources& sources) { s_ColorSpaceSources = sources; }

int32_t GetPlayerActiveColorSpace() {
  const GameManager* settings = FindManagerBySlot(kPlayerSettingsSlot);
  if (!settings) return -1;
  const bool srgb = s_ColorSpaceSources.deviceSupportsSRGB && s_ColorSpaceSources.deviceSupportsSRGB();
  const int32_t wanted =
      s_ColorSpaceSources.playerSettingsColorSpace ? s_ColorSpaceSources.playerSettingsColorSpace(*settings) : 0;
  // With a wanted value of 1, a device with sRGB support yields 1 and one without yields 0.
  s_CachedActiveColorSpace = srgb ? wanted : 0;
  return s_CachedActiveColorSpace;
}

int32_t GetCachedActiveColorSpace() { return s_CachedActiveColorSpace; }

int32_t QueryDisplayState(int32_t value) { return value; }

MinMaxAABB ComputeSegmentBatchBounds(const RaycastSegment* segments, int32_t count) {
  MinMaxAABB bounds;
  for (int32_t i = 0; i < count; ++i) {
    const RaycastSegment& s = segments[i];
    bounds.Encapsulate(Vector3f(s.from[0], s.from[1], s.from[2]));
    bounds.Encapsulate(Vector3f(s.to[0], s.to[1], s.to[2]));
  }
  return bounds;
}

bool SegmentOverlapsAnyBox(const RaycastSegment& segment, const AABB* boxes, int32_t count) {
  const Vector3f from(segment.from[0], segment.from[1], segment.from[2]);
  const Vector3f to(segment.to[0], segment.to[1], segment.to[2]);
  const Vector3f half = (to - from) * 0.5f;
  // The extent must not be negative, whichever way the segment runs: from x = 4 to x = 0, half is
  // -2, the centre 2 and the extent 2. Only this box is tested, so a diagonal segment can report
  // an overlap with a box that the line itself misses.
  const AABB box(from + half, Vector3f(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)));
  for (int32_t i = 0; i < count; ++i) {
    if (AABBIntersectsAABB(box, boxes[i])) return true;
  }
  return false;
}

void SetDefaultCursor(const Object* texture, const Vector2f& hotspot) {
  // Later calls overwrite the same record, so a pointer from GetCursorRecord stays valid until
  // DestroyCursorRecord.
  if (!s_CursorRecord) s_CursorRecord = NewWithLabel<CursorRecord>(kMemDefault);
  CursorRecord& r = *s_CursorRecord;
  r.mode = 0;
  // Keeps the instance ID rather than the pointer, so the record does not depend on the texture's
  // lifetime; 0 means no texture.
  r.textureInstanceID = texture ? texture->GetInstanceID() : 0;
  r.hotspot = hotspot;
  r.currentMode = r.mode;
  r.currentTextureInstanceID = r.textureInstanceID;
  r.currentHotspot = r.hotspot;
  r.changed = true;
}

const CursorRecord* GetCursorRecord() { return s_CursorRecord; }

void DestroyCursorRecord() {
  DeleteWithLabel(s_CursorRecord, kMemDefault);
  // Lets the next SetDefaultCursor allocate again and keeps a repeated call from deleting the same
  // record twice.
  s_CursorRecord = nullptr;
}
