#pragma once
// A cube for tests that draw on a device: immediate quads of half size 1 with face normals,
// counter-clockwise seen from outside each face.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

/// Immediate quads of a cube of half size 1 with face normals.
inline void DrawImmediateCube() {
  GfxDevice* d = GetMainGfxDevice();
  d->BeginImmediateGeometry(kPrimitiveQuads);
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f}) {
      float normal[3] = {0, 0, 0};
      normal[axis] = side;
      d->SetImmediateNormal(normal[0], normal[1], normal[2]);
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // Counter-clockwise seen from outside the face.
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int i = 0; i < 4; ++i) {
        const int k = side > 0 ? i : 3 - i;
        float p[3];
        p[axis] = side;
        p[u] = corners[k][0];
        p[v] = corners[k][1];
        d->AddImmediateVertex(p[0], p[1], p[2]);
      }
    }
  d->EndImmediateGeometry();
}
