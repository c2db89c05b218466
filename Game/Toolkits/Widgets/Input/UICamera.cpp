#include "Game/Toolkits/Widgets/Input/UICamera.h"

namespace Tarq {
namespace VE = VeltoEngine;

VE::Camera* UICamera::GetCachedCamera() {
  if (!VE::Present(cachedCamera)) cachedCamera = get_gameObject()->GetComponentGeneric<VE::Camera>();
  return cachedCamera;
}

UICamera* UICamera::FindEventCameraForLayerBody(int32_t layer) {
  const int32_t bit = int32_t(1u << (uint32_t(layer) & 31u));
  TarqList<UICamera*>* cameras = cameraList;
  for (int32_t i = 0; i < cameras->size; ++i) {
    UICamera* eventCamera = (*cameras->buffer)[size_t(i)];
    if (!VE::Present(eventCamera)) continue;
    VE::Camera* camera = eventCamera->GetCachedCamera();
    if (VE::Present(camera) && (camera->get_cullingMask() & bit) != 0) return eventCamera;
  }
  return nullptr;
}

}  // namespace Tarq
