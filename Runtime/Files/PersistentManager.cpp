// Sections: small records; construction; paths and files; instance ids; the activation queue; the
// path table; the global manager.

#include "Runtime/Files/PersistentManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Streams/ResourceImage.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/InstanceIDRemapper.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/SafeReadRegistries.h"

namespace {

PersistentManager* g_PersistentManager = nullptr;
BehaviourScriptBinder g_ScriptBinder = nullptr;

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  return a.size() == strlen(b) && CompareIgnoreCase(a.c_str(), b) == 0;
}

/// The first remap whose source is not ordered before the path, ignoring case (the remaps
/// are sorted that way); `present` tells whether it is the path's own.
template <class Remaps>
auto FindPathRemap(Remaps& remaps, const std::string& path, bool& present) {
  std::string key = ToLowerCopy(path);
  auto it = std::lower_bound(remaps.begin(), remaps.end(), key,
                             [](const auto& p, const std::string& k) { return ToLowerCopy(p.first) < k; });
  // lower_bound may land on a later source, so equality is checked separately. When it fails, the
  // iterator is still the place where an insert keeps the order.
  present = it != remaps.end() && ToLowerCopy(it->first) == key;
  return it;
}

/// Sets the loading file index for the reads of one scope and puts the previous one back.
class LoadingFileScope {
 public:
  // The previous index is saved before it is overwritten, so scopes nest and an inner one puts the
  // outer file's index back. LoadObjectGuarded tests the restored value to detect recursion.
  LoadingFileScope(int32_t& slot, int32_t index) : m_Slot(slot), m_Previous(slot) { m_Slot = index; }
  ~LoadingFileScope() { m_Slot = m_Previous; }

 private:
  int32_t& m_Slot;
  int32_t m_Previous;
};

}  // namespace

void SetBehaviourScriptBinder(BehaviourScriptBinder binder) { g_ScriptBinder = binder; }

// --- small records -------------------------------------------------------------------------------

int32_t FileIndexMap::Find(int32_t key) const {
  auto it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key, [](const auto& p, int32_t k) { return p.first < k; });
  return it != m_Pairs.end() && it->first == key ? it->second : -1;
}

// A key occurs once: setting it again replaces its value, and a new one goes in at its sorted
// place so that Find's binary search keeps working.
void FileIndexMap::Set(int32_t key, int32_t value) {
  auto it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key, [](const auto& p, int32_t k) { return p.first < k; });
  if (it != m_Pairs.end() && it->first == key)
    it->second = value;
  else
    m_Pairs.insert(it, {key, value});
}

void LoadProgress::Step() {
  // current is capped at total. With total 4 and scale 0.5, the first step writes 0.125 and the
  // fourth 0.5; further steps stay there. A total of 0 reports 1 instead of dividing by zero.
  current = std::min(current + 1.0f, total);
  if (output) *output = total == 0.0f ? 1.0f : current * scale / total;
}

void LoadProgress::Notify(Object* object) const {
  for (const auto& [callback, userData] : callbacks) callback(object, userData);
}

// --- construction --------------------------------------------------------------------------------

PersistentManager::PersistentManager() : m_Queue(0, kMemSerialization) {
  // The table marks free and erased buckets with these two keys. They have to be set before the
  // first insert, and no object may have either as its instance id.
  m_Queue.set_empty_key(InstanceIDMap::kEmptyKey);
  m_Queue.set_deleted_key(InstanceIDMap::kDeletedKey);
  m_Remapper = NewWithLabel<InstanceIDRemapper>(kMemSerialization);
  RegisterSafeReadConversions();
}

PersistentManager::~PersistentManager() {
  MutexLock lock(m_ManagerLock);
  {
    // Objects produced but never integrated belong to no one else.
    MutexLock queue(m_QueueLock);
    for (auto& [id, entry] : m_Queue) DeleteObjectWithLabel(entry.object);
    m_Queue.clear();
    m_UnstartedCount = 0;
  }
  for (size_t i = 0; i < m_Slots.size(); ++i) CloseSlot(int32_t(i), true);
  DeleteWithLabel(m_Remapper, kMemSerialization);
  m_Remapper = nullptr;
  ClearSafeReadConverters();
}

// The slot and its two index maps are parallel arrays under one file index, so all three grow
// together. FindOrCreatePathIndex calls this for each new path, which keeps slot number and path
// index equal.
void PersistentManager::AddFileSlot() {
  m_Slots.emplace_back();
  m_GlobalToLocal.emplace_back();
  m_LocalToGlobal.emplace_back();
}

// Closes the file but keeps the slot, so the path keeps its index. The index maps are cleared
// because RegisterExternals fills them again on the next open. The excluded ids outlive the file
// unless freeExcluded is set, so those objects stay hidden after a reopen.
void PersistentManager::CloseSlot(int32_t index, bool freeExcluded) {
  FileSlot& slot = m_Slots[size_t(index)];
  if (freeExcluded && slot.excluded) {
    DeleteWithLabel(slot.excluded, kMemSerialization);
    slot.excluded = nullptr;
  }
  if (slot.file) slot.file->Release();
  slot.file = nullptr;
  m_GlobalToLocal[size_t(index)].Clear();
  m_LocalToGlobal[size_t(index)].Clear();
}

// --- paths and files -----------------------------------------------------------------------------

void PersistentManager::SetPathRemap(const std::string& from, const std::string& to) {
  bool present = false;
  // An empty target removes the remap. A source that already has one keeps it, so changing a
  // target takes two calls: one with an empty target, then one with the new.
  auto it = FindPathRemap(m_PathRemaps, from, present);
  if (to.empty()) {
    if (present) m_PathRemaps.erase(it);
  } else if (!present) {
    m_PathRemaps.insert(it, {from, to});
  }
}

std::string PersistentManager::ResolvePath(const std::string& path) const {
  bool present = false;
  auto it = FindPathRemap(m_PathRemaps, path, present);
  if (present) return it->second;
  return MakeAbsolutePath(path.c_str()).c_str();
}

