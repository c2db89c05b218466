#pragma once
// Our iAd stand-in: ADBannerView (a plain banner or a medium rectangle) and ADInterstitialAd.
// Their events come from the script calls (DeliverLoad, DeliverFailure, BeginAction, ...), on
// the main thread, as the system's delegates are called there.

#include <cstdint>
#include <string>

#include "Platform/UIKit/UIKit.h"

struct ADError {
  std::string localizedDescription;
};

class ADBannerView;
struct ADBannerViewDelegate {
  virtual ~ADBannerViewDelegate() = default;
  virtual bool BannerViewActionShouldBegin(ADBannerView* banner, bool willLeaveApplication) = 0;
  virtual void BannerViewActionDidFinish(ADBannerView* banner) = 0;
  virtual void BannerViewDidLoadAd(ADBannerView* banner) = 0;
  virtual void BannerViewDidFailToReceiveAd(ADBannerView* banner, const ADError& error) = 0;
};

class ADBannerView : public View {
 public:
  /// 0 banner, 1 medium rectangle.
  explicit ADBannerView(int32_t adType);
  int32_t AdType() const { return m_AdType; }
  /// A banner spans the width at 50 points (66 on tablets); a medium rectangle is 300 x 250.
  Size SizeThatFits(Size size) const;
  ADBannerViewDelegate* delegate = nullptr;
  bool layoutSubviewsCalled = false;
  void LayoutSubviews() override { layoutSubviewsCalled = true; }

  // Script calls.
  void DeliverLoad();
  void DeliverFailure(const std::string& description);
  /// Answers whether the delegate allowed the action.
  bool BeginAction(bool willLeaveApplication);
  void FinishAction();

 private:
  int32_t m_AdType;
};

class ADInterstitialAd;
struct ADInterstitialAdDelegate {
  virtual ~ADInterstitialAdDelegate() = default;
  virtual void InterstitialAdDidLoad(ADInterstitialAd* ad) = 0;
  virtual bool InterstitialAdActionShouldBegin(ADInterstitialAd* ad, bool willLeaveApplication) = 0;
  virtual void InterstitialAdDidFailWithError(ADInterstitialAd* ad, const ADError& error) = 0;
  virtual void InterstitialAdDidUnload(ADInterstitialAd* ad) = 0;
  virtual void InterstitialAdActionDidFinish(ADInterstitialAd* ad) = 0;
};

class ADInterstitialAd {
 public:
  ADInterstitialAdDelegate* delegate = nullptr;
  /// Shown over the controller (its presented controller is the ad's).
  void PresentFromViewController(ViewController* controller);
  ViewController* PresentedFrom() const { return m_PresentedFrom; }
  /// The ad's own controller, presented over the game.
  ViewController& AdController() { return m_Controller; }

  // Script calls.
  void DeliverLoad();
  void DeliverFailure(const std::string& description);
  void DeliverUnload();
  bool BeginAction(bool willLeaveApplication);
  /// Ends the ad: its controller is dismissed and the delegate told.
  void FinishAction();

 private:
  ViewController m_Controller;
  ViewController* m_PresentedFrom = nullptr;
};
