#pragma once
// A path bound to the handler that owns it (FileEntry), and an open file over such an
// entry (FileAccessor). Entries are fixed-size records that live on the stack; they are
// copied, never shared between threads.

#include <cstdint>

#include "Runtime/Files/FileTypes.h"

class FileSystemHandler;
class FileAccessorHandler;
class FileAccessor;

class FileEntry {
 public:
  FileEntry() { Clear(); }
  /// Binds the entry to the handler that owns the path.
  explicit FileEntry(const char* path) {
    Clear();
    Resolve(path);
  }
  FileEntry(const FileEntry& other) { Copy(other); }
  FileEntry& operator=(const FileEntry& other);
  /// A plain record: discarding it tells nobody (see Release), so an entry may outlive the
  /// handler it was bound to.
  ~FileEntry() = default;

  /// Clears, then resolves the path. False when the path is refused (see Resolve).
  bool Init(const char* path);
  /// Empty path, no handler, adapter or open file, no error.
  void Clear();
  /// Binds the entry to the owner of the path. A path longer than kMaxFilePathLength is
  /// refused: the entry stays unbound (every query answers false) with error Failed.
  bool Resolve(const char* path);
  /// Becomes a copy of another entry (same path and binding) without its open file.
  void Copy(const FileEntry& source);
  /// Tells the handler the entry is being discarded.
  void Release();

  const char* GetPath() const { return m_Path; }
  /// Text after the last "/", else after the last backslash, else the whole path.
  const char* GetFileName() const;

  FileSystemHandler* GetHandler() const { return m_Handler; }
  FileAccessorHandler* GetAdapter() const { return m_Adapter; }
  void SetHandler(FileSystemHandler* handler) { m_Handler = handler; }
  void SetAdapter(FileAccessorHandler* adapter) { m_Adapter = adapter; }
  void* GetOpenFile() const { return m_OpenFile; }
  void SetOpenFile(void* file) { m_OpenFile = file; }
  FileErrorCode GetError() const { return m_Error; }
  void SetError(FileErrorCode error) { m_Error = error; }

  // Forwarders to the handler; false (0) without one.
  bool Exists();
  bool IsDirectory();
  bool IsExistingDirectory() { return IsDirectory() && Exists(); }
  bool IsLocked();
  bool CreateFile();
  bool CreateDirectory();
  bool Delete(bool recursive);
  bool SetFlags(uint32_t mask, uint32_t values);
  /// Size through the adapter.
  uint64_t Size();
  /// Takes or releases an advisory lock (FileLockMode). With an accessor, the accessor's
  /// entry shares the locked file, so it can be read and written while locked; closing
  /// the accessor leaves the file open.
  bool Lock(int32_t mode, FileAccessor* accessor);

  /// Copies a file or folder tree to another entry, across handlers when needed. Flag bit 0
  /// replaces an existing destination, which is removed only once the copy has succeeded.
  bool CopyTo(FileEntry& destination, uint32_t flags);
  /// Moves a file or folder tree. Flags bits 0-1 equal to 2 replace an existing
  /// destination and keep a ".bak" backup of it until the move has succeeded.
  bool MoveWithBackup(FileEntry& destination, uint32_t flags);
  /// The copy-then-delete step of MoveWithBackup.
  bool MoveByCopy(FileEntry& destination, uint32_t flags);

 private:
  char m_Path[kFilePathBufferSize];
  FileSystemHandler* m_Handler;
  FileAccessorHandler* m_Adapter;
  void* m_OpenFile;
  FileErrorCode m_Error;
};

/// An open file: an entry and whether it was opened through this accessor.
class FileAccessor {
 public:
  FileAccessor() = default;
  FileAccessor(const FileAccessor&) = delete;
  FileAccessor& operator=(const FileAccessor&) = delete;
  /// Closes the file when it was opened here.
  virtual ~FileAccessor();

  /// Copies the entry and opens it through its adapter. The opened flag is set even when
  /// the open fails (a later Close answers true).
  bool Open(const FileEntry& entry, FileOpenMode mode, uint32_t flags = 0);
  bool OpenPath(const char* path, FileOpenMode mode, uint32_t flags = 0);
  /// True when nothing was opened here; else the adapter's close.
  bool Close();

  // Forwarders through the entry's adapter; false (0) without one.
  bool Read(uint64_t size, void* buffer, uint64_t* count);
  bool Write(uint64_t size, const void* buffer, uint64_t* count);
  bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count);
  bool WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count);
  bool Seek(int64_t offset, SeekOrigin origin);
  uint64_t Position();
  bool SetLength(uint64_t size);
  uint64_t Size();

  FileEntry& GetEntry() { return m_Entry; }
  bool IsOpened() const { return m_Opened; }

 private:
  friend class FileEntry;
  FileEntry m_Entry;
  bool m_Opened = false;
};

/// Copies the Size() bytes of an open source into an open destination, then closes the
/// destination. False when a read fails or ends early, a write falls short or the close fails.
bool CopyOpenFile(FileAccessor& source, FileAccessor& destination);
