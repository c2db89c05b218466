#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/FileSystem.h"

bool DirectoryExists(const char* path) {
  CoreString absolute = ToAbsolutePathInFileSystem(path);
  FileEntry entry(absolute.c_str());
  return entry.IsExistingDirectory();
}

bool FileExists(const char* path) {
  CoreString absolute = ToAbsolutePathInFileSystem(path);
  FileEntry entry(absolute.c_str());
  return entry.Exists() && !entry.IsDirectory();
}

bool IsAbsolutePath(const char* path) {
  FileSystem* front = GetFileSystem();
  return front && front->IsAbsolutePath(path);
}

CoreString MakeAbsolutePath(const char* path) { return ToAbsolutePathInFileSystem(path); }

bool PathExists(const char* path) {
  FileEntry entry(path);
  return entry.Exists();
}

uint64_t GetFileLength(const char* path) {
  FileEntry entry(path);
  return entry.Size();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t values) {
  FileEntry entry(path);
  return entry.SetFlags(mask, values);
}

bool IsFileLocked(const char* path) {
  FileEntry entry(path);
  return entry.IsLocked();
}

bool DeletePath(const char* path, bool recursive) {
  FileEntry entry(path);
  return entry.Delete(recursive);
}

bool DeletePathRecursive(const char* path) { return DeletePath(path, true); }

bool CreateDirectoryIfMissing(const char* path) {
  CoreString absolute = ToAbsolutePathInFileSystem(path);
  FileEntry entry(absolute.c_str());
  if (entry.Exists()) return entry.IsDirectory();
  if (entry.CreateDirectory()) return true;
  FileSystem* front = GetFileSystem();
  CoreString reason = front ? front->GetLastErrorText() : CoreString();
  PrintLog("CreateDirectory '%s' failed: %s\n", absolute.c_str(), reason.c_str());
  return false;
}

bool ReadFileIntoString(CoreString& out, const char* path) {
  FileEntry entry(path);
  uint64_t size = entry.Size();
  FileAccessor file;
  if (!file.Open(entry, kFileOpenRead)) return false;
  out.resize(size_t(size));
  uint64_t count = 0;
  bool ok = size == 0 || file.Read(size, out.data(), &count);
  file.Close();
  if (!ok || (size != 0 && count != size)) {
    out.clear();
    return false;
  }
  return true;
}

bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path) {
  FileAccessor file;
  if (!file.OpenPath(path, kFileOpenWrite)) return false;
  uint64_t count = 0;
  bool written = size == 0 || (file.Write(size, buffer, &count) && count == size);
  bool closed = file.Close();
  return written && closed;
}

bool ReadFileRange(const char* path, void* buffer, uint64_t offset, uint64_t size) {
  FileAccessor file;
  if (!file.OpenPath(path, kFileOpenRead)) return false;
  uint64_t count = 0;
  bool ok = file.ReadAt(offset, size, buffer, &count);
  file.Close();
  return ok && count == size;
}

bool EnumerateDirectoryToSet(const char* path, uint32_t filter, FilePathSet& out) {
  FileSystem* front = GetFileSystem();
  if (!front) return false;
  FileEntryInfoList records(kMemDynamicArray);
  bool ok = front->Enumerate(path, records, false, filter);
  for (const FileEntryInfo& record : records) out.insert(CoreString(record.m_Path));
  return ok;
}
