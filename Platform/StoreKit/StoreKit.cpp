/*
 * Answers bundle, symbol, class and product page requests from one process-wide state object that
 * holds the installed backend and the pages presented so far. A caller opens the framework by
 * path, looks up the parameter keys in it, then presents a page with those keys. Without a backend
 * the lookups find nothing and presenting does nothing, not even calling the completion.
 */
#include "Platform/StoreKit/StoreKit.h"

namespace storekit {
namespace {
constexpr const char* kItemIdentifierKey = "SKStoreProductParameterITunesItemIdentifier";
constexpr const char* kAffiliateTokenKey = "SKStoreProductParameterAffiliateToken";
constexpr const char* kProductViewControllerClass = "SKStoreProductViewController";
constexpr const char* kBundlePath = "/System/Library/Frameworks/StoreKit.framework";

struct StoreKitState {
  std::unique_ptr<ScriptedStoreKit> backend;
  std::vector<ProductPage> pages;
  std::string itemIdentifierKey = kItemIdentifierKey, affiliateTokenKey = kAffiliateTokenKey;
};
StoreKitState& State() {
  // Allocated once and not deleted, so it stays usable while other static objects are being
  // destroyed.
  static StoreKitState* state = new StoreKitState;
  return *state;
}
const Framework s_Framework;
}  // namespace

void InstallScriptedStoreKit(std::unique_ptr<ScriptedStoreKit> backend) { State().backend = std::move(backend); }

const Framework* Framework::Open(const std::string& bundlePath) {
  return State().backend && bundlePath == kBundlePath ? &s_Framework : nullptr;
}

const std::string* Framework::FindDataSymbol(const std::string& name) const {
  const StoreKitState& state = State();
  if (!state.backend) return nullptr;
  if (name == kItemIdentifierKey) return state.backend->hasItemIdentifierKey ? &state.itemIdentifierKey : nullptr;
  if (name == kAffiliateTokenKey) return state.backend->hasAffiliateTokenKey ? &state.affiliateTokenKey : nullptr;
  return nullptr;
}

bool Framework::HasClass(const std::string& name) const {
  return State().backend && State().backend->hasProductViewController && name == kProductViewControllerClass;
}

void PresentProductPage(const std::vector<std::pair<std::string, std::string>>& parameters,
                        const std::function<void(bool loaded, const std::string& error)>& completion) {
  StoreKitState& state = State();
  if (!state.backend) return;
  ProductPage page;
  for (const auto& [key, value] : parameters) {
    if (key == state.itemIdentifierKey) page.itemIdentifier = value;
    if (key == state.affiliateTokenKey) page.affiliateToken = value;
  }
  // The page is recorded before the load result is looked at, so a failed load leaves a page too.
  state.pages.push_back(page);
  const bool loaded = state.backend->loadSucceeds;
  if (completion) completion(loaded, loaded ? std::string() : state.backend->loadError);
}

bool DismissProductPage() {
  // Newest first: with pages A and B open, the first call dismisses B, the second A, and a third
  // returns false. Dismissed pages stay in the list.
  for (auto it = State().pages.rbegin(); it != State().pages.rend(); ++it) {
    if (it->dismissed) continue;
    it->dismissed = true;
    return true;
  }
  return false;
}

const std::vector<ProductPage>& GetPresentedProductPages() { return State().pages; }

void ResetStoreKit() { State() = StoreKitState(); }

}  // namespace storekit
