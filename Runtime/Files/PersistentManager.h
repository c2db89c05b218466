#pragma once
// The persistent manager: the one record of every serialized-file path in use, of which files
// are open, and of which instance id stands for which object inside which file. It loads
// objects out of those files.
//
// Files and paths
//   Every path gets a small file index (case-insensitive, never reused); files open on demand
//   and close again (UnloadFile, UnloadUnusedSerializedFiles) while their instance ids stay,
//   so a reopened file gives its objects the same ids. Each file's externals are mapped
//   between the local file ids its references use and the global file indices.
//
// Instance ids
//   Persistent ids are positive and even, handed out by the InstanceIDRemapper; a file loaded
//   as a whole may instead use one arithmetic range (start + 2 x path id), only when the whole
//   range fits in 32 bits. While an object is read, the references it stores as (file id, path
//   id) are turned into instance ids relative to the file being read.
//
// Loading
//   An object is produced (created empty by class id, not yet registered), its data read, and
//   then integrated (registered in the instance-id map and woken in class order). Between the
//   steps it waits in the activation queue. A reference dereferenced while an object is being
//   read on the same thread is refused ("Recursive Serialization is not supported..."); the
//   loading thread resolves references with FindOrProduceObject instead, which queues the
//   object unread, and every load drains the queue before anything wakes.
//
// Threads and locks
//   The manager lock guards files, paths, index maps, remaps, the remapper and the loading file
//   index; the activation-queue lock guards the queue; the stream-set lock the set of external
//   streams. Order: manager lock, then queue lock, then the object lock; all are recursive.
//   The main thread and the loading thread ("VeltoPreload") both load; the loading thread
//   leaves what it loads queued for the main thread to integrate. SetPathRemap and ResolvePath
//   take no lock: remaps are set during start-up.
//
// Bad files never crash the process: a file that fails to open keeps its result for
// GetLoadErrorText and yields no objects.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"

class AwakeFromLoadQueue;
class InstanceIDRemapper;
class Object;

/// One path's file: the open file or null, the path ids excluded from loads (created on first
/// use), and the result of the last open (0, 1 or -1).
struct FileSlot {
  SerializedFile* file = nullptr;
  dynamic_array<int64_t>* excluded = nullptr;
  int32_t openResult = 0;
  /// Why the file failed to open (the reader's reason), empty otherwise.
  std::string failureReason;
  /// The failed open was logged.
  bool errorReported = false;
  /// The file failed to open: later uses keep the failure instead of reading it again (and
  /// logging its reader's errors again) until the file is unloaded.
  bool openFailed = false;
};

/// Small map from int32 to int32, a sorted vector of pairs.
class FileIndexMap {
 public:
  /// The value of the key, or -1.
  int32_t Find(int32_t key) const;
  void Set(int32_t key, int32_t value);
  void Clear() { m_Pairs.clear(); }
  size_t Size() const { return m_Pairs.size(); }

 private:
  std::vector<std::pair<int32_t, int32_t>> m_Pairs;
};

struct ActivationEntry {
  int32_t instanceID = 0;
  Object* object = nullptr;
  /// The object's data were read.
  bool completed = false;
  bool loadStarted = false;
  /// The read did not consume the object's stored size: it is left out of the load.
  bool damaged = false;
};

/// Called after each object of a batch was read.
using LoadProgressCallback = void (*)(Object* object, void* userData);

/// Progress of a batch, supplied by its caller.
struct LoadProgress {
  float* output = nullptr;
  float scale = 1.0f;
  float total = 0.0f;
  float current = 0.0f;
  dynamic_array<std::pair<LoadProgressCallback, void*>> callbacks{kMemTempAlloc};

  /// One object further: current grows by 1 (up to total), the output gets current x scale / total.
  void Step();
  void Notify(Object* object) const;
};

