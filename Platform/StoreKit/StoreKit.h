#pragma once
// Our StoreKit stand-in: the framework bundle, its two parameter keys and the store product
// view controller, answered by a scripted backend that tests (or the player's device profile)
// install. Without an installed backend the framework is absent. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace storekit {

/// What the installed framework offers and how it answers a product load.
struct ScriptedStoreKit {
  bool hasItemIdentifierKey = true;      // "SKStoreProductParameterITunesItemIdentifier"
  bool hasAffiliateTokenKey = true;      // "SKStoreProductParameterAffiliateToken"
  bool hasProductViewController = true;  // the class "SKStoreProductViewController"
  bool loadSucceeds = true;
  std::string loadError;  // the error's description when a load fails
};

/// One product page presented: the parameters it was loaded with.
struct ProductPage {
  std::string itemIdentifier;
  std::optional<std::string> affiliateToken;
  bool dismissed = false;
};

/// Installs the backend (replacing any); null uninstalls it, and the framework is absent again.
void InstallScriptedStoreKit(std::unique_ptr<ScriptedStoreKit> backend);

/// The framework bundle as the system opens it by path: null when it is not installed.
class Framework {
 public:
  static const Framework* Open(const std::string& bundlePath);
  /// The named data symbol's value (the parameter key text), or null when the bundle lacks it.
  const std::string* FindDataSymbol(const std::string& name) const;
  /// Whether the bundle defines the class of that name.
  bool HasClass(const std::string& name) const;
};

/// Loads the product of the parameters (keys from FindDataSymbol) and presents the page; the
/// completion gets whether the load succeeded and the error's description.
void PresentProductPage(const std::vector<std::pair<std::string, std::string>>& parameters,
                        const std::function<void(bool loaded, const std::string& error)>& completion);
/// The product view controller's delegate answer: the page's Done button.
bool DismissProductPage();
const std::vector<ProductPage>& GetPresentedProductPages();

/// Uninstalls the backend and forgets the pages (tests).
void ResetStoreKit();

}  // namespace storekit
