#pragma once
// Global slots of the modules a build can leave out (3D and 2D physics, audio, animation, text
// rendering, the immediate-mode GUI, particles, global illumination). A module publishes its
// interface object from its start-up callback and clears it at shutdown; the core fetches the
// slot and does nothing when it is null. Beside the slots live a few small global queries that
// the core keeps for those modules: the active colour space, the display query, the segment
// batch helpers of the raycast interface and the default cursor record.
//
// The slots are written on the main thread at start-up and shutdown and read from any thread
// in between.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"

#include "Runtime/Objects/ObjectListNode.h"

class Behaviour;
class Matrix4x4f;
struct Vector4f;
class Mesh;
class Object;
struct JobCompletionToken;
class ManagedClass;
struct ManagedMethod;

/// A rigid body's pose and velocities as the module reads and writes them (rotation x, y, z, w).
struct RigidbodyStateRecord {
  Vector3f position = Vector3f(0, 0, 0);
  float rotation[4] = {0, 0, 0, 1};
  Vector3f velocity = Vector3f(0, 0, 0);
  Vector3f angularVelocity = Vector3f(0, 0, 0);
};

/// The 3D physics module. Cooked meshes belong to the module and are released through it.
class IPhysics {
 public:
  enum CookKind : int32_t { kCookTriangleMesh = 0, kCookConvexMesh = 1 };
  virtual ~IPhysics();
  virtual void* CookCollisionMesh(Mesh& mesh, CookKind kind, const Matrix4x4f& transform, int32_t flags) = 0;
  virtual void ReleaseTriangleMesh(void* cooked) = 0;
  virtual void ReleaseConvexMesh(void* cooked) = 0;
  /// Creates a convex (flag true) or triangle mesh from pre-cooked bytes, which the module
  /// copies; null when it cannot. The default creates nothing.
  virtual void* CreateMeshFromCookedData(bool convex, const void* data, uint32_t size);
  /// Hands freshly skinned vertices (positions, and normals and tangents or null) to a cloth;
  /// the module copies what it keeps. The default does nothing.
  virtual void SetupCloth(void* /*cloth*/, const void* /*vertices*/, const void* /*normals*/, const void* /*tangents*/,
                          int32_t /*stride*/, int32_t /*flags*/) {}
  /// The cloth's world bounds (centre and extent); the default is empty at the origin.
  virtual AABB GetClothWorldBounds(void* /*cloth*/) { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
  /// The physics settings' gravity; the default is the settings' default.
  virtual Vector3f GetGravity() { return Vector3f(0, -9.81f, 0); }
  /// The managed collision of a collision-message argument (kind 100004), or null.
  virtual void* CreateManagedCollision(void* /*record*/) { return nullptr; }
  /// The world velocity of a Rigidbody component; the default is at rest.
  virtual Vector3f GetRigidbodyVelocity(Object& /*body*/) { return Vector3f(0, 0, 0); }
  /// Sets a Rigidbody's position, rotation and velocities through its own setters (kinematic
  /// and freeze rules apply); the default does nothing.
  virtual void SetRigidbodyState(Object& /*body*/, const RigidbodyStateRecord& /*state*/) {}
  /// Reads a Rigidbody's state from its actor; the default leaves the record as it is.
  virtual void GetRigidbodyState(Object& /*body*/, RigidbodyStateRecord& /*state*/) {}
};

// The other modules' interfaces gain their operations with the modules themselves.
struct CircleCastSegment2D;
struct SegmentIntersectionHit;
class IPhysics2D {
 public:
  virtual ~IPhysics2D();
  /// The GameObject of the closest collider along the (normalised) ray within distance on the
  /// layers of the mask, or null; the default finds nothing.
  virtual Object* RaycastClosestGameObject2D(const Ray& /*ray*/, float /*distance*/, uint32_t /*layerMask*/) {
    return nullptr;
  }
  /// The managed collision of a 2D collision-message argument (kind 100007), or null.
  virtual void* CreateManagedCollision2D(void* /*record*/) { return nullptr; }
  /// One circle cast per segment, in order, each first hit written until `limit` hits are
  /// written; returns the number written. Safe for concurrent calls while no 2D step runs. The
  /// default finds nothing.
  virtual int32_t CircleCastBatch(const CircleCastSegment2D* /*segments*/, int32_t /*count*/,
                                  SegmentIntersectionHit* /*hits*/, uint32_t /*layerMask*/, int32_t /*limit*/) {
    return 0;
  }
};
struct RaycastSegment;
class IRaycast {
 public:
  virtual ~IRaycast();
  /// The GameObject hit first along the (normalised) ray within distance on the layers of the
  /// mask (the rigid body's when the collider has one), or null; the default finds nothing.
  virtual Object* RaycastClosestGameObject(const Ray& /*ray*/, float /*distance*/, uint32_t /*layerMask*/,
                                           int32_t /*queryTriggerInteraction*/) {
    return nullptr;
  }
  /// Each segment's nearest hit among the colliders (at most maxShapes) around the whole batch,
  /// at most one hit per segment; returns the number written. Safe for concurrent calls while
  /// no physics step runs. The default finds nothing.
  virtual int32_t IntersectSegments(const RaycastSegment* /*segments*/, int32_t /*count*/,
                                    SegmentIntersectionHit* /*hits*/, uint32_t /*layerMask*/, bool /*includeDynamic*/,
                                    int32_t /*maxShapes*/, int32_t /*triggerMode*/, bool /*startHits*/) {
    return 0;
  }
};
class AudioWebRequest;
/// The audio module. Its custom filters feed a script behaviour's "OnAudioFilterRead"; the
/// defaults make and find nothing.
class IAudio {
 public:
  virtual ~IAudio();
  /// A new clip fed from the download (the stream and second creation flags and the audio type,
  /// 0 for the URL's extension, as the clip attaches a stream), or null when it cannot attach.
  virtual Object* CreateAudioClip(AudioWebRequest* /*source*/, bool /*stream*/, bool /*secondFlag*/,
                                  int32_t /*audioType*/) {
    return nullptr;
  }
  /// A new custom filter feeding the behaviour, or null.
  virtual void* CreateCustomFilter(Object& /*behaviour*/) { return nullptr; }
  /// The filter's DSP, made on first use.
  virtual void* GetOrCreateCustomFilterDSP(void* /*filter*/) { return nullptr; }
  /// The filter's DSP, or null when none was made.
  virtual void* GetCustomFilterDSP(void* /*filter*/) { return nullptr; }
  /// Deletes a filter (null does nothing).
  virtual void DeleteAudioObject(void* /*filter*/) {}
  virtual void SetDSPBypass(void* /*dsp*/, bool /*bypass*/) {}
};
class IAnimationBinding;
class IAnimation {
 public:
  virtual ~IAnimation();
  /// Stores a component class's custom binding under its binding type.
  virtual void RegisterBinding(int32_t /*classID*/, int32_t /*customType*/, IAnimationBinding* /*binding*/) {}
  /// Maps bone-name hashes to the animator's skeleton node indices; false when a hash has no
  /// node. The default binds nothing.
  virtual bool BindSkeleton(Object& /*animator*/, const uint32_t* /*hashes*/, uint32_t /*count*/,
                            uint16_t* /*indices*/) {
    return false;
  }
  /// The fence of the animator's pending evaluation job, which skinning waits on and then
  /// replaces by its own; null when the module keeps none.
  virtual JobCompletionToken* GetAnimatorJobFence(Object& /*animator*/) { return nullptr; }
};
/// The legacy network's view of an Animation component's states: 12-byte records per state
/// (byte 0 enabled, bytes 4-7 weight, bytes 8-11 time).
class IAnimationStateNetworkProvider {
 public:
  virtual ~IAnimationStateNetworkProvider();
  virtual int32_t GetNetworkStateCount(Object& /*animation*/) { return 0; }
  virtual void RetrieveNetworkState(Object& /*animation*/, uint8_t* /*buffer*/, int32_t /*count*/) {}
  /// Reads at most min(count, state count, bytes / 12) records.
  virtual void ApplyNetworkState(Object& /*animation*/, const uint8_t* /*buffer*/, size_t /*bytes*/,
                                 int32_t /*count*/) {}
};
namespace TextRenderingPrivate {
class Font;
}
/// A generation-checked reference to a cached laid-out text (Runtime/Text/TextCache.h): once
/// its entry expired or the cache was cleared it reads as missing.
struct TextCacheHandle {
  uint32_t slot = 0xFFFFFFFFu;
  uint32_t generation = 0;
};
/// The text rendering module (Runtime/Text): the text cache's lookup and cursor queries; the
/// defaults do nothing.
class ITextRendering {
 public:
  virtual ~ITextRendering();
  /// The cached laid-out text for these settings (a null font: the built-in default font;
  /// anchor 9 matches any anchor). `color` is RGBA, red in the lowest byte.
  virtual TextCacheHandle GetGenerator(const uint16_t* /*text*/, int32_t /*length*/,
                                       TextRenderingPrivate::Font* /*font*/, int32_t /*anchor*/, int32_t /*alignment*/,
                                       bool /*richText*/, bool /*pixelCorrect*/, uint32_t /*color*/,
                                       int32_t /*fontSize*/, float /*wrapWidth*/, float /*tabSize*/,
                                       float /*lineSpacing*/, float /*pixelSnapScale*/, int32_t /*fontStyle*/) {
    return {};
  }
  /// The position of a character (clamped to the text) with the text placed in the rectangle
  /// by its anchor; (0, 0) for a missing entry.
  virtual Vector2f GetCursorPosition(TextCacheHandle /*entry*/, const Rectf& /*rect*/, int32_t /*index*/) {
    return {0.0f, 0.0f};
  }
  /// The character index nearest a point, with the text placed as above; 0 for a missing entry.
  virtual int32_t GetCursorIndex(TextCacheHandle /*entry*/, const Rectf& /*rect*/, Vector2f /*point*/) { return 0; }
  /// Drops every cached text.
  virtual void ClearTextCache() {}
  /// The leading characters of a UTF-16 text whose advances fit the width (-1 when one has none).
  virtual int32_t GetCharacterCountThatFits(TextRenderingPrivate::Font& /*font*/, const uint16_t* /*text*/,
                                            int32_t /*count*/, int32_t /*size*/, int32_t /*style*/, float /*width*/) {
    return 0;
  }
};
/// The immediate-mode GUI module: its list of behaviours with "OnGUI" and the call of one
/// OnGUI inside the module's begin and end. The defaults do nothing.
class IIMGUI {
 public:
  virtual ~IIMGUI();
  /// The displays whose GUI events reach the script class's OnGUI, bit n for display n.
  virtual int32_t GetDisplayMaskForClass(ManagedClass* /*scriptClass*/) { return 1; }
  /// Unlinks the node from any list and appends it to the module's OnGUI list.
  virtual void AddToScriptGUIList(ObjectListNode<Behaviour>& /*node*/) {}
  /// A new GUI state record for one behaviour (its contents are the module's), and its end.
  virtual void* CreateGUIState() { return nullptr; }
  virtual void DestroyGUIState(void* /*state*/) {}
  /// Runs one OnGUI call; non-zero when the GUI event was used.
  virtual int32_t CallScriptGUI(int32_t /*displayIndex*/, void* /*guiState*/, bool /*layoutPass*/, int32_t /*reserved*/,
                                const ManagedMethod* /*onGUI*/, int32_t /*instanceID*/) {
    return 0;
  }
  /// The managed GUIStyle class, whose script fields are stored as styles; null without one.
  virtual ManagedClass* GetGUIStyleClass() { return nullptr; }
};
class IParticleSystem {
 public:
  virtual ~IParticleSystem();
  /// Waits for the frame's particle update jobs, so that nothing reads particles they write;
  /// any number of times a frame. The default has nothing to wait for.
  virtual void WaitForUpdateJobs() {}
};
class IEnlighten {
 public:
  virtual ~IEnlighten();
  /// A renderer's animated emission colour changed (real-time global illumination); true
  /// when it reached the GI.
  virtual bool UpdateRendererEmission(Object& /*renderer*/, const Vector4f& /*color*/) { return false; }
  /// Queues the renderer's system for a new albedo render; false when it has none.
  virtual bool RequestRendererAlbedoUpdate(int32_t /*rendererInstanceId*/) { return false; }
  /// A scene was loaded (its handle) and the lightmap settings have taken in its share.
  virtual void OnSceneLoaded(int32_t /*sceneHandle*/) {}
  /// The scenes' GI data changed (a scene's share was removed); the folder names the data to
  /// load, empty for none.
  virtual void UpdateSceneGIData(const char* /*dataFolder*/) {}
  /// Queues every live system for a new albedo render.
  virtual void RequestAllAlbedoUpdates() {}
};
/// The occlusion side of the lighting module: the active scene's occlusion data (held by its
/// scene settings) with the instance ids of its static renderers, and what the occlusion data
/// tells of its static objects. No module of this build installs one (no occlusion data).
class ILightingModule {
 public:
  virtual ~ILightingModule();
  /// The scene settings' occlusion data in use, or null.
  virtual const void* GetSceneOcclusionData() { return nullptr; }
  /// The scene settings' static renderer instance ids (count out).
  virtual const int32_t* GetStaticRendererIDs(size_t& count) {
    count = 0;
    return nullptr;
  }
  virtual int32_t GetStaticObjectCount(const void* /*occlusionData*/) { return 0; }
  /// The index into the static renderer ids of static object i.
  virtual int32_t GetStaticObjectSceneIndex(const void* /*occlusionData*/, int32_t /*i*/) { return -1; }
  virtual void* CreateOcclusionVisibility(const void* /*occlusionData*/) { return nullptr; }
  virtual void DestroyOcclusionVisibility(void* /*buffer*/) {}
};
// Interfaces that no module of this build provides: their getters always answer null.
class ICullingModule;
class IDisplayModule;
class IFrameHook;
class IAudioPauseOverride;

IPhysics* GetPhysicsInterface();
void SetPhysicsInterface(IPhysics* module);
IPhysics2D* GetPhysics2DInterface();
void SetPhysics2DInterface(IPhysics2D* module);
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* module);
IAudio* GetAudioInterface();
void SetAudioInterface(IAudio* module);
IAnimation* GetAnimationInterface();
void SetAnimationInterface(IAnimation* module);
IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);
ITextRendering* GetTextRenderingInterface();
void SetTextRenderingInterface(ITextRendering* module);
IIMGUI* GetIMGUIInterface();
void SetIMGUIInterface(IIMGUI* module);
IParticleSystem* GetParticleSystemInterface();
void SetParticleSystemInterface(IParticleSystem* module);
IEnlighten* GetEnlightenInterface();
void SetEnlightenInterface(IEnlighten* module);

