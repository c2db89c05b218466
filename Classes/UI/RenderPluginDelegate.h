#pragma once
// The render plug-in delegate of the application controller: told when the main display is
// ready, around main-surface recreation and once a frame is resolved. Optional operations
// answer whether the delegate implements them. Main thread only.

#include <vector>

#include "Classes/UI/VeltoViewControllerBase.h"

struct RenderingSurfaceParams;
struct VeltoDisplaySurfaceBase;

class RenderPluginDelegate : public LifeCycleListener {
 public:
  /// Keeps the surface, then follows the life cycle.
  virtual void MainDisplayInited(VeltoDisplaySurfaceBase* surface);
  virtual bool OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) { return false; }
  virtual bool OnAfterMainDisplaySurfaceRecreate() { return false; }
  virtual bool OnFrameResolved() { return false; }
  uint32_t AnsweredLifeCycleMethods() const override { return 0; }
  void OnLifeCycleNotification(int32_t, const Notification&) override {}

  VeltoDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

/// Forwards every message to each delegate of the array that answers it, in array order.
class RenderPluginArrayDelegate final : public RenderPluginDelegate {
 public:
  void MainDisplayInited(VeltoDisplaySurfaceBase* surface) override;
  bool OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
  bool OnAfterMainDisplaySurfaceRecreate() override;
  bool OnFrameResolved() override;
  /// Did become active ... will terminate (not did finish launching).
  uint32_t AnsweredLifeCycleMethods() const override { return 0x3E; }
  void OnLifeCycleNotification(int32_t method, const Notification& notification) override;

  std::vector<RenderPluginDelegate*> delegateArray;
};
