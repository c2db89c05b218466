// Bundle downloads through the stream loader: a test download hands the archive over in
// chunks from its own connection thread, one chunk a frame, and each frame advances the
// loaders as the player loop does; then web requests download it from the loopback peer.

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Platform/iOS/WWW.h"
#include "Runtime/Platform/iOS/WWWCached.h"
#include "tests/Runtime/AssetBundles/BundleCacheTestSupport.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"
#include "tests/TestSupport/HttpPeer.h"

namespace {
// Stands in for the platform's download: delivers the bytes in chunks on a connection thread
// of its own, the last chunk with the finished flag, as the web request feeds its loader.
class TestDownload {
 public:
  TestDownload(WWWCached& loader, const std::vector<uint8_t>& bytes, size_t chunk)
      : m_Loader(loader), m_Bytes(bytes), m_Chunk(chunk) {}

  /// One chunk, delivered and fed before this returns; false once everything was.
  bool DeliverNextChunk() {
    if (m_Delivered == m_Bytes.size() && m_Finished) return false;
    m_Connection.Run(&DeliverOne, this);
    m_Connection.WaitForExit();
    return true;
  }
  /// Every remaining chunk, on the connection thread, while the caller goes on.
  void StartDeliveringTheRest() { m_Connection.Run(&DeliverRest, this); }
  void Join() { m_Connection.WaitForExit(); }
  size_t ChunkCount() const { return (m_Bytes.size() + m_Chunk - 1) / m_Chunk; }

 private:
  static void* DeliverOne(void* self) {
    static_cast<TestDownload*>(self)->FeedNext();
    return nullptr;
  }
  static void* DeliverRest(void* self) {
    auto* download = static_cast<TestDownload*>(self);
    while (!download->m_Finished) download->FeedNext();
    return nullptr;
  }
  void FeedNext() {
    size_t length = std::min(m_Chunk, m_Bytes.size() - m_Delivered);
    m_Finished = m_Delivered + length == m_Bytes.size();
    m_Loader.Feed(m_Bytes.data() + m_Delivered, length, m_Finished);
    m_Delivered += length;
  }

  WWWCached& m_Loader;
  const std::vector<uint8_t>& m_Bytes;
  size_t m_Chunk;
  size_t m_Delivered = 0;
  bool m_Finished = false;
  Thread m_Connection;
};

// The owner's reference, as the web request holds it.
struct LoaderReference {
  explicit LoaderReference(WWWCached* created) : loader(created) { loader->AddRef(); }
  ~LoaderReference() { Reset(); }
  void Reset() {
    if (loader) loader->Release();
    loader = nullptr;
  }
  WWWCached* operator->() const { return loader; }
  WWWCached& operator*() const { return *loader; }
  WWWCached* loader;
};

class CachedBundleDownload : public BundleCacheTest {
 protected:
  static constexpr const char* kURL = "https://cdn.example/bundles/units.vbundle?session=1";

  CachedBundleDownload() : BundleCacheTest(true) {}
  void SetUp() override {
    BundleCacheTest::SetUp();
    // The bundle "units" in streamed LZMA blocks, with an incompressible resource block.
    std::vector<uint8_t> file = WriteUnitsBundleFile();
    std::vector<uint8_t> resource = RandomBytes(150000, 5);
    ArchiveNodeList nodes(kMemFile);
    nodes.push_back(MakeNode("CAB-units", 0, file.size(), 4));
    nodes.push_back(MakeNode("CAB-units.resS", file.size(), resource.size(), 0));
    m_Archive = BuildArchive({{1, true, file}, {1, true, resource}}, nodes, false);
    m_CRC = uint32_t(crc32(0, m_Archive.dataSpace.data(), uInt(m_Archive.dataSpace.size())));
  }

