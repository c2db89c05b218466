#pragma once
// Records the implementations of the rendering library's engine classes (GraphicsSettings, the
// flare asset and the flare layer) with the class registry; called before the generated class
// list registers them.

void RegisterRenderingClasses();
