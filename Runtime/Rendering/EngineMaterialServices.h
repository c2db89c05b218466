#pragma once
// The material services the camera side and the built-in effects reach materials and shaders
// through, answered by Material and Shader. The engine installs them before the classes
// initialise and takes them out after the classes clean up.
//
// A node's cached subshader follows the replacement shader set for the build and the replacement
// key.

void InstallEngineMaterialServices();
void UninstallEngineMaterialServices();
