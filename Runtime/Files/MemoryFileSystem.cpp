/*
 * Keeps files and folders in one ordered map from lower-case, root-relative keys to nodes; a node
 * without data is a folder. Path operations turn the entry's path into a key with KeyOf and work
 * on its node while holding m_Mutex. Open wraps the node's data in a MemoryFile and binds that to
 * the entry, and Close releases it. The node's state keeps a second writer out, and the reference
 * count of its data tells Close when the last stream is gone. Delete and Enumerate rely on the
 * map's order to find what lies in a folder.
 */
#include "Runtime/Files/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/PathText.h"

namespace {

// For folder "a", "a/b" and "a/b/c" count, while "a-x", "ab" and "a/" do not. The root has the
// empty key, so every other key lies in it.
bool IsEntryOfFolder(const CoreString& key, const CoreString& folder) {
  if (folder.empty()) return !key.empty();
  return key.size() > folder.size() + 1 && key.compare(0, folder.size(), folder) == 0 && key[folder.size()] == '/';
}

}  // namespace

// The root node has the empty key and no data, so it is a folder. Lookups and listings of the root
// path itself depend on it being there.
MemoryFileSystem::MemoryFileSystem(const char* root) : RootedFileSystemHandler(root) {
  Node* rootNode = NewWithLabel<Node>(kMemFile);
  m_Nodes.emplace(CoreString(), rootNode);
}

MemoryFileSystem::~MemoryFileSystem() {
  for (auto& pair : m_Nodes) {
    if (pair.second->data) pair.second->data->Release();
    DeleteWithLabel(pair.second, kMemFile);
  }
}

// With the root "mem:/", "mem:/Data/A.TXT" becomes "data/a.txt" and "mem:/" becomes the empty root
// key. A path without the root is taken as relative to it. Only A to Z are folded; other bytes
// stay as they are.
CoreString MemoryFileSystem::KeyOf(const char* path) const {
  const char* rest = path;
  if (!m_Root.empty()) {
    const char* found = strstr(path, m_Root.c_str());
    if (found) rest = found + m_Root.size();
  }
  while (*rest == '/') ++rest;
  CoreString key(rest);
  if (!key.empty() && key.back() == '/') key.pop_back();
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
  return key;
}

MemoryFileSystem::Node* MemoryFileSystem::FindNode(const CoreString& key) {
  auto it = m_Nodes.find(key);
  return it == m_Nodes.end() ? nullptr : it->second;
}

// The caller holds m_Mutex and has checked that the key is free, because emplace does not replace
// a node that is already there.
MemoryFileSystem::Node* MemoryFileSystem::NewFileNode(const CoreString& key) {
  Node* node = NewWithLabel<Node>(kMemFile);
  node->data = NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile);
  m_Nodes.emplace(key, node);
  return node;
}

// Gives up the node's reference to its data and invalidates this iterator; iterators to other
// nodes stay valid.
void MemoryFileSystem::FreeNode(NodeMap::iterator it) {
  if (it->second->data) it->second->data->Release();
  DeleteWithLabel(it->second, kMemFile);
  m_Nodes.erase(it);
}

bool MemoryFileSystem::Open(FileEntry& entry, FileOpenMode mode, uint32_t) {
  MutexLock lock(m_Mutex);
  CoreString key = KeyOf(entry.GetPath());
  Node* node = FindNode(key);
  MemoryFile* file = nullptr;
  if (mode == kFileOpenRead) {
    // Several readers may share a file, but none may join a writer.
    if (!node || node->state == kNodeOpenForWriting) return false;
    node->state = kNodeOpenForReading;
    file = NewWithLabel<MemoryFile>(kMemFile, kMemFile, node->data, kFileOpenRead);
  } else if (mode >= kFileOpenWrite && mode <= kFileOpenAppend) {
    if (!node) node = NewFileNode(key);
    // Refuses folders, which have no data, and a second writer.
    if (!node->data || node->state == kNodeOpenForWriting) return false;
    node->state = kNodeOpenForWriting;
    file = NewWithLabel<MemoryFile>(kMemFile, kMemFile, node->data, mode);
    // Only kFileOpenWrite empties the file and only kFileOpenAppend moves to its end; a mode
    // between the two does neither.
    if (mode == kFileOpenWrite) file->SetLength(0);
    if (mode == kFileOpenAppend) file->Seek(0, kSeekEnd);
  } else {
    return false;
  }
  return BindOpenFile(entry, file);
}

bool MemoryFileSystem::Close(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  // The stream has to go first, or its reference would still be in the count tested below.
  if (!ReleaseOpenFile(entry)) return false;
  Node* node = FindNode(KeyOf(entry.GetPath()));
  // A count of 1 is the node's own reference. With two readers open, the first Close leaves 2 and
  // the state unchanged; the second leaves 1 and the node turns idle.
  if (node && (!node->data || node->data->GetRefCount() == 1)) node->state = kNodeIdle;
  return true;
}

uint64_t MemoryFileSystem::Size(FileEntry& entry) {
  if (IFile* file = OpenFileOf(entry)) return file->Size();
  MutexLock lock(m_Mutex);
  Node* node = FindNode(KeyOf(entry.GetPath()));
  return node && node->data ? node->data->GetSize() : 0;
}

