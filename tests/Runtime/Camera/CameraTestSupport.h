/*
 * Gives the camera tests their shared fixture and helpers. CameraTest starts the list manager once
 * the hierarchy world is up, and cameras from MakeCamera join the list when their GameObject is
 * activated. The matrix helpers work element by element, and CapabilityScope confines changes of
 * the global GPU capabilities to one test.
 */
#pragma once
// A scene world with the rendering doubles installed and a camera list manager running, a
// camera maker, and matrix comparisons against glm.

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

class CameraTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    StartCameraListManager();
  }
  void TearDown() override {
    // The hierarchy goes first, because a destroyed camera still takes itself off the list, which
    // needs the manager running.
    HierarchyTest::TearDown();
    StopCameraListManager();
  }

  /// A camera on its own active GameObject, reset to its defaults.
  Camera* MakeCamera(const char* name = "Camera") {
    GameObject* gameObject = Make(name);
    // The object stays inactive until the camera has its defaults, so activation works with
    // finished values.
    gameObject->SetActive(false);
    Camera* camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
    camera->ResetToDefaults();
    gameObject->SetActive(true);
    return camera;
  }

  RenderingTestServices services;
};

// glm indexes by column first and Get by row first, hence the swapped indices.
inline glm::mat4 ToGlm(const Matrix4x4f& m) {
  glm::mat4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c][r] = m.Get(r, c);
  return out;
}

// The negated comparison makes a NaN element fail, since NaN compares false with the tolerance.
inline ::testing::AssertionResult MatrixNear(const Matrix4x4f& actual, const glm::mat4& expected, float tolerance) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!(std::fabs(actual.Get(r, c) - expected[c][r]) <= tolerance))
        return ::testing::AssertionFailure()
               << "element (" << r << ", " << c << ") is " << actual.Get(r, c) << ", expected " << expected[c][r];
  return ::testing::AssertionSuccess();
}

/// Restores the capability fields the camera and the matrix helpers read.
struct CapabilityScope {
  // Saved holds copies of the fields, so later writes to the global capabilities do not reach it.
  CapabilityScope() : saved(GetGpuCapabilities()) {}
  ~CapabilityScope() {
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.needsHalfTexelOffset = saved.needsHalfTexelOffset;
    caps.allowsLightPrePass = saved.allowsLightPrePass;
    caps.allowsDeferredShading = saved.allowsDeferredShading;
    caps.hasRenderTextures = saved.hasRenderTextures;
  }
  struct Saved {
    explicit Saved(const GpuCapabilities& caps)
        : needsHalfTexelOffset(caps.needsHalfTexelOffset),
          allowsLightPrePass(caps.allowsLightPrePass),
          allowsDeferredShading(caps.allowsDeferredShading),
          hasRenderTextures(caps.hasRenderTextures) {}
    bool needsHalfTexelOffset, allowsLightPrePass, allowsDeferredShading, hasRenderTextures;
  } saved;
};