/// Binds a behaviour produced from a file to its script: the script's instance id, and the
/// script object when it is already loaded or queued (else null). Installed by the scripting
/// host; without it behaviours are produced unbound.
using BehaviourScriptBinder = void (*)(Object& behaviour, int32_t scriptInstanceID, Object* script);
void SetBehaviourScriptBinder(BehaviourScriptBinder binder);

class PersistentManager : public IPersistentManager, public LocalIdentifierResolver {
 public:
  PersistentManager();
  ~PersistentManager() override;

  // --- paths (implemented by PathNamePersistentManager) ------------------------------------------
  /// The index of the reference's path; with create, a new path gets the next index. -1 otherwise.
  virtual int32_t FindOrCreatePathIndex(const ExternalFileReference& reference, bool create) = 0;
  virtual int32_t FindOrCreatePathIndex(const std::string& path, bool create) = 0;
  /// The path as first given; empty for an unknown index.
  virtual std::string GetPathForIndex(int32_t index) const = 0;
  /// The path with type 0 and a zero GUID.
  virtual ExternalFileReference GetFileReferenceForIndex(int32_t index) const = 0;

  // --- files -------------------------------------------------------------------------------------
  /// With an empty target removes the path's remap; otherwise adds one unless it has one.
  void SetPathRemap(const std::string& from, const std::string& to);
  /// The remap target of the path, else its absolute form.
  std::string ResolvePath(const std::string& path) const;
  /// The index's slot, with its file opened when it exists; null for an unknown index.
  FileSlot* OpenFileByIndex(int32_t index);
  /// The open file of a path (index created when new); null when it cannot be opened.
  SerializedFile* GetFileForPath(const std::string& path);
  /// The file when it opens, has the path id and does not exclude it.
  SerializedFile* GetFileForObject(int32_t fileIndex, int64_t pathID);
  bool IsFileOpen(const std::string& path);
  bool IsExternalStreamLoaded(const std::string& path);
  /// Opens a serialized file stored at an offset of another file under the given path.
  bool LoadExternalStream(const std::string& path, const std::string& fileToOpen, uint32_t options, uint32_t offset,
                          int64_t length);
  /// Closes the path's file; its instance ids stay.
  void UnloadFile(const std::string& path, bool freeExcluded);
  /// Closes every open file that is not an external stream and has no excluded objects.
  void UnloadUnusedSerializedFiles();
  /// The message for a failed open of the path, or "".
  std::string GetLoadErrorText(const std::string& path);
  /// The message with the reader's reason for the damage, the first time it is asked (and
  /// not yet logged by a reference into the file); "" otherwise. For logging.
  std::string TakeLoadErrorReport(const std::string& path);
  /// Logs the failed open of the file once.
  void ReportUnreadableFile(int32_t fileIndex);
  /// The file's objects of registered classes minus its excluded ones, in table order.
  void ListFileObjects(const std::string& path, dynamic_array<int64_t>& pathIDs);
  void ListFileObjectsAndClasses(const std::string& path, dynamic_array<int64_t>& pathIDs,
                                 dynamic_array<int32_t>& classIDs);
  /// The manager lock, for a caller that runs several operations as one step.
  void Lock() { m_ManagerLock.Lock(); }
  void Unlock() { m_ManagerLock.Unlock(); }
  Mutex& GetActivationQueueLock() { return m_QueueLock; }

