/*
 * Serves data assets from a catalog folder through the engine's file system, under paths that
 * begin with a prefix. A path is reduced to a bare name, checked, and joined to the folder; Open
 * then loads the whole file into memory and hangs it on the entry. Reads, seeks and size queries
 * work on that copy until Close frees it, so they fail or fall back when the entry is not open.
 * One handler is mounted at a time, held in s_Mounted.
 */
#include "Classes/AssetCatalogFileSystem.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"

namespace {

// One open entry: the asset's bytes and the read position.
struct AssetCatalogOpenFile {
  std::vector<uint8_t> data;
  uint64_t length = 0;
  uint64_t position = 0;
};

// The data asset of a file: its bytes, or false when there is no such regular file.
bool LoadDataAsset(const std::string& file, std::vector<uint8_t>* bytes) {
  if (file.empty()) return false;
  struct stat st;
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A null target asks just whether the asset exists, which is how Exists uses it.
  if (!bytes) return true;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return false;
  bytes->resize(size_t(st.st_size));
  // A file that shrank since stat gives fewer bytes than its size and counts as a failure.
  const bool ok = std::fread(bytes->data(), 1, bytes->size(), in) == bytes->size();
  std::fclose(in);
  return ok;
}

AssetCatalogOpenFile* OpenFileOf(FileEntry& entry) { return static_cast<AssetCatalogOpenFile*>(entry.GetOpenFile()); }

AssetCatalogFileSystemHandler* s_Mounted = nullptr;

}  // namespace

const char* StripCatalogPrefix(const char* path, const char* prefix) {
  while (*path && *prefix && *path == *prefix) {
    ++path;
    ++prefix;
  }
  while (*path == '/') ++path;
  return path;
}

bool IsValidCatalogName(const char* name) {
  if (!name || name[0] == '\0') return false;
  // The ".." test matches anywhere in the name, so "a..b" is refused as well.
  return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr && std::strstr(name, "..") == nullptr;
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix, std::string catalogFolder)
    : m_Prefix(prefix ? prefix : ""), m_Folder(std::move(catalogFolder)) {}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() = default;

std::string AssetCatalogFileSystemHandler::AssetFile(const char* path) const {
  const char* name = StripCatalogPrefix(path ? path : "", m_Prefix.c_str());
  if (!IsValidCatalogName(name)) return std::string();
  return m_Folder + "/" + name;
}

bool AssetCatalogFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode, uint32_t /*flags*/) {
  if (mode != kFileOpenRead) return false;
  std::vector<uint8_t> bytes;
  // The entry is touched after the load succeeds, so a failed Open leaves it as it was. A refused
  // name arrives here as an empty path, which LoadDataAsset turns down.
  if (!LoadDataAsset(AssetFile(entry.GetPath()), &bytes)) return false;
  auto* file = NewWithLabel<AssetCatalogOpenFile>(kMemFile);
  file->length = bytes.size();
  file->data = std::move(bytes);
  entry.SetHandler(this);
  entry.SetAdapter(this);
  entry.SetOpenFile(file);
  return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer,
                                           uint64_t* count) {
  AssetCatalogOpenFile* file = OpenFileOf(entry);
  if (!file) return false;
  uint64_t copied = 0;
  // Clamps the read to what is left: with a length of 10, offset 8 and size 5 copy 2 bytes. An
  // offset beyond the end copies nothing and still succeeds; testing it first keeps the unsigned
  // subtraction from wrapping.
  if (offset <= file->length) {
    copied = std::min(size, file->length - offset);
    if (copied > 0) std::memcpy(buffer, file->data.data() + offset, size_t(copied));
  }
  if (count) *count = copied;
  file->position = offset + copied;
  return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* count) {
  AssetCatalogOpenFile* file = OpenFileOf(entry);
  if (!file) return false;
  return ReadAt(entry, file->position, size, buffer, count);
}

bool AssetCatalogFileSystemHandler::Close(FileEntry& entry) {
  AssetCatalogOpenFile* file = OpenFileOf(entry);
  if (!file) return false;
  DeleteWithLabel(file, kMemFile);
  entry.SetOpenFile(nullptr);
  entry.SetError(kFileErrorNone);
  return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) {
  AssetCatalogOpenFile* file = OpenFileOf(entry);
  if (!file) return false;
  int64_t position;
  switch (origin) {
    case kSeekBegin: position = offset; break;
    case kSeekCurrent: position = int64_t(file->position) + offset; break;
    case kSeekEnd: position = int64_t(file->length) - offset; break;
    default: file->position = 0; return true;
  }
  // The end itself is a valid position, where reads give 0 bytes. A refused seek leaves the old
  // position.
  if (position < 0 || uint64_t(position) > file->length) return false;
  file->position = uint64_t(position);
  return true;
}

uint64_t AssetCatalogFileSystemHandler::Position(FileEntry& entry) {
  AssetCatalogOpenFile* file = OpenFileOf(entry);
  return file ? file->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileEntry& entry) {
  // An open entry answers from the loaded bytes, even if the file has changed on disk since.
  if (AssetCatalogOpenFile* file = OpenFileOf(entry)) return file->length;
  const std::string path = AssetFile(entry.GetPath());
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return uint64_t(st.st_size);
}

bool AssetCatalogFileSystemHandler::HandlesPath(const char* path) {
  return path && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

CoreString AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path) {
  return JoinPath(CoreString(m_Prefix.c_str()), CoreString(path ? path : ""));
}

bool AssetCatalogFileSystemHandler::IsAbsolutePath(const char* path) { return HandlesPath(path); }

bool AssetCatalogFileSystemHandler::Exists(FileEntry& entry) {
  return LoadDataAsset(AssetFile(entry.GetPath()), nullptr);
}

void MountAssetCatalogFileSystem(const std::string& bundleFolder) {
  // A second mount is ignored, whatever folder it names, until the first is unmounted.
  if (s_Mounted) return;
  FileSystem* fileSystem = GetFileSystem();
  if (!fileSystem) return;
  s_Mounted = NewWithLabel<AssetCatalogFileSystemHandler>(kMemFile, "res:", bundleFolder + "/AssetCatalog");
  fileSystem->MountHandler(s_Mounted);
}

void UnmountAssetCatalogFileSystem() {
  if (!s_Mounted) return;
  // The handler leaves the file system before it is freed, so no lookup can reach a deleted
  // object.
  if (FileSystem* fileSystem = GetFileSystem()) fileSystem->UnmountHandler(s_Mounted);
  DeleteWithLabel(s_Mounted, kMemFile);
  s_Mounted = nullptr;
}

AssetCatalogFileSystemHandler* GetAssetCatalogFileSystem() { return s_Mounted; }
