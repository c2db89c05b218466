/*
 * Forwards each open-file operation to the IFile stored in the FileEntry, and answers path
 * questions by comparing text with the stored root. BindOpenFile hands a new file to an entry;
 * from then until ReleaseOpenFile deletes it, the operations reach it through OpenFileOf. This
 * class adds only the root as state, so position and length belong to the bound file.
 */
#include "Runtime/Files/RootedFileSystemHandler.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/IFile.h"
#include "Runtime/Files/PathText.h"

RootedFileSystemHandler::RootedFileSystemHandler(const char* root) : m_Root(root) {
  if (!m_Root.empty() && m_Root.back() == '/') m_Root.pop_back();
}

IFile* RootedFileSystemHandler::OpenFileOf(FileEntry& entry) { return static_cast<IFile*>(entry.GetOpenFile()); }

// Takes ownership of the file in both outcomes: after false it is already deleted, and the entry
// has received nothing but the error.
bool RootedFileSystemHandler::BindOpenFile(FileEntry& entry, IFile* file) {
  if (!file->IsOpen()) {
    DeleteWithLabel(file, kMemFile);
    entry.SetError(kFileErrorFailed);
    return false;
  }
  entry.SetHandler(this);
  entry.SetAdapter(this);
  entry.SetOpenFile(file);
  return true;
}

// Leaves the entry's handler and adapter set. Clearing the pointer makes a second call return
// false instead of deleting twice.
bool RootedFileSystemHandler::ReleaseOpenFile(FileEntry& entry) {
  IFile* file = OpenFileOf(entry);
  if (!file) return false;
  DeleteWithLabel(file, kMemFile);
  entry.SetOpenFile(nullptr);
  entry.SetError(kFileErrorNone);
  return true;
}

bool RootedFileSystemHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) {
  // Zeroed before the lookup, so the count is defined even when no file is bound; callers may pass
  // null.
  if (count) *count = 0;
  IFile* file = OpenFileOf(entry);
  return file && file->ReadAt(offset, size, buffer, count);
}
bool RootedFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* count) {
  if (count) *count = 0;
  IFile* file = OpenFileOf(entry);
  return file && file->Read(size, buffer, count);
}
bool RootedFileSystemHandler::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* buffer,
                                      uint64_t* count) {
  if (count) *count = 0;
  IFile* file = OpenFileOf(entry);
  return file && file->WriteAt(offset, size, buffer, count);
}
bool RootedFileSystemHandler::Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* count) {
  if (count) *count = 0;
  IFile* file = OpenFileOf(entry);
  return file && file->Write(size, buffer, count);
}
bool RootedFileSystemHandler::Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) {
  IFile* file = OpenFileOf(entry);
  return file && file->Seek(offset, origin);
}
uint64_t RootedFileSystemHandler::Position(FileEntry& entry) {
  IFile* file = OpenFileOf(entry);
  return file ? file->Position() : 0;
}
bool RootedFileSystemHandler::SetLength(FileEntry& entry, uint64_t size) {
  IFile* file = OpenFileOf(entry);
  return file && file->SetLength(size);
}

// A looser test than IsAbsolutePath: with the root "mem:", the path "x/mem:/a" is handled here
// although it does not start with the root.
bool RootedFileSystemHandler::HandlesPath(const char* path) { return strstr(path, m_Root.c_str()) != nullptr; }

CoreString RootedFileSystemHandler::ToAbsolutePath(const char* path) { return PathText::Join(m_Root.c_str(), path); }

bool RootedFileSystemHandler::IsAbsolutePath(const char* path) { return PathText::StartsWith(path, m_Root.c_str()); }

CoreString RootedFileSystemHandler::ListingPath(const CoreString& key, bool absolute) const {
  return absolute ? m_Root + "/" + key : key;
}
