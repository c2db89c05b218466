// Sections: helpers; AssetBundleLoadFromAsyncOperation; AssetBundleLoadFromStreamAsyncOperation.

#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"

#include <algorithm>
#include <cstring>

#include "Platform/Foundation/BundlePaths.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleServices.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {
// Name of the converted archive, the same in the working folder and in the committed cache entry.
constexpr const char* kDataFileName = "__data";
// Held locked while the data file is written; CommitToCache deletes it before the move, so it does
// not end up in the cache entry.
constexpr const char* kLockFileName = "__lock";
constexpr const char* kArchiveMountRoot = "archive:/";
constexpr const char* kMemoryRoot = "mem:/";
constexpr size_t kCRCBufferSize = 32768;
constexpr int kLockExclusive = 2;
constexpr int kLockRelease = 8;

// Shared by CheckArchiveCRC and CompleteConversion, so a mismatch reads the same whichever of them
// finds it. Both values print as hexadecimal.
const char* const kCRCMismatch = "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'";

// A cache folder goes back to the caching manager (it stays on disk); any other is deleted.
void ReleaseDataFolder(const CoreString& path, bool inCache) {
  // An empty path means that no folder was prepared or that its ownership has moved on, for
  // example to the bundle.
  if (path.empty()) return;
  if (inCache)
    GetCachingManager().UnlockEntry(path);
  else
    DeletePathRecursive(path.c_str());
}

// Nodes without the serialized file flag are left out, so an empty result means an archive with
// nothing to load objects from. Loading and unloading both build their paths here and must pass
// the same mount path to reach the same files.
std::vector<CoreString> SerializedFilePaths(const ArchiveStorageReader& reader, const CoreString& mountPath) {
  std::vector<CoreString> paths;
  for (const ArchiveNode& node : reader.GetNodes())
    if (node.m_Flags & kArchiveNodeSerializedFile) paths.push_back(JoinPath(mountPath, node.m_Path));
  return paths;
}
}  // namespace

// --- helpers -------------------------------------------------------------------------------------

CoreString GetArchiveMountFolderName(const CoreString& path) {
  // "CAB-ab12" gives "CAB-ab12/", while "BuildPlayer-Main.sharedAssets" loses its extension and
  // gives "BuildPlayer-Main/". Other names give an empty folder, which mounts the archive at the
  // root itself.
  if (StartsWith(path, "CustomAssetBundle") || StartsWith(path, "CAB")) return path + "/";
  if (StartsWith(path, "BuildPlayer")) return StripFileExtension(LastPathComponent(path)) + "/";
  return CoreString();
}

CoreString GetArchiveMountPath(const CoreString& path) {
  return CoreString(kArchiveMountRoot) + GetArchiveMountFolderName(path);
}

// A stored value of 0 marks the bundle as incompatible. CreateOrFindBundle sets that value on a
// bundle object it had to make itself, so such a bundle passes only when the checks are turned
// off. On success the text is left empty.
bool CheckRuntimeCompatibility(const AssetBundle& bundle, const char* name, std::string& text) {
  text.clear();
  if (bundle.m_RuntimeCompatibility != 0) return true;
  text = FormatString(
      "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the "
      "Velto "
      "runtime. Rebuild the AssetBundle to fix this error.",
      name);
  return false;
}

