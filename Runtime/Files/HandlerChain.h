#pragma once
// A handler made of other handlers, asked from the last added to the first. The player
// data archive is put in front of the local files this way.

#include <vector>

#include "Runtime/Files/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler {
 public:
  /// The chain does not own its members.
  void Add(FileSystemHandler* handler) { m_Handlers.push_back(handler); }
  const std::vector<FileSystemHandler*>& GetHandlers() const { return m_Handlers; }

  bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
  bool ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* count) override;
  bool Read(FileEntry&, uint64_t, void*, uint64_t* count) override;
  bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* count) override;
  bool Write(FileEntry&, uint64_t, const void*, uint64_t* count) override;
  bool Close(FileEntry&) override { return true; }
  bool Seek(FileEntry&, int64_t, SeekOrigin) override { return false; }
  uint64_t Position(FileEntry&) override { return 0; }
  bool SetLength(FileEntry&, uint64_t) override { return false; }
  uint64_t Size(FileEntry& entry) override;

  bool HandlesPath(const char* path) override;
  CoreString ToAbsolutePath(const char* path) override;
  bool IsAbsolutePath(const char* path) override;
  const char* GetName() override { return "Chain"; }
  bool GetParentDirectory(const char* path, CoreString& parent) override;
  const char* GetLastPathComponent(const char* path) override;
  bool IsDirectory(FileEntry& entry) override;
  bool QueryAttribute(FileEntry& entry) override;
  bool IsSymbolicLink(FileEntry& entry) override;
  FileTime GetModificationTime(FileEntry& entry) override;
  bool IsLocked(FileEntry& entry) override;
  bool ChangeAttribute(FileEntry& entry, uint32_t value) override;
  bool SetFlags(FileEntry& entry, uint32_t mask, uint32_t values) override;
  bool CreateFile(FileEntry& entry) override;
  bool CreateDirectory(FileEntry& entry) override;
  bool Delete(FileEntry& entry, bool recursive) override;
  bool DeleteRecursive(FileEntry& entry) override { return Delete(entry, true); }
  bool ResolveLink(FileEntry& entry, FileEntry& target) override;
  bool Lock(FileEntry& entry, int32_t mode) override;
  bool Copy(FileEntry& source, FileEntry& destination) override;
  bool Move(FileEntry& source, FileEntry& destination) override;
  std::pair<uint64_t, uint64_t> QueryPair(FileEntry& entry) override;
  bool CheckAccess(FileEntry& entry, uint32_t mode) override;
  bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) override;
  bool ReservedOperation(FileEntry&) override { return false; }
  bool Exists(FileEntry& entry) override;

 private:
  FileSystemHandler* FirstExisting(FileEntry& entry);
  std::vector<FileSystemHandler*> m_Handlers;
};
