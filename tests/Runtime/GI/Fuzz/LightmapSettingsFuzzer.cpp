// libFuzzer target over the lightmap settings read and on through the GI frame update, with the
// object model, the class, the file system and a GI data folder of two systems brought up once.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/EnlightenModule.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "tests/Runtime/GI/Fuzz/LightmapSettingsFuzzEntries.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tools/GIDataWriter/GIDataWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const LightmapSettingsFuzzGIData gi = [] {
    InitializeRuntime();
    RegisterLightmapSettingsClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    CreateFileSystem();
    InitializeLightManager();
    DestroyEnlightenRuntimeManager();
    LightmapSettingsFuzzGIData folder;
    folder.folder = "/tmp/velto-gi-settings-fuzz-" + std::to_string(getpid());
    for (uint32_t seed = 0; seed < 2; ++seed) {
      const gidata::SystemFixture system = gidata::MakeSystemFixture(seed, 6, 5);
      gidata::WriteSystem(folder.folder, system);
      folder.systems.push_back(ToHash(system.id));
    }
    return folder;
  }();
  FuzzLightmapSettingsRead(data, size, &gi);
  return 0;
}
