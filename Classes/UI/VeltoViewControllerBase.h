#pragma once
// The root view controllers: VeltoViewControllerBase announces its appearance and layout as
// notifications; VeltoDefaultViewController rotates with the device, the four others hold one
// orientation each. The rotation handlers are installed into the base class
// (InstallRotationHandlers). Plug-ins follow the controllers through view-controller
// listeners, the application through life-cycle listeners. Main thread only.

#include <cstdint>

#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/UIKit.h"

extern const char* const kVeltoViewDidLayoutSubviews;
extern const char* const kVeltoViewDidDisappear;
extern const char* const kVeltoViewWillDisappear;
extern const char* const kVeltoViewDidAppear;
extern const char* const kVeltoViewWillAppear;
extern const char* const kVeltoInterfaceWillChangeOrientation;
extern const char* const kVeltoInterfaceDidChangeOrientation;

class VeltoViewControllerBase : public ViewController {
 public:
  VeltoViewControllerBase();
  const char* GetRotationClass() const override { return "VeltoViewControllerBase"; }
  bool ShouldAutorotate() const override { return true; }
  bool PrefersStatusBarHidden() const override;
  int32_t PreferredStatusBarStyle() const override;
  void ViewDidLayoutSubviews() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
};

class VeltoDefaultViewController final : public VeltoViewControllerBase {
 public:
  uint32_t SupportedInterfaceOrientations() const override;
};

/// A controller that holds one orientation: its mask and the orientation it tells the
/// application controller before appearing.
class VeltoFixedOrientationViewController : public VeltoViewControllerBase {
 public:
  explicit VeltoFixedOrientationViewController(int32_t orientation) : m_Orientation(orientation) {
    SetInterfaceOrientation(orientation);
  }
  uint32_t SupportedInterfaceOrientations() const override { return 1u << m_Orientation; }
  void ViewWillAppear(bool animated) override;
  int32_t GetFixedOrientation() const { return m_Orientation; }

 private:
  int32_t m_Orientation;
};
class VeltoPortraitOnlyViewController final : public VeltoFixedOrientationViewController {
 public:
  VeltoPortraitOnlyViewController() : VeltoFixedOrientationViewController(1) {}
};
class VeltoPortraitUpsideDownOnlyViewController final : public VeltoFixedOrientationViewController {
 public:
  VeltoPortraitUpsideDownOnlyViewController() : VeltoFixedOrientationViewController(2) {}
};
class VeltoLandscapeRightOnlyViewController final : public VeltoFixedOrientationViewController {
 public:
  VeltoLandscapeRightOnlyViewController() : VeltoFixedOrientationViewController(3) {}
};
class VeltoLandscapeLeftOnlyViewController final : public VeltoFixedOrientationViewController {
 public:
  VeltoLandscapeLeftOnlyViewController() : VeltoFixedOrientationViewController(4) {}
};

/// Posts the name with the root view controller as object.
void SendViewControllerNotification(const char* name);

/// A plug-in that follows the root view controllers; it answers the methods whose bits it
/// sets (table order: did layout, did disappear, will disappear, did appear, will appear,
/// will change orientation, did change orientation).
class VeltoViewControllerListener {
 public:
  virtual ~VeltoViewControllerListener() = default;
  virtual uint32_t AnsweredMethods() const = 0;
  virtual void OnViewControllerNotification(int32_t method, const Notification& notification) = 0;
};
void RegisterViewControllerListener(VeltoViewControllerListener* listener);
void UnregisterViewControllerListener(VeltoViewControllerListener* listener);

/// A plug-in that follows the application's life cycle (bits: did finish launching, did become
/// active, will resign active, did enter background, will enter foreground, will terminate).
class LifeCycleListener {
 public:
  virtual ~LifeCycleListener() = default;
  virtual uint32_t AnsweredLifeCycleMethods() const = 0;
  virtual void OnLifeCycleNotification(int32_t method, const Notification& notification) = 0;
};
void RegisterLifeCycleListener(LifeCycleListener* listener);

/// Installs the rotation handlers into the controller class (the size-transition handler from
/// 8.0 on, the will/did-rotate pair before).
void InstallRotationHandlers(const char* className);
