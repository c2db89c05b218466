/*
 * Records Camera's class implementation, with InitializeClass as its one hook, then runs the GUI
 * layer's own registration.
 */
#include "Runtime/Camera/CameraClasses.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Objects/ClassRegistry.h"

void RegisterCameraClasses() {
  AddClassImplementation(MakeClassImplementation<Camera>(&Camera::InitializeClass, nullptr, nullptr));
  RegisterGUILayerClasses();
}
