// The OpenGL ES goldens hold what their scenes' numbers give, worked out here apart from the
// device (tests/TestSupport/ReferenceRaster.h); the tests that draw them keep the exact
// comparison as a lock. Every scene is 64 x 64 over clip space (32 pixels a unit).
#include <gtest/gtest.h>

#include "tests/Runtime/GfxDevice/GLES/DeviceScene.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/ReferenceRaster.h"

namespace {
using namespace reference;

const OrthoView kClipSpace{64, 64, 1.0f};

// "device_scene": dark blue (0, 0, 0.5), a red quad replacing the centre half, a green one
// added over [0.25, 1.25] x [-0.5, 0.5]: yellow where both are, green on blue to the right.
Frame DeviceScene() {
  Frame frame(kClipSpace, Bytes(0, 0, 128));
  frame.SetOrderKnown(true);
  frame.SetBlend(Blend::kReplace);
  frame.DrawFlatQuad({-0.5f, -0.5f, 0.5f, 0.5f}, Bytes(255, 0, 0));
  frame.SetBlend(Blend::kAdd);
  frame.DrawFlatQuad({0.25f, -0.5f, 1.25f, 0.5f}, Bytes(0, 255, 0));
  return frame;
}

// "vertex_input_quads": black, the scene's two quads of the vertex list.
Frame VertexInputQuads() {
  Frame frame(kClipSpace, Bytes(0, 0, 0));
  frame.SetBlend(Blend::kReplace);
  for (int q = 0; q < 2; ++q) {
    const SceneVertex& a = kVertexInputQuads[q * 4];
    const SceneVertex& c = kVertexInputQuads[q * 4 + 2];
    frame.DrawFlatQuad({a.x, a.y, c.x, c.y}, Bytes(a.r, a.g, a.b, a.a));
  }
  return frame;
}

// The four quadrants of the blit and read-back scenes: red bottom left, green bottom right,
// blue top left, yellow at alpha 128 top right.
Frame Quadrants(const Color& topRight) {
  Frame frame(kClipSpace, Bytes(0, 0, 0, 0));
  frame.SetBlend(Blend::kReplace);
  frame.DrawFlatQuad({-1, -1, 0, 0}, Bytes(255, 0, 0));
  frame.DrawFlatQuad({0, -1, 1, 0}, Bytes(0, 255, 0));
  frame.DrawFlatQuad({-1, 0, 0, 1}, Bytes(0, 0, 255));
  frame.DrawFlatQuad({0, 0, 1, 1}, topRight);
  return frame;
}

// "blit_region": the blit texture's top-right quadrant (white at half alpha) drawn opaque into
// the bottom-left 32 x 32 of a black target.
Frame BlitRegion() {
  Frame frame(kClipSpace, Bytes(0, 0, 0));
  frame.SetBlend(Blend::kReplace);
  frame.DrawFlatQuad({-1, -1, 0, 0}, Bytes(255, 255, 255));
  return frame;
}

TEST(GLESGoldens, EveryGoldenHoldsWhatItsSceneGives) {
  const struct {
    const char* name;
    Frame frame;
  } cases[] = {
      {"device_scene", DeviceScene()},
      {"vertex_input_quads", VertexInputQuads()},
      {"readback_quadrants", Quadrants(Bytes(255, 255, 0, 128))},
      {"blit_quadrants", Quadrants(Bytes(255, 255, 255, 128))},  // the blit texture's white corner
      {"blit_region", BlitRegion()},
  };
  for (const auto& c : cases) EXPECT_TRUE(GoldenMatchesReference(GoldenImagePath(c.name), c.frame, 1, 3000)) << c.name;
}

}  // namespace