// Compares the type hashes stored in one serialized file with those of the running build. A file
// that carries type trees is accepted without comparison. The first record that differs ends the
// check, and whether it is a script decides which text is reported.
bool CheckTypeHashes(const CoreString& path, const char* name, std::string& text) {
  text.clear();
  IAssetBundlePersistence* persistence = GetAssetBundlePersistence();
  if (!persistence || persistence->FileHasTypeTrees(path)) return true;
  IBuildTypeHashes* hashes = GetBuildTypeHashes();
  for (const SerializedTypeRecord& record : persistence->GetTypeRecords(path)) {
    uint8_t expected[16] = {};
    if (hashes) {
      if (record.isScript)
        hashes->FindScriptHash(record.scriptIdentity, expected);
      else
        hashes->FindRuntimeClassHash(record.classID, expected);
    }
    if (std::memcmp(expected, record.typeHash, sizeof expected) == 0) continue;
    text = FormatString(record.isScript
                            ? "The AssetBundle '%s' could not be loaded because it references scripts that are not "
                              "compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error."
                            : "The AssetBundle '%s' could not be loaded because it contains run-time classes of "
                              "incompatible version. Rebuild the AssetBundle to fix this error.",
                        name);
    return false;
  }
  return true;
}

void UnloadSerializedFiles(const std::vector<CoreString>& paths) {
  IAssetBundlePersistence* persistence = GetAssetBundlePersistence();
  if (!persistence) return;
  for (const CoreString& path : paths) persistence->UnloadFile(path);
}

// Takes a loaded bundle apart in the reverse order of loading: objects, serialized files, mount,
// reader and at last the data folder. The bundle object itself is destroyed on the way, so the
// caller must not use the reference afterwards.
void UnloadAssetBundleContents(AssetBundle& bundle, bool unloadAllObjects) {
  if (AssetBundleManager* manager = GetAssetBundleManager()) manager->UnregisterBundle(bundle);
  ArchiveStorageReader* reader = bundle.m_ArchiveReader;
  // This function clears the reader further down, so a null one marks a bundle whose contents are
  // already gone.
  if (!reader) {
    ErrorString("Resource file has already been unloaded.");
    return;
  }
  IAssetBundlePersistence* persistence = GetAssetBundlePersistence();
  // The prefix is the one LoadArchiveContents set on the reader, so these are the paths under
  // which the files were loaded.
  CoreString mountPath = CoreString(kArchiveMountRoot) + reader->GetMountPrefix();
  std::vector<CoreString> paths = SerializedFilePaths(*reader, mountPath);
  if (persistence) {
    for (const CoreString& path : paths) {
      if (unloadAllObjects) {
        // The persistent manager's lock comes before the object lock, as everywhere.
        persistence->Lock();
        for (int32_t id : persistence->CollectLoadedObjectsOfFile(path)) {
          MutexLock lock(GetObjectLock());
          // The id is looked up anew for each object, since destroying an earlier one may have
          // taken this one with it. The bundle is spared here because its fields are still read
          // below; it goes last, by its instance id.
          if (Object* object = InstanceIDToObjectIfLive(id); object && object != &bundle) DestroyObject(object);
        }
        persistence->Unlock();
      }
      persistence->ForgetFileInstanceIDs(path);
    }
  }
  // Path and flag are copied out because the bundle object does not outlive the
  // UnloadObjectByInstanceID call, while the folder can only be released once nothing reads from
  // it.
  CoreString dataPath = bundle.m_DataPath;
  bool inCache = bundle.m_DataInCache;
  bundle.m_ArchiveReader = nullptr;
  bundle.m_DataPath.clear();
  UnloadObjectByInstanceID(bundle.GetInstanceID());
  UnloadSerializedFiles(paths);
  // Unmounting has to wait until the serialized files are unloaded, because they are read through
  // this mount, and the reader must stay alive until it is unmounted.
  GetAssetBundleFileSystem()->UnmountArchive(reader);
  reader->Release();
  ReleaseDataFolder(dataPath, inCache);
}

// --- AssetBundleLoadFromAsyncOperation -----------------------------------------------------------

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(const char* name) : m_Name(name ? name : "") {
  Retain();
}

// Cleans up only what no bundle took over: CreateOrFindBundle clears the reader and the path once
// they belong to the bundle, which makes both calls do nothing.
AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation() {
  DestroyArchiveReader();
  ReleaseDataFolder(m_DataPath, m_DataInCache);
}

