/*
 * Builds bundle archives in memory and drives the load operations over them, then checks the
 * result code, the error message and what is left in the cache, in memory folders and in the
 * mounted archive. The stream tests take a bundle from MakeBundle, push its bytes through FeedAll
 * and end with FinishData, which is where an archive is committed or refused. The integration
 * tests write the archive to a scratch file, open it with OpenArchive and load it against a fake
 * persistence that records which files were opened and unloaded. The current cache, the
 * compression setting, the persistence and the build hashes are process-wide, so changes to them
 * reach later operations until they are put back.
 */
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "tests/Runtime/AssetBundles/BundleCacheTestSupport.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// Bundle archives made with the real codecs, fed to stream operations in chunks, over a
// download cache in the scratch folder.
class BundleLoading : public BundleCacheTest {
 protected:
  struct Bundle {
    BuiltArchive archive;
    // CRC of the uncompressed bytes of both files in directory order, not of the archive, so it
    // stays the same whichever codec packs them.
    uint32_t crc;
  };
  // One serialized file (and a resource file) in LZMA blocks, streamed or not.
  static Bundle MakeBundle(const char* first = "CAB-0123", int type = 1, bool streamed = true, bool serialized = true) {
    std::vector<uint8_t> file = CompressibleBytes(300000, 3);
    std::vector<uint8_t> resource = RandomBytes(5000, 4);
    ArchiveNodeList nodes(kMemFile);
    // The flag value 4 marks a serialized file; with 0 the directory lists only plain files, which
    // the load operations must refuse.
    nodes.push_back(MakeNode(first, 0, file.size(), serialized ? 4 : 0));
    // The resource starts where the first file ends, so the two directory entries cover the block
    // data without a gap: 0 to 299999, then 300000 to 304999.
    nodes.push_back(MakeNode((std::string(first) + ".resS").c_str(), file.size(), resource.size(), 0));
    std::vector<uint8_t> all = file;
    all.insert(all.end(), resource.begin(), resource.end());
    Bundle bundle;
    bundle.archive = BuildArchive({{type, streamed, file}, {type, streamed, resource}}, nodes, false);
    bundle.crc = uint32_t(crc32(0, all.data(), uInt(all.size())));
    return bundle;
  }

  using Operation = AssetBundleLoadFromStreamAsyncOperation;
  // The creator's two references go when the test is done with the operation.
  using OperationPtr = LoadOperationPtr<Operation>;
  // An empty cacheEntry makes a download that is not cached and goes to a memory folder; a name
  // makes one that is committed to the cache under that name.
  static OperationPtr MakeOperation(const char* cacheEntry, bool threaded = true) {
    return OperationPtr(new Operation("http://host/bundle.vbundle", cacheEntry, threaded));
  }
  // Feeds the bytes in pieces as a download would and stops at the first refused piece. The last
  // piece is shorter where needed: 20 bytes in chunks of 8 go in as 8, 8 and 4. The chunk must not
  // be zero, or the loop would never advance.
  static bool FeedAll(Operation& op, const std::vector<uint8_t>& bytes, size_t chunk, size_t limit = SIZE_MAX) {
    size_t end = std::min(limit, bytes.size());
    // An empty piece ahead of the real data must be accepted and must not count as the end of the
    // stream.
    if (!op.FeedData(nullptr, 0)) return false;
    for (size_t done = 0; done < end; done += chunk)
      if (!op.FeedData(bytes.data() + done, std::min(chunk, end - done))) return false;
    return true;
  }
  // Installs itself as the process-wide bundle persistence when constructed and removes itself
  // when destroyed, so the operations of a test meet this object for as long as the fixture lives.
  FakePersistence persistence;
};
}  // namespace

