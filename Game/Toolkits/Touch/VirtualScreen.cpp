/*
 * Keeps a virtual screen whose size follows the real screen's shape, and scales between the two.
 * Start and Update pass the real size to ComputeFromSize, which sets the ratios that the GUI
 * matrix and GetRealRectBody read. Until one of the compute calls has run, those ratios are not
 * set here.
 */
#include "Game/Toolkits/Touch/VirtualScreen.h"

#include "Managed/Engine/HandlerLists.h"

namespace TouchKit {
namespace VE = VeltoEngine;

void VirtualScreen::ComputeFromSize(float width, float height) {
  virtualWidth = referenceWidth;
  virtualHeight = referenceHeight;
  xRatio = 1.0f;
  yRatio = 1.0f;
  // The longer side keeps its reference length and the other follows the real aspect, so both
  // ratios come out equal. With a reference width of 1000, a 2000 by 1000 screen gives 1000 by 500
  // and ratios of 2.
  if (width > height) {
    virtualHeight = virtualWidth / (width / height);
  } else {
    virtualWidth = virtualHeight / (height / width);
  }
  xRatio = width / virtualWidth;
  yRatio = height / virtualHeight;
}

void VirtualScreen::ComputeScreenBody() {
  VirtualScreen* screen = Game::ComponentSingleton<VirtualScreen*>::GetInstance();
  screen->ComputeFromSize(float(VE::Screen::get_width()), float(VE::Screen::get_height()));
}

void VirtualScreen::Start() {
  realScreenWidth = oldRealScreenWidth = float(VE::Screen::get_width());
  realScreenHeight = oldRealScreenHeight = float(VE::Screen::get_height());
  ComputeFromSize(realScreenWidth, realScreenHeight);
}

void VirtualScreen::Update() {
  realScreenWidth = float(VE::Screen::get_width());
  realScreenHeight = float(VE::Screen::get_height());
  if (realScreenWidth != oldRealScreenWidth || realScreenHeight != oldRealScreenHeight) {
    ComputeFromSize(realScreenWidth, realScreenHeight);
    // Handlers run after the ratios are recomputed, so they see the new scale.
    if (ScreenResize) ScreenResize->Invoke();
  }
  oldRealScreenWidth = realScreenWidth;
  oldRealScreenHeight = realScreenHeight;
}

void VirtualScreen::SetGuiScaleMatrixBody() {
  VE::GUIClip::SetMatrix(VE::Matrix4x4::ScalingMatrix(VE::Vector3{xRatio, yRatio, 1.0f}));
}

VE::Rect VirtualScreen::GetRealRectBody(VE::Rect rect) {
  return VE::Rect{rect.x * xRatio, rect.y * yRatio, rect.width * xRatio, rect.height * yRatio};
}

void VirtualScreen::AddScreenResizeHandlerBody(ScreenResizeHandler* handler) {
  ScreenResize = HandlerListOf<ScreenResizeHandler>(RuntimeApi::DelegateCombine(ScreenResize, handler));
}

void VirtualScreen::RemoveScreenResizeHandlerBody(ScreenResizeHandler* handler) {
  ScreenResize = HandlerListOf<ScreenResizeHandler>(RuntimeApi::DelegateRemove(ScreenResize, handler));
}
}  // namespace TouchKit