void AssetBundleLoadFromAsyncOperation::DestroyArchiveReader() {
  if (!m_ArchiveReader) return;
  m_ArchiveReader->Release();
  m_ArchiveReader = nullptr;
}

// Code OK gives an empty string, and a code without a text of its own is reported as an internal
// error. Each format takes the bundle name as its single argument.
std::string AssetBundleLoadFromAsyncOperation::GetResultMessage(int32_t code, const char* name) {
  const char* format;
  switch (code) {
    case kAssetBundleLoadOK: return std::string();
    case kAssetBundleLoadCancelled: format = "Cancelled loading AssetBundle '%s'."; break;
    case kAssetBundleLoadInvalidCRC: format = "AssetBundle '%s' has invalid crc!"; break;
    case kAssetBundleLoadCacheFailed: format = "Failed to initialize cache for the AssetBundle '%s'."; break;
    case kAssetBundleLoadNotABundle: format = "The '%s' file is not a valid AssetBundle."; break;
    case kAssetBundleLoadNoSerializedData:
      format = "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
      break;
    case kAssetBundleLoadWrongVersion:
      format =
          "The AssetBundle '%s' can't be loaded because it was not built with the right version or build "
          "target.";
      break;
    case kAssetBundleLoadAlreadyLoaded:
      format =
          "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already "
          "loaded.";
      break;
    case kAssetBundleLoadReadFailed: format = "Failed to read data for the AssetBundle '%s'."; break;
    case kAssetBundleLoadDecompressFailed: format = "Failed to decompress data for the AssetBundle '%s'."; break;
    default: format = "The AssetBundle '%s' can't be loaded because of internal error."; break;
  }
  return FormatString(format, name);
}

// The first failure wins. The exchange succeeds only while the code is still 0, so a later and
// more general failure cannot replace the cause: when CommitToCache reports a cache failure, the
// decompress failure that FinishData sets afterwards is dropped. Passing 0 does nothing, and a
// null text selects the standard message for the code.
void AssetBundleLoadFromAsyncOperation::SetResult(int32_t code, const char* text) {
  int32_t expected = 0;
  if (code == 0 || !m_ResultCode.compare_exchange_strong(expected, code, std::memory_order_seq_cst)) return;
  MutexLock lock(m_MessageMutex);
  m_ResultMessage = text ? std::string(text) : GetResultMessage(code, m_Name.c_str());
}

std::string AssetBundleLoadFromAsyncOperation::GetErrorMessage() {
  MutexLock lock(m_MessageMutex);
  return m_ResultMessage;
}

void AssetBundleLoadFromAsyncOperation::LogResult() {
  int32_t code = GetResultCode();
  // A cancelled load is the caller's own wish and is not logged as an error.
  if (code == kAssetBundleLoadOK || code == kAssetBundleLoadCancelled) return;
  MutexLock lock(m_MessageMutex);
  ErrorString(m_ResultMessage);
}

void AssetBundleLoadFromAsyncOperation::IntegrateOnMainThread() {
  if (!LoadArchiveContents()) LogResult();
}

// The result is kept as an instance id and resolved on each call, so the operation holds no
// pointer to a bundle that may have been unloaded since.
AssetBundle* AssetBundleLoadFromAsyncOperation::GetAssetBundle() const {
  return dynamic_object_cast<AssetBundle>(InstanceIDToObjectIfLive(GetResultBundle()));
}

