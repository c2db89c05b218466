#pragma once
// The object model every canvas test of this program starts from: one class set (the first
// set-up fixes the class list, so every fixture registers the same classes) and an 800x600 screen.
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/GameBehaviour.h"

inline void SetUpCanvasObjectModel() {
  RegisterScriptingClasses();
  RegisterCameraClasses();
  RegisterMeshClasses();
  RegisterShaderClasses();
  RegisterMaterialClasses();
  UI::RegisterCanvasClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  CreateScreenManager();
  GetScreenManager().SetResolutionImmediate(800, 600, false, 0);
}
