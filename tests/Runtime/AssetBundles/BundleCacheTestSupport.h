#pragma once
// The download cache of the bundle tests: a scratch cache root ("VeltoCache" in the test's
// folder) and, for tests that load bundles for real, the persistent manager with its read
// thread installed for the bundles.

#include <initializer_list>
#include <memory>
#include <string>

#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/PersistentManagerBundleServices.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadManager.h"
#include "tests/Runtime/AssetBundles/AssetBundleTestSupport.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

class BundleCacheTest : public FilesTest {
 protected:
  explicit BundleCacheTest(bool persistentManager = false) : m_WithPersistentManager(persistentManager) {}

  void SetUp() override {
    FilesTest::SetUp();
    InitializeBundleClasses();
    m_Root = Path("VeltoCache");
    ResetCache();
    if (m_WithPersistentManager) {
      CreateAsyncReadManager();
      CreatePersistentManager();
      InstallAssetBundlePersistence(GetPersistentManager());
    }
  }
  void TearDown() override {
    if (m_WithPersistentManager) {
      InstallAssetBundlePersistence(nullptr);
      DestroyPersistentManager();  // and the read thread
    }
    ResetCache();  // drops the test's entries and locks
    FilesTest::TearDown();
  }
  /// The cache over the root again, its index read (the index thread reads through the front).
  void ResetCache() {
    GetCachingManager().Init(m_Root.c_str());
    GetCachingManager().GetCurrentCache().WaitForIndex();
  }

  std::string EntryFolder(const std::string& name) const { return m_Root + "/Shared/" + name; }
  size_t TempFolderCount() const {
    FilePathSet children;
    EnumerateDirectoryToSet((m_Root + "/Temp").c_str(), 0, children);
    return children.size();
  }
  static bool Exists(const std::string& path) { return FileEntry(path.c_str()).Exists(); }

  std::string m_Root;

 private:
  bool m_WithPersistentManager;
};

/// Drops the creator's two references of a bundle load operation.
struct LoadOperationReferences {
  void operator()(AssetBundleLoadFromAsyncOperation* op) const {
    op->Release();
    op->Release();
  }
};
template <class Operation>
using LoadOperationPtr = std::unique_ptr<Operation, LoadOperationReferences>;

/// Queues the operations with a preload manager of their own and runs the loading thread and
/// the main-thread integration to the end, on a clock that moves a millisecond a reading and
/// with sleeps that return at once.
inline void RunPreloadOperations(std::initializer_list<PreloadManagerOperation*> operations) {
  struct FastTime {
    static uint64_t Clock() {
      static uint64_t now = 0;
      return now += 1000000;
    }
    static void Sleep(double) {}
  };
  PreloadManager preload;
  preload.SetClock(&FastTime::Clock);
  preload.SetSleepFunction(&FastTime::Sleep);
  for (PreloadManagerOperation* operation : operations) preload.AddOperation(operation);
  preload.WaitForAllOperations();
  preload.Stop();
}