  // Downloads one chunk a frame; the loader is done one frame after its last chunk.
  void DownloadFrameByFrame(WWWCached& loader, const std::vector<uint8_t>& bytes, size_t chunk) {
    TestDownload download(loader, bytes, chunk);
    size_t frames = 0;
    while (download.DeliverNextChunk()) {
      EXPECT_FALSE(loader.IsDone()) << "not before a frame has seen all the data";
      UpdateCachedWWWRequests();
      ++frames;
    }
    EXPECT_EQ(frames, download.ChunkCount());
    EXPECT_GT(frames, 1u);
    EXPECT_TRUE(loader.IsDone());
  }

  // What the bundle's loading would do once queued: integrated by the preload manager.
  static AssetBundle* Integrate(WWWCached& loader) {
    RunPreloadOperations({loader.GetOperation()});
    return loader.GetOperation()->GetAssetBundle();
  }

  std::string VersionEntryFolder(const Hash128& version) const {
    return EntryFolder(Cache::MakeEntryNameForURL(kURL, version).c_str());
  }

  BuiltArchive m_Archive;
  uint32_t m_CRC = 0;
};
}  // namespace

TEST_F(CachedBundleDownload, ACachedDownloadLandsUnderTheURLsEntryAndLoadsFromThere) {
  const Hash128 version(7, 9);
  LoaderReference loader(WWWCached::Create(kURL, version, m_CRC, true));
  EXPECT_EQ(GetCachedWWWRequestCount(), 1u);
  EXPECT_EQ(std::string(loader->GetOperation()->GetName().c_str()), kURL);
  EXPECT_EQ(loader->GetOperation()->GetRetainCount(), 2);
  loader->SetPriority(3);
  EXPECT_EQ(loader->GetOperation()->GetPriority(), 3);
  EXPECT_EQ(loader->GetExpectedSize(), 0u) << "no header yet";

  DownloadFrameByFrame(*loader, m_Archive.bytes, 16384);
  EXPECT_FALSE(loader->HasFailed()) << loader->GetError();
  EXPECT_EQ(GetCachedWWWRequestCount(), 0u) << "a complete loader leaves the list";
  EXPECT_EQ(loader->GetBytesFed(), m_Archive.bytes.size());
  EXPECT_EQ(loader->GetExpectedSize(), m_Archive.bytes.size());
  EXPECT_TRUE(loader->HasCachePath());
  const std::string entry = VersionEntryFolder(version);
  EXPECT_TRUE(Exists(entry + "/__data"));
  EXPECT_TRUE(Exists(entry + "/__info"));
  EXPECT_EQ(TempFolderCount(), 0u);

  AssetBundle* bundle = Integrate(*loader);
  ASSERT_NE(bundle, nullptr) << loader->GetOperation()->GetErrorMessage();
  EXPECT_TRUE(bundle->m_DataInCache);
  EXPECT_EQ(std::string(bundle->m_DataPath.c_str()), entry);
  auto found = bundle->m_NameLookup.find("tank");
  ASSERT_NE(found, bundle->m_NameLookup.end());
  auto* tank = static_cast<TestTextAsset*>(PPtrDereference(found->second.asset.GetInstanceID()));
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->m_Health, 250);
  UnloadAssetBundleContents(*bundle, true);
}

TEST_F(CachedBundleDownload, TheSameURLAndVersionGoToOneEntryAndAnotherVersionToItsOwn) {
  struct Request {
    const char* url;
    Hash128 version;
    size_t entriesAfter;
  };
  // The query is not part of the name; the version is.
  const Request requests[] = {{kURL, Hash128(7, 9), 1},
                              {"https://cdn.example/bundles/units.vbundle?session=2", Hash128(7, 9), 1},
                              {kURL, Hash128(8, 0), 2}};
  for (const Request& request : requests) {
    LoaderReference loader(WWWCached::Create(request.url, request.version, m_CRC, true));
    DownloadFrameByFrame(*loader, m_Archive.bytes, 65536);
    ASSERT_TRUE(loader->HasCachePath()) << loader->GetError();
    AssetBundle* bundle = Integrate(*loader);
    ASSERT_NE(bundle, nullptr) << loader->GetOperation()->GetErrorMessage();
    EXPECT_EQ(std::string(bundle->m_DataPath.c_str()), VersionEntryFolder(request.version)) << request.url;
    UnloadAssetBundleContents(*bundle, true);
    EXPECT_EQ(GetCachingManager().GetCurrentCache().GetEntries().size(), request.entriesAfter) << request.url;
  }
  EXPECT_EQ(TempFolderCount(), 0u);
}

