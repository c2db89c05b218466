// The ad classes' static events: found by name in the engine assembly, as the engine fires them,
// and each fire runs every subscriber in the order of subscription.
#include <gtest/gtest.h>

#include "Managed/Engine/iOSAds.h"
#include "Runtime/Platform/iOS/PlatformObject.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "tests/Managed/Engine/BindingTestScripts.h"
#include "tests/Managed/Engine/BindingTestSupport.h"

namespace {

namespace IOS = VeltoEngine::iOS;
using Listener = BindingScripts::EventListener;

// The handlers are static and outlive a case, so each case has to leave them empty for the next.
class AdEvents : public BindingTest {
 protected:
  void TearDown() override {
    // A subscriber left here would also be run by later fires, for instance the first ones below,
    // which expect nobody to be subscribed.
    IOS::ADBannerView::bannerClickedHandlers = nullptr;
    IOS::ADBannerView::bannerLoadedHandlers = nullptr;
    IOS::ADBannerView::bannerFailedHandlers = nullptr;
    IOS::ADInterstitialAd::interstitialLoadedHandlers = nullptr;
    IOS::ADInterstitialAd::interstitialViewedHandlers = nullptr;
    BindingTest::TearDown();
  }
  /// Fires one event the way the engine does: the static method found by name, invoked.
  static void FireByName(const char* className, const char* method) {
    // The lookup uses text only, so renaming a fire method compiles and fails here. ASSERT_TRUE
    // leaves this helper alone, before the invocation is built on a null method; the calling case
    // goes on.
    ScriptingMethodPtr found = FindScriptingMethod("VeltoEngine.dll", "VeltoEngine.iOS", className, method);
    ASSERT_TRUE(found) << className << "." << method;
    ScriptingInvocation invocation(found);
    invocation.InvokeDiscardException();
  }
};

TEST_F(AdEvents, EachFireRunsItsOwnSubscribersInOrder) {
  using Banner = IOS::ADBannerView::BannerEventHandler;
  using Interstitial = IOS::ADInterstitialAd::InterstitialEventHandler;
  // Nothing subscribed: every fire does nothing.
  for (const char* method : {"FireBannerWasClicked", "FireBannerWasLoaded", "FireBannerFailedToLoad"})
    FireByName("ADBannerView", method);
  for (const char* method : {"FireInterstitialWasLoaded", "FireInterstitialWasViewed"})
    FireByName("ADInterstitialAd", method);

  // Two listeners share one event and the third listens to an event of the other class, so both
  // the order and the separation can be seen.
  auto* first = RuntimeApi::New<Listener>();
  auto* second = RuntimeApi::New<Listener>();
  auto* other = RuntimeApi::New<Listener>();
  // DelegateCombine returns the general delegate type, hence the cast. The order of its arguments
  // is the order of the calls.
  IOS::ADBannerView::bannerLoadedHandlers = static_cast<Banner*>(RuntimeApi::DelegateCombine(
      MakeDelegate<Banner, &Listener::Heard>(first), MakeDelegate<Banner, &Listener::Heard>(second)));
  IOS::ADInterstitialAd::interstitialViewedHandlers = MakeDelegate<Interstitial, &Listener::Heard>(other);

  FireByName("ADBannerView", "FireBannerWasLoaded");
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 1);
  EXPECT_LT(first->stamp, second->stamp) << "subscribed first runs first";
  EXPECT_EQ(other->calls, 0) << "another event's subscribers are not run";

  // Neither of these events has a subscriber, so the counts must stay as they are even though
  // other events of the same classes have some.
  FireByName("ADBannerView", "FireBannerWasClicked");
  FireByName("ADInterstitialAd", "FireInterstitialWasLoaded");
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(other->calls, 0);
  FireByName("ADInterstitialAd", "FireInterstitialWasViewed");
  EXPECT_EQ(other->calls, 1);
}

// The finalisers give the platform object back once; an ad without one releases nothing.
struct CountedPlatformObject : PlatformObject {
  // The counter belongs to the test and is held by reference, so it can still be read after the
  // object has destroyed itself. It must outlive the object.
  explicit CountedPlatformObject(int& released) : m_Released(released) {}
  ~CountedPlatformObject() override { ++m_Released; }
  int& m_Released;
};

TEST_F(AdEvents, FinalisersReleaseTheirPlatformObjects) {
  int released = 0;
  auto* banner = RuntimeApi::New<IOS::ADBannerView>();
  // The ad takes over the object here: the test never deletes it, and the ad's finaliser has to
  // release it.
  banner->Adopt(static_cast<PlatformObject*>(new CountedPlatformObject(released)));
  banner->Finalize();
  EXPECT_EQ(released, 1);
  // The cleared pointer is what keeps the second Finalize below from releasing the object again.
  EXPECT_EQ(banner->platformObject, nullptr);
  banner->Finalize();
  EXPECT_EQ(released, 1) << "released once";
  auto* interstitial = RuntimeApi::New<IOS::ADInterstitialAd>();
  interstitial->Finalize();  // none: nothing
  // The earlier Finalize with nothing to release must not block this one: the object adopted
  // afterwards is still released, which brings the shared count from 1 to 2.
  interstitial->Adopt(static_cast<PlatformObject*>(new CountedPlatformObject(released)));
  interstitial->Finalize();
  EXPECT_EQ(released, 2);
}

}  // namespace
