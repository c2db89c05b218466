// Mounting the player data archive in front of the local files.
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/LocalFileSystem.h"

// Builds the archive and the chain completely before touching front, so each failing path returns
// false and leaves the mounted state as it was. A missing archive file fails without a log line.
bool MountPlayerDataArchive(FileSystem& front, const char* dataFolder, const char* archivePath) {
  FileEntry entry(archivePath);
  if (!entry.GetHandler() || !entry.Exists()) return false;
  if (front.m_DataArchiveHandler) {
    PrintLog("Player data archive is already mounted!");
    return false;
  }
  ArchiveFileSystem* archive = NewWithLabel<ArchiveFileSystem>(kMemFile, dataFolder);
  if (!archive->MountArchive(archivePath, nullptr)) {
    PrintLog("Failed to install Player data archive: %s!", archivePath);
    DeleteWithLabel(archive, kMemFile);
    return false;
  }
  HandlerChain* chain = NewWithLabel<HandlerChain>(kMemFile);
  chain->Add(front.m_LocalHandler);
  chain->Add(archive);
  // The lock starts here because nothing above changes front. Code holding the same mutex sees all
  // three pointers set or none of them.
  MutexLock lock(front.m_Mutex);
  front.m_DataArchiveHandler = archive;
  front.m_DataArchiveChain = chain;
  front.m_RootHandler = chain;
  return true;
}
