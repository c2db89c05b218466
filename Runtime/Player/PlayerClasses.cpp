#include "Runtime/Player/PlayerClasses.h"

#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/GI/EnlightenModule.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SettingsManagers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/RenderingClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Textures/TextureClasses.h"

void RegisterPlayerClasses() {
  AddClassImplementation(MakeClassImplementation<TimeManager>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<PlayerSettings>(&PlayerSettings::InitializeClass,
                                                                 &PlayerSettings::PostInitializeClass, nullptr));
  AddClassImplementation(
      MakeClassImplementation<InputManager>(&InputManager::InitializeClass, nullptr, &InputManager::CleanupClass));
  AddClassImplementation(MakeClassImplementation<BuildSettings>(nullptr, nullptr, nullptr));
  // The resource table (slot 12) that Resources.Load reads.
  RegisterResourceClasses();
  AddClassImplementation(MakeClassImplementation<QualitySettings>(&QualitySettings::InitializeClass, nullptr,
                                                                  &QualitySettings::CleanupClass));
  AddClassImplementation(MakeClassImplementation<RuntimeInitializeOnLoadManager>(
      &RuntimeInitializeOnLoadManager::InitializeClass, nullptr, &RuntimeInitializeOnLoadManager::CleanupClass));
  // The cameras and the graphics settings (slot 6) of the rendering libraries; the textures.
  RegisterCameraClasses();
  RegisterLightClasses();
  RegisterRenderSettingsClasses();
  RegisterLightmapSettingsClasses();
  // The real-time GI module, which registers its manager's start-up.
  RegisterEnlightenRuntimeModule();
  RegisterRenderingClasses();
  RegisterTextureClasses();
  RegisterMeshClasses();
  // The renderer components (25, 23, 33, 212) and the sprite asset (213).
  RegisterRendererClasses();
  RegisterShaderClasses();
  RegisterMaterialClasses();
  // The script behaviour (class 114), whose managed fields load with it.
  RegisterScriptingClasses();
}
