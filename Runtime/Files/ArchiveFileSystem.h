#pragma once
// Makes the nodes of mounted archives visible as read-only files under a root text. One
// instance serves the player data archive, another every loaded asset bundle.

#include <functional>
#include <map>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/IFile.h"
#include "Runtime/Files/RootedFileSystemHandler.h"

class ArchiveStorageReader;
struct ArchiveNode;

/// An open node: reads its byte range through the archive's reader.
class ArchiveReadFile : public IFile {
 public:
  /// Takes a reference on the reader and opens its file.
  ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
  ~ArchiveReadFile() override;

  bool IsOpen() override { return m_Reader != nullptr; }
  bool Close() override;
  /// An offset past the node's end fails; a read that reaches the end is cut there.
  bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
  bool Read(uint64_t size, void* buffer, uint64_t* count) override;
  bool WriteAt(uint64_t, uint64_t, const void*, uint64_t* count) override;
  bool Write(uint64_t, const void*, uint64_t* count) override;
  bool Seek(int64_t offset, SeekOrigin origin) override;
  uint64_t Position() override { return m_Position; }
  bool SetLength(uint64_t) override { return false; }
  uint64_t Size() override;

 private:
  ArchiveStorageReader* m_Reader;
  const ArchiveNode* m_Node;
  uint64_t m_Position = 0;
};

class ArchiveFileSystem : public RootedFileSystemHandler {
 public:
  /// One trailing "/" of the root is dropped.
  explicit ArchiveFileSystem(const char* root);
  ~ArchiveFileSystem() override;

  /// Opens an archive by path and lists its nodes under the prefix. False for an
  /// unreadable archive or a path mounted already.
  bool MountArchive(const char* archivePath, const char* mountPrefix);
  /// Lists the nodes of a reader the caller keeps; unmount it before releasing it.
  bool MountReader(ArchiveStorageReader* reader);
  /// Removes the reader's nodes. A key that another mounted reader also holds goes back to
  /// that reader (the latest mounted), so other archives keep their files.
  bool UnmountReader(ArchiveStorageReader* reader);
  bool HasArchives();

  /// Read mode only; the open node refuses writes and length changes.
  bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
  bool Close(FileEntry& entry) override;
  uint64_t Size(FileEntry& entry) override;

  const char* GetName() override { return "Archive"; }
  bool GetParentDirectory(const char* path, CoreString& parent) override;
  const char* GetLastPathComponent(const char* path) override { return path; }
  bool IsDirectory(FileEntry& entry) override;
  bool QueryAttribute(FileEntry&) override { return false; }
  bool IsSymbolicLink(FileEntry&) override { return false; }
  FileTime GetModificationTime(FileEntry&) override { return FileTime(); }
  bool IsLocked(FileEntry&) override { return false; }
  bool ChangeAttribute(FileEntry&, uint32_t) override { return false; }
  bool SetFlags(FileEntry&, uint32_t, uint32_t) override { return false; }
  bool CreateFile(FileEntry&) override { return false; }
  bool CreateDirectory(FileEntry&) override { return false; }
  bool Delete(FileEntry&, bool) override { return false; }
  bool DeleteRecursive(FileEntry&) override { return false; }
  bool ResolveLink(FileEntry&, FileEntry&) override { return false; }
  bool Lock(FileEntry&, int32_t) override { return false; }
  bool Copy(FileEntry&, FileEntry&) override { return false; }
  bool CheckAccess(FileEntry&, uint32_t) override { return false; }
  bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) override;
  bool ReservedOperation(FileEntry&) override { return false; }
  bool Exists(FileEntry& entry) override;

 private:
  struct NodeRef {
    ArchiveStorageReader* reader;
    const ArchiveNode* node;
  };
  using NodeTable = std::map<CoreString, NodeRef, std::less<CoreString>,
                             StlAllocator<std::pair<const CoreString, NodeRef>, kMemFile>>;
  struct StringHash {
    size_t operator()(const CoreString& s) const { return std::hash<std::string_view>()(s); }
  };
  using MountedFiles = google::dense_hash_map<CoreString, ArchiveStorageReader*, StringHash>;

  void AddArchiveNodes(ArchiveStorageReader* reader);
  /// The key of a path: without the root and one leading "/".
  CoreString RelativeKey(const char* path) const;
  const NodeRef* Lookup(const char* path);

  dynamic_array<ArchiveStorageReader*> m_Readers = dynamic_array<ArchiveStorageReader*>(kMemDynamicArray);
  MountedFiles m_MountedFiles;
  NodeTable m_Nodes;
  Mutex m_Mutex;
};