// Opens the file on first use. Null means a bad index; a slot may also come back without a file,
// so callers test slot->file too. Callers often hold m_ManagerLock already, so it has to be a lock
// that its owner can take again.
FileSlot* PersistentManager::OpenFileByIndex(int32_t index) {
  MutexLock lock(m_ManagerLock);
  if (index < 0 || size_t(index) >= m_Slots.size()) return nullptr;
  FileSlot& slot = m_Slots[size_t(index)];
  // A failed open is remembered and not tried again until UnloadFile clears the flag. A file that
  // does not exist sets no flag, so it is looked for again on the next call.
  if (slot.file || slot.openFailed) return &slot;
  std::string path = GetPathForIndex(index);
  if (path.empty()) return &slot;
  std::string resolved = ResolvePath(path);
  if (!FileExists(resolved.c_str())) return &slot;

  uint32_t options = EqualsIgnoringCase(path, kDefaultResourcesPath) || EqualsIgnoringCase(path, kEditorResourcesPath)
                         ? kSerializedFileBuiltinResources
                         : 0u;
  ResourceImage* images[3] = {nullptr, nullptr, nullptr};
  const char* extensions[2] = {"resG", "res"};
  for (int i = 0; i < 2; ++i) {
    CoreString imagePath = AddFileExtension(CoreString(resolved.c_str()), CoreString(extensions[i]));
    if (FileExists(imagePath.c_str())) images[i] = NewWithLabel<ResourceImage>(kMemFile, imagePath.c_str());
  }
  OpenSlotFile(index, resolved.c_str(), images, options, 0, -1);
  return &slot;
}

bool PersistentManager::OpenSlotFile(int32_t index, const char* path, ResourceImage* const images[3], uint32_t options,
                                     uint32_t offset, int64_t length) {
  FileSlot& slot = m_Slots[size_t(index)];
  SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
  slot.file = file;
  slot.openResult = file->Open(path, images, kSerializedFileBlockSize, options, offset, length);
  slot.failureReason.clear();
  slot.openFailed = slot.openResult != kSerializedFileOpenSuccess;
  if (slot.openFailed) {
    // The reason has to be read before the file object is released.
    slot.failureReason = file->GetFailureReason();
    file->Release();
    slot.file = nullptr;
    return false;
  }
  RegisterExternals(index);
  return true;
}

// Builds the two-way map between the file's own reference numbers and the manager's file indices.
// Externals count from 1: if file 7 lists files 3 and 9, its local 1 is global 3 and local 2 is
// global 9. The external paths are registered here but their files aren't opened.
void PersistentManager::RegisterExternals(int32_t index) {
  SerializedFile* file = m_Slots[size_t(index)].file;
  for (int32_t k = 1; k <= int32_t(file->GetExternalCount()); ++k) {
    int32_t global = FindOrCreatePathIndex(*file->GetExternal(k), true);
    if (global < 0) continue;
    m_GlobalToLocal[size_t(index)].Set(global, k);
    m_LocalToGlobal[size_t(index)].Set(k, global);
  }
  // Set last, so that a file that lists itself as an external still maps its own index to 0.
  m_GlobalToLocal[size_t(index)].Set(index, 0);
  m_LocalToGlobal[size_t(index)].Set(0, index);
}

SerializedFile* PersistentManager::GetFileForPath(const std::string& path) {
  MutexLock lock(m_ManagerLock);
  FileSlot* slot = OpenFileByIndex(FindOrCreatePathIndex(path, true));
  return slot ? slot->file : nullptr;
}

bool PersistentManager::IsExcluded(const FileSlot& slot, int64_t pathID) const {
  return slot.excluded && std::find(slot.excluded->begin(), slot.excluded->end(), pathID) != slot.excluded->end();
}

SerializedFile* PersistentManager::GetFileForObject(int32_t fileIndex, int64_t pathID) {
  MutexLock lock(m_ManagerLock);
  FileSlot* slot = OpenFileByIndex(fileIndex);
  if (!slot || !slot->file || !slot->file->HasObject(pathID) || IsExcluded(*slot, pathID)) return nullptr;
  return slot->file;
}

bool PersistentManager::IsFileOpen(const std::string& path) {
  MutexLock lock(m_ManagerLock);
  int32_t index = FindOrCreatePathIndex(path, false);
  return index >= 0 && m_Slots[size_t(index)].file != nullptr;
}

bool PersistentManager::IsExternalStreamLoaded(const std::string& path) {
  // Takes only the stream lock, so the question is answered even while another thread holds the
  // manager lock for a long load.
  MutexLock lock(m_StreamSetLock);
  return m_ExternalStreams.count(path) != 0;
}

// Serves one path from another file: the slot belongs to path, while the data comes from
// fileToOpen at the given offset and length. Later lookups of path find the slot already open and
// never look for a file under that name.
bool PersistentManager::LoadExternalStream(const std::string& path, const std::string& fileToOpen, uint32_t options,
                                           uint32_t offset, int64_t length) {
  MutexLock lock(m_ManagerLock);
  int32_t index = FindOrCreatePathIndex(path, true);
  if (index < 0) return false;
  if (m_Slots[size_t(index)].file) {
    ErrorString("Tryng to load a stream which is already loaded.");
    return false;
  }
  if (!FileExists(fileToOpen.c_str())) return false;
  if (!OpenSlotFile(index, fileToOpen.c_str(), nullptr, options, offset, length)) return false;
  m_Slots[size_t(index)].file->SetOpenedAsExternalStream(true);
  MutexLock streams(m_StreamSetLock);
  m_ExternalStreams.insert(path);
  return true;
}

void PersistentManager::UnloadFile(const std::string& path, bool freeExcluded) {
  MutexLock lock(m_ManagerLock);
  int32_t index = FindOrCreatePathIndex(path, false);
  if (index < 0) return;
  // Unloading a file that failed to open lets the next use try it again.
  m_Slots[size_t(index)].openFailed = false;
  if (!m_Slots[size_t(index)].file) return;
  CloseSlot(index, freeExcluded);
  MutexLock streams(m_StreamSetLock);
  m_ExternalStreams.erase(path);
}