// Returns 0 when the archive can be read in place, -1 when it cannot be opened or its CRC is
// wrong, and 1 when it opens but has no ready directory or holds streamed compressed blocks. The
// reader is kept only for 0, so a non-null m_ArchiveReader stands for an archive that passed these
// tests.
int AssetBundleLoadFromAsyncOperation::OpenArchive(const char* path, uint64_t offset) {
  DestroyArchiveReader();
  m_ArchiveReader = NewWithLabel<ArchiveStorageReader>(kMemFile, kMemFile);
  if (m_ArchiveReader->InitializeFromPath(path, offset) != 0) {
    DestroyArchiveReader();
    return -1;
  }
  if (m_ArchiveReader->IsDirectoryReady() && !m_ArchiveReader->HasStreamedCompressedBlocks()) {
    if (!CheckArchiveCRC()) {
      DestroyArchiveReader();
      return -1;
    }
    m_ArchiveReader->CloseFile();
    return 0;
  }
  DestroyArchiveReader();
  return 1;
}

// Computes the CRC over the uncompressed contents of all blocks, so the result does not depend on
// how the archive is compressed. An expected value of 0 means that no check was asked for.
bool AssetBundleLoadFromAsyncOperation::CheckArchiveCRC() {
  if (m_ExpectedCRC == 0) return true;
  uint64_t total = 0;
  for (const ArchiveBlock& block : m_ArchiveReader->GetBlocksInfo().m_Blocks) total += block.m_UncompressedSize;
  void* buffer = AllocateMemory(kCRCBufferSize, kMemTempAlloc, 16, __FILE__, __LINE__);
  uint32_t crc = CRC32Begin();
  for (uint64_t offset = 0; offset < total;) {
    uint64_t count = 0;
    // Reads in pieces of the buffer size: 70000 bytes are taken as 32768, 32768 and 4464.
    uint64_t piece = std::min<uint64_t>(kCRCBufferSize, total - offset);
    // A read that yields nothing has to end the loop, as the offset would no longer advance. A
    // short read is fine, because the offset moves by the bytes really read.
    if (!m_ArchiveReader->Read(offset, piece, buffer, &count) || count == 0) break;
    crc = CRC32Update(crc, buffer, size_t(count));
    offset += count;
  }
  FreeMemory(buffer, kMemTempAlloc);
  crc = CRC32End(crc);
  if (crc == m_ExpectedCRC) return true;
  SetResult(kAssetBundleLoadInvalidCRC, FormatString(kCRCMismatch, m_ExpectedCRC, crc, m_Name.c_str()).c_str());
  return false;
}

// Mounts the opened archive, loads its serialized files and hands over to CreateOrFindBundle. Each
// failure sets a result code and returns false; the reader then stays with the operation, whose
// destructor releases it.
bool AssetBundleLoadFromAsyncOperation::LoadArchiveContents() {
  if (GetResultCode() != kAssetBundleLoadOK) {
    DestroyArchiveReader();
    return false;
  }
  if (!m_ArchiveReader) return false;
  const ArchiveNodeList& nodes = m_ArchiveReader->GetNodes();
  // The path of the first node names the mount folder for the whole archive. The prefix set on the
  // reader and the mount path used for the file list must both come from it.
  CoreString first = nodes.empty() ? CoreString() : nodes[0].m_Path;
  m_ArchiveReader->SetMountPrefix(GetArchiveMountFolderName(first).c_str());
  std::vector<CoreString> paths = SerializedFilePaths(*m_ArchiveReader, GetArchiveMountPath(first));
  if (paths.empty()) {
    SetResult(kAssetBundleLoadNoSerializedData);
    return false;
  }
  IAssetBundlePersistence* persistence = GetAssetBundlePersistence();
  if (!persistence) {
    SetResult(kAssetBundleLoadWrongVersion);
    return false;
  }

  // The lock covers the test for open files together with the loading, so that no other thread can
  // open the same paths in between.
  persistence->Lock();
  // All paths are tested before anything is mounted or loaded. The cleanup below unloads every
  // path in the list, and running it for a file that another bundle had opened would pull that
  // file away from its owner.
  for (const CoreString& path : paths) {
    if (persistence->IsFileOpen(path)) {
      persistence->Unlock();
      SetResult(kAssetBundleLoadAlreadyLoaded);
      return false;
    }
  }
  AssetBundleFileSystem* bundles = GetAssetBundleFileSystem();
  bundles->MountArchive(m_ArchiveReader);
  // Undoes the mount and whatever part of the files was loaded. It releases the persistence lock
  // itself, so a caller must return its result at once. A null text selects the standard message.
  auto fail = [&](const char* text) {
    persistence->Unlock();
    SetResult(kAssetBundleLoadWrongVersion, text);
    UnloadSerializedFiles(paths);
    bundles->UnmountArchive(m_ArchiveReader);
    return false;
  };
  for (const CoreString& path : paths)
    if (!persistence->LoadExternalStream(path)) return fail(nullptr);
  if (m_CompatibilityChecks) {
    std::string text;
    for (const CoreString& path : paths)
      if (!CheckTypeHashes(path, m_Name.c_str(), text)) return fail(text.c_str());
  }
  persistence->Unlock();
  return CreateOrFindBundle(paths[0]);
}

