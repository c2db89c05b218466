// The render goldens hold what their scenes' numbers give, worked out here apart from the
// engine (tests/TestSupport/ReferenceRaster.h); the tests that draw them keep the exact
// comparison as a lock. Every frame is 64 x 64 on the scenes' dark blue (0, 0, 0.5).
#include <gtest/gtest.h>

#include <string>

#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/ReferenceDepthNormals.h"
#include "tests/TestSupport/ReferenceRaster.h"

namespace {
using namespace reference;

// The orthographic camera of the golden scenes: x and y in -1..1, 32 pixels a unit.
const OrthoView kOrthographic{64, 64, 1.0f};
const Color kBackground = Bytes(0, 0, 128);

// "camera_two_quads": flat orange (1, 128 / 255, 0) over [-1, 0]^2 and cyan over [0.25, 1]^2.
Frame TwoQuads() {
  Frame frame(kOrthographic, kBackground);
  frame.SetBlend(Blend::kReplace);
  frame.DrawFlatQuad(Around(-0.5f, -0.5f, 0.5f, 0.5f), Bytes(255, 128, 0));
  frame.DrawFlatQuad(Around(0.625f, 0.625f, 0.375f, 0.375f), Bytes(0, 255, 255));
  return frame;
}

// "camera_filter_chain": the two quads inverted (1 - rgb, opaque), then the left half black.
Frame FilterChain() {
  Frame frame(kOrthographic, Bytes(255, 255, 127));
  frame.SetBlend(Blend::kReplace);
  frame.SetOrderKnown(true);
  frame.DrawFlatQuad(Around(-0.5f, -0.5f, 0.5f, 0.5f), Bytes(0, 127, 255));
  frame.DrawFlatQuad(Around(0.625f, 0.625f, 0.375f, 0.375f), Bytes(255, 0, 0));
  frame.DrawFlatQuad({-1, -1, 0, 1}, Bytes(0, 0, 0));
  return frame;
}

// "renderer_mesh_quad": the toolkit quad mesh (corners red, green, blue, white) at
// (-0.25, 0.125) scaled 1.25 across, in its vertex colours.
Frame MeshQuad() {
  Frame frame(kOrthographic, kBackground);
  frame.SetBlend(Blend::kReplace);
  const Color corners[4] = {Bytes(255, 0, 0), Bytes(0, 255, 0), Bytes(0, 0, 255), Bytes(255, 255, 255)};
  frame.DrawCornerColoredQuad(Around(-0.25f, 0.125f, 0.625f, 0.5f), corners);
  return frame;
}

// "renderer_sprite_batch": the 4 x 4 quadrant texture (red, green bottom; blue, yellow top) as
// three sprites half a unit across times their scale: plain, tinted (1, 0.5, 1) and flipped,
// and small at half grey; the default sprite program blends premultiplied.
Frame SpriteBatch() {
  Frame frame(kOrthographic, kBackground);
  uint8_t texels[16 * 4];
  const uint8_t quadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) texels[(y * 4 + x) * 4 + c] = quadrants[(y / 2) * 2 + x / 2][c];
  frame.DrawSprite(Around(-0.5f, -0.5f, 0.25f, 0.25f), texels, 4, 4, Bytes(255, 255, 255), false);
  frame.DrawSprite(Around(0.5f, 0.0f, 0.375f, 0.375f), texels, 4, 4, Bytes(255, 128, 255), true);
  frame.DrawSprite(Around(-0.25f, 0.625f, 0.125f, 0.125f), texels, 4, 4, Bytes(128, 128, 128), false);
  return frame;
}

// "camera_cube_face<i>": a camera at the origin renders the six faces of a cube map (90 degrees,
// the standard face orientations: +x sees (-z, -y), -x (z, -y), +y (x, z), -y (x, -z), +z
// (x, -y), -z (-x, -y)) around cubes of half size 1 at 4 units along each axis, moved by
// (0.5, 0.25, 0) for the positive axes and by its negative for the others. Each face sees only
// the near side of its cube, flat in the cube's colour, where its corners project.
Frame CubeFace(int face) {
  const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const Color colors[6] = {Bytes(255, 0, 0),   Bytes(0, 255, 255), Bytes(0, 255, 0),
                           Bytes(255, 0, 255), Bytes(0, 0, 255),   Bytes(255, 255, 0)};
  const float sign = face % 2 ? -1.0f : 1.0f;
  const float offset[3] = {0.5f * sign, 0.25f * sign, 0.0f};
  float centre[3];
  for (int k = 0; k < 3; ++k) centre[k] = directions[face][k] * 4.0f + offset[k];
  const int axis = face / 2;
  const float nearDistance = std::fabs(centre[axis]) - 1.0f;
  // Screen x and y of a point on the near side: the face's (sc, tc) over the distance.
  auto screen = [&](const float p[3], float& x, float& y) {
    float sc = 0, tc = 0;
    switch (face) {
      case 0: sc = -p[2], tc = -p[1]; break;
      case 1: sc = p[2], tc = -p[1]; break;
      case 2: sc = p[0], tc = p[2]; break;
      case 3: sc = p[0], tc = -p[2]; break;
      case 4: sc = p[0], tc = -p[1]; break;
      default: sc = -p[0], tc = -p[1]; break;
    }
    x = sc / nearDistance;
    y = tc / nearDistance;
  };
  float low[3], high[3];
  for (int k = 0; k < 3; ++k) low[k] = centre[k] - 1.0f, high[k] = centre[k] + 1.0f;
  float x0, y0, x1, y1;
  screen(low, x0, y0);
  screen(high, x1, y1);
  // Stored rows run from the texture's first row: the reference's top is the face's row 0
  // read back upside down, so its y is the face's t.
  Frame frame(kOrthographic, kBackground);
  frame.SetBlend(Blend::kReplace);
  frame.DrawFlatQuad({std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1)}, colors[face]);
  return frame;
}

// "camera_depth_normals": the view normals of the cube at (0, 0, 5) turned by (0.35, 0.6, 0),
// seen at 60 degrees on the pass's clear (normal (0, 0, 1): 128, 128).
Frame DepthNormals() {
  Frame frame(OrthoView{64, 64, 32.0f, 32.0f, 32.0f}, Bytes(128, 128, 255));
  frame.SetBlend(Blend::kReplace);
  const ReferenceCube cube{{0, 0, 5}, {0.35f, 0.6f, 0}, 1.0f};
  DrawCubeNormals(frame, &cube, 1, 60.0f, 64);
  return frame;
}

TEST(RenderGoldens, EveryGoldenHoldsWhatItsSceneGives) {
  struct Case {
    std::string name;
    Frame frame;
    int tolerance;
    size_t checked;
  };
  std::vector<Case> cases = {
      {"camera_two_quads", TwoQuads(), 1, 3000},
      {"camera_filter_chain", FilterChain(), 1, 3000},
      {"renderer_mesh_quad", MeshQuad(), 3, 3000},
      {"renderer_sprite_batch", SpriteBatch(), 1, 3000},
  };
  for (int face = 0; face < 6; ++face)
    cases.push_back({"camera_cube_face" + std::to_string(face), CubeFace(face), 1, 3000});
  for (const Case& c : cases)
    EXPECT_TRUE(GoldenMatchesReference(GoldenImagePath(c.name.c_str()), c.frame, c.tolerance, c.checked)) << c.name;
  // Depth is left to the lock: red and green only.
  EXPECT_TRUE(GoldenMatchesReference(GoldenImagePath("camera_depth_normals"), DepthNormals(), 2, 3000, 0x3));
}

}  // namespace
