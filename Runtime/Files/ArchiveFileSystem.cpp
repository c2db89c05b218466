#include "Runtime/Files/ArchiveFileSystem.h"

#include <cstring>
#include <set>

#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/PathText.h"

// --- ArchiveReadFile -----------------------------------------------------------------------------

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node) {
  m_Reader->AddRef();
  if (!m_Reader->OpenFile()) {
    m_Reader->CloseFile();
    m_Reader->Release();
    m_Reader = nullptr;
  }
}

ArchiveReadFile::~ArchiveReadFile() { Close(); }

bool ArchiveReadFile::Close() {
  if (m_Reader) {
    m_Reader->CloseFile();
    m_Reader->Release();
    m_Reader = nullptr;
  }
  return true;
}

bool ArchiveReadFile::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) {
  if (count) *count = 0;
  if (!m_Reader || offset > m_Node->m_Size) return false;
  uint64_t length = m_Node->m_Size - offset;
  if (size < length) length = size;
  m_Position = offset;
  if (length == 0) return true;
  uint64_t got = 0;
  bool ok = m_Reader->Read(m_Node->m_Offset + offset, length, buffer, &got);
  if (ok) m_Position = offset + got;
  if (count) *count = got;
  return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* count) {
  return ReadAt(m_Position, size, buffer, count);
}

bool ArchiveReadFile::WriteAt(uint64_t, uint64_t, const void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}

bool ArchiveReadFile::Write(uint64_t, const void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}

bool ArchiveReadFile::Seek(int64_t offset, SeekOrigin origin) {
  uint64_t target;
  // A node file is positioned only on one of its bytes: its size itself is refused too.
  if (!ComputeSeekTarget(m_Position, m_Node->m_Size, offset, origin, target) || target >= m_Node->m_Size) return false;
  m_Position = target;
  return true;
}

uint64_t ArchiveReadFile::Size() { return m_Node->m_Size; }

// --- ArchiveFileSystem ---------------------------------------------------------------------------

namespace {

CoreString KeyOf(const ArchiveStorageReader* reader, const ArchiveNode& node) {
  return reader->GetMountPrefix() + node.m_Path;
}

}  // namespace

ArchiveFileSystem::ArchiveFileSystem(const char* root) : RootedFileSystemHandler(root) {
  m_MountedFiles.set_empty_key(CoreString());
  m_MountedFiles.set_deleted_key(CoreString("<>"));
}

ArchiveFileSystem::~ArchiveFileSystem() {
  for (auto& pair : m_MountedFiles) pair.second->Release();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* mountPrefix) {
  ArchiveStorageReader* reader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
  if (reader->InitializeFromPath(archivePath, 0) != 0) {
    reader->Release();
    return false;
  }
  reader->SetMountPrefix(mountPrefix);
  {
    MutexLock lock(m_Mutex);
    CoreString key(archivePath);
    if (key.empty() || key == "<>" || m_MountedFiles.find(key) != m_MountedFiles.end()) {
      reader->CloseFile();
      reader->Release();
      return false;
    }
    m_MountedFiles[key] = reader;
    AddArchiveNodes(reader);
  }
  reader->CloseFile();
  return true;
}

bool ArchiveFileSystem::MountReader(ArchiveStorageReader* reader) {
  MutexLock lock(m_Mutex);
  AddArchiveNodes(reader);
  return true;
}

void ArchiveFileSystem::AddArchiveNodes(ArchiveStorageReader* reader) {
  m_Readers.push_back(reader);
  for (const ArchiveNode& node : reader->GetNodes()) m_Nodes[KeyOf(reader, node)] = NodeRef{reader, &node};
}