bool AssetBundleLoadFromAsyncOperation::CreateOrFindBundle(const CoreString& firstPath) {
  IAssetBundlePersistence* persistence = GetAssetBundlePersistence();
  AssetBundle* bundle = nullptr;
  // The bundle object is expected under local id 1 or 2 of the first serialized file. The class is
  // read from the file first, so an object of another class is not loaded just to find out.
  for (int64_t pathID : {int64_t(1), int64_t(2)}) {
    if (!persistence || persistence->GetSerializedClassIDForPath(firstPath, pathID) != kAssetBundleClassID) continue;
    int32_t id = persistence->InstanceIDFromPathAndLocalID(firstPath, pathID);
    bundle = dynamic_object_cast<AssetBundle>(PPtrDereference(id));
    break;
  }
  if (!bundle) {
    bundle = static_cast<AssetBundle*>(ProduceObject<AssetBundle>(kMemBaseObject, kCreateObjectDefault));
    bundle->AssignNewInstanceID();
    bundle->ResetToDefaults();
    bundle->OnLoadComplete(4);
    // Marks a bundle made here, with no stored table of contents, as incompatible, so that the
    // check below refuses it unless checks are off.
    bundle->m_RuntimeCompatibility = 0;
  }
  // Reader and data folder change owner here. Clearing the operation's own fields keeps its
  // destructor from releasing them a second time. The handover comes before the compatibility
  // check because UnloadAssetBundleContents finds what it has to release through the bundle.
  bundle->m_ArchiveReader = m_ArchiveReader;
  bundle->m_DataPath = m_DataPath;
  bundle->m_DataInCache = m_DataInCache;
  m_ArchiveReader = nullptr;
  m_DataPath.clear();
  m_DataInCache = false;

  if (m_CompatibilityChecks) {
    std::string text;
    if (!CheckRuntimeCompatibility(*bundle, m_Name.c_str(), text)) {
      SetResult(kAssetBundleLoadWrongVersion, text.c_str());
      UnloadAssetBundleContents(*bundle, true);
      return false;
    }
  }
  if (AssetBundleManager* manager = GetAssetBundleManager()) manager->RegisterBundle(*bundle);
  // Published last, so that whoever sees the id finds a bundle that is registered and owns its
  // reader.
  m_ResultBundle.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
  return true;
}

// --- AssetBundleLoadFromStreamAsyncOperation -----------------------------------------------------

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(const char* name,
                                                                                 const char* cacheEntryName,
                                                                                 bool threadedConversion)
    : AssetBundleLoadFromAsyncOperation(name),
      m_CacheEntryName(cacheEntryName ? cacheEntryName : ""),
      m_ThreadedConversion(threadedConversion) {}

// The converter goes first: its destructor waits for the conversion worker, which may still be
// using the lock file and the data path through the listener calls. The lock file is closed before
// its folder is deleted.
AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation() {
  DeleteConverter();
  m_LockFile.Close();
  // A working folder is already flagged as in the cache, so the base destructor would only unlock
  // it and leave it on disk. It is deleted here, and the emptied path makes the base destructor
  // skip it.
  if (m_InWorkingFolder) {
    DeletePathRecursive(m_DataPath.c_str());
    m_DataPath.clear();
  }
}