ICullingModule* GetCullingModuleInterface();
ILightingModule* GetLightingModuleInterface();
void SetLightingModuleInterface(ILightingModule* module);
IDisplayModule* GetDisplayModuleInterface();
IFrameHook* GetFrameHookInterface();
IAudioPauseOverride* GetAudioPauseOverrideInterface();

// --- colour space --------------------------------------------------------------------------------

/// What the colour-space query needs of the player settings and of the graphics capabilities;
/// the player fills it when it registers its settings manager. Unset entries read as gamma and
/// as no sRGB support.
struct ColorSpaceSources {
  int32_t (*playerSettingsColorSpace)(const Object& playerSettings) = nullptr;
  bool (*deviceSupportsSRGB)() = nullptr;
};
void SetColorSpaceSources(const ColorSpaceSources& sources);

/// -1 while manager slot 0 (the player settings) is empty, cache untouched; otherwise the player
/// settings' colour space when the device supports sRGB, else 0 (gamma), stored in the cache.
int32_t GetPlayerActiveColorSpace();
/// The cached answer of the last GetPlayerActiveColorSpace with player settings loaded (-1 before).
int32_t GetCachedActiveColorSpace();

/// With no display module (always in this build) the value comes back unchanged.
int32_t QueryDisplayState(int32_t value);