TEST_F(CachedBundleDownload, AnUncachedDownloadHasNoCachePath) {
  LoaderReference loader(WWWCached::Create(kURL, Hash128(7, 9), 0, false));
  EXPECT_TRUE(loader->GetOperation()->GetCacheEntryName().empty());
  DownloadFrameByFrame(*loader, m_Archive.bytes, 65536);
  EXPECT_FALSE(loader->HasFailed()) << loader->GetError();
  EXPECT_FALSE(loader->HasCachePath());
  EXPECT_EQ(std::string(loader->GetOperation()->GetDataPath().c_str()).rfind("mem:/", 0), 0u);
  EXPECT_TRUE(GetCachingManager().GetCurrentCache().GetEntries().empty());
}

TEST_F(CachedBundleDownload, AFailureEndsTheLoaderAtOnceWithTheOperationsText) {
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"wrong crc", "CRC Mismatch. Provided "},
      {"corrupt", "Failed to decompress data for the AssetBundle 'https://cdn.example/bundles/units.vbundle"},
  };
  for (const Case& c : cases) {
    const bool corrupt = std::string(c.what) == "corrupt";
    std::vector<uint8_t> bytes = m_Archive.bytes;
    if (corrupt)
      for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 256; ++i) bytes[i] ^= 0x5A;
    LoaderReference loader(WWWCached::Create(kURL, Hash128(7, 9), corrupt ? m_CRC : m_CRC ^ 1u, true));
    TestDownload download(*loader, bytes, 16384);
    size_t chunks = 0;
    while (!loader->IsDone() && download.DeliverNextChunk()) ++chunks;
    EXPECT_TRUE(loader->HasFailed()) << c.what;
    if (!corrupt) {
      EXPECT_EQ(chunks, download.ChunkCount()) << "the CRC is known only at the end";
    }
    const std::string error = loader->GetError();
    EXPECT_EQ(error, loader->GetOperation()->GetErrorMessage()) << c.what;
    EXPECT_EQ(error.rfind(c.text, 0), 0u) << c.what << ": " << error;
    EXPECT_FALSE(loader->HasCachePath());
    UpdateCachedWWWRequests();
    EXPECT_EQ(GetCachedWWWRequestCount(), 1u) << "a failed loader stays listed until released";
    loader.Reset();
    EXPECT_EQ(GetCachedWWWRequestCount(), 0u);
    EXPECT_FALSE(Exists(VersionEntryFolder(Hash128(7, 9)))) << c.what;
    EXPECT_EQ(TempFolderCount(), 0u) << c.what;
  }
}

TEST_F(CachedBundleDownload, ReleasingTheLoaderMidDownloadLeavesNothingBehind) {
  LoaderReference loader(WWWCached::Create(kURL, Hash128(7, 9), m_CRC, true));
  AssetBundleLoadFromStreamAsyncOperation* operation = loader->GetOperation();
  operation->Retain();  // to see the loader drop both of its references
  TestDownload download(*loader, m_Archive.bytes, 16384);
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_TRUE(download.DeliverNextChunk());
    UpdateCachedWWWRequests();
  }
  ASSERT_FALSE(loader->IsDone());
  loader.Reset();
  EXPECT_EQ(operation->GetRetainCount(), 1);
  operation->Release();
  EXPECT_EQ(GetCachedWWWRequestCount(), 0u);
  EXPECT_EQ(TempFolderCount(), 0u);
  EXPECT_FALSE(Exists(VersionEntryFolder(Hash128(7, 9))));
  EXPECT_TRUE(GetCachingManager().GetCurrentCache().GetEntries().empty());
}

