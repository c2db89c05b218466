/*
 * Hands GraphicsSettings to the class registry with an initialize and a cleanup hook and a null
 * hook between them, then has the flare classes registered.
 */
#include "Runtime/Rendering/RenderingClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/GraphicsSettings.h"

void RegisterRenderingClasses() {
  AddClassImplementation(MakeClassImplementation<GraphicsSettings>(&GraphicsSettings::InitializeClass, nullptr,
                                                                   &GraphicsSettings::CleanupClass));
  // The flare asset (121) and the camera's flare layer (124).
  RegisterFlareClasses();
}
