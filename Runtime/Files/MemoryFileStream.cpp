/*
 * Lets a plain IFile be used through a FileEntry by forwarding the entry's operations to it. The
 * factory functions build the chain of entry, adapter, file and store, and Close takes it apart
 * again. Open has to come first to attach the file to the entry, and nothing may use the adapter
 * after Close, because it deletes itself there.
 */
#include "Runtime/Files/MemoryFileStream.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/IFile.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileData.h"

IFileAdapter::IFileAdapter(MemoryLabel label, IFile* file, bool ownsFile)
    : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

IFileAdapter::~IFileAdapter() = default;

// The mode argument is ignored: access was settled when the file was created.
bool IFileAdapter::Open(FileEntry& entry, FileOpenMode, uint32_t) {
  entry.SetOpenFile(m_File);
  return m_File != nullptr;
}

bool IFileAdapter::ReadAt(FileEntry&, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) {
  return m_File->ReadAt(offset, size, buffer, count);
}
bool IFileAdapter::Read(FileEntry&, uint64_t size, void* buffer, uint64_t* count) {
  return m_File->Read(size, buffer, count);
}
bool IFileAdapter::WriteAt(FileEntry&, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) {
  return m_File->WriteAt(offset, size, buffer, count);
}
bool IFileAdapter::Write(FileEntry&, uint64_t size, const void* buffer, uint64_t* count) {
  return m_File->Write(size, buffer, count);
}
bool IFileAdapter::Seek(FileEntry&, int64_t offset, SeekOrigin origin) { return m_File->Seek(offset, origin); }
uint64_t IFileAdapter::Position(FileEntry&) { return m_File->Position(); }
bool IFileAdapter::SetLength(FileEntry&, uint64_t size) { return m_File->SetLength(size); }
uint64_t IFileAdapter::Size(FileEntry&) { return m_File->Size(); }

bool IFileAdapter::Close(FileEntry& entry) {
  bool ok = true;
  if (m_OwnsFile && m_File) {
    // The result is kept in a local because the file, and later the adapter, are gone by the
    // return. A file that isn't owned stays open for its owner.
    ok = m_File->Close();
    DeleteWithLabel(m_File, m_Label);
  }
  // The entry must let go of both pointers before the adapter deletes itself, or it would keep a
  // dangling one.
  entry.SetAdapter(nullptr);
  entry.SetOpenFile(nullptr);
  DeleteWithLabel(this, m_Label);
  return ok;
}

FileEntry CreateMemoryFileStream(MemoryLabel label, IFile* file, bool ownsFile) {
  FileEntry entry;
  // Close deletes the adapter with the label stored in it, so the same label is used to allocate
  // it.
  entry.SetAdapter(NewWithLabel<IFileAdapter>(label, label, file, ownsFile));
  return entry;
}

FileEntry CreateMemoryFileEntry(MemoryLabel label, FileOpenMode mode, void* data, uint64_t size, bool takeOwnership) {
  SingleBlockMemoryFileData* store = NewWithLabel<SingleBlockMemoryFileData>(label, label, data, size, takeOwnership);
  MemoryFile* file = NewWithLabel<MemoryFile>(label, label, store, mode);
  // The count goes from 1 at creation to 2 in the file's constructor and back to 1 here, so
  // closing the file frees the store too.
  store->Release();  // the file holds the only reference now
  return CreateMemoryFileStream(label, file, true);
}
