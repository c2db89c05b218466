/*
 * Connects cameras to the subsystems around them through records, factories and function pointers
 * that those subsystems install at run time. A query goes through `GetCameraServices` to a virtual
 * method, which looks up its record and then the entry in it, and gives a neutral answer when
 * either is null. All of this state is file-level, without locks, and read afresh on each call, so
 * an installation takes effect from the next query. The camera list manager has its own lifetime
 * here: its factory has to be set before `StartCameraListManager` to have a say in what is made.
 */
#include "Runtime/Camera/CameraServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace {
// The fallback that answers while no services are installed, which is why `GetCameraServices` can
// return a reference and never null.
CameraServices s_DefaultServices;
CameraServices* s_Services = nullptr;
MaterialServices* s_MaterialServices = nullptr;
CameraListManager* s_CameraListManager = nullptr;
// Held by value, as are the other factories, so the caller's record need not outlive the setter.
// The query records further down are held by pointer and must stay alive while installed.
CameraListManagerFactory s_CameraListManagerFactory;
RenderObjectCall s_RenderObjectCall = nullptr;
// The destroy function of the factory that made the singleton (the plain manager's own when
// none was installed).
void (*s_DestroyCameraListManager)(CameraListManager*) = nullptr;
}  // namespace

void SetRenderObjectCall(RenderObjectCall call) { s_RenderObjectCall = call; }

// The camera plays no part in this base walk; an override can use it to choose what runs.
void CameraListManager::RunRenderObjectCallbacks(Camera& /*camera*/) { RunRenderObjectCalls(); }

// The member list is emptied into a local one and refilled node by node, so callbacks may change
// it during the walk. With A, B, C listed, if A's call unlinks B, C is next and the list ends as
// A, C. If A's call adds D instead, the list ends as A, D, B, C and D is first called on the next
// walk.
void CameraListManager::RunRenderObjectCalls() {
  if (!s_RenderObjectCall) return;
  // The same walk as the behaviour managers': each node goes back to the list before its call.
  ObjectList<Behaviour> running;
  // Comes after the null check above, so without a call installed the list is left untouched.
  running.SpliceBack(m_RenderObjectList);
  while (ObjectListNode<Behaviour>* node = running.PopFront()) {
    // Relinked before the call, so a behaviour that removes itself inside its callback stays
    // removed; linking it afterwards would put it back.
    m_RenderObjectList.push_back(*node);
    // A node without an owner keeps its place in the list and is only passed over.
    if (Behaviour* owner = node->GetOwner()) s_RenderObjectCall(*owner);
  }
}

CameraListManager* GetCameraListManager() { return s_CameraListManager; }

void SetCameraListManagerFactory(const CameraListManagerFactory& factory) { s_CameraListManagerFactory = factory; }

void StartCameraListManager() {
  if (s_CameraListManager) return;
  if (s_CameraListManagerFactory.create) {
    s_CameraListManager = s_CameraListManagerFactory.create();
    // Remembered now because another factory may be installed while this manager lives;
    // `StopCameraListManager` must use the destroy function that matches its creator.
    s_DestroyCameraListManager = s_CameraListManagerFactory.destroy;
  } else {
    s_CameraListManager = NewWithLabel<CameraListManager>(kMemRenderer);
    s_DestroyCameraListManager = [](CameraListManager* manager) { DeleteWithLabel(manager, kMemRenderer); };
  }
}

void StopCameraListManager() {
  CameraListManager* manager = s_CameraListManager;
  // Cleared before the destruction, so code that runs during it gets null from
  // `GetCameraListManager` instead of a half-destroyed manager.
  s_CameraListManager = nullptr;
  if (manager && s_DestroyCameraListManager) s_DestroyCameraListManager(manager);
  s_DestroyCameraListManager = nullptr;
}

RenderLoop::~RenderLoop() = default;
ShadowMapCache::~ShadowMapCache() = default;

// Pairs with `DeleteShadowMapCache` through the same memory label; services that allocate the
// cache differently need to override both.
ShadowMapCache* CameraServices::CreateShadowMapCache() { return NewWithLabel<CameraShadowCache>(kMemShadow); }
void CameraServices::DeleteShadowMapCache(ShadowMapCache* cache) { DeleteWithLabel(cache, kMemShadow); }
CommandBufferLists::~CommandBufferLists() = default;

