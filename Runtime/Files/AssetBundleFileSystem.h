#pragma once
// Claims "archive:/" paths and hands their entries to the archive file system into which
// the bundle loader mounts each loaded bundle's reader. Mounted in the front while at
// least one bundle's archive is mounted.

#include "Runtime/Files/FileSystemHandler.h"

class ArchiveFileSystem;
class ArchiveStorageReader;

class AssetBundleFileSystem : public FileSystemHandler {
 public:
  explicit AssetBundleFileSystem(const char* root);
  ~AssetBundleFileSystem() override;

  /// Mounts this handler in the front when needed and the reader into the archive file
  /// system.
  bool MountArchive(ArchiveStorageReader* reader);
  void UnmountArchive(ArchiveStorageReader* reader);
  void Register();
  /// Unmounts this handler from the front once no archive is left.
  void UnregisterIfIdle();
  bool IsRegistered() const { return m_Registered; }
  ArchiveFileSystem* GetArchiveFileSystem() const { return m_ArchiveFileSystem; }

  bool Open(FileEntry&, FileOpenMode, uint32_t) override { return false; }
  bool ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* count) override;
  bool Read(FileEntry&, uint64_t, void*, uint64_t* count) override;
  bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* count) override;
  bool Write(FileEntry&, uint64_t, const void*, uint64_t* count) override;
  bool Close(FileEntry&) override { return false; }
  bool Seek(FileEntry&, int64_t, SeekOrigin) override { return false; }
  uint64_t Position(FileEntry&) override { return 0; }
  bool SetLength(FileEntry&, uint64_t) override { return false; }
  uint64_t Size(FileEntry&) override { return 0; }

  bool HandlesPath(const char* path) override;
  CoreString ToAbsolutePath(const char* path) override;
  bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
  /// Binds the entry to the archive file system (the local handler before one exists).
  void AttachEntry(FileEntry& entry) override;
  const char* GetName() override { return "ArchiveRedirect"; }
  bool IsDirectory(FileEntry&) override { return false; }
  bool CreateDirectory(FileEntry&) override { return false; }
  bool Delete(FileEntry&, bool) override { return false; }
  bool Enumerate(FileEntry&, FileEntryInfoList&, bool, uint32_t) override { return false; }
  bool Exists(FileEntry&) override { return false; }

 private:
  CoreString m_Root;
  ArchiveFileSystem* m_ArchiveFileSystem = nullptr;
  bool m_Registered = false;
};

/// The single instance with root "archive:/", made on first use.
AssetBundleFileSystem* GetAssetBundleFileSystem();
/// Destroys the instance; runs at runtime shutdown.
void DestroyAssetBundleFileSystem();