void PersistentManager::UnloadUnusedSerializedFiles() {
  MutexLock lock(m_ManagerLock);
  int closed = 0;
  int open = 0;
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    FileSlot& slot = m_Slots[i];
    if (!slot.file) continue;
    // These two can't simply be reopened from their path: a stream's file was named by its loader,
    // and closing with freeExcluded would forget which objects are excluded.
    if (slot.file->IsOpenedAsExternalStream() || (slot.excluded && !slot.excluded->empty())) {
      ++open;
      continue;
    }
    CloseSlot(int32_t(i), true);
    ++closed;
  }
  PrintLog("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, open);
}

std::string PersistentManager::GetLoadErrorText(const std::string& path) {
  MutexLock lock(m_ManagerLock);
  FileSlot* slot = OpenFileByIndex(FindOrCreatePathIndex(path, true));
  if (!slot) return std::string();
  if (slot->openResult == kSerializedFileOpenNewerVersion)
    return FormatString(
        "Failed to load '%s' because its serialized file version is higher than what this version of Velto "
        "supports.",
        path.c_str());
  if (slot->openResult == kSerializedFileOpenFailed)
    return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
  return std::string();
}

// Gives the text of a failure once per slot: errorReported is set with the first non-empty answer,
// and later calls return an empty string. Only a plain failure gets the recorded reason added.
std::string PersistentManager::TakeLoadErrorReport(const std::string& path) {
  MutexLock lock(m_ManagerLock);
  const int32_t index = FindOrCreatePathIndex(path, true);
  std::string text = GetLoadErrorText(path);
  FileSlot* slot = index >= 0 && size_t(index) < m_Slots.size() ? &m_Slots[size_t(index)] : nullptr;
  if (text.empty() || !slot || slot->errorReported) return std::string();
  slot->errorReported = true;
  if (slot->openResult == kSerializedFileOpenFailed && !slot->failureReason.empty())
    text += " The file is damaged: " + slot->failureReason + ".";
  return text;
}

void PersistentManager::ReportUnreadableFile(int32_t fileIndex) {
  MutexLock lock(m_ManagerLock);
  if (fileIndex < 0 || size_t(fileIndex) >= m_Slots.size()) return;
  const FileSlot& slot = m_Slots[size_t(fileIndex)];
  if (slot.file || slot.openResult == kSerializedFileOpenSuccess || slot.errorReported) return;
  const std::string text = TakeLoadErrorReport(GetPathForIndex(fileIndex));
  if (!text.empty()) ErrorString(text);
}

void PersistentManager::ListFileObjects(const std::string& path, dynamic_array<int64_t>& pathIDs) {
  MutexLock lock(m_ManagerLock);
  FileSlot* slot = OpenFileByIndex(FindOrCreatePathIndex(path, true));
  if (slot && slot->file) ListSlotObjects(*slot, pathIDs, nullptr);
}

void PersistentManager::ListFileObjectsAndClasses(const std::string& path, dynamic_array<int64_t>& pathIDs,
                                                  dynamic_array<int32_t>& classIDs) {
  MutexLock lock(m_ManagerLock);
  FileSlot* slot = OpenFileByIndex(FindOrCreatePathIndex(path, true));
  if (slot && slot->file) ListSlotObjects(*slot, pathIDs, &classIDs);
}

// Appends to the lists without clearing them. When classIDs is given, both get one element per
// object in the same order.
void PersistentManager::ListSlotObjects(const FileSlot& slot, dynamic_array<int64_t>& pathIDs,
                                        dynamic_array<int32_t>* classIDs) const {
  dynamic_array<int64_t> listed(kMemTempAlloc);
  listed.reserve(slot.file->GetObjects().size());
  slot.file->ListObjectPathIDs(listed);
  pathIDs.reserve(pathIDs.size() + listed.size());
  if (classIDs) classIDs->reserve(classIDs->size() + listed.size());
  for (int64_t pathID : listed) {
    if (IsExcluded(slot, pathID)) continue;
    pathIDs.push_back(pathID);
    if (classIDs) classIDs->push_back(slot.file->GetClassID(pathID));
  }
}

// --- instance ids --------------------------------------------------------------------------------

bool PersistentManager::LookupInstanceID(int32_t instanceID, int32_t& fileIndex, int64_t& pathID) {
  MutexLock lock(m_ManagerLock);
  SerializedObjectIdentifier identifier;
  bool found = m_Remapper->InstanceIDToFileAndLocalID(instanceID, identifier);
  fileIndex = found ? identifier.serializedFileIndex : -1;
  pathID = found ? identifier.localIdentifierInFile : 0;
  return found;
}

int32_t PersistentManager::InstanceIDFromPathAndLocalID(const std::string& path, int64_t pathID) {
  MutexLock lock(m_ManagerLock);
  return m_Remapper->GetOrCreateInstanceID(FindOrCreatePathIndex(path, true), pathID);
}

int32_t PersistentManager::GetSerializedClassID(int32_t instanceID) {
  MutexLock lock(m_ManagerLock);
  int32_t fileIndex = -1;
  int64_t pathID = 0;
  if (!LookupInstanceID(instanceID, fileIndex, pathID)) return -1;
  FileSlot* slot = OpenFileByIndex(fileIndex);
  return slot && slot->file ? slot->file->GetClassID(pathID) : -1;
}

int32_t PersistentManager::GetSerializedClassIDForPath(const std::string& path, int64_t pathID) {
  MutexLock lock(m_ManagerLock);
  FileSlot* slot = OpenFileByIndex(FindOrCreatePathIndex(path, true));
  return slot && slot->file ? slot->file->GetClassID(pathID) : -1;
}