namespace {
CommandBufferListsFactory s_CommandBufferListsFactory;
const CameraDepthPasses* s_CameraDepthPasses = nullptr;
}  // namespace

void SetCommandBufferListsFactory(const CommandBufferListsFactory& factory) { s_CommandBufferListsFactory = factory; }
CommandBufferLists* CameraServices::CreateCommandBufferLists(int32_t eventCount) {
  // Null tells the camera that it has no command buffers; `DestroyCommandBufferLists` accepts that
  // null back.
  return s_CommandBufferListsFactory.create ? s_CommandBufferListsFactory.create(eventCount) : nullptr;
}
void CameraServices::DestroyCommandBufferLists(CommandBufferLists* lists) {
  if (lists && s_CommandBufferListsFactory.destroy) s_CommandBufferListsFactory.destroy(lists);
}
void SetCameraDepthPasses(const CameraDepthPasses* passes) { s_CameraDepthPasses = passes; }
const CameraDepthPasses* GetCameraDepthPasses() { return s_CameraDepthPasses; }
CameraServices::~CameraServices() = default;

// Does nothing while there is no main device.
void CameraServices::ClearTarget(uint32_t bits, const ColorRGBAf& color, float depth, uint32_t stencil) {
  if (GfxDevice* device = GetMainGfxDevice()) device->Clear(bits, color, depth, stencil);
}

namespace {
const CameraQualityQuery* s_QualityQuery = nullptr;
}  // namespace

void SetCameraQualityQuery(const CameraQualityQuery* query) { s_QualityQuery = query; }

namespace {
const CameraShadowQuery* s_ShadowQuery = nullptr;
}
void SetCameraShadowQuery(const CameraShadowQuery* query) { s_ShadowQuery = query; }
bool CameraServices::ShadowsEnabledForLight(int32_t lightType) {
  // The tests run left to right: record, entry, then the call, so a record may fill in just some
  // of its entries. The other queries follow this pattern.
  return s_ShadowQuery && s_ShadowQuery->enabledForLight && s_ShadowQuery->enabledForLight(lightType);
}
bool CameraServices::UseScreenSpaceShadows() {
  return s_ShadowQuery && s_ShadowQuery->useScreenSpaceShadows && s_ShadowQuery->useScreenSpaceShadows();
}

namespace {
const CameraRenderSettingsQuery* s_RenderSettingsQuery = nullptr;
}
void SetCameraRenderSettingsQuery(const CameraRenderSettingsQuery* query) { s_RenderSettingsQuery = query; }

int32_t CameraServices::GetRenderSettingsSkybox() {
  return s_RenderSettingsQuery && s_RenderSettingsQuery->skybox ? s_RenderSettingsQuery->skybox() : 0;
}
float CameraServices::ComputeFogFactorExp2(float distance) {
  return s_RenderSettingsQuery && s_RenderSettingsQuery->fogFactorExp2 ? s_RenderSettingsQuery->fogFactorExp2(distance)
                                                                       : 0.0f;
}
bool CameraServices::GetUseFog() {
  return s_RenderSettingsQuery && s_RenderSettingsQuery->useFog && s_RenderSettingsQuery->useFog();
}
void CameraServices::SetUseFog(bool fog) {
  if (s_RenderSettingsQuery && s_RenderSettingsQuery->setUseFog) s_RenderSettingsQuery->setUseFog(fog);
}
void CameraServices::DrawSkybox(int32_t material, Camera& camera, ShaderPropertySheet& globals) {
  if (s_RenderSettingsQuery && s_RenderSettingsQuery->drawSkybox)
    s_RenderSettingsQuery->drawSkybox(material, camera, globals);
}
bool CameraServices::ApplyAmbient(float* sh) {
  // Without the entry the call is never reached, so `sh` keeps what the caller had in it.
  return s_RenderSettingsQuery && s_RenderSettingsQuery->ambient && s_RenderSettingsQuery->ambient(sh);
}
bool CameraServices::GetAmbientSkyColorScaled(float* rgba) {
  return s_RenderSettingsQuery && s_RenderSettingsQuery->ambientSkyColorScaled &&
         s_RenderSettingsQuery->ambientSkyColorScaled(rgba);
}
int32_t CameraServices::GetRenderSettingsSpotCookie() {
  return s_RenderSettingsQuery && s_RenderSettingsQuery->spotCookie ? s_RenderSettingsQuery->spotCookie() : 0;
}

