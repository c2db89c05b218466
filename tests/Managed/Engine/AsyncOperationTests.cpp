#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Engine/AsyncOperation.h"
#include "Managed/Engine/Mesh.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleRequest.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "Runtime/Files/AsyncOperation.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

/// An operation whose answers the test sets; tells when it is deleted.
class ScriptedOperation : public ::AsyncOperation {
 public:
  // The flag belongs to the test and has to outlive the operation, because the destructor writes
  // through this pointer.
  explicit ScriptedOperation(bool* deleted) : m_Deleted(deleted) {}
  ~ScriptedOperation() override { *m_Deleted = true; }
  bool IsDone() const override { return done; }
  float GetProgress() const override { return progress; }
  int32_t GetPriority() const override { return priority; }
  // Stores whatever arrives, negative values included, so the 0 found after setting -5 has to come
  // from the code above this override.
  void SetPriority(int32_t value) override { priority = value; }
  bool GetAllowSceneActivation() const override { return allowActivation; }
  void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }

  // Public so that a test can set an answer directly and read back what a managed setter
  // delivered.
  bool done = false;
  float progress = 0.0f;
  int32_t priority = 0;
  bool allowActivation = true;

 private:
  bool* m_Deleted;
};

// Calls the finalizer straight from the class record, so the managed reference is dropped at a
// known point and not whenever a collection happens to run.
void RunFinalizer(ManagedObject* object) { object->m_Class->m_Finalizer(object); }

}  // namespace

TEST(ManagedAsyncOperation, PropertiesReachTheNativeOperation) {
  bool deleted = false;
  auto* native = new ScriptedOperation(&deleted);
  VeltoEngine::AsyncOperation* operation = VeltoEngine::AsyncOperation::Wrap(native);
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(native->GetRetainCount(), 2) << "the managed side holds its own reference";

  // These change after Wrap, so the getters pass only if they ask the native operation on each
  // call; values copied while wrapping would still read false and 0.
  native->done = true;
  native->progress = 0.75f;
  EXPECT_TRUE(operation->get_isDone());
  EXPECT_FLOAT_EQ(operation->get_progress(), 0.75f);
  operation->set_priority(7);
  EXPECT_EQ(native->priority, 7);
  EXPECT_EQ(operation->get_priority(), 7);
  {
    LogCapture log;
    // A negative priority is reported and then clamped, not ignored: the native operation ends
    // with 0, neither -5 nor the earlier 7.
    operation->set_priority(-5);
    EXPECT_TRUE(log.Contains("Priority can't be set to negative value")) << log.Text();
  }
  EXPECT_EQ(native->priority, 0);
  operation->set_allowSceneActivation(false);
  EXPECT_FALSE(native->allowActivation);
  EXPECT_FALSE(operation->get_allowSceneActivation());

  // Finalizing drops the managed reference; the creator's keeps the operation alive.
  RunFinalizer(operation);
  // The finalizer clears the pointer as well as giving up its reference, so the wrapper can't
  // reach an operation that may be deleted later.
  EXPECT_EQ(operation->m_Ptr, nullptr);
  EXPECT_EQ(native->GetRetainCount(), 1);
  EXPECT_FALSE(deleted);
  // Takes the count from 1 to 0, which runs the destructor and sets the flag.
  native->Release();
  EXPECT_TRUE(deleted);
}

