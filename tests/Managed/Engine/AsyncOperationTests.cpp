#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Engine/AsyncOperation.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Files/AsyncOperation.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

/// An operation whose answers the test sets; tells when it is deleted.
class ScriptedOperation : public ::AsyncOperation {
 public:
  explicit ScriptedOperation(bool* deleted) : m_Deleted(deleted) {}
  ~ScriptedOperation() override { *m_Deleted = true; }
  bool IsDone() const override { return done; }
  float GetProgress() const override { return progress; }
  int32_t GetPriority() const override { return priority; }
  void SetPriority(int32_t value) override { priority = value; }
  bool GetAllowSceneActivation() const override { return allowActivation; }
  void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }

  bool done = false;
  float progress = 0.0f;
  int32_t priority = 0;
  bool allowActivation = true;

 private:
  bool* m_Deleted;
};

void RunFinalizer(ManagedObject* object) { object->m_Class->m_Finalizer(object); }

}  // namespace

TEST(ManagedAsyncOperation, PropertiesReachTheNativeOperation) {
  bool deleted = false;
  auto* native = new ScriptedOperation(&deleted);
  VeltoEngine::AsyncOperation* operation = VeltoEngine::AsyncOperation::Wrap(native);
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(native->GetRetainCount(), 2) << "the managed side holds its own reference";

  native->done = true;
  native->progress = 0.75f;
  EXPECT_TRUE(operation->get_isDone());
  EXPECT_FLOAT_EQ(operation->get_progress(), 0.75f);
  operation->set_priority(7);
  EXPECT_EQ(native->priority, 7);
  EXPECT_EQ(operation->get_priority(), 7);
  {
    LogCapture log;
    operation->set_priority(-5);
    EXPECT_TRUE(log.Contains("Priority can't be set to negative value")) << log.Text();
  }
  EXPECT_EQ(native->priority, 0);
  operation->set_allowSceneActivation(false);
  EXPECT_FALSE(native->allowActivation);
  EXPECT_FALSE(operation->get_allowSceneActivation());

  // Finalizing drops the managed reference; the creator's keeps the operation alive.
  RunFinalizer(operation);
  EXPECT_EQ(operation->m_Ptr, nullptr);
  EXPECT_EQ(native->GetRetainCount(), 1);
  EXPECT_FALSE(deleted);
  native->Release();
  EXPECT_TRUE(deleted);
}

TEST(ManagedAsyncOperation, EveryCallWithoutANativeOperationRaisesGetRef) {
  auto* plain = RuntimeApi::New<VeltoEngine::AsyncOperation>();
  auto* create = RuntimeApi::New<VeltoEngine::AssetBundleCreateRequest>();
  auto* request = RuntimeApi::New<VeltoEngine::AssetBundleRequest>();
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
  EXPECT_EQ(request->get_assetBundle(), nullptr) << "nothing loaded yet";
  EXPECT_TRUE(load->AreCompatibilityChecksEnabled());
  request->DisableCompatibilityChecks();
  EXPECT_FALSE(load->AreCompatibilityChecksEnabled());
  RunFinalizer(request);
  load->Release();
  load->Release();
}
