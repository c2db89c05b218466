#pragma once
// The system's own ads on the game view: VeltoADBanner places a banner or a medium rectangle in
// a parent view and shows or parks it; VeltoInterstitialAd loads a full-screen interstitial,
// presents it and can load the next one. Their events reach the managed ad classes through the
// engine's pending flags; pauses go through EngineSetPaused. Nothing in the system creates
// either yet; the managed destroy operations release them (ReleaseObjCObject). Main thread.
//
// The banner's layout codes and events, the interstitial's pauses and reloads; they reach scripts
// through the managed classes' static events the engine fires by name
// (Managed/Engine/iOSAds.managed). Nothing creates them yet; the managed destroy operations release
// them.

#include <cstdint>
#include <memory>

#include "Classes/UI/VeltoViewControllerBase.h"
#include "Platform/iAd/iAd.h"
#include "Runtime/Platform/iOS/PlatformObject.h"

class VeltoADBanner : public PlatformObject, public ADBannerViewDelegate, public VeltoViewControllerListener {
 public:
  /// Layout code -1 is manual (the user centre); else bits 0-1 vertical (0 top, 1 bottom,
  /// 2 centre, 3 manual) and bits 2-3 horizontal (0 left, 1 right, 2 centre, 3 manual). Ad type
  /// 0 is a banner (bit 0 only, always centred across), 1 a medium rectangle.
  VeltoADBanner(View* parent, int32_t layout, int32_t type = 0);
  ~VeltoADBanner() override;

  ADBannerView* GetView() const { return m_View.get(); }
  bool IsAdVisible() const { return m_ShowingBanner; }
  void LayoutBanner(int32_t layout);
  void PositionForUserLayout(double x, double y);
  void ShowBanner(bool show);

  bool BannerViewActionShouldBegin(ADBannerView* banner, bool willLeaveApplication) override;
  void BannerViewActionDidFinish(ADBannerView* banner) override;
  void BannerViewDidLoadAd(ADBannerView* banner) override;
  void BannerViewDidFailToReceiveAd(ADBannerView* banner, const ADError& error) override;

  /// Will and did change orientation.
  uint32_t AnsweredMethods() const override { return (1u << 5) | (1u << 6); }
  void OnViewControllerNotification(int32_t method, const Notification& notification) override;

 private:
  void LayoutBannerImpl();
  float LayoutXImpl(double parentWidth, double width) const;
  float LayoutYImpl(double parentHeight, double height) const;
  std::unique_ptr<ADBannerView> m_View;
  double m_UserLayoutCenterX = 0, m_UserLayoutCenterY = 0;
  int32_t m_BannerLayout = 0;
  bool m_ShowingBanner = false;
};

class VeltoInterstitialAd : public PlatformObject, public ADInterstitialAdDelegate, public VeltoViewControllerListener {
 public:
  VeltoInterstitialAd(ViewController* controller, bool autoReload);
  ~VeltoInterstitialAd() override;
  ADInterstitialAd* GetInterstitial() const { return m_Interstitial.get(); }
  void Show();
  void ReloadAD();

  void InterstitialAdDidLoad(ADInterstitialAd* ad) override;
  bool InterstitialAdActionShouldBegin(ADInterstitialAd* ad, bool willLeaveApplication) override;
  void InterstitialAdDidFailWithError(ADInterstitialAd* ad, const ADError& error) override;
  void InterstitialAdDidUnload(ADInterstitialAd* ad) override;
  void InterstitialAdActionDidFinish(ADInterstitialAd* ad) override;

  /// Did disappear and will appear.
  uint32_t AnsweredMethods() const override { return (1u << 1) | (1u << 4); }
  void OnViewControllerNotification(int32_t method, const Notification& notification) override;

 private:
  void LoadAD();
  void UnloadAD();
  void HandleReloadAD();
  std::unique_ptr<ADInterstitialAd> m_Interstitial;
  ViewController* m_PresentController;
  bool m_AutoReload;
  bool m_DidShowAd = false;
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};
