#pragma once
// The particle renderer's reads as a fuzz entry: the first byte picks the plain, swapped or safe
// read (through the tree of a fresh renderer) of the rest, and the second byte how many
// particles the system on the same object holds; a renderer that survives the read prepares its
// geometry for a camera through the batch callback and draws it on the main device (a recording
// null device when the caller made one), and the device's frame ends. Needs the object model and the particle classes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/Particles/Fuzz/ParticleFuzzRead.h"

/// Particles along a line in front of the camera with varied sizes, rotations, ages and seeds.
inline void FillFuzzParticles(ParticleStorage& particles, size_t n) {
  particles.Resize(n);
  for (size_t i = 0; i < n; ++i) {
    const float f = float(i);
    particles.position[i] = Vector3f(f * 0.1f - 1.0f, 0.05f * f, -5.0f - f);
    particles.velocity[i] = Vector3f(0.5f, f, -1.0f);
    particles.animatedVelocity[i] = Vector3f(0, 0, 0);
    for (auto& axis : particles.rotation)
      if (axis.size() == n) axis[i] = 0.3f * f;
    if (particles.axisOfRotation.size() == n) particles.axisOfRotation[i] = Vector3f(0, 1, 0);
    particles.size[i] = 0.2f + 0.1f * f;
    particles.color[i] = ColorRGBA32(uint8_t(40 * i), 200, 100, 255);
    particles.randomSeed[i] = uint32_t(i * 2654435761u);
    particles.lifetime[i] = float((i * 37) % 101);
    particles.invStartLifetime[i] = 1.0f;
  }
}

inline bool FuzzParticleRendererRead(const uint8_t* data, size_t size) {
  if (size < 2) return true;
  GameObject* go = MakeGameObjectWithComponents("Fuzz", "Transform", nullptr);
  auto* system = static_cast<ParticleSystem*>(AddComponentByClass(*go, kParticleSystemClassID, nullptr, nullptr));
  // A new system gives its object a renderer; that one is read.
  auto* renderer = static_cast<ParticleSystemRenderer*>(go->QueryComponentExactClass(kParticleSystemRendererClassID));
  if (system && renderer) {
    const std::vector<uint8_t> bytes(data + 2, data + size);
    FuzzReadParticleComponent(*renderer, kParticleSystemRendererClassID, data[0], bytes);
    renderer->CheckConsistency();
    renderer->OnLoadComplete(1);
    if (renderer->GetSettings().renderMode == kParticleRenderMesh) system->GetParticles().EnableAxisOfRotation();
    FillFuzzParticles(system->GetParticles(), data[1] % 64);
    GameObject* eye = MakeGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
    auto* camera = static_cast<Camera*>(eye->QueryComponentExactClass(kCameraClassID));
    if (camera) {
      BaseRenderer* node = renderer;
      ParticleSystem::PrepareRenderersForCamera(&node, 1, *camera);
      PendingDraw draws[2] = {{Matrix4x4f::identity, renderer, -1, 0, 0}, {Matrix4x4f::identity, renderer, -1, 0, 0}};
      DrawBatchFrame frame;
      frame.draws = draws;
      frame.count = 2;
      DrawBatchPass pass;
      renderer->RenderMultiple(frame, pass);
    }
    DestroyObjectChecked(eye, false);
  }
  DestroyObjectChecked(go, false);
  // A frame ends after each input, so the dynamic vertex buffer's chunks are reused.
  static uint16_t s_FrameParity = 0;
  if (GfxDevice* device = GetMainGfxDevice()) device->AdvanceDynamicVBOFrame(++s_FrameParity);
  return true;
}
