/*
 * Places a system banner ad in a parent view and drives a full-screen interstitial, passing the
 * events of both on to the engine. Changes to the banner's layout, position, visibility or
 * orientation end in LayoutBannerImpl, which recomputes the frame from the layout code and the
 * parent's current bounds; a banner that is not showing is parked below the parent, not removed.
 * The interstitial is replaced through UnloadAD and LoadAD, and it listens to the view controller
 * from Show until the game view returns. Both classes clear the ad's delegate before handing it to
 * the main queue for release, so a dying ad cannot call back into them.
 */
#include "Classes/Velto/VeltoADBanner.h"

#include "Classes/EngineBridge.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Platform/iOS/TouchInput.h"

// --- banner --------------------------------------------------------------------------------------

VeltoADBanner::VeltoADBanner(View* parent, int32_t layout, int32_t type) {
  RegisterViewControllerListener(this);
  m_View = std::make_unique<ADBannerView>(type);
  m_View->SetContentScaleFactor(Screen::Main().GetScale());
  if (parent) m_View->SetBounds(parent->GetBounds());
  m_View->autoresizingMask = 18;  // flexible width and height
  m_View->delegate = this;
  m_BannerLayout = layout;
  m_ShowingBanner = false;
  // Must come before LayoutBannerImpl, which returns without doing anything while the view has no
  // superview.
  if (parent) parent->AddSubview(m_View.get());
  LayoutBannerImpl();
  RegisterTouchView(m_View.get(), 1);
}

VeltoADBanner::~VeltoADBanner() {
  UnregisterViewControllerListener(this);
  ForgetTouchView(m_View.get());
  // The view outlives this object until the queued block has run, so it must stop pointing here
  // first.
  m_View->delegate = nullptr;
  // The view leaves its parent on the main queue, without waiting; it goes with that block.
  std::shared_ptr<ADBannerView> view(m_View.release());
  RunLoop::Main().DispatchAsyncMain([view] { view->RemoveFromSuperview(); });
}

// Returns the centre, not the left edge. For a medium rectangle, code 4 gives (4 >> 2) & 3 = 1,
// the right side: with W = 1024 and w = 300 the centre is 1024 - 150 = 874. A plain banner ignores
// the horizontal bits and is centred unless the code is -1.
float VeltoADBanner::LayoutXImpl(double W, double w) const {
  const bool rectangle = m_View->AdType() == 1;
  if (m_BannerLayout == -1) return float(rectangle ? m_UserLayoutCenterX : W / 2);
  if (!rectangle) return float(W / 2);
  switch ((m_BannerLayout >> 2) & 3) {
    case 0: return float(w / 2);
    case 1: return float(W - w / 2);
    case 2: return float(W / 2);
    default: return float(m_UserLayoutCenterX);
  }
}

float VeltoADBanner::LayoutYImpl(double H, double h) const {
  // This is a centre as well: with H = 768 and h = 66 it is 834, so the top edge sits at 801, out
  // of sight. The test comes first, so parking wins over manual placement too.
  if (!m_ShowingBanner) return float(H + h);  // parked below the parent's bottom edge
  if (m_BannerLayout == -1) return float(m_UserLayoutCenterY);
  // A plain banner keeps bit 0 only, so code 2 puts it at the top, while the same code centres a
  // medium rectangle vertically.
  const int32_t vertical = m_View->AdType() == 1 ? (m_BannerLayout & 3) : (m_BannerLayout & 1);
  switch (vertical) {
    case 0: return float(h / 2);
    case 1: return float(H - h / 2);
    case 2: return float(H / 2);
    default: return float(m_UserLayoutCenterY);
  }
}

void VeltoADBanner::LayoutBannerImpl() {
  View* parent = m_View->GetSuperview();
  if (!parent) return;
  const Rect& P = parent->GetBounds();
  const Rect& bounds = m_View->GetBounds();
  const float x = LayoutXImpl(P.width, bounds.width);
  const float y = LayoutYImpl(P.height, bounds.height);
  const Size size = m_View->SizeThatFits(P.GetSize());
  // Centred at (x, y) with the size that fits; the bounds keep their origin.
  m_View->SetFrame(Rect{x - size.width / 2, y - size.height / 2, size.width, size.height});
  parent->LayoutSubviews();
}

void VeltoADBanner::LayoutBanner(int32_t layout) {
  m_BannerLayout = layout;
  LayoutBannerImpl();
}

// The centre is stored whatever the current layout code is, but it takes effect only where that
// code asks for manual placement.
void VeltoADBanner::PositionForUserLayout(double x, double y) {
  m_UserLayoutCenterX = x, m_UserLayoutCenterY = y;
  LayoutBannerImpl();
}

void VeltoADBanner::ShowBanner(bool show) {
  // Cleared even when show is false: visibility is a matter of position here, and the hidden flag
  // is used only around a rotation.
  m_View->hidden = false;
  m_ShowingBanner = show;
  LayoutBannerImpl();
}

