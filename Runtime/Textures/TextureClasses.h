#pragma once
// Records the implementations of the texture library's engine classes (Texture, Texture2D, Cubemap, Texture3D,
// RenderTexture) with the class registry; called before the generated class list registers them.

void RegisterTextureClasses();
