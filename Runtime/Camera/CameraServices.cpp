#include "Runtime/Camera/CameraServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace {
CameraServices s_DefaultServices;
CameraServices* s_Services = nullptr;
MaterialServices* s_MaterialServices = nullptr;
CameraListManager* s_CameraListManager = nullptr;
CameraListManagerFactory s_CameraListManagerFactory;
RenderObjectCall s_RenderObjectCall = nullptr;
}  // namespace

CameraListManager::~CameraListManager() = default;

void SetRenderObjectCall(RenderObjectCall call) { s_RenderObjectCall = call; }

void CameraListManager::RunRenderObjectCallbacks(Camera& /*camera*/) { RunRenderObjectCalls(); }

void CameraListManager::RunRenderObjectCalls() {
  if (!s_RenderObjectCall) return;
  // The same walk as the behaviour managers': each node goes back to the list before its call.
  ObjectList<Behaviour> running;
  running.SpliceBack(m_RenderObjectList);
  while (ObjectListNode<Behaviour>* node = running.PopFront()) {
    m_RenderObjectList.push_back(*node);
    if (Behaviour* owner = node->GetOwner()) s_RenderObjectCall(*owner);
  }
}

Camera* CameraListManager::GetCurrentCamera() const { return PPtr<Camera>(m_CurrentCameraID).Dereference(); }
void CameraListManager::SetCurrentCamera(Camera* camera) { m_CurrentCameraID = camera ? camera->GetInstanceID() : 0; }

CameraListManager* GetCameraListManager() { return s_CameraListManager; }

void SetCameraListManagerFactory(const CameraListManagerFactory& factory) { s_CameraListManagerFactory = factory; }

void StartCameraListManager() {
  if (!s_CameraListManager && s_CameraListManagerFactory.create)
    s_CameraListManager = s_CameraListManagerFactory.create();
}

void StopCameraListManager() {
  CameraListManager* manager = s_CameraListManager;
  s_CameraListManager = nullptr;
  if (manager && s_CameraListManagerFactory.destroy) s_CameraListManagerFactory.destroy(manager);
}

RenderLoop::~RenderLoop() = default;
ShadowMapCache::~ShadowMapCache() = default;
CommandBufferLists::~CommandBufferLists() = default;
CameraServices::~CameraServices() = default;

void CameraServices::ClearTarget(uint32_t bits, const ColorRGBAf& color, float depth, uint32_t stencil) {
  if (GfxDevice* device = GetMainGfxDevice()) device->Clear(bits, color, depth, stencil);
}

CameraServices& GetCameraServices() { return s_Services ? *s_Services : s_DefaultServices; }
void SetCameraServices(CameraServices* services) { s_Services = services; }

MaterialServices::~MaterialServices() = default;
MaterialServices* GetMaterialServices() { return s_MaterialServices; }
void SetMaterialServices(MaterialServices* services) { s_MaterialServices = services; }