bool MemoryFileSystem::GetParentDirectory(const char* path, CoreString& parent) {
  parent = PathText::Parent(path);
  MutexLock lock(m_Mutex);
  return FindNode(KeyOf(parent.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path) {
  const char* slash = strrchr(path, '/');
  if (slash) return slash + 1;
  const char* backslash = strrchr(path, '\\');
  return backslash ? backslash + 1 : path;
}

bool MemoryFileSystem::IsDirectory(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  Node* node = FindNode(KeyOf(entry.GetPath()));
  return node && !node->data;
}

FileTime MemoryFileSystem::GetModificationTime(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  Node* node = FindNode(KeyOf(entry.GetPath()));
  return node ? node->time : FileTime();
}

bool MemoryFileSystem::IsLocked(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  Node* node = FindNode(KeyOf(entry.GetPath()));
  return node && node->data && node->state == kNodeOpenForWriting;
}

bool MemoryFileSystem::CreateFile(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  CoreString key = KeyOf(entry.GetPath());
  if (FindNode(key)) return false;
  NewFileNode(key);
  return true;
}

bool MemoryFileSystem::CreateDirectory(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  CoreString key = KeyOf(entry.GetPath());
  if (FindNode(key)) return false;
  m_Nodes.emplace(key, NewWithLabel<Node>(kMemFile));
  return true;
}

bool MemoryFileSystem::Delete(FileEntry& entry, bool recursive) {
  MutexLock lock(m_Mutex);
  CoreString key = KeyOf(entry.GetPath());
  if (key.empty()) return false;
  auto it = m_Nodes.find(key);
  if (it == m_Nodes.end()) return false;
  if (it->second->data) {
    FreeNode(it);
    return true;
  }
  // Every key that begins with the folder's key lies in one run of the ordered map; the
  // run also holds siblings such as "key-x" and "key2", which are not entries.
  auto first = std::next(it);
  bool hasEntries = false;
  for (auto scan = first; scan != m_Nodes.end() && scan->first.compare(0, key.size(), key) == 0; ++scan)
    if (IsEntryOfFolder(scan->first, key)) {
      hasEntries = true;
      break;
    }
  if (hasEntries && !recursive) return false;
  for (auto scan = first; scan != m_Nodes.end() && scan->first.compare(0, key.size(), key) == 0;) {
    // FreeNode erases scan, so its successor is taken first.
    auto next = std::next(scan);
    if (IsEntryOfFolder(scan->first, key)) FreeNode(scan);
    scan = next;
  }
  FreeNode(m_Nodes.find(key));
  return true;
}

bool MemoryFileSystem::Lock(FileEntry&, int32_t) {
  MutexLock lock(m_Mutex);
  return false;
}

bool MemoryFileSystem::ReservedOperation(FileEntry&) {
  MutexLock lock(m_Mutex);
  return false;
}

bool MemoryFileSystem::Copy(FileEntry& source, FileEntry&) {
  source.SetError(kFileErrorNotSupported);
  return false;
}

bool MemoryFileSystem::Move(FileEntry& source, FileEntry& destination) {
  MutexLock lock(m_Mutex);
  CoreString from = KeyOf(source.GetPath());
  CoreString to = KeyOf(destination.GetPath());
  auto it = m_Nodes.find(from);
  if (from.empty() || it == m_Nodes.end()) return false;
  if (!it->second->data) {
    source.SetError(kFileErrorNotSupported);
    return false;
  }
  auto target = m_Nodes.find(to);
  if (target != m_Nodes.end()) {
    Node* existing = target->second;
    // A folder, a file being written or the source itself can't be replaced.
    if (!existing->data || existing->state == kNodeOpenForWriting || target == it) return false;
    existing->data->Release();
    existing->data = it->second->data;
    existing->state = it->second->state;
  } else {
    Node* moved = NewWithLabel<Node>(kMemFile);
    moved->data = it->second->data;
    moved->state = it->second->state;
    m_Nodes.emplace(to, moved);
  }
  it->second->data = nullptr;  // the destination took the reference over
  FreeNode(m_Nodes.find(from));
  source.SetError(kFileErrorNone);
  return true;
}

bool MemoryFileSystem::Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) {
  bool absolute = IsAbsolutePath(entry.GetPath());
  MutexLock lock(m_Mutex);
  CoreString key = KeyOf(entry.GetPath());
  auto it = m_Nodes.find(key);
  if (it == m_Nodes.end()) return false;
  bool ok = true;
  for (auto scan = std::next(it); scan != m_Nodes.end(); ++scan) {
    const CoreString& child = scan->first;
    // Keys with this prefix lie together, so the first one without it ends the search.
    if (!key.empty() && child.compare(0, key.size(), key) != 0) break;
    if (!IsEntryOfFolder(child, key)) continue;
    size_t start = key.empty() ? 0 : key.size() + 1;
    // For key "a", start is 2: "a/b" has no further "/" and is listed, while "a/b/c" has one at 3
    // and needs a recursive listing.
    if (!recursive && child.find('/', start) != CoreString::npos) continue;
    CoreString path = ListingPath(child, absolute);
    bool isDirectory = scan->second->data == nullptr;
    const char* name = PathText::LastComponent(child.c_str());
    if (filter != 0 && !PassesEnumerationFilter(name, isDirectory, filter)) continue;
    // A failed append makes the result false, but the remaining entries are still tried.
    if (!AppendFileEntryInfo(list, path.c_str(), path.size(), scan->second->time, isDirectory, false, false))
      ok = false;
  }
  return ok;
}

bool MemoryFileSystem::Exists(FileEntry& entry) {
  MutexLock lock(m_Mutex);
  return FindNode(KeyOf(entry.GetPath())) != nullptr;
}