bool ArchiveFileSystem::UnmountReader(ArchiveStorageReader* reader) {
  MutexLock lock(m_Mutex);
  auto it = std::find(m_Readers.begin(), m_Readers.end(), reader);
  if (it == m_Readers.end()) return true;
  m_Readers.erase(it);
  std::set<CoreString> freed;
  for (const ArchiveNode& node : reader->GetNodes()) {
    CoreString key = KeyOf(reader, node);
    auto entry = m_Nodes.find(key);
    if (entry != m_Nodes.end() && entry->second.reader == reader) {
      m_Nodes.erase(entry);
      freed.insert(key);
    }
  }
  // A key this reader shadowed comes back from the latest other reader that has it.
  for (size_t i = m_Readers.size(); i-- > 0 && !freed.empty();) {
    ArchiveStorageReader* other = m_Readers[i];
    for (const ArchiveNode& node : other->GetNodes()) {
      auto key = freed.find(KeyOf(other, node));
      if (key == freed.end()) continue;
      m_Nodes[*key] = NodeRef{other, &node};
      freed.erase(key);
    }
  }
  return true;
}

bool ArchiveFileSystem::HasArchives() {
  MutexLock lock(m_Mutex);
  return !m_Readers.empty();
}

CoreString ArchiveFileSystem::RelativeKey(const char* path) const {
  const char* rest = path;
  if (!m_Root.empty() && PathText::StartsWith(path, m_Root.c_str())) rest += m_Root.size();
  if (*rest == '/') ++rest;
  return CoreString(rest);
}

const ArchiveFileSystem::NodeRef* ArchiveFileSystem::Lookup(const char* path) {
  auto it = m_Nodes.find(RelativeKey(path));
  return it == m_Nodes.end() ? nullptr : &it->second;
}

bool ArchiveFileSystem::Open(FileEntry& entry, FileOpenMode mode, uint32_t) {
  if (mode != kFileOpenRead) return false;
  MutexLock lock(m_Mutex);
  const NodeRef* ref = Lookup(entry.GetPath());
  if (!ref) return false;
  return BindOpenFile(entry, NewWithLabel<ArchiveReadFile>(kMemFile, ref->reader, ref->node));
}

bool ArchiveFileSystem::Close(FileEntry& entry) { return ReleaseOpenFile(entry); }

uint64_t ArchiveFileSystem::Size(FileEntry& entry) {
  if (IFile* file = OpenFileOf(entry)) return file->Size();
  MutexLock lock(m_Mutex);
  const NodeRef* ref = Lookup(entry.GetPath());
  return ref ? ref->node->m_Size : 0;
}

bool ArchiveFileSystem::GetParentDirectory(const char* path, CoreString& parent) {
  parent = PathText::Parent(path);
  MutexLock lock(m_Mutex);
  return Lookup(parent.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  const NodeRef* ref = Lookup(entry.GetPath());
  return ref && (ref->node->m_Flags & 1) != 0;
}

bool ArchiveFileSystem::Exists(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  return Lookup(entry.GetPath()) != nullptr;
}

bool ArchiveFileSystem::Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) {
  bool absolute = IsAbsolutePath(entry.GetPath());
  CoreString folder = RelativeKey(entry.GetPath());
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  MutexLock lock(m_Mutex);
  NodeTable::iterator it;
  if (folder.empty()) {
    it = m_Nodes.begin();
  } else {
    it = m_Nodes.find(folder);
    if (it == m_Nodes.end()) return false;
    ++it;
  }
  bool ok = true;
  for (; it != m_Nodes.end(); ++it) {
    const CoreString& key = it->first;
    size_t start = 0;
    if (!folder.empty()) {
      if (key.compare(0, folder.size(), folder) != 0) break;
      if (key.size() <= folder.size() || key[folder.size()] != '/') continue;  // a sibling such as dir2
      start = folder.size() + 1;
    }
    if (!recursive && key.find('/', start) != CoreString::npos) continue;
    CoreString path = ListingPath(key, absolute);
    bool isDirectory = (it->second.node->m_Flags & 1) != 0;
    if (filter != 0 && !PassesEnumerationFilter(PathText::LastComponent(key.c_str()), isDirectory, filter)) continue;
    if (!AppendFileEntryInfo(list, path.c_str(), path.size(), FileTime(), isDirectory, false, false)) ok = false;
  }
  return ok;
}