// Detaches the converter under the lock but deletes it outside, so that GetProgress, SetPriority
// and GetTotalSize are not blocked while the destructor waits for a worker. The total size is
// saved first, so GetTotalSize keeps answering afterwards.
void AssetBundleLoadFromStreamAsyncOperation::DeleteConverter() {
  ArchiveStorageConverter* converter;
  {
    MutexLock lock(m_ConverterMutex);
    converter = m_Converter;
    if (converter) m_TotalSize = converter->GetTotalSize();
    m_Converter = nullptr;
  }
  if (converter) DeleteWithLabel(converter, kMemFile);
}

float AssetBundleLoadFromStreamAsyncOperation::GetProgress() const {
  // While this lock is held DeleteConverter cannot detach the converter, which keeps it alive for
  // the duration of the call.
  MutexLock lock(m_ConverterMutex);
  return m_Converter ? m_Converter->GetProgress() : 0.0f;
}

void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int32_t priority) {
  // The priority is stored before the converter is looked at. If there is none yet, FeedData
  // passes the stored value on when it creates one.
  AssetBundleLoadFromAsyncOperation::SetPriority(priority);
  MutexLock lock(m_ConverterMutex);
  if (m_Converter) m_Converter->SetPriority(priority);
}

uint64_t AssetBundleLoadFromStreamAsyncOperation::GetTotalSize() const {
  MutexLock lock(m_ConverterMutex);
  return m_Converter ? m_Converter->GetTotalSize() : m_TotalSize;
}

// Takes the next piece of the incoming archive and creates the converter on the first call, even
// when that call brings no bytes. It refuses data once a failure is recorded or the finished
// archive is open.
bool AssetBundleLoadFromStreamAsyncOperation::FeedData(const void* bytes, uint64_t length) {
  if (GetResultCode() != kAssetBundleLoadOK || m_ArchiveReader) return false;
  if (!m_Converter) {
    ArchiveStorageConverter* converter = NewWithLabel<ArchiveStorageConverter>(kMemFile, this, m_ThreadedConversion);
    MutexLock lock(m_ConverterMutex);
    m_Converter = converter;
    m_Converter->SetPriority(GetPriority());
  }
  if (bytes && length && m_Converter->FeedData(bytes, length) < 0) {
    SetResult(kAssetBundleLoadDecompressFailed);
    return false;
  }
  return true;
}

