#include "Runtime/Files/AssetBundleFileSystem.h"

#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathText.h"

namespace {

AssetBundleFileSystem* g_AssetBundleFileSystem = nullptr;

void DestroyAtShutdown(void*) { DestroyAssetBundleFileSystem(); }

StartupCallbackRegistration g_Registration(nullptr, &DestroyAtShutdown);

}  // namespace

AssetBundleFileSystem* GetAssetBundleFileSystem() {
  if (!g_AssetBundleFileSystem) g_AssetBundleFileSystem = NewWithLabel<AssetBundleFileSystem>(kMemFile, "archive:/");
  return g_AssetBundleFileSystem;
}

void DestroyAssetBundleFileSystem() {
  DeleteWithLabel(g_AssetBundleFileSystem, kMemFile);
  g_AssetBundleFileSystem = nullptr;
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* root) : m_Root(root) {}

AssetBundleFileSystem::~AssetBundleFileSystem() {
  // Never leave the front pointing at a destroyed handler.
  if (m_Registered)
    if (FileSystem* front = GetFileSystem()) front->UnmountHandler(this);
  DeleteWithLabel(m_ArchiveFileSystem, kMemFile);
}

bool AssetBundleFileSystem::MountArchive(ArchiveStorageReader* reader) {
  Register();
  if (!m_ArchiveFileSystem) m_ArchiveFileSystem = NewWithLabel<ArchiveFileSystem>(kMemFile, m_Root.c_str());
  bool mounted = m_ArchiveFileSystem->MountReader(reader);
  if (!mounted) UnregisterIfIdle();
  return mounted;
}

void AssetBundleFileSystem::UnmountArchive(ArchiveStorageReader* reader) {
  if (!m_ArchiveFileSystem) return;
  m_ArchiveFileSystem->UnmountReader(reader);
  UnregisterIfIdle();
}

void AssetBundleFileSystem::Register() {
  if (m_Registered) return;
  if (FileSystem* front = GetFileSystem()) {
    front->MountHandler(this);
    m_Registered = true;
  }
}

void AssetBundleFileSystem::UnregisterIfIdle() {
  if (!m_Registered || !m_ArchiveFileSystem || m_ArchiveFileSystem->HasArchives()) return;
  if (FileSystem* front = GetFileSystem()) front->UnmountHandler(this);
  m_Registered = false;
}

bool AssetBundleFileSystem::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}
bool AssetBundleFileSystem::Read(FileEntry&, uint64_t, void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}
bool AssetBundleFileSystem::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}
bool AssetBundleFileSystem::Write(FileEntry&, uint64_t, const void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}

bool AssetBundleFileSystem::HandlesPath(const char* path) { return PathText::StartsWith(path, m_Root.c_str()); }

CoreString AssetBundleFileSystem::ToAbsolutePath(const char* path) {
  if (IsAbsolutePath(path)) return CoreString(path);
  return PathText::Join(m_Root.c_str(), path);
}

void AssetBundleFileSystem::AttachEntry(FileEntry& entry) {
  if (m_ArchiveFileSystem) {
    m_ArchiveFileSystem->AttachEntry(entry);
  } else if (FileSystem* front = GetFileSystem()) {
    front->GetLocalHandler()->AttachEntry(entry);
  }
}
