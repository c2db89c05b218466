#include "Runtime/Rendering/RenderingClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Rendering/GraphicsSettings.h"

void RegisterRenderingClasses() {
  AddClassImplementation(MakeClassImplementation<GraphicsSettings>(&GraphicsSettings::InitializeClass, nullptr,
                                                                   &GraphicsSettings::CleanupClass));
}
