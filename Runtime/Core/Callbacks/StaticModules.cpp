#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"

// The statically linked engine modules, in their fixed registration order: animation, audio,
// cloud web services manager, particles, 3D physics, 2D physics, text rendering, canvas, ads
// settings, analytics manager, connect settings, immediate-mode GUI, JSON serialisation.
//
// No module of this list is built yet. A module that arrives declares its registration
// function (void Register<Name>Module()) above this function and calls it here at its place
// in the order.
void RegisterStaticModules() {}
