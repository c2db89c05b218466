#pragma once
// The launch screen: the splash view and its controller cover the window from launch until
// the game view is shown, with the launch image (or launch screen file) chosen by device,
// screen size, scale and orientation; and the loading activity indicator. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/UI/VeltoViewControllerBase.h"

/// What the image choice depends on.
struct LaunchImageQuery {
  bool tablet = false;
  bool iosAtLeast7 = true;
  Size mainScreenBounds;  // points
  double scale = 1;
  std::string orientationSuffix;  // "", "-Portrait" or "-Landscape"
};
/// The bundle resource name (type "png") of the launch image file.
std::string LaunchImageFileName(const LaunchImageQuery& query);
/// The asset-catalog name tried first on iOS 7 or later.
std::string LaunchImageAssetName(bool tablet, Size mainScreenBounds);

class SplashScreen final : public View {
 public:
  explicit SplashScreen(Rect frame) : View(frame) {}
  static SplashScreen* Instance();
  void UpdateOrientation(int32_t orientation);
  void LayoutSubviews() override;
  /// The image resource shown ("" when none was found).
  const std::string& GetImageName() const { return m_ImageName; }
  bool ShowsLaunchScreenFile() const { return m_XibView != nullptr; }

 private:
  std::unique_ptr<View> m_ImageView;
  std::unique_ptr<View> m_XibView;
  std::string m_ImageName;
};

class SplashScreenController final : public VeltoViewControllerBase {
 public:
  SplashScreenController();
  const char* GetRotationClass() const override { return "SplashScreenController"; }
  static SplashScreenController* Instance();
  void Create(Window* window);
  bool ShouldAutorotate() const override { return true; }
  uint32_t SupportedInterfaceOrientations() const override;
};

void ShowSplashScreen(Window* window);
void HideSplashScreen();
void ShowActivityIndicator(View* parent, int32_t style);
void HideActivityIndicator();
bool IsActivityIndicatorShown();