  // --- instance ids ------------------------------------------------------------------------------
  /// (file index, path id) of a persistent id; false and (-1, 0) otherwise.
  bool LookupInstanceID(int32_t instanceID, int32_t& fileIndex, int64_t& pathID);
  /// The id of (path, path id), handed out when new; the path's index is created when new.
  int32_t InstanceIDFromPathAndLocalID(const std::string& path, int64_t pathID);
  /// The class id stored for the object in its file; -1 when not persistent or absent.
  int32_t GetSerializedClassID(int32_t instanceID);
  int32_t GetSerializedClassIDForPath(const std::string& path, int64_t pathID);
  bool IsObjectAvailable(int32_t instanceID) override;
  /// For references read from the file being loaded: (file id, path id) to an instance id.
  int32_t FileIDToInstanceID(int32_t fileID, int64_t pathID);
  /// For references written to the file set by SetWritingFileIndex; (0, 0) without one.
  LocalIdentifier InstanceIDToFileID(int32_t instanceID);
  /// The file (by index) whose references InstanceIDToFileID answers for; -1 for none.
  void SetWritingFileIndex(int32_t fileIndex) { m_WritingFileIndex = fileIndex; }
  void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override;
  /// Drops every id mapping of the path's file; false when the path has no index.
  bool ForgetFileInstanceIDs(const std::string& path);
  void CollectLoadedObjectsOfFile(const std::string& path, std::set<int32_t>& out);
  /// Raises the persistent ids to above 10000 and the run-time ids to below -10000.
  void ReserveInstanceIDs();
  InstanceIDRemapper& GetRemapper() { return *m_Remapper; }

  // --- loading -----------------------------------------------------------------------------------
  /// The load behind a reference dereference: a completed queued object, else a read and a
  /// drain of the queue. Refused while an object is being read on this thread.
  Object* LoadObjectGuarded(int32_t instanceID) override;
  /// Reads the objects into the activation queue, skipping ids already live or queued.
  void LoadObjectsBatch(const int32_t* instanceIDs, int32_t count, LoadProgress* progress);
  /// Reads the file's objects (all of them with count -1) into the queue. With contiguous, ids
  /// come from one arithmetic range when it fits in 32 bits (objects then not persistent).
  /// `instanceIDs`, when given, receives the ids. 1 when the path gives no file, else 0.
  int32_t LoadFileCompletely(const std::string& path, const int64_t* pathIDs, int32_t* instanceIDs, int32_t count,
                             bool contiguous, LoadProgress* progress);
  /// Every object of the file, then integrates the queue once.
  int32_t LoadFileCompletelyAndAwake(const std::string& path);
  /// Reads the object's data again from its file.
  bool ReloadFromDisk(Object& object);
  /// The live object, else the queued one, else a new object queued unread; null without one.
  Object* FindOrProduceObject(int32_t instanceID) override;
  Object* GetQueuedObject(int32_t instanceID);
  Object* GetQueuedObjectIfCompleted(int32_t instanceID) override;
  /// Reads and integrates until the queue is empty.
  void IntegrateAllQueued();
  /// Integrates everything queued once.
  void AwakeQueuedObjects();
  /// Moves the given queued objects into the caller's awake queue.
  void TakeQueuedObjectsIntoAwakeQueue(const int32_t* instanceIDs, int32_t count, AwakeFromLoadQueue& queue);
  void CollectQueuedInstanceIDs(std::set<int32_t>& out);
  /// Produces (or finds) the object's entry and reads its data, leaving it queued.
  Object* ReadObjectByInstanceID(int32_t instanceID);
  /// Called with the queue lock held, which it always releases: a completed queued object is
  /// registered and woken (mode 3) and returned; otherwise null.
  Object* TakeCompletedObject(int32_t instanceID);
  size_t GetQueuedCount();
  int32_t GetLoadingFileIndex() const { return m_LoadingFileIndex; }

  // LocalIdentifierResolver: references of the files being read and written.
  LocalIdentifier InstanceIDToLocalIdentifier(int32_t instanceID) override { return InstanceIDToFileID(instanceID); }
  int32_t LocalIdentifierToInstanceID(const LocalIdentifier& identifier) override {
    return FileIDToInstanceID(identifier.fileID, identifier.pathID);
  }

 protected:
  /// Appends the slot and index maps of a new path index.
  void AddFileSlot();

