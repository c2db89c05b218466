#pragma once
// The view-space normals a perspective camera at the origin (looking along +z, y up, square)
// sees on cubes of half size 1 (scaled, turned by Euler angles in the z, x, y order, moved),
// as the depth-normals texture's red and green hold them: n.xy * 0.5 + 0.5 per visible face,
// flat over the face's projection (view space keeps x and y and turns z around). Depth (blue
// and alpha) is left to the exact lock.

#include <cmath>
#include <cstdint>

#include "tests/TestSupport/ReferenceRaster.h"

namespace reference {

struct ReferenceCube {
  float position[3];
  float angles[3];  // radians about x, y, z: the rotation is Ry Rx Rz
  float scale;
};

inline void RotateZXY(const float angles[3], const float in[3], float out[3]) {
  const float cz = std::cos(angles[2]), sz = std::sin(angles[2]);
  const float cx = std::cos(angles[0]), sx = std::sin(angles[0]);
  const float cy = std::cos(angles[1]), sy = std::sin(angles[1]);
  const float z0[3] = {in[0] * cz - in[1] * sz, in[0] * sz + in[1] * cz, in[2]};
  const float x0[3] = {z0[0], z0[1] * cx - z0[2] * sx, z0[1] * sx + z0[2] * cx};
  out[0] = x0[0] * cy + x0[2] * sy;
  out[1] = x0[1];
  out[2] = -x0[0] * sy + x0[2] * cy;
}

/// Draws the visible faces of each cube (farther cubes first) into a frame over pixel space
/// (OrthoView{size, size, size / 2, size / 2, size / 2}) for a camera of the vertical field of
/// view (degrees).
inline void DrawCubeNormals(Frame& frame, const ReferenceCube* cubes, int count, float fieldOfView, int size) {
  const float t = std::tan(fieldOfView * 0.5f * 3.14159265f / 180.0f);
  for (int c = 0; c < count; ++c) {
    const ReferenceCube& cube = cubes[c];
    for (int axis = 0; axis < 3; ++axis)
      for (float side : {-1.0f, 1.0f}) {
        float local[3] = {0, 0, 0};
        local[axis] = side;
        float normal[3], centre[3];
        RotateZXY(cube.angles, local, normal);
        for (int k = 0; k < 3; ++k) centre[k] = cube.position[k] + normal[k] * cube.scale;
        // Facing the camera at the origin.
        if (normal[0] * -centre[0] + normal[1] * -centre[1] + normal[2] * -centre[2] <= 0) continue;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        float screen[4][2];
        for (int i = 0; i < 4; ++i) {
          float corner[3] = {0, 0, 0}, turned[3];
          corner[axis] = side;
          corner[u] = signs[i][0];
          corner[v] = signs[i][1];
          RotateZXY(cube.angles, corner, turned);
          float p[3];
          for (int k = 0; k < 3; ++k) p[k] = cube.position[k] + turned[k] * cube.scale;
          screen[i][0] = (p[0] / (p[2] * t) + 1.0f) * float(size) * 0.5f;
          screen[i][1] = (p[1] / (p[2] * t) + 1.0f) * float(size) * 0.5f;
        }
        const uint8_t texel[4] = {uint8_t(std::lround((normal[0] * 0.5f + 0.5f) * 255.0f)),
                                  uint8_t(std::lround((normal[1] * 0.5f + 0.5f) * 255.0f)), 0, 255};
        const float uvs[3][2] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
        const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& tri : triangles) {
          const float corners[3][2] = {{screen[tri[0]][0], screen[tri[0]][1]},
                                       {screen[tri[1]][0], screen[tri[1]][1]},
                                       {screen[tri[2]][0], screen[tri[2]][1]}};
          frame.DrawTexturedTriangle(corners, uvs, texel, 1, 1, Bytes(255, 255, 255));
        }
      }
  }
}

}  // namespace reference