// Runs the whole path from download to cache entry twice, with and without threading, and expects
// the same result from both.
TEST_F(BundleLoading, CachedDownloadIsConvertedCheckedAndCommittedIntoTheCache) {
  for (bool threaded : {true, false}) {
    Bundle bundle = MakeBundle();
    // Separate entry names keep the second round from replacing the entry of the first, so both
    // are still there for the count at the end.
    const char* entry = threaded ? "entry-threaded" : "entry-inline";
    OperationPtr op = MakeOperation(entry, threaded);
    op->SetExpectedCRC(bundle.crc);
    // The odd chunk size makes headers and blocks straddle the pieces, so the converter has to
    // carry partial input from one call to the next.
    ASSERT_TRUE(FeedAll(*op, bundle.archive.bytes, 7777));
    if (!threaded) {
      EXPECT_EQ(op->GetTotalSize(), bundle.archive.bytes.size());
    }
    ASSERT_TRUE(op->FinishData()) << op->GetErrorMessage();
    EXPECT_EQ(op->GetExpectedCRC(), 0u);  // the converter's CRC matched: no second read

    std::string folder = EntryFolder(entry);
    EXPECT_EQ(std::string(op->GetDataPath().c_str()), folder);
    EXPECT_TRUE(op->IsDataInCache());
    EXPECT_TRUE(Exists(folder + "/__data"));
    EXPECT_EQ(ReadAll(folder + "/__info").substr(0, 3), "-1\n");
    // The __lock file belongs to an entry still held in its working folder; a committed entry must
    // not carry one.
    EXPECT_FALSE(Exists(folder + "/__lock"));
    EXPECT_EQ(TempFolderCount(), 0u);
    // This lock is kept by the cache and not as a file. It outlasts the commit, which is why code
    // that wants to replace the entry calls UnlockEntry first.
    EXPECT_TRUE(GetCachingManager().GetCurrentCache().IsEntryLocked(CoreString(folder.c_str())));

    // The stored archive is LZ4 in 128 KiB blocks and reads back byte for byte.
    ArchiveStorageReader* reader = op->GetArchiveReader();
    ASSERT_NE(reader, nullptr);
    for (const ArchiveBlock& block : reader->GetBlocksInfo().m_Blocks) {
      EXPECT_EQ(block.GetCompression(), kArchiveCompressionLz4);
      EXPECT_LE(block.m_UncompressedSize, AssetBundleLoadFromStreamAsyncOperation::kCacheBlockSize);
    }
    std::vector<uint8_t> back(bundle.archive.dataSpace.size());
    uint64_t count = 0;
    ASSERT_TRUE(reader->OpenFile());  // closed until needed once the archive was checked
    ASSERT_TRUE(reader->Read(0, back.size(), back.data(), &count));
    reader->CloseFile();
    EXPECT_EQ(back, bundle.archive.dataSpace);
  }
  EXPECT_EQ(GetCachingManager().GetCurrentCache().GetEntries().size(), 2u);
}

TEST_F(BundleLoading, UncachedDownloadLivesInAMemoryFolderThatGoesWithTheOperation) {
  Bundle bundle = MakeBundle();
  // Declared outside the block so that the path can still be checked after the operation is gone.
  std::string folder;
  {
    OperationPtr op = MakeOperation("");
    ASSERT_TRUE(FeedAll(*op, bundle.archive.bytes, 50000));
    ASSERT_TRUE(op->FinishData());
    folder = op->GetDataPath().c_str();
    // rfind with position 0 can only match at the start, so this is a prefix test. The folder is
    // named after the first directory entry.
    EXPECT_EQ(folder.rfind("mem:/CAB-0123", 0), 0u) << folder;
    // The 13 characters of the prefix are followed by a suffix of 32, which makes 45 in all.
    EXPECT_EQ(folder.size(), strlen("mem:/CAB-0123") + 32);
    EXPECT_FALSE(op->IsDataInCache());
    EXPECT_TRUE(Exists(folder + "/__data"));
    EXPECT_TRUE(Exists(folder + "/__lock"));  // kept, with its lock, until the operation goes
    EXPECT_FALSE(Exists(folder + "/__info"));
  }
  EXPECT_FALSE(Exists(folder));
  EXPECT_TRUE(GetCachingManager().GetCurrentCache().GetEntries().empty());
}