bool PersistentManager::IsObjectAvailable(int32_t instanceID) {
  int32_t classID = GetSerializedClassID(instanceID);
  if (classID < 0) return false;
  const TypeInfo* info = FindTypeInfo(classID);
  return info && IsClassRegistered(classID) && !info->isAbstract;
}

// Resolves a reference read from the file being loaded; file id 0 is that file itself. If file 7
// is loading and its local 2 is global 9, reference (2, 40) becomes the id of object 40 in file 9.
// The result is 0 for a null reference, outside a load, or for an unmapped file id.
int32_t PersistentManager::FileIDToInstanceID(int32_t fileID, int64_t pathID) {
  MutexLock lock(m_ManagerLock);
  if (pathID == 0 || m_LoadingFileIndex < 0) return 0;
  int32_t fileIndex = fileID == 0 ? m_LoadingFileIndex : m_LocalToGlobal[size_t(m_LoadingFileIndex)].Find(fileID);
  if (fileIndex < 0) return 0;
  return m_Remapper->GetOrCreateInstanceID(fileIndex, pathID);
}

// The reverse of FileIDToInstanceID, relative to the file being written. A default identifier is
// the answer for id 0, outside a write or for an id that belongs to no file.
LocalIdentifier PersistentManager::InstanceIDToFileID(int32_t instanceID) {
  MutexLock lock(m_ManagerLock);
  int32_t fileIndex = -1;
  int64_t pathID = 0;
  if (instanceID == 0 || m_WritingFileIndex < 0 || size_t(m_WritingFileIndex) >= m_Slots.size() ||
      !LookupInstanceID(instanceID, fileIndex, pathID))
    return LocalIdentifier{};
  int32_t local = m_GlobalToLocal[size_t(m_WritingFileIndex)].Find(fileIndex);
  if (local < 0) {
    SerializedFile* writing = m_Slots[size_t(m_WritingFileIndex)].file;
    if (!writing) return LocalIdentifier{};
    // The file doesn't refer to the target yet, so it gets a new external. Externals count from 1,
    // so the count after the add is the new number: with two present, this one is 3. Both maps are
    // updated to match.
    writing->AddExternal(GetFileReferenceForIndex(fileIndex));
    local = int32_t(writing->GetExternalCount());
    m_GlobalToLocal[size_t(m_WritingFileIndex)].Set(fileIndex, local);
    m_LocalToGlobal[size_t(m_WritingFileIndex)].Set(local, fileIndex);
  }
  return LocalIdentifier{local, pathID};
}

// Cuts the tie between an object and its file. With kMakeUnpersistentDestroy the path id also goes
// on the slot's excluded list, so GetFileForObject and the listings treat the object as gone; in
// other modes the file still offers it.
void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int32_t mode) {
  Object* live = InstanceIDToObjectIfLive(instanceID);
  if (live && !live->IsPersistent()) return;
  MutexLock lock(m_ManagerLock);
  int32_t fileIndex = -1;
  int64_t pathID = 0;
  if (mode == kMakeUnpersistentDestroy && LookupInstanceID(instanceID, fileIndex, pathID)) {
    FileSlot* slot = OpenFileByIndex(fileIndex);
    if (slot && slot->file) {
      if (!slot->excluded) slot->excluded = NewWithLabel<dynamic_array<int64_t>>(kMemSerialization, kMemSerialization);
      slot->excluded->push_back(pathID);
    }
  }
  // Removed only after the lookup above, which needs the mapping.
  m_Remapper->RemoveInstanceID(instanceID);
  if (live) live->SetPersistent(false);
}

bool PersistentManager::ForgetFileInstanceIDs(const std::string& path) {
  MutexLock lock(m_ManagerLock);
  int32_t index = FindOrCreatePathIndex(path, false);
  if (index < 0) return false;
  dynamic_array<int32_t> removed(kMemTempAlloc);
  m_Remapper->RemoveFile(index, removed);
  return true;
}

void PersistentManager::CollectLoadedObjectsOfFile(const std::string& path, std::set<int32_t>& out) {
  MutexLock lock(m_ManagerLock);
  int32_t index = FindOrCreatePathIndex(path, false);
  if (index >= 0) m_Remapper->CollectLiveInstanceIDs(index, out);
}

void PersistentManager::ReserveInstanceIDs() {
  MutexLock lock(m_ManagerLock);
  m_Remapper->ReserveInstanceIDs();
  ReserveInstanceIDRange();
}

// --- the activation queue ------------------------------------------------------------------------

ActivationEntry* PersistentManager::FindQueued(int32_t instanceID) {
  // The caller holds m_QueueLock. The pointer leads into the table, so it is good only until the
  // next insert or erase.
  auto it = m_Queue.find(instanceID);
  return it != m_Queue.end() ? &it->second : nullptr;
}

void PersistentManager::EraseQueued(const ActivationEntry& entry) {
  const int32_t instanceID = entry.instanceID;  // the entry goes with the erase
  // m_UnstartedCount has to equal the number of entries with loadStarted false, because
  // LoadRemainingQueued skips its walk when it is 0.
  if (!entry.loadStarted) --m_UnstartedCount;
  m_Queue.erase(instanceID);
}

size_t PersistentManager::GetQueuedCount() {
  MutexLock lock(m_QueueLock);
  return m_Queue.size();
}

Object* PersistentManager::GetQueuedObject(int32_t instanceID) {
  MutexLock lock(m_QueueLock);
  ActivationEntry* entry = FindQueued(instanceID);
  return entry ? entry->object : nullptr;
}

Object* PersistentManager::GetQueuedObjectIfCompleted(int32_t instanceID) {
  MutexLock lock(m_QueueLock);
  ActivationEntry* entry = FindQueued(instanceID);
  return entry && entry->completed ? entry->object : nullptr;
}

void PersistentManager::CollectQueuedInstanceIDs(std::set<int32_t>& out) {
  MutexLock lock(m_QueueLock);
  for (const auto& [id, entry] : m_Queue) out.insert(id);
}

