/*
 * Passes script calls on to the delegate of a banner or an interstitial; with no delegate set, an
 * event is dropped and an action is refused. Presenting an interstitial also takes the game's
 * controller through its disappearing calls, and FinishAction brings it back, so the two belong
 * together.
 */
#include "Platform/iAd/iAd.h"

ADBannerView::ADBannerView(int32_t adType) : View(Rect{}), m_AdType(adType) {}

// The offered height is ignored: 320 x 480 gives 320 x 50 off a tablet.
Size ADBannerView::SizeThatFits(Size size) const {
  if (m_AdType == 1) return Size{300, 250};
  return Size{size.width, Device::Current().tablet ? 66.0 : 50.0};
}

void ADBannerView::DeliverLoad() {
  if (delegate) delegate->BannerViewDidLoadAd(this);
}
void ADBannerView::DeliverFailure(const std::string& description) {
  if (delegate) delegate->BannerViewDidFailToReceiveAd(this, ADError{description});
}
bool ADBannerView::BeginAction(bool willLeaveApplication) {
  return delegate && delegate->BannerViewActionShouldBegin(this, willLeaveApplication);
}
void ADBannerView::FinishAction() {
  if (delegate) delegate->BannerViewActionDidFinish(this);
}

void ADInterstitialAd::PresentFromViewController(ViewController* controller) {
  // Stored even when null, so FinishAction then has no controller to bring back and only tells the
  // delegate.
  m_PresentedFrom = controller;
  if (!controller) return;
  // The game's controller goes away behind the ad.
  controller->SetPresentedViewController(&m_Controller);
  controller->ViewWillDisappear(true);
  controller->ViewDidDisappear(true);
}
void ADInterstitialAd::DeliverLoad() {
  if (delegate) delegate->InterstitialAdDidLoad(this);
}
void ADInterstitialAd::DeliverFailure(const std::string& description) {
  if (delegate) delegate->InterstitialAdDidFailWithError(this, ADError{description});
}
void ADInterstitialAd::DeliverUnload() {
  if (delegate) delegate->InterstitialAdDidUnload(this);
}
bool ADInterstitialAd::BeginAction(bool willLeaveApplication) {
  return delegate && delegate->InterstitialAdActionShouldBegin(this, willLeaveApplication);
}
void ADInterstitialAd::FinishAction() {
  ViewController* presenter = m_PresentedFrom;
  // Cleared before the callbacks below, so a FinishAction made from inside them cannot bring the
  // controller back twice.
  m_PresentedFrom = nullptr;
  // If another controller has been presented since, it is left in place.
  if (presenter && presenter->GetPresentedViewController() == &m_Controller) {
    presenter->SetPresentedViewController(nullptr);
    presenter->ViewWillAppear(true);
    presenter->ViewDidAppear(true);
  }
  if (delegate) delegate->InterstitialAdActionDidFinish(this);
}
