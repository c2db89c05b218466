#include "Game/Toolkits/Widgets/Core/TarqTools.h"

#include <string>

namespace Tarq {
namespace VE = VeltoEngine;

VE::Camera* TarqTools::FindCameraRenderingLayer(int32_t layer) {
  const int32_t mask = 1 << (layer & 31);
  VE::Camera* main = VE::Camera::get_main();
  if (VE::Present(main) && (main->get_cullingMask() & mask) != 0) return main;
  const int32_t count = VE::Camera::get_allCamerasCount();
  if (count == 0) return nullptr;
  auto* cameras = ManagedArrayOf<VE::Camera*>::New(count);
  const int32_t written = VE::Camera::GetAllCameras(cameras);
  for (int32_t i = 0; i < written; ++i) {
    VE::Camera* camera = (*cameras)[size_t(i)];
    if (VE::Present(camera) && (camera->get_cullingMask() & mask) != 0) return camera;
  }
  return nullptr;
}

ManagedString* TarqTools::GetHierarchyPath(VE::GameObject* target) {
  if (!VE::Present(target)) return MakeManagedString("");
  std::string path = RuntimeApi::StringToUTF8(target->get_name());
  for (VE::Transform* node = target->get_transform()->get_parent(); VE::Present(node); node = node->get_parent())
    path = RuntimeApi::StringToUTF8(node->get_name()) + "/" + path;
  return MakeManagedString(path);
}

}  // namespace Tarq
