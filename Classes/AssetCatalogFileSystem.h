#pragma once
// The asset catalog as a read-only file system: every path that begins with the prefix
// ("res:") names a data asset, which on this machine is the file `<bundle>/AssetCatalog/<name>`.
// Assets can be tested, opened, read at any position, sought and measured; everything that
// would change the catalog fails. Names that are empty or hold "/", "\" or ".." are refused,
// so a path can never reach outside the catalog folder.

#include <cstdint>
#include <string>

#include "Runtime/Files/FileSystemHandler.h"

/// The data asset name of a path: the leading characters equal to the prefix skipped, then
/// every '/' that follows.
const char* StripCatalogPrefix(const char* path, const char* prefix);
/// Empty names and names with "/", "\" or ".." are refused.
bool IsValidCatalogName(const char* name);

class AssetCatalogFileSystemHandler : public FileSystemHandler {
 public:
  /// `catalogFolder` holds the data assets, one file per name.
  AssetCatalogFileSystemHandler(const char* prefix, std::string catalogFolder);
  ~AssetCatalogFileSystemHandler() override;

  bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
  bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
  bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* count) override;
  bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
  bool Write(FileEntry&, uint64_t, const void*, uint64_t*) override { return false; }
  bool Close(FileEntry& entry) override;
  bool Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) override;
  uint64_t Position(FileEntry& entry) override;
  bool SetLength(FileEntry&, uint64_t) override { return false; }
  uint64_t Size(FileEntry& entry) override;

  bool HandlesPath(const char* path) override;
  CoreString ToAbsolutePath(const char* path) override;
  bool IsAbsolutePath(const char* path) override;
  void DetachEntry(FileEntry&) override {}
  const char* GetName() override { return "AssetCatalog"; }
  bool IsDirectory(FileEntry&) override { return false; }
  bool CreateDirectory(FileEntry&) override { return false; }
  bool Delete(FileEntry&, bool) override { return false; }
  bool Lock(FileEntry&, int32_t) override { return true; }
  bool Enumerate(FileEntry&, FileEntryInfoList&, bool, uint32_t) override { return false; }
  bool Exists(FileEntry& entry) override;

  const std::string& GetCatalogFolder() const { return m_Folder; }

 private:
  /// The file of a path's data asset, or empty for a refused name.
  std::string AssetFile(const char* path) const;

  std::string m_Prefix;
  std::string m_Folder;
};

/// Mounts the catalog of the bundle ("res:" → `<bundle>/AssetCatalog`) on the engine's file
/// system (start-up); handlers mounted later are asked first.
void MountAssetCatalogFileSystem(const std::string& bundleFolder);
/// Unmounts and frees it (before the file system goes at runtime clean-up).
void UnmountAssetCatalogFileSystem();
AssetCatalogFileSystemHandler* GetAssetCatalogFileSystem();