// Call it once after the last FeedData. If no data was ever fed there is no converter, and the
// load ends as a decompress failure. The code set here takes effect only if CompleteConversion has
// not already recorded a more exact one.
bool AssetBundleLoadFromStreamAsyncOperation::FinishData() {
  if (GetResultCode() != kAssetBundleLoadOK || m_ArchiveReader) return false;
  if (CompleteConversion()) return true;
  SetResult(kAssetBundleLoadDecompressFailed);
  return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::CompleteConversion() {
  if (!m_Converter) return false;
  uint32_t crc = 0;
  bool finished = m_Converter->Finish(&crc);
  DeleteConverter();
  if (!finished) return false;
  // When the converter supplies a CRC it is compared here, and the expected value is then cleared
  // so that OpenArchive does not read the whole archive again. If it reports 0, the expected value
  // stays and CheckArchiveCRC does the work.
  if (m_ExpectedCRC != 0 && crc != 0) {
    if (crc != m_ExpectedCRC) {
      SetResult(kAssetBundleLoadInvalidCRC, FormatString(kCRCMismatch, m_ExpectedCRC, crc, m_Name.c_str()).c_str());
      return false;
    }
    m_ExpectedCRC = 0;
  }
  // The commit must come before opening, because it moves the folder and changes m_DataPath.
  // OpenArchive's result 1 also counts as failure here, as the converted file has to be readable
  // in place.
  if (!m_CacheEntryName.empty() && !CommitToCache()) return false;
  return OpenArchive(JoinPath(m_DataPath, kDataFileName).c_str(), 0) == 0;
}

// The listener calls use the converter they are handed, never m_Converter: on a conversion
// worker they can still run while the operation is being destroyed, after m_Converter was
// cleared and while the converter's destructor waits for that worker.
bool AssetBundleLoadFromStreamAsyncOperation::OnArchiveHeader(ArchiveStorageConverter& converter,
                                                              ArchiveStorageReader&) {
  return OnOutputNeeded(converter);
}

bool AssetBundleLoadFromStreamAsyncOperation::OnArchiveDirectory(ArchiveStorageConverter& converter,
                                                                 ArchiveStorageReader&) {
  return OnDirectoryRead(converter);
}

// An archive needs at least one serialized file to count as a bundle; without a node list, or with
// only other nodes in it, the load ends here.
bool AssetBundleLoadFromStreamAsyncOperation::OnDirectoryRead(ArchiveStorageConverter& converter) {
  if (const ArchiveNodeList* nodes = converter.GetNodes())
    for (const ArchiveNode& node : *nodes)
      if (node.m_Flags & kArchiveNodeSerializedFile) return true;
  SetResult(kAssetBundleLoadNotABundle);
  return false;
}

// Chooses where the converted data goes and opens it for writing. The cache is tried first, and
// the memory file system serves when no entry name was given or the cache cannot take the data;
// only when both fail is the load given up.
bool AssetBundleLoadFromStreamAsyncOperation::OnOutputNeeded(ArchiveStorageConverter& converter) {
  if (!PrepareCacheFolder(converter) && !PrepareMemoryFolder(converter)) {
    SetResult(kAssetBundleLoadCacheFailed);
    return false;
  }
  SetFileFlags(m_DataPath.c_str(), 3, 3);
  if (!m_LockFile.OpenPath(JoinPath(m_DataPath, kLockFileName).c_str(), kFileOpenWrite)) {
    SetResult(kAssetBundleLoadCacheFailed);
    return false;
  }
  // Marks the folder as in use while the data is written. CommitToCache gives the lock up before
  // moving the folder; a memory folder keeps it until the operation is destroyed.
  m_LockFile.Lock(kLockExclusive);
  int32_t type = GetCachingManager().GetCompressNewEntries() ? kArchiveCompressionLz4 : kArchiveCompressionNone;
  if (!converter.OpenDestination(JoinPath(m_DataPath, kDataFileName).c_str(), type, kCacheBlockSize)) {
    SetResult(kAssetBundleLoadDecompressFailed);
    return false;
  }
  return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareCacheFolder(const ArchiveStorageConverter& converter) {
  if (m_CacheEntryName.empty()) return false;
  CachingManager& caching = GetCachingManager();
  Cache& cache = caching.GetCurrentCache();
  // An existing entry of this name stays until its replacement is committed; it is kept out
  // of the eviction below so that a failed download cannot cost it.
  CoreString entry = caching.GetCachePath(cache, m_CacheEntryName.c_str(), false);
  // An entry that someone else has locked is left alone, because the unlock below would otherwise
  // end a lock that was not taken here.
  bool protect = !cache.IsEntryLocked(entry);
  if (protect) cache.LockEntry(entry);
  int64_t needed = int64_t(converter.GetRequiredSpace());
  // Eviction runs only when space is short: with 80 bytes available and 50 needed, nothing is
  // removed.
  bool room = cache.GetAvailableSpace() >= needed || cache.FreeSpace(needed);
  if (protect) cache.UnlockEntry(entry);
  if (!room) {
    WarningString("Not enough space in cache to write file.");
    return false;
  }
  CoreString working = caching.GetTempDirectory();
  if (working.empty() || !CreateDirectoryIfMissing(working.c_str())) {
    WarningString(FormatString("Couldn't create temporary cache directory '%s'!", working.c_str()));
    return false;
  }
  // Set only after every step has succeeded, so a false return leaves no trace for the memory
  // fallback. m_InWorkingFolder records that the folder is not a cache entry yet and has to be
  // deleted if the load fails.
  m_DataPath = working;
  m_DataInCache = true;
  m_InWorkingFolder = true;
  return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::PrepareMemoryFolder(const ArchiveStorageConverter& converter) {
  // Dropping the entry name makes CompleteConversion skip the commit, since a memory folder is
  // never moved into the cache.
  m_CacheEntryName.clear();
  if (FileSystem* front = GetFileSystem()) front->MountMemoryFileSystem();
  m_DataPath = MakeMemoryFolderPath(converter);
  m_DataInCache = false;
  return !m_DataPath.empty();
}

CoreString AssetBundleLoadFromStreamAsyncOperation::MakeMemoryFolderPath(const ArchiveStorageConverter& converter) {
  // The folder is named after the archive's first node, or after this default while no node list
  // is available.
  CoreString name("VeltoAssetBundle");
  if (const ArchiveNodeList* nodes = converter.GetNodes())
    if (!nodes->empty()) name = (*nodes)[0].m_Path;
  return CreateTemporaryCacheDirectory(JoinPath(CoreString(kMemoryRoot), name), 100);
}

// Turns the working folder into a cache entry: it writes the info file, removes the lock file,
// moves the folder into place and registers the entry. On a failure m_InWorkingFolder stays true,
// so the destructor deletes the working folder.
bool AssetBundleLoadFromStreamAsyncOperation::CommitToCache() {
  if (m_CacheEntryName.empty()) return true;
  CachingManager& caching = GetCachingManager();
  Cache& cache = caching.GetCurrentCache();
  // The info file is written before the move, so the entry arrives complete. The returned size is
  // added to that of the data file to give the size of the entry: 60 and 4000 bytes are registered
  // as 4060.
  uint64_t header = caching.WriteInfoFile(m_DataPath, {CoreString(kDataFileName)});
  if (header == 0) {
    SetResult(kAssetBundleLoadCacheFailed,
              FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", m_Name.c_str()).c_str());
    return false;
  }
  uint64_t data = GetFileLength(JoinPath(m_DataPath, kDataFileName).c_str());
  // The lock file has to be released, closed and deleted before the move, or it would travel into
  // the cache entry.
  m_LockFile.Lock(kLockRelease);
  m_LockFile.Close();
  DeletePath(JoinPath(m_DataPath, kLockFileName).c_str(), false);
  if (caching.GetCachePath(cache, "", true).empty()) {
    SetResult(kAssetBundleLoadCacheFailed,
              FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", m_DataPath.c_str(),
                           m_Name.c_str())
                  .c_str());
    return false;
  }
  CoreString final = caching.GetCachePath(cache, m_CacheEntryName.c_str(), false);
  if (!caching.ReplaceCacheFolder(m_DataPath, final)) {
    SetResult(kAssetBundleLoadCacheFailed,
              FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                           m_DataPath.c_str(), final.c_str(), m_Name.c_str())
                  .c_str());
    return false;
  }
  SetExcludedFromBackup(JoinPath(final, kDataFileName).c_str(), true);
  // Locked before it is registered, so that eviction cannot take the entry while the bundle reads
  // from it. ReleaseDataFolder gives this lock back.
  cache.LockEntry(final);
  cache.AddEntry(final, int64_t(header + data));
  m_DataPath = final;
  m_DataInCache = true;
  // From here on the folder is a real cache entry: the destructor no longer deletes it, and
  // releasing it only unlocks it.
  m_InWorkingFolder = false;
  return true;
}
