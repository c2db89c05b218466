#pragma once
// Entries over open files that belong to no handler: a block of memory, or a memory file
// made elsewhere, read and written like any file through FileAccessor. Such an entry is
// opened once: closing it closes (and, when owned, destroys) the file and its adapter.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystemHandler.h"

class IFile;

/// Forwards the open-file operations of an entry to an IFile.
class IFileAdapter : public FileAccessorHandler {
 public:
  IFileAdapter(MemoryLabel label, IFile* file, bool ownsFile);
  ~IFileAdapter() override;

  /// Records the file as the entry's open file.
  bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
  bool ReadAt(FileEntry&, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
  bool Read(FileEntry&, uint64_t size, void* buffer, uint64_t* count) override;
  bool WriteAt(FileEntry&, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) override;
  bool Write(FileEntry&, uint64_t size, const void* buffer, uint64_t* count) override;
  /// Closes the file (destroying it when owned), then destroys this adapter and unbinds
  /// the entry.
  bool Close(FileEntry& entry) override;
  bool Seek(FileEntry&, int64_t offset, SeekOrigin origin) override;
  uint64_t Position(FileEntry&) override;
  bool SetLength(FileEntry&, uint64_t size) override;
  uint64_t Size(FileEntry&) override;

 private:
  IFile* m_File;
  MemoryLabel m_Label;
  bool m_OwnsFile;
};

/// An entry without handler whose adapter serves the file. The file is destroyed with the
/// label when owned.
FileEntry CreateMemoryFileStream(MemoryLabel label, IFile* file, bool ownsFile);

/// An entry over a block of memory (used in place, freed with the label when ownership is
/// taken), opened in the given mode.
FileEntry CreateMemoryFileEntry(MemoryLabel label, FileOpenMode mode, void* data, uint64_t size, bool takeOwnership);
