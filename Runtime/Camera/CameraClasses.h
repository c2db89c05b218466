#pragma once
// Records the implementations of the camera library's engine classes (Camera) with the class
// registry; called before the generated class list registers them.

void RegisterCameraClasses();