void VeltoADBanner::OnViewControllerNotification(int32_t method, const Notification&) {
  if (method == 5) {
    // Hidden while the parent's bounds change; notification 6 lays the banner out against the new
    // bounds. A parked banner keeps the flag until the next ShowBanner.
    m_View->hidden = true;
  } else if (method == 6) {
    if (m_ShowingBanner) m_View->hidden = false;
    LayoutBannerImpl();
  }
}

bool VeltoADBanner::BannerViewActionShouldBegin(ADBannerView*, bool willLeaveApplication) {
  // Pauses only when the ad's action stays inside the application; BannerViewActionDidFinish lifts
  // the pause.
  if (!willLeaveApplication) EngineSetPaused(true);
  return true;
}

void VeltoADBanner::BannerViewActionDidFinish(ADBannerView*) {
  EngineSetPaused(false);
  EngineOnBannerActionFinished();
}

void VeltoADBanner::BannerViewDidLoadAd(ADBannerView*) { EngineOnBannerLoaded(); }

void VeltoADBanner::BannerViewDidFailToReceiveAd(ADBannerView*, const ADError& error) {
  PrintLog("ADBannerView error: %s\n", error.localizedDescription.c_str());
  // Must be cleared before the layout below, since LayoutYImpl reads it to park the banner.
  m_ShowingBanner = false;
  EngineOnBannerFailedToLoad();
  LayoutBannerImpl();
}

// --- interstitial --------------------------------------------------------------------------------

VeltoInterstitialAd::VeltoInterstitialAd(ViewController* controller, bool autoReload)
    : m_PresentController(controller), m_AutoReload(autoReload) {
  LoadAD();
}

VeltoInterstitialAd::~VeltoInterstitialAd() {
  *m_Alive = false;
  UnregisterViewControllerListener(this);
  UnloadAD();
}

void VeltoInterstitialAd::LoadAD() {
  m_Interstitial = std::make_unique<ADInterstitialAd>();
  m_Interstitial->delegate = this;
}

// Afterwards m_Interstitial is null, so a second call returns at once and Show has nothing to
// present until LoadAD runs again.
void VeltoInterstitialAd::UnloadAD() {
  if (!m_Interstitial) return;
  m_Interstitial->delegate = nullptr;
  // Dropped on the next run-loop turn: this may run inside the ad's own callback.
  std::shared_ptr<ADInterstitialAd> ad(m_Interstitial.release());
  RunLoop::Main().DispatchAsyncMain([ad] {});
}

// The reload after an ad was used or unloaded, which honours m_AutoReload; ReloadAD loads a new ad
// regardless, also after a failure.
void VeltoInterstitialAd::HandleReloadAD() {
  UnloadAD();
  if (m_AutoReload) LoadAD();
}

void VeltoInterstitialAd::ReloadAD() {
  UnloadAD();
  LoadAD();
}

void VeltoInterstitialAd::Show() {
  // Listening starts here and not in the constructor, so the game view disappearing for another
  // reason before the ad is shown does not pause the engine.
  RegisterViewControllerListener(this);
  m_DidShowAd = true;
  if (m_Interstitial) m_Interstitial->PresentFromViewController(m_PresentController);
}

void VeltoInterstitialAd::OnViewControllerNotification(int32_t method, const Notification&) {
  if (method == 1) {
    EngineSetPaused(true);  // the game view went away behind the ad
  } else if (method == 4) {
    EngineSetPaused(false);
    // The game view is back, which ends the listening that Show began; the next Show registers
    // again.
    UnregisterViewControllerListener(this);
  }
}

void VeltoInterstitialAd::InterstitialAdDidLoad(ADInterstitialAd*) { EngineOnInterstitialLoaded(); }

bool VeltoInterstitialAd::InterstitialAdActionShouldBegin(ADInterstitialAd*, bool) {
  EngineOnInterstitialActionBegin();
  return true;
}

void VeltoInterstitialAd::InterstitialAdDidFailWithError(ADInterstitialAd*, const ADError& error) {
  PrintLog("ADInterstitialAd error: %s\n", error.localizedDescription.c_str());
  ReloadAD();
}

void VeltoInterstitialAd::InterstitialAdDidUnload(ADInterstitialAd*) { HandleReloadAD(); }

void VeltoInterstitialAd::InterstitialAdActionDidFinish(ADInterstitialAd*) {
  // Lets one finished action through for each Show; further calls find the flag cleared.
  if (!m_DidShowAd) return;
  m_DidShowAd = false;
  // The block may run after this object is gone. Its own copy keeps the flag readable, and the
  // destructor's false stops it from touching this.
  std::shared_ptr<bool> alive = m_Alive;
  RunLoop::Main().DispatchAsyncMain([this, alive] {
    if (*alive) HandleReloadAD();
  });
}
