#pragma once
// Files and folders kept in memory under a root prefix ("mem:/"). Keys are relative to the
// root and case-insensitive; folders need no parent folders. Safe for any thread: the map
// and every node are touched under the file system's mutex.

#include <functional>
#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/RootedFileSystemHandler.h"

class MemoryFileData;

class MemoryFileSystem : public RootedFileSystemHandler {
 public:
  explicit MemoryFileSystem(const char* root);
  ~MemoryFileSystem() override;

  bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
  bool Close(FileEntry& entry) override;
  uint64_t Size(FileEntry& entry) override;

  const char* GetName() override { return "Memory"; }
  bool GetParentDirectory(const char* path, CoreString& parent) override;
  const char* GetLastPathComponent(const char* path) override;
  bool IsDirectory(FileEntry& entry) override;
  bool QueryAttribute(FileEntry&) override { return false; }
  bool IsSymbolicLink(FileEntry&) override { return false; }
  FileTime GetModificationTime(FileEntry& entry) override;
  bool IsLocked(FileEntry& entry) override;
  bool ChangeAttribute(FileEntry&, uint32_t) override { return false; }
  bool SetFlags(FileEntry&, uint32_t, uint32_t) override { return false; }
  bool CreateFile(FileEntry& entry) override;
  bool CreateDirectory(FileEntry& entry) override;
  bool Delete(FileEntry& entry, bool recursive) override;
  bool DeleteRecursive(FileEntry& entry) override { return Delete(entry, true); }
  bool ResolveLink(FileEntry&, FileEntry&) override { return false; }
  bool Lock(FileEntry& entry, int32_t mode) override;
  /// Not done inside the memory file system (NotSupported): callers copy through streams.
  bool Copy(FileEntry& source, FileEntry& destination) override;
  /// Files only; folders answer NotSupported so callers fall back to copying.
  bool Move(FileEntry& source, FileEntry& destination) override;
  bool CheckAccess(FileEntry&, uint32_t) override { return false; }
  bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) override;
  bool ReservedOperation(FileEntry& entry) override;
  bool Exists(FileEntry& entry) override;
  /// The node key of a path: relative to the root, no leading or trailing "/", lower case.
  CoreString KeyOf(const char* path) const;

 private:
  enum NodeState : int32_t { kNodeOpenForReading = 1, kNodeOpenForWriting = 2, kNodeIdle = 8 };
  struct Node {
    MemoryFileData* data = nullptr;  // null for a folder
    FileTime time;
    int32_t state = kNodeIdle;
  };
  using NodeMap =
      std::map<CoreString, Node*, std::less<CoreString>, StlAllocator<std::pair<const CoreString, Node*>, kMemFile>>;

  Node* FindNode(const CoreString& key);
  Node* NewFileNode(const CoreString& key);
  void FreeNode(NodeMap::iterator it);

  NodeMap m_Nodes;
  Mutex m_Mutex;
};