TEST_F(BundleLoading, NoRoomInTheCacheFallsBackToMemoryWithAWarning) {
  // The limit of 1000 bytes is below the 5000 random bytes of the resource alone, which hardly
  // compress, so the converted archive cannot fit.
  GetCachingManager().SetCurrentCache("Shared", 1000);
  // Indexing may still be running after the cache is switched; waiting makes the free space known
  // before the download asks for it.
  GetCachingManager().GetCurrentCache().WaitForIndex();
  Bundle bundle = MakeBundle();
  LogCapture log;
  OperationPtr op = MakeOperation("entry");
  ASSERT_TRUE(FeedAll(*op, bundle.archive.bytes, 60000));
  ASSERT_TRUE(op->FinishData());
  EXPECT_TRUE(log.Contains("Not enough space in cache to write file."));
  EXPECT_EQ(std::string(op->GetDataPath().c_str()).rfind("mem:/", 0), 0u);
  // The fallback also drops the entry name, so from here on the operation counts as an uncached
  // one.
  EXPECT_TRUE(op->GetCacheEntryName().empty());
  EXPECT_FALSE(Exists(EntryFolder("entry")));
}

// A download that fails, at whatever stage, must leave the committed entry untouched and clean up
// after itself.
TEST_F(BundleLoading, RefusedDownloadsKeepTheEntryTheyWouldReplace) {
  // A good entry first.
  Bundle good = MakeBundle();
  {
    // The scope ends the first operation before the entry is read and before the failing downloads
    // begin.
    OperationPtr op = MakeOperation("entry");
    op->SetExpectedCRC(good.crc);
    ASSERT_TRUE(FeedAll(*op, good.archive.bytes, 65536));
    ASSERT_TRUE(op->FinishData());
  }
  std::string folder = EntryFolder("entry");
  std::string data = ReadAll(folder + "/__data");
  std::string info = ReadAll(folder + "/__info");
  ASSERT_FALSE(data.empty());

  struct Case {
    const char* what;
    int32_t code;
    const char* message;
  };
  // The name of a row selects the damage done to the bundle below and labels the failed
  // expectations. The messages are fragments to be found in the full error text.
  const Case cases[] = {
      {"crc", kAssetBundleLoadInvalidCRC, "CRC Mismatch. Provided 1234, calculated"},
      {"truncated", kAssetBundleLoadDecompressFailed, "Failed to decompress data for the AssetBundle"},
      {"corrupt", kAssetBundleLoadDecompressFailed, "Failed to decompress data for the AssetBundle"},
      {"no serialized file", kAssetBundleLoadNotABundle, "file is not a valid AssetBundle."},
  };
  for (const Case& c : cases) {
    std::string what = c.what;
    // An archive without a serialized file is reported here as not being a bundle;
    // LoadArchiveContents has a code of its own for the same condition.
    Bundle bundle = what == "no serialized file" ? MakeBundle("CAB-0123", 1, true, false) : MakeBundle();
    std::vector<uint8_t> bytes = bundle.archive.bytes;
    if (what == "truncated") bytes.resize(bytes.size() - 1000);
    // XOR with a constant other than zero changes all 64 bytes, so the damage cannot vanish by
    // chance.
    if (what == "corrupt")
      for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= 0x5A;
    OperationPtr op = MakeOperation("entry");
    // The wrong value is given in hexadecimal because the message prints it that way: 0x1234
    // appears as "Provided 1234".
    op->SetExpectedCRC(what == "crc" ? 0x1234 : bundle.crc);
    bool fed = FeedAll(*op, bytes, 9000);
    // Damage may show while feeding or only at the end, so either call may fail. FinishData runs
    // only when all pieces were accepted.
    EXPECT_FALSE(fed && op->FinishData()) << what;
    EXPECT_EQ(op->GetResultCode(), c.code) << what;
    EXPECT_NE(op->GetErrorMessage().find(c.message), std::string::npos) << what << ": " << op->GetErrorMessage();
    EXPECT_EQ(op->GetResultBundle(), 0);
    // Nothing reached the entry; its folder, data and header are as they were.
    EXPECT_EQ(ReadAll(folder + "/__data"), data) << what;
    EXPECT_EQ(ReadAll(folder + "/__info"), info) << what;
    EXPECT_FALSE(op->FeedData(bytes.data(), 10));  // a failed operation takes no more data
    // The working folder lives as long as the operation, so the references have to go before the
    // temporary folders are counted.
    op.reset();
    EXPECT_EQ(TempFolderCount(), 0u) << what;  // its working folder goes with it
  }
}

