#pragma once
// What asset bundles ask of the persistent manager and the build settings. The persistent
// manager installs its side when it is created (and clears it when destroyed); without one,
// nothing is known about stored objects and no bundle file can be opened.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"

/// One type record of a serialized file, as the type-hash check reads it.
struct SerializedTypeRecord {
  int32_t classID = 0;
  bool isScript = false;            // the key's bit 31: a script type
  uint8_t scriptIdentity[16] = {};  // for a script type
  uint8_t typeHash[16] = {};
};

class IAssetBundlePersistence {
 public:
  virtual ~IAssetBundlePersistence();

  // --- objects -----------------------------------------------------------------------------------
  /// The class id stored for an instance id in its file, without loading it; -1 when unknown.
  virtual int32_t GetSerializedClassID(int32_t instanceID) = 0;
  /// The file index and path id of a persistent instance id; false (and -1, 0) otherwise.
  virtual bool LookupInstanceID(int32_t instanceID, int32_t& fileIndex, int64_t& pathID) = 0;

  // --- files of a bundle -------------------------------------------------------------------------
  /// The persistent manager's lock, held across the already-loaded check and the loads.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual bool IsFileOpen(const CoreString& path) = 0;
  /// Opens the serialized file at a path (name and file alike), the whole entry.
  virtual bool LoadExternalStream(const CoreString& path) = 0;
  virtual void UnloadFile(const CoreString& path) = 0;
  /// Whether the open file stores type trees (its objects are then read through them).
  virtual bool FileHasTypeTrees(const CoreString& path) = 0;
  /// The file's type records in key order.
  virtual std::vector<SerializedTypeRecord> GetTypeRecords(const CoreString& path) = 0;
  /// The class id of an object of the file; -1 when the file has none at that path id.
  virtual int32_t GetSerializedClassIDForPath(const CoreString& path, int64_t pathID) = 0;
  virtual int32_t InstanceIDFromPathAndLocalID(const CoreString& path, int64_t pathID) = 0;
  /// The instance ids of the file's objects that are in memory.
  virtual std::vector<int32_t> CollectLoadedObjectsOfFile(const CoreString& path) = 0;
  /// Drops the file's instance-id mappings (loaded objects stay, without a file).
  virtual void ForgetFileInstanceIDs(const CoreString& path) = 0;
};

void SetAssetBundlePersistence(IAssetBundlePersistence* persistence);
IAssetBundlePersistence* GetAssetBundlePersistence();

/// The type hashes the build stored, per class id and per script identity.
class IBuildTypeHashes {
 public:
  virtual ~IBuildTypeHashes();
  /// All zero when absent.
  virtual void FindRuntimeClassHash(int32_t classID, uint8_t (&hash)[16]) = 0;
  virtual void FindScriptHash(const uint8_t (&identity)[16], uint8_t (&hash)[16]) = 0;
};

void SetBuildTypeHashes(IBuildTypeHashes* hashes);
IBuildTypeHashes* GetBuildTypeHashes();
