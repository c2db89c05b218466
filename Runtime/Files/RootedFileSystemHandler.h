#pragma once
// The common ground of the handlers that serve every path under one root text ("mem:",
// "archive:") and keep an IFile as an open entry's file: the root's path tests, and the
// open-file operations, which forward to that file.

#include "Runtime/Files/FileSystemHandler.h"

class IFile;

class RootedFileSystemHandler : public FileSystemHandler {
 public:
  /// One trailing "/" of the root is dropped ("mem:/" is stored as "mem:").
  explicit RootedFileSystemHandler(const char* root);

  /// On an entry without an open file these fail, and the count reads zero.
  bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
  bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* count) override;
  bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) override;
  bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* count) override;
  bool Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) override;
  uint64_t Position(FileEntry& entry) override;
  bool SetLength(FileEntry& entry, uint64_t size) override;

  /// Any path that contains the root.
  bool HandlesPath(const char* path) override;
  CoreString ToAbsolutePath(const char* path) override;
  bool IsAbsolutePath(const char* path) override;

  const CoreString& GetRoot() const { return m_Root; }

 protected:
  static IFile* OpenFileOf(FileEntry& entry);
  /// Binds a file just made for the entry to it and to this handler. A file that did not
  /// open is freed instead and the entry's error is kFileErrorFailed.
  bool BindOpenFile(FileEntry& entry, IFile* file);
  /// Frees the entry's open file and clears its error; false when it had none.
  bool ReleaseOpenFile(FileEntry& entry);
  /// A listing's path for a key: under the root when the folder was named by an absolute path.
  CoreString ListingPath(const CoreString& key, bool absolute) const;

  CoreString m_Root;
};
