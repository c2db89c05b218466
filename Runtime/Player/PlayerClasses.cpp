#include "Runtime/Player/PlayerClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/SettingsManagers.h"
#include "Runtime/Player/TimeManager.h"

void RegisterPlayerClasses() {
  AddClassImplementation(MakeClassImplementation<TimeManager>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<PlayerSettings>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<InputManager>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<BuildSettings>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<GraphicsSettings>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<QualitySettings>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<RuntimeInitializeOnLoadManager>(nullptr, nullptr, nullptr));
}
