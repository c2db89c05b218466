#include "Runtime/Files/HandlerChain.h"

// Asks every member from the last added to the first until one answers true.
#define VELTO_CHAIN_ANY(call)                                        \
  for (auto it = m_Handlers.rbegin(); it != m_Handlers.rend(); ++it) \
    if ((*it)->call) return true;                                    \
  return false

bool HandlerChain::Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) {
  VELTO_CHAIN_ANY(Open(entry, mode, flags));
}

bool HandlerChain::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}
bool HandlerChain::Read(FileEntry&, uint64_t, void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}
bool HandlerChain::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}
bool HandlerChain::Write(FileEntry&, uint64_t, const void*, uint64_t* count) {
  if (count) *count = 0;
  return false;
}

FileSystemHandler* HandlerChain::FirstExisting(FileEntry& entry) {
  for (auto it = m_Handlers.rbegin(); it != m_Handlers.rend(); ++it)
    if ((*it)->Exists(entry)) return *it;
  return nullptr;
}

uint64_t HandlerChain::Size(FileEntry& entry) {
  FileSystemHandler* h = FirstExisting(entry);
  return h ? h->Size(entry) : 0;
}

bool HandlerChain::HandlesPath(const char* path) { VELTO_CHAIN_ANY(HandlesPath(path)); }

CoreString HandlerChain::ToAbsolutePath(const char* path) {
  for (auto it = m_Handlers.rbegin(); it != m_Handlers.rend(); ++it) {
    CoreString result = (*it)->ToAbsolutePath(path);
    if (result != path) return result;
  }
  return CoreString(path);
}

bool HandlerChain::IsAbsolutePath(const char* path) { VELTO_CHAIN_ANY(IsAbsolutePath(path)); }

bool HandlerChain::GetParentDirectory(const char* path, CoreString& parent) {
  VELTO_CHAIN_ANY(GetParentDirectory(path, parent));
}

const char* HandlerChain::GetLastPathComponent(const char* path) {
  for (auto it = m_Handlers.rbegin(); it != m_Handlers.rend(); ++it) {
    const char* result = (*it)->GetLastPathComponent(path);
    if (result && result[0]) return result;
  }
  return nullptr;
}

bool HandlerChain::IsDirectory(FileEntry& entry) {
  FileSystemHandler* h = FirstExisting(entry);
  return h && h->IsDirectory(entry);
}
bool HandlerChain::QueryAttribute(FileEntry& entry) {
  FileSystemHandler* h = FirstExisting(entry);
  return h && h->QueryAttribute(entry);
}
bool HandlerChain::IsSymbolicLink(FileEntry& entry) {
  FileSystemHandler* h = FirstExisting(entry);
  return h && h->IsSymbolicLink(entry);
}
FileTime HandlerChain::GetModificationTime(FileEntry& entry) {
  FileSystemHandler* h = FirstExisting(entry);
  return h ? h->GetModificationTime(entry) : FileTime();
}

bool HandlerChain::IsLocked(FileEntry& entry) { VELTO_CHAIN_ANY(IsLocked(entry)); }
bool HandlerChain::ChangeAttribute(FileEntry& entry, uint32_t value) { VELTO_CHAIN_ANY(ChangeAttribute(entry, value)); }
bool HandlerChain::SetFlags(FileEntry& entry, uint32_t mask, uint32_t values) {
  VELTO_CHAIN_ANY(SetFlags(entry, mask, values));
}
bool HandlerChain::CreateFile(FileEntry& entry) { VELTO_CHAIN_ANY(CreateFile(entry)); }
bool HandlerChain::CreateDirectory(FileEntry& entry) { VELTO_CHAIN_ANY(CreateDirectory(entry)); }
bool HandlerChain::Delete(FileEntry& entry, bool recursive) { VELTO_CHAIN_ANY(Delete(entry, recursive)); }
bool HandlerChain::ResolveLink(FileEntry& entry, FileEntry& target) { VELTO_CHAIN_ANY(ResolveLink(entry, target)); }
bool HandlerChain::Lock(FileEntry& entry, int32_t mode) { VELTO_CHAIN_ANY(Lock(entry, mode)); }
bool HandlerChain::Copy(FileEntry& source, FileEntry& destination) { VELTO_CHAIN_ANY(Copy(source, destination)); }
bool HandlerChain::Move(FileEntry& source, FileEntry& destination) { VELTO_CHAIN_ANY(Move(source, destination)); }

std::pair<uint64_t, uint64_t> HandlerChain::QueryPair(FileEntry& entry) {
  for (auto it = m_Handlers.rbegin(); it != m_Handlers.rend(); ++it) {
    std::pair<uint64_t, uint64_t> result = (*it)->QueryPair(entry);
    if (result.first != 0 || result.second != 0) return result;
  }
  return {0, 0};
}

bool HandlerChain::CheckAccess(FileEntry& entry, uint32_t mode) { VELTO_CHAIN_ANY(CheckAccess(entry, mode)); }

bool HandlerChain::Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) {
  bool any = false;
  for (auto it = m_Handlers.rbegin(); it != m_Handlers.rend(); ++it)
    any |= (*it)->Enumerate(entry, list, recursive, filter);
  return any;
}

bool HandlerChain::Exists(FileEntry& entry) { VELTO_CHAIN_ANY(Exists(entry)); }