TEST_F(BundleLoading, AReplacementIsCommittedOverTheOldEntry) {
  Bundle first = MakeBundle();
  // Same contents as the first bundle but packed in another way, so both rounds are written under
  // one entry name from different input.
  Bundle second = MakeBundle("CAB-0123", 2, false);
  for (const Bundle* bundle : {&first, &second}) {
    OperationPtr op = MakeOperation("entry");
    op->SetExpectedCRC(bundle->crc);
    ASSERT_TRUE(FeedAll(*op, bundle->archive.bytes, 30000));
    ASSERT_TRUE(op->FinishData()) << op->GetErrorMessage();
    // The commit leaves the entry locked in the cache; the lock is given up here so that the next
    // round can replace it.
    GetCachingManager().UnlockEntry(op->GetDataPath());
  }
  // The .bak folder next to an entry must not outlive a replacement that succeeded.
  EXPECT_FALSE(Exists(EntryFolder("entry") + ".bak"));
  EXPECT_EQ(GetCachingManager().GetCurrentCache().GetEntries().size(), 1u);
  EXPECT_EQ(TempFolderCount(), 0u);
}

TEST_F(BundleLoading, MakingRoomEvictsOthersButNeverTheEntryBeingReplaced) {
  // Two full entries; the one the download replaces is the least recently used.
  CachingManager& caching = GetCachingManager();
  for (const char* name : {"entry", "other"}) {
    std::string folder = EntryFolder(name);
    ASSERT_TRUE(CreateDirectoryRecursive(CoreString(folder.c_str())));
    WriteAll(folder + "/__data", std::string(2000000, 'x'));
    // The time stamps set the order of eviction: "entry" was last used 200 units ago and "other"
    // 100, so by age alone "entry" would go first.
    caching.WriteInfoFile(CoreString(folder.c_str()), {CoreString("__data")},
                          caching.Now() - (name[0] == 'e' ? 200 : 100));
  }
  // The folders were written directly to disk, behind the cache's back; starting it again makes it
  // index them.
  caching.Init(m_Root.c_str());
  caching.GetCurrentCache().WaitForIndex();
  int64_t used = caching.GetCurrentCache().GetBytesUsed();
  // Two entries of 2000000 bytes fill the cache and leave 1000 bytes free. The bundle holds about
  // 305000 bytes before compression, so evicting one entry is enough.
  caching.SetCurrentCache("Shared", used + 1000);  // full: the download needs room
  caching.GetCurrentCache().WaitForIndex();

  Bundle bundle = MakeBundle();
  OperationPtr op = MakeOperation("entry");
  op->SetExpectedCRC(bundle.crc);
  ASSERT_TRUE(FeedAll(*op, bundle.archive.bytes, 20000));
  ASSERT_TRUE(op->FinishData()) << op->GetErrorMessage();
  EXPECT_TRUE(op->IsDataInCache());
  EXPECT_FALSE(Exists(EntryFolder("other")));                                       // evicted to make room
  EXPECT_NE(ReadAll(EntryFolder("entry") + "/__data"), std::string(2000000, 'x'));  // replaced at commit
  std::vector<CacheEntry> entries = caching.GetCurrentCache().GetEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::string(entries[0].path.c_str()), EntryFolder("entry"));
}

TEST_F(BundleLoading, WithCompressionOffBlocksAreStoredAndStoredInputIsCopied) {
  // The setting belongs to the shared caching manager and not to an operation, so it is switched
  // back on before the last part of the test.
  GetCachingManager().SetCompressNewEntries(false);
  Bundle lzma = MakeBundle();
  Bundle plain = MakeBundle("CAB-0123", 0, false);
  for (const Bundle* bundle : {&lzma, &plain}) {
    OperationPtr op = MakeOperation("");
    op->SetExpectedCRC(bundle->crc);
    ASSERT_TRUE(FeedAll(*op, bundle->archive.bytes, 40000));
    ASSERT_TRUE(op->FinishData()) << op->GetErrorMessage();
    for (const ArchiveBlock& block : op->GetArchiveReader()->GetBlocksInfo().m_Blocks)
      EXPECT_EQ(block.GetCompression(), kArchiveCompressionNone);
    std::string stored = ReadAll(std::string(op->GetDataPath().c_str()) + "/__data");
    // Compared by address, since both bundles carry the same files and the same CRC. Only the
    // stored one is expected to arrive byte for byte; the LZMA one has been unpacked.
    if (bundle == &plain) {
      // Copied unchanged; the CRC was read back from the archive.
      CoreString text;
      ASSERT_TRUE(ReadFileIntoString(text, JoinPath(op->GetDataPath(), "__data").c_str()));
      EXPECT_EQ(std::string(text.c_str(), text.size()),
                std::string(plain.archive.bytes.begin(), plain.archive.bytes.end()));
    }
  }
  GetCachingManager().SetCompressNewEntries(true);
  // Stored blocks suit LZ4 output too, so the archive is copied; one whose CRC does not match
  // is refused when it is read back.
  OperationPtr op = MakeOperation("");
  // Flipping the lowest bit guarantees a value that differs from the real CRC.
  op->SetExpectedCRC(plain.crc ^ 1);
  // Feeding succeeds in spite of the wrong CRC, because a copied archive is only checked when
  // FinishData reads it back.
  ASSERT_TRUE(FeedAll(*op, plain.archive.bytes, 40000));
  EXPECT_FALSE(op->FinishData());
  EXPECT_EQ(op->GetResultCode(), kAssetBundleLoadInvalidCRC);
}

