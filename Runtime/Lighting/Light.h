#pragma once
// The light component (class 108). Everything the renderer reads lives in a reference-counted
// record, SharedLightData, which culling jobs and the frame hold references to; the component
// writes it only after making it its own (copy on write), so a holder never sees a half-changed
// light. An enabled light on an active game object is a member of the global light list.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Objects/BitField.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class CommandBufferEventLists;
class RenderingCommandBuffer;
class Transform;

enum LightType : int32_t { kLightSpot = 0, kLightDirectional = 1, kLightPoint = 2, kLightArea = 3 };
enum LightRenderMode : int32_t { kLightRenderAuto = 0, kLightRenderImportant = 1, kLightRenderNotImportant = 2 };
enum LightmappingMode : int32_t { kLightmappingMixed = 1, kLightmappingBakedOnly = 2, kLightmappingRealtimeOnly = 4 };

/// The events a light attaches command buffers to: 0 before and 1 after its shadow map is drawn,
/// 2 before and 3 after its screen-space shadow mask is collected.
inline constexpr int32_t kLightCommandBufferEventCount = 4;
inline constexpr char kLightTexturePPtrTypeName[] = "PPtr<Texture>";
inline constexpr char kLightFlarePPtrTypeName[] = "PPtr<Flare>";

struct ShadowSettings {
  int32_t m_Type = 0;
  /// -1: the quality level's resolution.
  int32_t m_Resolution = -1;
  float m_Strength = 1.0f;
  float m_Bias = 0.05f;
  float m_NormalBias = 0.4f;
  float m_NearPlane = 0.2f;

  static const char* GetTypeString() { return "ShadowSettings"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

/// The light as the per-vertex light arrays want it.
struct VertexLightData {
  Vector4f position{0, 0, 0, 1};
  Vector4f spotDirection{0, 0, 1, 1};
  Vector4f color{0, 0, 0, 1};
  float range = 0.0f;
  float quadAtten = 0.0f;
  float spotAngle = 0.0f;
  int32_t type = kLightDirectional;
};

/// Every setting of a light and what derives from them. Fields named m_... are serialized.
struct SharedLightData : ThreadSharedObject {
  explicit SharedLightData(MemoryLabel label) : ThreadSharedObject(label) {}
  /// A field-by-field copy (copy on write); the command buffers are copied too.
  SharedLightData(MemoryLabel label, const SharedLightData& other);
  ~SharedLightData() override;

  int32_t ownerID = 0;
  ColorRGBAf m_Color{1, 1, 1, 1};
  BitField m_CullingMask{0xFFFFFFFFu};
  int32_t m_Type = kLightPoint;
  float m_Intensity = 1.0f;
  float m_Range = 10.0f;
  float m_SpotAngle = 30.0f;
  float m_CookieSize = 10.0f;
  float spotCotangent = 3.7320508f;
  float spotInverseCosine = 1.0352762f;
  int32_t m_RenderMode = kLightRenderAuto;
  int32_t m_Lightmapping = kLightmappingRealtimeOnly;
  bool hasCookie = false;
  bool m_DrawHalo = false;
  bool m_ActuallyLightmapped = false;
  PPtrByClassID<kFlareClassID, kLightFlarePPtrTypeName> m_Flare;
  PPtrByClassID<-1, kLightTexturePPtrTypeName> m_Cookie;
  ShadowSettings m_Shadows;
  VertexLightData vertexLight;
  ColorRGBAf linearColor{1, 1, 1, 1};
  /// The colour times the intensity in the active colour space (the vertex light colour).
  ColorRGBAf finalColor{1, 1, 1, 1};
  Matrix4x4f localToWorld{Matrix4x4f::kInitIdentity};
  Matrix4x4f worldToLocal{Matrix4x4f::kInitIdentity};
  /// The light's command buffers, one list per event (kLightCommandBufferEventCount); null until
  /// one is added. Reset keeps them.
  CommandBufferEventLists* commandBuffers = nullptr;

  void Reset();
  void CheckConsistency();
  void UpdateTransform(const Transform& transform);
  void Precalc();
  void UpdateVertexLightData();

  /// Intensity x (0.3 r + 0.59 g + 0.11 b).
  float GetLuminance() const { return m_Intensity * (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b); }
  /// 2 for area lights; when lightmapped 1 for a mixed light, 2 otherwise; 0 when not lightmapped.
  int32_t GetBakeType() const;
  Vector3f GetWorldPosition() const { return localToWorld.GetPosition(); }
  Vector3f GetForward() const { return localToWorld.GetAxisZ(); }
};

class Light : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(Light, Behaviour)

 public:
  Light(MemoryLabel label, ObjectCreationMode mode);
  ~Light() override;

  void ResetToDefaults() override;
  void CheckConsistency() override;
  void OnLoadComplete(int32_t mode) override;
  void OnBeforeDestroy() override;
  void AddToManager() override;
  void RemoveFromManager() override;

  const SharedLightData& GetSharedData() const { return *m_Shared; }
  /// Takes a counted reference (released by the holder).
  SharedLightData* AcquireSharedData() const {
    m_Shared->AddRef();
    return m_Shared;
  }
  const ColorRGBAf& GetColor() const { return m_Shared->m_Color; }
  void SetColor(const ColorRGBAf& color);
  float GetIntensity() const { return m_Shared->m_Intensity; }
  /// Clamped to [0, 8].
  void SetIntensity(float intensity);
  int32_t GetType() const { return m_Shared->m_Type; }
  void SetType(int32_t type);
  void SetRange(float range);
  void SetSpotAngle(float angle);
  void SetRenderMode(int32_t mode);
  void SetShadowType(int32_t type);
  void SetCullingMask(uint32_t mask);
  void SetCookie(int32_t textureInstanceID);
  void SetDrawHalo(bool draw);
  /// Keeps a halo in the halo manager while the halo is asked for on an enabled, active light.
  void SetupHalo();
  int32_t GetHaloHandle() const { return m_HaloHandle; }
  /// Keeps a lens flare in the flare manager while the flare asset resolves on an enabled,
  /// active light.
  void SetupFlare();
  void SetFlare(int32_t flareInstanceID);
  int32_t GetFlareHandle() const { return m_FlareHandle; }
  float GetBounceIntensity() const { return m_BounceIntensity; }
  /// Shares the other light's record (as a copy of that light does).
  void ShareSettingsWith(const Light& other);

  /// Makes the shared record this light's own (a copy when others hold it).
  SharedLightData& MakeLightDataUnique();
  /// Appends the buffer to the light event's list (0..3), taking over the caller's reference; an
  /// event out of range leaves the buffer to the caller (false).
  bool AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
  /// Drops every command buffer of every event.
  void RemoveAllCommandBuffers();
  void Precalc();
  /// The "OnTransformChanged" reaction.
  void TransformChanged();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();

  // The link of the global light list (null when not listed).
  Light* m_ListPrev = nullptr;
  Light* m_ListNext = nullptr;

 private:
  SharedLightData* m_Shared = nullptr;
  float m_BounceIntensity = 1.0f;
  int32_t m_HaloHandle = 0;
  int32_t m_FlareHandle = -1;
};

/// Adds the light's implementation to the class list (before the registry is built).
void RegisterLightClasses();
