// Asset requests over a bundle of live objects: which results a finished request gives.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Managed/Engine/Object.h"
#include "Runtime/AssetBundles/AssetBundleRequest.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "tests/Runtime/AssetBundles/AssetBundleTestSupport.h"

namespace {

// A bundle listing three live assets, of which the first and third share one key. Requests over
// that key should give both, in the order they were added.
class BundleRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeBundleClasses();
    // Requests for a managed class need a wrapper for the asset, so the native class is tied to a
    // managed one. The mapping is process-wide and is cleared in TearDown.
    SetScriptingClassForClassID(TestTextAsset::kClassID, ClassOf<VeltoEngine::Object>());
    for (int i = 0; i < 3; ++i) {
      assets.push_back(std::make_unique<TestTextAsset>(kMemBaseObject, kCreateObjectDefault));
      // The id has to be assigned before AddAsset, which stores the id and not the pointer.
      assets.back()->AssignNewInstanceID();
      AddAsset(bundle, i == 1 ? "b/other.txt" : "a/tank.txt", assets.back()->GetInstanceID(), {});
    }
  }
  void TearDown() override {
    SetScriptingClassForClassID(TestTextAsset::kClassID, nullptr);
    ObjectRegistryLock lock;
    // A test may already have destroyed an asset and left a null pointer in its place.
    for (auto& asset : assets)
      if (asset) asset->UnregisterAndCleanup();
  }
  /// A request as the preload manager leaves it once performed and integrated.
  static std::unique_ptr<AssetBundleRequest, void (*)(AssetBundleRequest*)> Finished(AssetBundleRequest* request) {
    request->SetState(PreloadManagerOperation::kStateDone);
    // The request is reference counted, so the deleter gives up a reference instead of deleting
    // it.
    return {request, [](AssetBundleRequest* r) { r->Release(); }};
  }
  std::vector<int32_t> Results(const AssetBundleRequest& request) {
    dynamic_array<Object*> out(kMemTempAlloc);
    // If the call appended instead of clearing the list first, this null would show up as a
    // leading 0 in the ids.
    out.push_back(nullptr);  // emptied first
    request.GetAllLoadedAssets(out);
    std::vector<int32_t> ids;
    for (Object* object : out) ids.push_back(object ? object->GetInstanceID() : 0);
    return ids;
  }
  int32_t ID(int index) const { return assets[size_t(index)]->GetInstanceID(); }

  AssetBundle bundle{kMemBaseObject, kCreateObjectDefault};
  std::vector<std::unique_ptr<TestTextAsset>> assets;
};

}  // namespace

TEST_F(BundleRequest, SkipsAssetsThatAreGoneOrHaveNoWrapper) {
  auto range = bundle.m_Container.equal_range("a/tank.txt");
  auto request = Finished(new AssetBundleRequest(bundle, ClassOf<VeltoEngine::Object>(), range.first, range.second));
  EXPECT_EQ(Results(*request), (std::vector<int32_t>{ID(0), ID(2)}));
  EXPECT_EQ(request->GetLoadedAsset(), assets[0].get());

  {
    ObjectRegistryLock lock;
    assets[0]->UnregisterAndCleanup();
  }
  // Only the slot is emptied, so the other assets keep their index and ID(2) still means the third
  // one.
  assets[0].reset();
  EXPECT_EQ(Results(*request), (std::vector<int32_t>{ID(2)})) << "a destroyed asset is skipped";

  SetScriptingClassForClassID(TestTextAsset::kClassID, nullptr);
  ObjectRegistryLock lock;
  // The earlier results may have left a wrapper on the asset; clearing it together with the class
  // mapping leaves nothing to answer with.
  assets[2]->SetCachedScriptingObject(nullptr);
  EXPECT_TRUE(Results(*request).empty()) << "no managed class, no wrapper";
  EXPECT_EQ(request->GetLoadedAsset(), nullptr);
}

TEST_F(BundleRequest, MainAssetIsAnsweredWhateverItIsAndNullIncluded) {
  bundle.m_MainAsset = MakeAssetInfo(0, 0, ID(1));
  SetScriptingClassForClassID(TestTextAsset::kClassID, nullptr);  // no wrapper needed
  // Without a class and a range the request stands for the main asset, and neither the type nor
  // the wrapper is checked.
  auto main = Finished(new AssetBundleRequest(bundle));
  EXPECT_EQ(Results(*main), (std::vector<int32_t>{ID(1)}));
  bundle.m_MainAsset = MakeAssetInfo(0, 0, 0);
  auto none = Finished(new AssetBundleRequest(bundle));
  // A main asset of null still counts as one result, so the list holds a single 0 and is not
  // empty.
  EXPECT_EQ(Results(*none), (std::vector<int32_t>{0}));
  EXPECT_EQ(none->GetLoadedAsset(), nullptr);
}

TEST_F(BundleRequest, KeepsItsRangeWhenTheBundleChanges) {
  auto range = bundle.m_NameLookup.equal_range("tank");
  auto request = Finished(new AssetBundleRequest(bundle, ClassOf<VeltoEngine::Object>(), range.first, range.second));
  // Clearing the container and rebuilding the lookups invalidates the iterators passed in, so the
  // request must have taken what it needs when it was constructed.
  bundle.m_Container.clear();
  bundle.RebuildLookups();
  EXPECT_EQ(Results(*request), (std::vector<int32_t>{ID(0), ID(2)}));
}