 private:
  /// Opens the slot's file and registers its externals; on failure the slot keeps the result
  /// and no file.
  bool OpenSlotFile(int32_t index, const char* path, ResourceImage* const images[3], uint32_t options, uint32_t offset,
                    int64_t length);
  void RegisterExternals(int32_t index);
  void CloseSlot(int32_t index, bool freeExcluded);
  bool IsExcluded(const FileSlot& slot, int64_t pathID) const;
  /// Appends the open slot's listed objects (and, when given, their class ids).
  void ListSlotObjects(const FileSlot& slot, dynamic_array<int64_t>& pathIDs, dynamic_array<int32_t>* classIDs) const;
  ActivationEntry* FindQueued(int32_t instanceID);
  /// Erases a queued entry, keeping the count of entries whose load has not started.
  void EraseQueued(const ActivationEntry& entry);
  /// The queued object of the id, produced and queued when absent; marked load-started with load.
  /// `nextInstanceID`, when not 0, is an id the caller asks for a few calls later: its bucket
  /// is fetched meanwhile.
  Object* GetOrProduceQueuedObject(SerializedFile& file, int32_t fileIndex, int64_t pathID, int32_t instanceID,
                                   bool load, int32_t nextInstanceID = 0);
  Object* ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t pathID, int32_t instanceID);
  /// Completes the entry's object after a clean read; a damaged one is marked and never
  /// completed. False for a damaged read.
  bool MarkQueuedObjectRead(int32_t instanceID, bool clean);
  bool ReadQueuedObject(SerializedFile& file, int32_t fileIndex, int64_t pathID, Object& object, bool persistent);
  /// Under the queue lock: unlinks the damaged entries' objects from the rest of the queue,
  /// then erases and deletes them.
  void DiscardDamagedQueued();
  void LoadRemainingQueued();
  void FilterAlreadyLoaded(int32_t* instanceIDs, int32_t count);

  struct ActivationHash {
    size_t operator()(int32_t id) const { return HashInstanceID(id); }
  };

  std::deque<FileSlot> m_Slots;
  std::deque<FileIndexMap> m_GlobalToLocal;
  std::deque<FileIndexMap> m_LocalToGlobal;
  InstanceIDRemapper* m_Remapper = nullptr;
  std::vector<std::pair<std::string, std::string>> m_PathRemaps;
  std::set<std::string> m_ExternalStreams;
  int32_t m_LoadingFileIndex = -1;
  int32_t m_WritingFileIndex = -1;
  Mutex m_ManagerLock;
  Mutex m_QueueLock;
  Mutex m_StreamSetLock;
  hash_map<int32_t, ActivationEntry, ActivationHash> m_Queue;
  /// Queued entries whose load has not started, under the queue lock.
  size_t m_UnstartedCount = 0;
  /// Queued entries marked damaged, under the queue lock.
  size_t m_DamagedQueuedCount = 0;
  /// Ids whose stored object was damaged: never produced again, so references to them stay
  /// null instead of reading the same damage again.
  std::set<int32_t> m_DamagedIDs;
};

/// The only implementation: paths looked up ASCII case-insensitively, kept as first given.
class PathNamePersistentManager : public PersistentManager {
 public:
  PathNamePersistentManager();
  ~PathNamePersistentManager() override;
  int32_t FindOrCreatePathIndex(const ExternalFileReference& reference, bool create) override;
  int32_t FindOrCreatePathIndex(const std::string& path, bool create) override;
  std::string GetPathForIndex(int32_t index) const override;
  ExternalFileReference GetFileReferenceForIndex(int32_t index) const override;

 private:
  std::map<std::string, int32_t> m_IndexOfLowerPath;
  std::vector<std::string> m_Paths;
};

/// Creates the manager and makes it the global one (and the object model's loader and the
/// transfers' reference resolver); registers the safe-read conversions.
void CreatePersistentManager();
/// The global manager, or null.
PersistentManager* GetPersistentManager();
/// Destroys the manager, then the asynchronous read manager.
void DestroyPersistentManager();