float CameraServices::GetShadowDistance() {
  return s_QualityQuery && s_QualityQuery->shadowDistance ? s_QualityQuery->shadowDistance() : 0.0f;
}
CameraShadowQuality CameraServices::GetShadowQuality() {
  // Starts from the struct's defaults (shadows 0, one cascade), which stand when there is no query
  // and also for any field the query leaves alone.
  CameraShadowQuality quality;
  if (s_QualityQuery && s_QualityQuery->shadowQuality) s_QualityQuery->shadowQuality(quality);
  return quality;
}
int32_t CameraServices::GetAntiAliasing() {
  return s_QualityQuery && s_QualityQuery->antiAliasing ? s_QualityQuery->antiAliasing() : 0;
}
int32_t CameraServices::GetPixelLightCount() {
  return s_QualityQuery && s_QualityQuery->pixelLightCount ? s_QualityQuery->pixelLightCount() : 0;
}
bool CameraServices::GetRealtimeReflectionProbes() {
  return s_QualityQuery && s_QualityQuery->realtimeReflectionProbes && s_QualityQuery->realtimeReflectionProbes();
}
bool CameraServices::GetSoftVegetation() {
  return s_QualityQuery && s_QualityQuery->softVegetation && s_QualityQuery->softVegetation();
}

namespace {
RenderLoopFactory s_RenderLoopFactory;
CameraScreenSizeQuery s_ScreenSizeQuery = nullptr;
CameraDeltaTimeQuery s_DeltaTimeQuery = nullptr;
void (*s_ReflectionProbeUpdate)() = nullptr;
}  // namespace

void SetReflectionProbeUpdate(void (*update)()) { s_ReflectionProbeUpdate = update; }
void RunReflectionProbeUpdate() {
  if (s_ReflectionProbeUpdate) s_ReflectionProbeUpdate();
}

void SetCameraScreenSizeQuery(CameraScreenSizeQuery query) { s_ScreenSizeQuery = query; }

void SetCameraDeltaTimeQuery(CameraDeltaTimeQuery query) { s_DeltaTimeQuery = query; }
float CameraServices::GetDeltaTime() { return s_DeltaTimeQuery ? s_DeltaTimeQuery() : 1.0f; }
// Goes through the virtual `GetDeltaTime`, so an override of that is reflected here too. A delta
// of 0.02 gives 50; 0, a negative value or exactly 0.00001 gives 1, which avoids a division by
// zero or a huge result.
float CameraServices::GetInverseDeltaTime() {
  const float deltaTime = GetDeltaTime();
  return deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f;
}
void CameraServices::GetScreenSize(int32_t& width, int32_t& height) {
  // Both values are reset even when the query ran and answered false, so a size it wrote before
  // failing does not reach the caller.
  if (!s_ScreenSizeQuery || !s_ScreenSizeQuery(width, height)) {
    width = 0;
    height = 0;
  }
}

void SetRenderLoopFactory(const RenderLoopFactory& factory) { s_RenderLoopFactory = factory; }
RenderLoop* CameraServices::CreateRenderLoop(Camera& camera) {
  return s_RenderLoopFactory.create ? s_RenderLoopFactory.create(camera) : nullptr;
}
// Uses the factory installed at the time of this call, so loops must be destroyed before a
// different factory replaces the one that made them.
void CameraServices::DeleteRenderLoop(RenderLoop* loop) {
  if (loop && s_RenderLoopFactory.destroy) s_RenderLoopFactory.destroy(loop);
}

bool CameraServices::GetSoftParticles() {
  return s_QualityQuery && s_QualityQuery->softParticles && s_QualityQuery->softParticles();
}

CameraServices& GetCameraServices() { return s_Services ? *s_Services : s_DefaultServices; }
// A reference obtained earlier from `GetCameraServices` still names the previous services after
// this.
void SetCameraServices(CameraServices* services) { s_Services = services; }

MaterialServices::~MaterialServices() = default;
// Has no default object behind it, unlike `GetCameraServices`, so callers must handle null.
MaterialServices* GetMaterialServices() { return s_MaterialServices; }
void SetMaterialServices(MaterialServices* services) { s_MaterialServices = services; }