TEST_F(CachedBundleDownload, WaitingForTheLoaderNeedsNoFrame) {
  LoaderReference loader(WWWCached::Create(kURL, Hash128(7, 9), m_CRC, true));
  TestDownload download(*loader, m_Archive.bytes, 8192);
  download.StartDeliveringTheRest();
  loader->WaitUntilDone();
  EXPECT_TRUE(loader->IsDone());
  EXPECT_FALSE(loader->HasFailed()) << loader->GetError();
  EXPECT_EQ(GetCachedWWWRequestCount(), 0u);
  download.Join();
  EXPECT_TRUE(loader->HasCachePath());
}

namespace {
// The same bundle downloaded by web requests from the loopback peer.
class BundleWebRequest : public CachedBundleDownload {
 protected:
  static void SetUpTestSuite() {
    s_Files = ProcessTempDir() + "peer_files";
    std::filesystem::create_directories(s_Files);
    ASSERT_TRUE(s_Peer.Start(false, s_Files));
  }
  static void TearDownTestSuite() { s_Peer.Stop(); }
  void SetUp() override {
    CachedBundleDownload::SetUp();
    std::ofstream(s_Files + "/units.vbundle", std::ios::binary)
        .write(reinterpret_cast<const char*>(m_Archive.bytes.data()), std::streamsize(m_Archive.bytes.size()));
  }
  static WWW* Download(const std::string& query, bool cached) {
    return WWW::Create(s_Peer.Url("/file/units.vbundle" + query).c_str(), nullptr, 0, {}, false, cached, 7, 9, 0);
  }
  static inline HttpPeer s_Peer;
  static inline std::string s_Files;
};
}  // namespace

TEST_F(BundleWebRequest, AnArchiveDownloadStreamsIntoALoaderAndIsDoneOnlyAtTheNextFrame) {
  WWW* request = Download("?first=20000&pause=100", true);
  while (!request->IsTransferDone()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  WWWCached* loader = request->GetCachedRequest();
  ASSERT_NE(loader, nullptr) << "the first chunk showed the signature";
  EXPECT_FALSE(request->IsDone()) << "not before the frame's update";
  UpdateCachedWWWRequests();
  EXPECT_TRUE(request->IsDone());
  EXPECT_FALSE(loader->HasFailed()) << loader->GetError();
  EXPECT_EQ(loader->GetBytesFed(), m_Archive.bytes.size());
  EXPECT_EQ(request->GetSize(), m_Archive.bytes.size()) << "the body is kept as well";
  EXPECT_TRUE(request->IsCached()) << "committed into the cache";
  EXPECT_EQ(request->GetError(), nullptr);
  AssetBundle* bundle = Integrate(*loader);
  ASSERT_NE(bundle, nullptr) << loader->GetOperation()->GetErrorMessage();
  UnloadAssetBundleContents(*bundle, true);
  request->Release();
  EXPECT_EQ(GetCachedWWWRequestCount(), 0u);
}

TEST_F(BundleWebRequest, AFirstChunkShorterThanTheSignatureNeverGetsALoader) {
  WWW* request = Download("?first=3&pause=200", false);
  request->BlockUntilDone();
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->GetCachedRequest(), nullptr) << "probed once, on the first chunk";
  EXPECT_EQ(request->GetSize(), m_Archive.bytes.size());
  EXPECT_FALSE(request->IsCached());
  request->Release();
}

TEST_F(BundleWebRequest, BlockingUntilDoneNeedsNoFrameAndAReleaseMidDownloadLeavesNothing) {
  WWW* request = Download("?first=20000&pause=50", false);
  request->BlockUntilDone();
  EXPECT_TRUE(request->IsDone());
  ASSERT_NE(request->GetCachedRequest(), nullptr);
  EXPECT_FALSE(request->GetCachedRequest()->HasFailed());
  EXPECT_EQ(GetCachedWWWRequestCount(), 0u);
  request->Release();

  WWW* dropped = Download("?first=20000&pause=300", true);
  while (!dropped->GetCachedRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  dropped->Release();
  EXPECT_EQ(GetCachedWWWRequestCount(), 0u);
  EXPECT_FALSE(Exists(VersionEntryFolder(Hash128(7, 9))));
}
