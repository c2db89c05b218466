#pragma once
// What scene loads from files need around a test's object model: a scratch data folder of its
// own (under the process's folder), the file system, the persistent manager and the scene-loading
// hooks. Open after the object model is set up; StopLoading before the object model goes (the
// preload manager and the hooks), Close after it (the persistent manager, the file system and
// the folder).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LoadSceneOperation.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "tests/TestSupport/ProcessTempDir.h"

class SceneLoadingFolder {
 public:
  /// False when the folder cannot be made.
  bool Open() {
    std::string pattern = ProcessTempDir() + "scenes-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    m_Folder = pattern;
    if (!GetFileSystem()) {
      CreateFileSystem();
      m_OwnsFileSystem = true;
    }
    CreatePersistentManager();
    InstallSceneLoadingHooks();
    return true;
  }
  void StopLoading() {
    DestroyPreloadManager();
    SetSceneLoadingHooks(nullptr);
  }
  void Close() {
    DestroyPersistentManager();
    if (m_OwnsFileSystem) DestroyFileSystem();
    m_OwnsFileSystem = false;
    std::error_code ignored;
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, ignored);
  }
  std::string Path(const char* name) const { return m_Folder + "/" + name; }

 private:
  std::string m_Folder;
  bool m_OwnsFileSystem = false;
};