// --- segment batches of the raycast interface ----------------------------------------------------

struct RaycastSegment {
  uint32_t leading;
  float from[3];
  float to[3];
  uint32_t trailing;
};
static_assert(sizeof(RaycastSegment) == 32, "the raycast interface passes 32-byte segments");

/// One segment's hit: the segment index, the point and normal, the collider's instance id and
/// that of its rigid body (the collider's own when it has none).
struct SegmentIntersectionHit {
  int32_t segmentIndex;
  float point[3];
  float normal[3];
  int32_t colliderInstanceID;
  int32_t bodyInstanceID;
};
static_assert(sizeof(SegmentIntersectionHit) == 36, "the raycast interface writes 36-byte hits");

/// One circle of the 2D cast batch: the caller's index, the start and end points and the radius.
struct CircleCastSegment2D {
  int32_t index;
  float from[3];
  float to[3];
  float radius;
};
static_assert(sizeof(CircleCastSegment2D) == 32, "the 2D physics interface takes 32-byte segments");

/// The smallest box around both points of every segment; empty (min +inf, max -inf) for count 0.
MinMaxAABB ComputeSegmentBatchBounds(const RaycastSegment* segments, int32_t count);
/// Whether the box of the segment's two points overlaps any of the boxes (touching counts).
bool SegmentOverlapsAnyBox(const RaycastSegment& segment, const AABB* boxes, int32_t count);

// --- default cursor ------------------------------------------------------------------------------

struct CursorRecord {
  int32_t mode;
  int32_t textureInstanceID;
  Vector2f hotspot;
  int32_t currentMode;
  int32_t currentTextureInstanceID;
  Vector2f currentHotspot;
  bool changed;
};

/// Keeps the default cursor handed over by the player settings (texture may be null). Nothing in
/// this build draws a cursor; the record is kept for the settings' round trip.
void SetDefaultCursor(const Object* texture, const Vector2f& hotspot);
/// The record, null before the first SetDefaultCursor and after DestroyCursorRecord.
const CursorRecord* GetCursorRecord();
void DestroyCursorRecord();