// The mount folder keeps the name up to the first dot for the known prefixes, so
// "BuildPlayer-Level1.sharedAssets" gives "BuildPlayer-Level1". A name without such a prefix, as
// "level0", is mounted at the root.
TEST(BundleMountNames, FirstEntryChoosesTheMountFolder) {
  struct Case {
    const char* first;
    const char* mount;
  } cases[] = {
      {"CAB-0123", "archive:/CAB-0123/"},
      {"CustomAssetBundle-9", "archive:/CustomAssetBundle-9/"},
      {"BuildPlayer-Level1.sharedAssets", "archive:/BuildPlayer-Level1/"},
      {"level0", "archive:/"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(GetArchiveMountPath(CoreString(c.first)).c_str()), c.mount);
}

// Covers the text for a result code and the rule that the first result set on an operation stays.
TEST(BundleResultCodes, MessagesNameTheBundle) {
  EXPECT_EQ(AssetBundleLoadFromAsyncOperation::GetResultMessage(7, "b"),
            "The AssetBundle 'b' can't be loaded because another AssetBundle with the same files is already "
            "loaded.");
  // A code without a text of its own falls back to the internal error message, while 0 means
  // success and gives an empty string.
  EXPECT_EQ(AssetBundleLoadFromAsyncOperation::GetResultMessage(42, "b"),
            "The AssetBundle 'b' can't be loaded because of internal error.");
  EXPECT_EQ(AssetBundleLoadFromAsyncOperation::GetResultMessage(0, "b"), "");

  AssetBundleLoadFromAsyncOperation* op = new AssetBundleLoadFromAsyncOperation("b");
  // A new operation starts with two references, so each raw pointer in this test needs two calls
  // of Release.
  EXPECT_EQ(op->GetRetainCount(), 2);
  op->SetResult(3);
  // The second result is dropped together with its message: the code stays 3 and the text remains
  // the one for 3.
  op->SetResult(9, "ignored");
  EXPECT_EQ(op->GetResultCode(), 3);
  EXPECT_EQ(op->GetErrorMessage(), "Failed to initialize cache for the AssetBundle 'b'.");
  {
    LogCapture log;
    op->LogResult();
    EXPECT_TRUE(log.Contains("Failed to initialize cache for the AssetBundle 'b'."));
  }
  op->Release();
  op->Release();
  AssetBundleLoadFromAsyncOperation* cancelled = new AssetBundleLoadFromAsyncOperation("c");
  // Code 1 is a silent result: LogResult writes nothing for it, unlike the code 3 above.
  cancelled->SetResult(1);
  LogCapture log;
  cancelled->LogResult();
  EXPECT_TRUE(log.Lines().empty());
  cancelled->Release();
  cancelled->Release();
}

namespace {
// Build hashes that answer one fixed hash for one class and one script.
struct FixedHashes : IBuildTypeHashes {
  // Registers itself for the whole process, so it has to exist before the operations that compare
  // hashes and is removed again at the end of its scope.
  FixedHashes() { SetBuildTypeHashes(this); }
  ~FixedHashes() override { SetBuildTypeHashes(nullptr); }
  void FindRuntimeClassHash(int32_t classID, uint8_t (&hash)[16]) override {
    std::memset(hash, 0, 16);
    // Class 21 answers AA in the first byte and zeros after it; other classes answer all zeros. A
    // record made with 0xAA therefore matches and one with 0xAB does not.
    if (classID == 21) hash[0] = 0xAA;
  }
  void FindScriptHash(const uint8_t (&identity)[16], uint8_t (&hash)[16]) override {
    std::memset(hash, 0, 16);
    if (identity[0] == 7) hash[0] = 0xBB;
  }
};

// The base operation over an archive file written to the scratch folder.
class BundleIntegration : public BundleLoading {
 protected:
  using Base = AssetBundleLoadFromAsyncOperation;
  LoadOperationPtr<Base> OpenBase(const Bundle& bundle, const char* file = "bundle") {
    WriteAll(Path(file), std::string(bundle.archive.bytes.begin(), bundle.archive.bytes.end()));
    LoadOperationPtr<Base> op(new Base(file));
    // A plain expectation, because the fatal ASSERT macros can only be used in functions that
    // return void. The operation is handed back even if opening failed.
    EXPECT_EQ(op->OpenArchive(Path(file).c_str(), 0), 0);
    return op;
  }
  // Makes the path known to the fake persistence. A path without an entry in its file map fails to
  // load, so this must come before the contents are loaded.
  void AddFile(const char* path, std::vector<SerializedTypeRecord> types = {}) {
    persistence.files[path].types = std::move(types);
  }
  // Sets only the first byte of the hash and of the script identity, the two bytes that
  // FixedHashes tells apart.
  static SerializedTypeRecord Type(int32_t classID, uint8_t hash, bool script = false, uint8_t identity = 0) {
    SerializedTypeRecord record;
    record.classID = classID;
    record.isScript = script;
    record.scriptIdentity[0] = identity;
    record.typeHash[0] = hash;
    return record;
  }
};
}  // namespace

TEST_F(BundleIntegration, ArchivesNeedingConversionOrFailingTheirCrcAreNotOpened) {
  Bundle streamed = MakeBundle();  // streamed LZMA blocks: must be converted first
  WriteAll(Path("streamed"), std::string(streamed.archive.bytes.begin(), streamed.archive.bytes.end()));
  Base* op = new Base("streamed");
  // OpenArchive has three outcomes here: 0 for an opened archive, 1 for one that must be converted
  // first and leaves no reader, and -1 for a failure.
  EXPECT_EQ(op->OpenArchive(Path("streamed").c_str(), 0), 1);
  EXPECT_EQ(op->GetArchiveReader(), nullptr);
  EXPECT_EQ(op->OpenArchive(Path("missing").c_str(), 0), -1);

  Bundle plain = MakeBundle("CAB-0123", 2, false);
  WriteAll(Path("plain"), std::string(plain.archive.bytes.begin(), plain.archive.bytes.end()));
  // One off the real value, so the archive itself is readable and only the CRC check can fail.
  op->SetExpectedCRC(plain.crc + 1);
  EXPECT_EQ(op->OpenArchive(Path("plain").c_str(), 0), -1);
  EXPECT_EQ(op->GetResultCode(), kAssetBundleLoadInvalidCRC);
  op->Release();
  op->Release();
}

TEST_F(BundleIntegration, TypeHashesOfTheBuildDecide) {
  FixedHashes hashes;
  struct Case {
    std::vector<SerializedTypeRecord> types;
    bool hasTypeTrees;
    const char* failure;  // null: loads
  };
  const Case cases[] = {
      {{Type(21, 0xAA), Type(114, 0xBB, true, 7)}, false, nullptr},
      {{Type(21, 0xAB)}, false, "contains run-time classes of incompatible version"},
      {{Type(21, 0xAA), Type(114, 0xBC, true, 7)}, false, "references scripts that are not compatible"},
      {{Type(21, 0x01)}, true, nullptr},  // files with type trees read through them
  };
  for (const Case& c : cases) {
    Bundle bundle = MakeBundle("CAB-0123", 2, false);
    auto op = OpenBase(bundle);
    op->DisableCompatibilityChecks();  // the new bundle has no stamp: only the hashes would fail...
    AddFile("archive:/CAB-0123/CAB-0123", c.types);
    persistence.files["archive:/CAB-0123/CAB-0123"].hasTypeTrees = c.hasTypeTrees;
    // Starts the record of unloads afresh, so the list compared below holds only what the checked
    // operation did.
    persistence.unloads.clear();
    // ...so the checks stay on for the hashes, through a second operation.
    auto checked = OpenBase(bundle, "bundle2");
    LogCapture log;
    checked->IntegrateOnMainThread();
    // Both kinds of row end with the wrong-version code; only the message tells whether a hash or
    // the runtime stamp was the reason.
    if (!c.failure) {
      EXPECT_EQ(checked->GetResultCode(), kAssetBundleLoadWrongVersion);  // the runtime stamp
      EXPECT_NE(checked->GetErrorMessage().find("not compatible with this newer version"), std::string::npos);
    } else {
      EXPECT_EQ(checked->GetResultCode(), kAssetBundleLoadWrongVersion);
      EXPECT_NE(checked->GetErrorMessage().find(c.failure), std::string::npos) << checked->GetErrorMessage();
      EXPECT_TRUE(log.Contains(c.failure));
    }
    // Either way the files were unloaded and the archive unmounted again.
    EXPECT_EQ(persistence.unloads, (std::vector<std::string>{"archive:/CAB-0123/CAB-0123"}));
    EXPECT_FALSE(Exists("archive:/CAB-0123/CAB-0123"));
    EXPECT_EQ(checked->GetResultBundle(), 0);

    persistence.unloads.clear();
    // The same archive loads now because the failed attempt unmounted it and closed its file. Had
    // the file stayed open, this would end as already loaded.
    ASSERT_TRUE(op->LoadArchiveContents()) << op->GetErrorMessage();
    AssetBundle* loaded = op->GetAssetBundle();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_RuntimeCompatibility, 0u);  // made empty: no bundle object in the file
    EXPECT_TRUE(Exists("archive:/CAB-0123/CAB-0123.resS"));
    // Unloading the contents also takes the mounted archive away, which the vanished resource file
    // shows.
    UnloadAssetBundleContents(*loaded, true);
    EXPECT_FALSE(Exists("archive:/CAB-0123/CAB-0123.resS"));
  }
}

