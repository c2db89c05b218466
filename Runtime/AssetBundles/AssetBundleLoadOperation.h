#pragma once
// The operations that turn bundle data into a loaded AssetBundle. The base opens an archive
// that can be read in place, checks its CRC when one is expected, mounts it, loads its
// serialized files, checks their types against this build and finds (or makes) the bundle
// object. The stream operation receives the bundle as a download: the archive converter
// rewrites it chunk by chunk into a readable archive, in a download-cache entry when the
// request caches and the cache has room, else in a memory folder, and then the base's steps
// run. Both do all their loading in the main-thread integration.
//
// A cached download is written into a working folder under the cache's "Temp" folder (its
// "__lock" held while written) and only moved over an existing entry once it is converted,
// CRC-checked and has its "__info": a failed download never costs the entry it replaces.
//
// Bundles are untrusted: every size is bounded by the archive reader, preload ranges by the
// bundle object, and a CRC mismatch or a damaged archive ends the load with its result code.

#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/ArchiveStorageConverter.h"
#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Files/FileHandle.h"

class ArchiveStorageReader;
class AssetBundle;

enum AssetBundleLoadResult : int32_t {
  kAssetBundleLoadOK = 0,
  kAssetBundleLoadCancelled = 1,
  kAssetBundleLoadInvalidCRC = 2,
  kAssetBundleLoadCacheFailed = 3,
  kAssetBundleLoadNotABundle = 4,
  kAssetBundleLoadNoSerializedData = 5,
  kAssetBundleLoadWrongVersion = 6,
  kAssetBundleLoadAlreadyLoaded = 7,
  kAssetBundleLoadReadFailed = 8,
  kAssetBundleLoadDecompressFailed = 9,
};

class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation {
 public:
  /// Starts with two references, both the creator's.
  explicit AssetBundleLoadFromAsyncOperation(const char* name);
  ~AssetBundleLoadFromAsyncOperation() override;

  bool GetAllowSceneActivation() const override { return true; }
  void SetAllowSceneActivation(bool) override {}
  void Perform() override {}
  bool IntegrateTimeSliced(int32_t) override { return true; }
  /// LoadArchiveContents, then the result logged when it failed.
  void IntegrateOnMainThread() override;
  bool MustCompleteNextFrame() const override { return false; }
  bool CanPerformWhileIntegrating() const override { return true; }

  /// The first non-zero code sticks; a null text stands for the code's own message.
  void SetResult(int32_t code, const char* text = nullptr);
  int32_t GetResultCode() const { return m_ResultCode.load(std::memory_order_seq_cst); }
  std::string GetErrorMessage();
  /// Logs the message as an error for codes other than 0 and 1.
  void LogResult();
  /// The message of a code for a bundle name.
  static std::string GetResultMessage(int32_t code, const char* name);

  /// 0: the archive is open and checked; 1: it must be converted first; -1: it failed.
  int OpenArchive(const char* path, uint64_t offset);
  bool CheckArchiveCRC();
  bool LoadArchiveContents();
  bool CreateOrFindBundle(const CoreString& firstSerializedPath);

  /// The loaded bundle's instance id, 0 until success.
  int32_t GetResultBundle() const { return m_ResultBundle.load(std::memory_order_seq_cst); }
  AssetBundle* GetAssetBundle() const;
  void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
  uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
  void DisableCompatibilityChecks() { m_CompatibilityChecks = false; }
  bool AreCompatibilityChecksEnabled() const { return m_CompatibilityChecks; }
  const CoreString& GetName() const { return m_Name; }
  const CoreString& GetDataPath() const { return m_DataPath; }
  bool IsDataInCache() const { return m_DataInCache; }
  ArchiveStorageReader* GetArchiveReader() const { return m_ArchiveReader; }

 protected:
  void DestroyArchiveReader();

  CoreString m_DataPath;
  bool m_DataInCache = false;
  ArchiveStorageReader* m_ArchiveReader = nullptr;
  std::atomic<int32_t> m_ResultBundle{0};
  uint32_t m_ExpectedCRC = 0;
  std::atomic<int32_t> m_ResultCode{0};
  std::string m_ResultMessage;
  Mutex m_MessageMutex;
  CoreString m_Name;
  bool m_CompatibilityChecks = true;
};

class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation,
                                                public IArchiveStorageConverterListener {
 public:
  static constexpr uint32_t kCacheBlockSize = 131072;

  /// An empty cache entry name stores the converted archive in memory.
  AssetBundleLoadFromStreamAsyncOperation(const char* name, const char* cacheEntryName, bool threadedConversion);
  ~AssetBundleLoadFromStreamAsyncOperation() override;

  float GetProgress() const override;
  void SetPriority(int32_t priority) override;

  /// One received chunk (the first call makes the converter, even for no bytes).
  bool FeedData(const void* bytes, uint64_t length);
  /// The end of the stream: conversion finished, CRC compared, output committed, archive open.
  bool FinishData();
  /// The archive size the stream's header announced, 0 until it was read.
  uint64_t GetTotalSize() const;

  bool OnArchiveHeader(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
  bool OnArchiveDirectory(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

  bool OnOutputNeeded(ArchiveStorageConverter& converter);
  bool OnDirectoryRead(ArchiveStorageConverter& converter);
  bool PrepareCacheFolder(const ArchiveStorageConverter& converter);
  bool PrepareMemoryFolder(const ArchiveStorageConverter& converter);
  CoreString MakeMemoryFolderPath(const ArchiveStorageConverter& converter);
  bool CommitToCache();
  bool CompleteConversion();

  const CoreString& GetCacheEntryName() const { return m_CacheEntryName; }

 private:
  void DeleteConverter();

  // The converter is made and deleted by the feeding thread; the progress, priority and size
  // queries of other threads read it under this lock.
  mutable Mutex m_ConverterMutex;
  ArchiveStorageConverter* m_Converter = nullptr;
  uint64_t m_TotalSize = 0;  // the converter's, kept when it goes
  FileHandle m_LockFile;
  CoreString m_CacheEntryName;
  bool m_ThreadedConversion;
  // The data path is a working folder of the cache not committed yet: deleted with the
  // operation, so that a cancelled or refused download leaves nothing behind.
  bool m_InWorkingFolder = false;
};

/// The folder under "archive:/" of an archive whose first entry has this path.
CoreString GetArchiveMountFolderName(const CoreString& firstEntryPath);
CoreString GetArchiveMountPath(const CoreString& firstEntryPath);
/// Compatibility checks; on failure the text says why.
bool CheckRuntimeCompatibility(const AssetBundle& bundle, const char* name, std::string& text);
bool CheckTypeHashes(const CoreString& serializedFilePath, const char* name, std::string& text);
/// Unloads the serialized files of the paths, loaded or not.
void UnloadSerializedFiles(const std::vector<CoreString>& paths);
/// Tears a loaded bundle down: unregistered, its files unloaded (with their objects when
/// asked), the archive unmounted and released, its data folder handed back or deleted, the
/// object destroyed.
void UnloadAssetBundleContents(AssetBundle& bundle, bool unloadAllObjects);