TEST(ManagedAsyncOperation, EveryCallWithoutANativeOperationRaisesGetRef) {
  auto* plain = RuntimeApi::New<VeltoEngine::AsyncOperation>();
  auto* create = RuntimeApi::New<VeltoEngine::AssetBundleCreateRequest>();
  auto* request = RuntimeApi::New<VeltoEngine::AssetBundleRequest>();
  // Each call is held back in a lambda so that the loop can run it under the raise check. The list
  // includes an inherited getter on a derived wrapper and the finalizer itself, which raises on a
  // missing operation just as the properties do.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"InternalDestroy", [&] { plain->InternalDestroy(); }},
      {"isDone", [&] { plain->get_isDone(); }},
      {"progress", [&] { plain->get_progress(); }},
      {"priority", [&] { plain->get_priority(); }},
      {"priority set", [&] { plain->set_priority(1); }},
      {"allowSceneActivation", [&] { plain->get_allowSceneActivation(); }},
      {"allowSceneActivation set", [&] { plain->set_allowSceneActivation(true); }},
      {"assetBundle", [&] { create->get_assetBundle(); }},
      {"DisableCompatibilityChecks", [&] { create->DisableCompatibilityChecks(); }},
      {"asset", [&] { request->get_asset(); }},
      {"allAssets", [&] { request->get_allAssets(); }},
      {"request's isDone", [&] { request->get_isDone(); }},
      {"finalizer", [&] { RunFinalizer(request); }},
  };
  for (const auto& [name, call] : calls)
    EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>(call), "GetRef") << name;

  // The negative priority is reported before the missing operation is found.
  LogCapture log;
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { plain->set_priority(-1); }), "GetRef");
  EXPECT_TRUE(log.Contains("Priority can't be set to negative value"));
}

TEST(ManagedAsyncOperation, BundleCreateRequestDisablesTheLoadsCompatibilityChecks) {
  auto* load = new AssetBundleLoadFromAsyncOperation("units");
  auto* request = VeltoEngine::AssetBundleCreateRequest::Wrap(load);
  // The load exists but hasn't produced a bundle, so the getter answers null; it raises only when
  // there is no native operation at all.
  EXPECT_EQ(request->get_assetBundle(), nullptr) << "nothing loaded yet";
  EXPECT_TRUE(load->AreCompatibilityChecksEnabled());
  request->DisableCompatibilityChecks();
  EXPECT_FALSE(load->AreCompatibilityChecksEnabled());
  RunFinalizer(request);
  load->Release();
  load->Release();
}

using ManagedBundleRequests = BindingTest;

// A request over a bundle of live meshes runs through the preload manager; the managed handle
// answers nothing before it is done and the assets afterwards.
TEST_F(ManagedBundleRequests, AnAssetRequestCompletesThroughThePreloadManager) {
  AssetBundle bundle{kMemBaseObject, kCreateObjectDefault};
  std::vector<VeltoEngine::Mesh*> meshes;
  // Both entries use one key, so the container holds duplicates and a single name stands for two
  // assets.
  for (const char* key : {"units/tank.asset", "units/tank.asset"}) {
    meshes.push_back(RuntimeApi::New<VeltoEngine::Mesh>());
    AssetInfo info;
    // Start 0 with size 0 is an empty preload range, leaving just the asset itself.
    info.preloadIndex = 0;
    info.preloadSize = 0;
    info.asset = PPtr<Object>(NativeObjectFromScripting(meshes.back())->GetInstanceID());
    bundle.m_Container.emplace(key, info);
  }
  bundle.RebuildLookups();
  // Spans both entries under the key. The iterators point into the bundle's own container.
  auto range = bundle.m_Container.equal_range("units/tank.asset");
  auto* native = new ::AssetBundleRequest(bundle, ClassOf<VeltoEngine::Object>(), range.first, range.second);
  VeltoEngine::AssetBundleRequest* request = VeltoEngine::AssetBundleRequest::Wrap(native);

  EXPECT_FALSE(request->get_isDone());
  EXPECT_EQ(request->get_asset(), nullptr);
  // Before completion the array is empty but not null, so its length can be read.
  EXPECT_EQ(request->get_allAssets()->Length(), 0);
  const float before = request->get_progress();

  PreloadManager preload;
  preload.AddOperation(native);
  // The wait comes before Stop because the checks below need a finished request.
  preload.WaitForAllOperations();
  preload.Stop();

  EXPECT_TRUE(request->get_isDone());
  EXPECT_GE(request->get_progress(), before);
  EXPECT_FLOAT_EQ(request->get_progress(), 1.0f);
  // The single-asset getter gives the first of the two entries, and it is the very wrapper created
  // above, not a second one for the same mesh.
  EXPECT_EQ(request->get_asset(), meshes[0]);
  ManagedArrayOf<VeltoEngine::Object*>* all = request->get_allAssets();
  ASSERT_EQ(all->Length(), 2);
  EXPECT_EQ(all->Data()[1], meshes[1]);

  RunFinalizer(request);
  native->Release();
}
