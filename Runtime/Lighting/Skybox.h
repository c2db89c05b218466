#pragma once
// Skybox drawing: a camera's skybox material drawn around the camera at infinite distance,
// as a six-sided cube (one face per pass of a six-pass shader) or as a tessellated unit sphere
// drawn with every pass, from two vertex buffers made on the device by the first draw. The sun's
// values are set first, the vertex lights and the ambient harmonics cleared.
//
// A six-pass shader draws the six faces unless its subshader carries the tag "SkyboxShape" =
// "Sphere"; the sphere draws every pass but grab passes. The two buffers are released at engine
// clean-up (and by tests before their device goes); no sun colour is set while a reflection probe
// renders.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3f.h"

class Camera;
class Object;
class ShaderPropertySheet;

/// Draws the material around the camera; nothing without a material.
void RenderSkybox(Object* material, Camera& camera, ShaderPropertySheet& globals);
/// The sun's direction and colour into the first light values; the vertex lights cleared.
void SetSkyboxShaderValues();
/// Face 0..5 (z+, z-, x+, x-, y+, y-) with pass `face` of the material.
void DrawSkyboxCubeFace(Object& material, int32_t face, ShaderPropertySheet& globals);
/// The sphere with every pass of the material.
void DrawSkyboxSphere(Object& material, ShaderPropertySheet& globals);
/// Deletes the cube and sphere vertex buffers (through the device, when one exists) and forgets
/// them; the next draw makes them again. Player shutdown, and tests before their device goes.
void ReleaseSkyboxBuffers();
/// The sphere's triangle list (unit directions; made once).
const std::vector<Vector3f>& GetSkyboxSphereVertices();