// Creates the object without reading its data; the caller holds m_QueueLock and queues the result.
// An id missing from the file or a class that can't be created gives null. For classes derived
// from kGameBehaviourClassID, the script is also resolved and handed to the binder.
Object* PersistentManager::ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t pathID, int32_t instanceID) {
  int32_t classID = 0;
  ScriptTypeReference script;
  MemoryLabel label = kMemBaseObject;
  if (!file.GetObjectInfo(pathID, classID, script, label)) return nullptr;
  Object* object = CreateObjectFromClassID(classID, instanceID, label, kCreateObjectFromNonMainThread);
  if (!object) {
    ErrorString(
        FormatString("Could not produce class with ID %d.\nThis could be caused by a class being stripped from "
                     "the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                     classID));
    return nullptr;
  }
  if (script.pathID != 0 && IsDerivedFrom(classID, kGameBehaviourClassID)) {
    int32_t scriptID = 0;
    {
      // FileIDToInstanceID resolves against m_LoadingFileIndex, and this method may run outside
      // any read, so the index is set for this one call.
      LoadingFileScope loading(m_LoadingFileIndex, fileIndex);
      scriptID = FileIDToInstanceID(script.localFileIndex, script.pathID);
    }
    Object* scriptObject = nullptr;
    // The script may be queued or already registered. If it is in neither place, the binder gets
    // null together with the id.
    if (ActivationEntry* queued = FindQueued(scriptID)) scriptObject = queued->object;
    if (!scriptObject) {
      ObjectRegistryLock objects;
      scriptObject = GetInstanceIDMap() ? GetInstanceIDMap()->Find(scriptID) : nullptr;
    }
    if (g_ScriptBinder) g_ScriptBinder(*object, scriptID, scriptObject);
  }
  return object;
}

// Returns the queued object for the id or makes one. load says that the caller is about to read
// it, so the entry is marked as started and LoadRemainingQueued leaves it alone. With load false
// the object is an unread placeholder that others can point to.
Object* PersistentManager::GetOrProduceQueuedObject(SerializedFile& file, int32_t fileIndex, int64_t pathID,
                                                    int32_t instanceID, bool load, int32_t nextInstanceID) {
  MutexLock lock(m_QueueLock);
  // Ids hash to scattered buckets of a large table: start the next one's fetch now.
  if (nextInstanceID != 0) m_Queue.prefetch(nextInstanceID);
  if (ActivationEntry* entry = FindQueued(instanceID)) {
    if (load && !entry->loadStarted) {
      entry->loadStarted = true;
      --m_UnstartedCount;
    }
    return entry->object;
  }
  // An object whose read failed once isn't made again; a reference to it resolves to null.
  if (!m_DamagedIDs.empty() && m_DamagedIDs.count(instanceID)) return nullptr;
  Object* object = ProduceObject(file, fileIndex, pathID, instanceID);
  if (object) {
    m_Queue.insert(instanceID, ActivationEntry{instanceID, object, false, load});
    if (!load) ++m_UnstartedCount;
  }
  return object;
}

bool PersistentManager::MarkQueuedObjectRead(int32_t instanceID, bool clean) {
  MutexLock lock(m_QueueLock);
  ActivationEntry* entry = FindQueued(instanceID);
  if (!entry) return clean;
  if (!clean) {
    // Left out: never completed, so nothing takes it, and deleted with the next integration.
    if (!entry->damaged) ++m_DamagedQueuedCount;
    entry->damaged = true;
    m_DamagedIDs.insert(instanceID);
    return false;
  }
  // Done before completed is set and under the same lock, so another thread that finds a completed
  // entry finds finished data.
  entry->object->CompleteLoadedData();
  entry->completed = true;
  return true;
}

bool PersistentManager::ReadQueuedObject(SerializedFile& file, int32_t fileIndex, int64_t pathID, Object& object,
                                         bool persistent) {
  bool clean = true;
  {
    // References inside the data are resolved through FileIDToInstanceID, so the index must name
    // this file during the read.
    LoadingFileScope loading(m_LoadingFileIndex, fileIndex);
    clean = file.ReadObject(pathID, persistent, object);
  }
  return MarkQueuedObjectRead(object.GetInstanceID(), clean);
}

void PersistentManager::DiscardDamagedQueued() {
  MutexLock queue(m_QueueLock);
  if (m_DamagedQueuedCount == 0) return;
  // Objects read after a damaged one may hold pointers to it (components, fathers, children):
  // those are cleared first, so the deletion leaves none behind.
  dynamic_array<Object*> all(kMemTempAlloc);
  dynamic_array<Object*> gone(kMemTempAlloc);
  dynamic_array<int32_t> goneIDs(kMemTempAlloc);
  for (const auto& [id, entry] : m_Queue) {
    if (!entry.object) continue;
    all.push_back(entry.object);
    if (entry.damaged) {
      gone.push_back(entry.object);
      goneIDs.push_back(id);
    }
  }
  std::sort(gone.begin(), gone.end());
  UnlinkFromHierarchy(all.data(), all.size(), gone);
  // Erasing inside the walk above would disturb it, so the deletion runs over collected ids. Each
  // entry is erased before its object is destroyed, so the table holds no dead pointer.
  for (int32_t id : goneIDs) {
    ActivationEntry* entry = FindQueued(id);
    if (!entry) continue;
    Object* object = entry->object;
    EraseQueued(*entry);
    // Through the object teardown: a wrapper made for it during the load is told it is gone.
    DestroyObjectLocked(object);
  }
  m_DamagedQueuedCount = 0;
}

// Reads one object into the queue but doesn't register or awaken it. A started entry is returned
// as it is, even if its read is still running, so circular references end here. Null means no
// file, an excluded or missing object, or damaged data.
Object* PersistentManager::ReadObjectByInstanceID(int32_t instanceID) {
  MutexLock lock(m_ManagerLock);
  {
    MutexLock queue(m_QueueLock);
    ActivationEntry* entry = FindQueued(instanceID);
    if (entry && entry->damaged) return nullptr;
    if (entry && entry->loadStarted) return entry->object;
  }
  int32_t fileIndex = -1;
  int64_t pathID = 0;
  if (!LookupInstanceID(instanceID, fileIndex, pathID)) return nullptr;
  SerializedFile* file = GetFileForObject(fileIndex, pathID);
  if (!file) {
    // A reference into a file that exists but cannot be read: the file is named, once.
    ReportUnreadableFile(fileIndex);
    return nullptr;
  }
  Object* object = GetOrProduceQueuedObject(*file, fileIndex, pathID, instanceID, true);
  if (!object) return nullptr;
  return ReadQueuedObject(*file, fileIndex, pathID, *object, true) ? object : nullptr;
}

// Called with m_QueueLock held; both ways out release it.
Object* PersistentManager::TakeCompletedObject(int32_t instanceID) {
  ActivationEntry* entry = FindQueued(instanceID);
  if (!entry || !entry->completed) {
    m_QueueLock.Unlock();
    return nullptr;
  }
  Object* object = entry->object;
  EraseQueued(*entry);
  // Registered before the lock is released, so that the object doesn't vanish from both queue and
  // registry in between. OnLoadComplete runs after the release, so code it calls may take the
  // manager lock without breaking the lock order.
  RegisterObjectLocked(object);
  m_QueueLock.Unlock();
  object->OnLoadComplete(kLoadCompleteAfterFileLoad);
  return object;
}

Object* PersistentManager::LoadObjectGuarded(int32_t instanceID) {
  m_QueueLock.Lock();
  // A completed object is taken without waiting for the manager lock. On a miss the queue lock is
  // already released, which keeps to the order of manager lock before queue lock.
  if (Object* object = TakeCompletedObject(instanceID)) return object;
  MutexLock lock(m_ManagerLock);
  // The manager lock lets the same thread in again, so a load started from inside a read is caught
  // by this index and not by the lock.
  if (m_LoadingFileIndex != -1) {
    ErrorString(
        "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors "
        "of C# "
        "classes may not load objects either eg. EditorGUIUtility.TextContent should be moved to OnEnable. "
        "See "
        "stacktrace.)");
    return nullptr;
  }
  Object* object = ReadObjectByInstanceID(instanceID);
  // A damaged object read nothing usable, but what its read queued is integrated all the same
  // (and the damaged object deleted with it).
  if (object || GetQueuedCount() != 0) IntegrateAllQueued();
  return object;
}

// Gives a reference something to point to without reading it: a live object, a queued one, or a
// new one queued as unstarted. With A and B pointing at each other, reading A makes B unread, and
// reading B later finds A, so neither waits for the other.
Object* PersistentManager::FindOrProduceObject(int32_t instanceID) {
  MutexLock lock(m_ManagerLock);
  // Held across both searches, since TakeCompletedObject moves objects from the queue to the
  // registry under this lock; otherwise one could be missed in both places.
  MutexLock queue(m_QueueLock);
  {
    ObjectRegistryLock objects;
    if (Object* live = GetInstanceIDMap() ? GetInstanceIDMap()->Find(instanceID) : nullptr) return live;
  }
  if (ActivationEntry* entry = FindQueued(instanceID)) return entry->damaged ? nullptr : entry->object;
  if (!m_DamagedIDs.empty() && m_DamagedIDs.count(instanceID)) return nullptr;
  int32_t fileIndex = -1;
  int64_t pathID = 0;
  if (!LookupInstanceID(instanceID, fileIndex, pathID)) return nullptr;
  SerializedFile* file = GetFileForObject(fileIndex, pathID);
  return file ? GetOrProduceQueuedObject(*file, fileIndex, pathID, instanceID, false) : nullptr;
}

// Reads the unread placeholders in rounds, because each read may queue more. If B is waiting and
// refers to C, the first round reads B, the second reads C and the third finds nothing and
// returns.
void PersistentManager::LoadRemainingQueued() {
  dynamic_array<int32_t> pending(kMemTempAlloc);
  pending.reserve(100);
  for (;;) {
    pending.clear();
    {
      MutexLock queue(m_QueueLock);
      // The count spares a whole-file load the walk over its (then all started) entries.
      if (m_UnstartedCount > 0)
        for (const auto& [id, entry] : m_Queue)
          if (!entry.loadStarted) pending.push_back(id);
    }
    if (pending.empty()) return;
    // The ids were copied out because a read may insert into the table and move its entries.
    for (int32_t id : pending) {
      if (ReadObjectByInstanceID(id)) continue;
      // An entry whose file or row went away meanwhile can never be read: drop its unread
      // object instead of retrying forever. (A damaged one stays queued until the
      // integration deletes it.)
      MutexLock queue(m_QueueLock);
      ActivationEntry* entry = FindQueued(id);
      if (entry && !entry->loadStarted) {
        Object* object = entry->object;
        EraseQueued(*entry);
        DeleteObjectWithLabel(object);
      }
    }
  }
}

// Empties the queue: damaged objects are deleted, the rest are registered together, checked and
// then awoken. Registering all before the first awake lets an object find the others by id.
// Objects should have been read before, as the table is cleared whatever their state.
void PersistentManager::AwakeQueuedObjects() {
  AwakeFromLoadQueue awake(kMemTempAlloc);
  {
    MutexLock queue(m_QueueLock);
    DiscardDamagedQueued();
    // Objects come out of the table in hash order. Put in id order first, they are added
    // (and registered and awoken) in the order they were made, which is mostly their order
    // in memory, and the awake queue's buckets arrive sorted.
    dynamic_array<AwakeFromLoadQueueItem> objects(kMemTempAlloc);
    objects.resize_uninitialized(m_Queue.size() + 1);
    using Bucket = decltype(m_Queue)::value_type;
    const size_t gathered = m_Queue.gather(
        objects.data(),
        [](const Bucket& b) {
          return AwakeFromLoadQueueItem{b.second.object, b.first, 0};
        },
        [](const Bucket& b) { return b.second.object != nullptr; });
    objects.resize_uninitialized(gathered);
    // Cleared before anything awakens, so objects queued during the awake calls form a new set
    // that IntegrateAllQueued picks up in its next pass.
    m_Queue.clear();
    m_UnstartedCount = 0;
    AwakeFromLoadQueue::SortByInstanceID(objects);
    awake.Reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
      if (i + AwakeFromLoadQueue::kPrefetchDistance < objects.size())
        __builtin_prefetch(objects[i + AwakeFromLoadQueue::kPrefetchDistance].object);
      awake.Add(*objects[i].object);
    }
  }
  awake.RegisterAll();
  awake.CheckHierarchyConsistency();
  awake.AwakeAllByInstanceID();
  awake.Free();
}

// The manager lock first: the reads of the drain take it, and the lock order is manager
// lock before queue lock.
void PersistentManager::IntegrateAllQueued() {
  MutexLock lock(m_ManagerLock);
  MutexLock queue(m_QueueLock);
  while (!m_Queue.empty()) {
    LoadRemainingQueued();
    AwakeQueuedObjects();
  }
}

// Moves the named objects from the load queue to the caller's awake queue. completed isn't tested,
// so their loads must be finished first. Ids that aren't queued, such as damaged ones just
// discarded, are skipped.
void PersistentManager::TakeQueuedObjectsIntoAwakeQueue(const int32_t* instanceIDs, int32_t count,
                                                        AwakeFromLoadQueue& queue) {
  MutexLock lock(m_QueueLock);
  DiscardDamagedQueued();
  // A negative count becomes 0 here; cast to size_t it would ask for a huge reserve.
  queue.Reserve(size_t(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    ActivationEntry* entry = FindQueued(instanceIDs[i]);
    if (!entry) continue;
    if (entry->object) queue.Add(*entry->object);
    EraseQueued(*entry);
  }
}

// Sets ids that need no load to 0 in place, so positions still match the caller's other arrays:
// {10, 12, 14} with 12 queued and 14 live becomes {10, 0, 0}.
void PersistentManager::FilterAlreadyLoaded(int32_t* instanceIDs, int32_t count) {
  {
    MutexLock queue(m_QueueLock);
    for (int32_t i = 0; i < count; ++i)
      if (FindQueued(instanceIDs[i])) instanceIDs[i] = 0;
  }
  ObjectRegistryLock objects;
  if (InstanceIDMap* map = GetInstanceIDMap())
    for (int32_t i = 0; i < count; ++i)
      if (instanceIDs[i] != 0 && map->Find(instanceIDs[i])) instanceIDs[i] = 0;
}

// Loads the objects and what they refer to into the queue, where they wait for IntegrateAllQueued
// or TakeQueuedObjectsIntoAwakeQueue. Ids without a file or a readable object are skipped, but
// still count as progress steps.
void PersistentManager::LoadObjectsBatch(const int32_t* instanceIDs, int32_t count, LoadProgress* progress) {
  if (count <= 0) return;
  MutexLock lock(m_ManagerLock);
  dynamic_array<int32_t> ids(kMemTempAlloc);
  ids.assign(instanceIDs, instanceIDs + count);
  FilterAlreadyLoaded(ids.data(), count);
  for (int32_t id : ids) {
    if (progress) progress->Step();
    if (id == 0) continue;
    int32_t fileIndex = -1;
    int64_t pathID = 0;
    if (!LookupInstanceID(id, fileIndex, pathID)) continue;
    SerializedFile* file = GetFileForObject(fileIndex, pathID);
    if (!file) continue;
    Object* object = GetOrProduceQueuedObject(*file, fileIndex, pathID, id, true);
    if (!object) continue;
    if (!ReadQueuedObject(*file, fileIndex, pathID, *object, true)) continue;
    if (progress) progress->Notify(object);
  }
  LoadRemainingQueued();
}

// Loads the listed objects of one file, or all it lists when count is negative or pathIDs is null,
// and leaves them queued. It returns 1 only when the file can't be opened; damaged or missing
// objects don't change the 0. instanceIDs, when given, needs room for every listed object.
int32_t PersistentManager::LoadFileCompletely(const std::string& path, const int64_t* pathIDs, int32_t* instanceIDs,
                                              int32_t count, bool contiguous, LoadProgress* progress) {
  MutexLock lock(m_ManagerLock);
  int32_t fileIndex = FindOrCreatePathIndex(path, true);
  FileSlot* slot = OpenFileByIndex(fileIndex);
  if (!slot || !slot->file) return 1;
  SerializedFile& file = *slot->file;

  dynamic_array<int64_t> listed(kMemTempAlloc);
  if (count < 0 || !pathIDs) {
    ListSlotObjects(*slot, listed, nullptr);
    count = int32_t(listed.size());
    pathIDs = listed.data();
    if (progress) progress->total += float(count);
  }
  dynamic_array<int32_t> ids(kMemTempAlloc);
  ids.resize_initialized(size_t(count), 0);

  // One arithmetic range only when every id fits in 32 bits and no path id is negative
  // (which would reach below the range into ids handed out before).
  int64_t largest = 0;
  bool negative = false;
  for (int32_t i = 0; i < count; ++i) {
    largest = std::max(largest, pathIDs[i]);
    negative = negative || pathIDs[i] < 0;
  }
  bool useRange = contiguous && !negative && m_Remapper->BeginContiguousRange(fileIndex, largest);
  if (useRange) {
    // Range ids are two apart: with a start of 1000, path ids 1, 2 and 5 get 1002, 1004 and 1010.
    for (int32_t i = 0; i < count; ++i) ids[size_t(i)] = m_Remapper->GetRangeStart() + int32_t(2 * pathIDs[i]);
  } else {
    for (int32_t i = 0; i < count; ++i) ids[size_t(i)] = m_Remapper->GetOrCreateInstanceID(fileIndex, pathIDs[i]);
    // Ids from the remapper may belong to objects already in memory, which are set to 0 here. The
    // 0 also goes out through instanceIDs.
    FilterAlreadyLoaded(ids.data(), count);
  }
  {
    // Every listed object is about to be queued: the queue grows once instead of doubling
    // (and moving every entry) a dozen times on the way.
    MutexLock queue(m_QueueLock);
    m_Queue.reserve(m_Queue.size() + size_t(count));
  }
  {
    LoadingFileScope loading(m_LoadingFileIndex, fileIndex);
    for (int32_t i = 0; i < count; ++i) {
      if (progress) progress->Step();
      int32_t id = ids[size_t(i)];
      if (id == 0 || !file.HasObject(pathIDs[i])) continue;
      const int32_t ahead = i + int32_t(AwakeFromLoadQueue::kPrefetchDistance);
      // The id used kPrefetchDistance steps later goes along so that its bucket is fetched in
      // time; near the end 0 asks for none.
      const int32_t next = ahead < count ? ids[size_t(ahead)] : 0;
      Object* object = GetOrProduceQueuedObject(file, fileIndex, pathIDs[i], id, true, next);
      if (!object) continue;
      // Objects with range ids are read as not persistent; their range is dropped at the end of
      // this method.
      if (!MarkQueuedObjectRead(id, file.ReadObject(pathIDs[i], !useRange, *object))) continue;
      if (progress) progress->Notify(object);
    }
  }
  if (instanceIDs)
    for (int32_t i = 0; i < count; ++i) instanceIDs[i] = ids[size_t(i)];
  LoadRemainingQueued();
  // Only after LoadRemainingQueued, whose reads look ids up in the remapper; an unread entry whose
  // id finds no file there would be deleted.
  if (useRange) m_Remapper->ClearContiguousRange();
  return 0;
}

int32_t PersistentManager::LoadFileCompletelyAndAwake(const std::string& path) {
  LoadProgress progress;
  int32_t result = LoadFileCompletely(path, nullptr, nullptr, -1, false, &progress);
  AwakeQueuedObjects();
  return result;
}

// Reads the stored data over the existing object, which keeps its instance id and address. It
// needs an id that still maps to a file, so it fails for an object that was made unpersistent.
bool PersistentManager::ReloadFromDisk(Object& object) {
  MutexLock lock(m_ManagerLock);
  int32_t fileIndex = -1;
  int64_t pathID = 0;
  if (!LookupInstanceID(object.GetInstanceID(), fileIndex, pathID)) {
    ErrorStringObject("Trying to reload asset from disk that is not stored on disk", object.GetInstanceID());
    return false;
  }
  SerializedFile* file = GetFileForObject(fileIndex, pathID);
  if (!file) {
    ErrorStringObject("Trying to reload asset but can't find object on disk", object.GetInstanceID());
    return false;
  }
  {
    LoadingFileScope loading(m_LoadingFileIndex, fileIndex);
    file->ReadObject(pathID, true, object);
    object.CompleteLoadedData();
  }
  object.OnLoadComplete(kLoadCompleteAfterFileLoad);
  // The read may have queued objects that the data refers to; they are loaded and awoken before
  // returning.
  IntegrateAllQueued();
  return true;
}

// --- the path table ------------------------------------------------------------------------------

PathNamePersistentManager::PathNamePersistentManager() = default;
PathNamePersistentManager::~PathNamePersistentManager() = default;

int32_t PathNamePersistentManager::FindOrCreatePathIndex(const ExternalFileReference& reference, bool create) {
  return FindOrCreatePathIndex(std::string(reference.path.c_str()), create);
}

// A path's index is its position in m_Paths. Case is ignored and the first spelling is kept:
// "Data/A" and then "data/a" give the same index, with "Data/A" as its path. Without create, an
// unknown path gives -1 and nothing is added.
int32_t PathNamePersistentManager::FindOrCreatePathIndex(const std::string& path, bool create) {
  std::string lower = ToLowerCopy(path);
  auto found = m_IndexOfLowerPath.find(lower);
  if (found != m_IndexOfLowerPath.end()) return found->second;
  if (!create) return -1;
  int32_t index = int32_t(m_Paths.size());
  m_Paths.push_back(path);
  m_IndexOfLowerPath.emplace(std::move(lower), index);
  AddFileSlot();
  return index;
}

std::string PathNamePersistentManager::GetPathForIndex(int32_t index) const {
  // An index out of range gives an empty path, which OpenFileByIndex takes as nothing to open.
  return index >= 0 && size_t(index) < m_Paths.size() ? m_Paths[size_t(index)] : std::string();
}

ExternalFileReference PathNamePersistentManager::GetFileReferenceForIndex(int32_t index) const {
  ExternalFileReference reference;
  reference.path = GetPathForIndex(index).c_str();
  return reference;
}

// --- the global manager --------------------------------------------------------------------------

void CreatePersistentManager() {
  // Further calls do nothing while a manager exists. The new one is also installed as interface
  // and resolver, which DestroyPersistentManager undoes.
  if (g_PersistentManager) return;
  g_PersistentManager = NewWithLabel<PathNamePersistentManager>(kMemManager);
  SetPersistentManagerInterface(g_PersistentManager);
  SetLocalIdentifierResolver(g_PersistentManager);
}

PersistentManager* GetPersistentManager() { return g_PersistentManager; }

void DestroyPersistentManager() {
  if (!g_PersistentManager) return;
  SetPersistentManagerInterface(nullptr);
  if (GetLocalIdentifierResolver() == g_PersistentManager) SetLocalIdentifierResolver(nullptr);
  PersistentManager* manager = g_PersistentManager;
  // Cleared before the delete, so code that runs during the teardown gets null from
  // GetPersistentManager and not a half-destroyed object.
  g_PersistentManager = nullptr;
  DeleteWithLabel(manager, kMemManager);
  DestroyAsyncReadManager();
}
