#pragma once
// The sprite's outline tracer: one outline generator per request, its paths read back with
// their near-collinear vertices removed. Installed when the renderer classes register.

#include "Runtime/Meshes/Renderers/Sprite.h"

void TraceSpriteOutlines(const SpriteOutlineRequest& request, std::vector<dynamic_array<Vector2f>>& outlines);