TEST_F(BundleIntegration, FailuresBeforeLoadingEndWithTheirCodes) {
  // No serialized file in the directory.
  auto none = OpenBase(MakeBundle("level9", 2, false, false), "none");
  EXPECT_FALSE(none->LoadArchiveContents());
  EXPECT_EQ(none->GetResultCode(), kAssetBundleLoadNoSerializedData);

  // A file that fails to load.
  auto broken = OpenBase(MakeBundle("level9", 2, false), "broken");
  // Indexing the map creates the entry, so the file is known but refuses to load.
  persistence.files["archive:/level9"].failsToLoad = true;
  EXPECT_FALSE(broken->LoadArchiveContents());
  EXPECT_EQ(broken->GetResultCode(), kAssetBundleLoadWrongVersion);
  // A file that cannot be loaded is reported with the wrong-version text, not with one of its own.
  EXPECT_EQ(broken->GetErrorMessage(), AssetBundleLoadFromAsyncOperation::GetResultMessage(6, "broken"));
  // The fake counts Lock up and Unlock down, so zero shows that the failing path released the
  // persistence lock as often as it took it.
  EXPECT_EQ(persistence.lockDepth, 0);

  // Files of the archive already open: code 7, nothing mounted.
  auto twice = OpenBase(MakeBundle("CAB-0123", 2, false), "twice");
  // Puts the path in the open set as if another bundle had loaded it; the test needs no second
  // bundle for that.
  persistence.open.insert("archive:/CAB-0123/CAB-0123");
  EXPECT_FALSE(twice->LoadArchiveContents());
  EXPECT_EQ(twice->GetResultCode(), kAssetBundleLoadAlreadyLoaded);
  EXPECT_FALSE(Exists("archive:/CAB-0123/CAB-0123.resS"));
  EXPECT_EQ(persistence.lockDepth, 0);

  // A code set earlier: the reader goes and nothing more happens.
  auto earlier = OpenBase(MakeBundle("CAB-0123", 2, false), "earlier");
  // The reader was opened successfully, so it is the earlier code alone that stops the load and
  // drops the reader.
  earlier->SetResult(kAssetBundleLoadCacheFailed);
  EXPECT_FALSE(earlier->LoadArchiveContents());
  EXPECT_EQ(earlier->GetArchiveReader(), nullptr);
}
