// The player program with analytics on in test mode, against the loopback peer as collector and
// configuration service: the run-on-load start posts the session-start batch under the session
// header, the application's pause writes the open block out (sent by that run or the next), and
// the configuration's ETag comes back with the next run's request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Runtime/Networking/Cloud/CloudPeerSupport.h"
#include "tests/TestSupport/HttpPeer.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace {

/// The logged requests of exactly that path, in arrival order.
std::vector<PeerRequest> Logged(const HttpPeer& peer, const std::string& path) {
  std::vector<PeerRequest> requests;
  for (const PeerRequest& request : PeerRequests(peer, path))
    if (request.path == path) requests.push_back(request);
  return requests;
}

/// Whether the collector got an event of that type, checking every batch's header on the way.
bool Collected(const HttpPeer& peer, const std::string& userId, const char* type) {
  bool found = false;
  for (const PeerRequest& post : Logged(peer, "/ok?collector")) {
    EXPECT_EQ(post.method, "POST");
    const nlohmann::json body = nlohmann::json::parse(post.body);
    EXPECT_EQ(body["header"]["appid"], "player-analytics");
    EXPECT_EQ(body["header"]["userid"], userId);
    EXPECT_EQ(body["header"]["platform"], "ios");
    for (const auto& event : body["events"]) found = found || event["type"] == type;
  }
  return found;
}

}  // namespace

TEST(AnalyticsPlayerRun, AHeadlessRunPostsTheSessionStartBatchAndTheNextRunSendsTheETagBack) {
  const std::string root = ProcessTempDir() + "analytics-run";
  std::filesystem::remove_all(root);
  const std::string files = root + "/files", data = root + "/app/Data", documents = root + "/documents";
  for (const std::string& folder : {files, data, documents}) std::filesystem::create_directories(folder);
  // The project id the data builder's analytics option reports under.
  std::ofstream(files + "/player-analytics.json") << R"({"analytics":{"enabled":true}})";
  HttpPeer peer;
  ASSERT_TRUE(peer.Start(false, files));
  std::filesystem::copy_file(VELTO_PLAYER_SOUNDS, data + "/sharedassets0.resource");
  const std::string build = std::string(VELTO_MAKE_PLAYER_DATA) + " " + data + " --analytics " + peer.Url("/tagged") +
                            " '" + peer.Url("/ok?collector") + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0);
  // A tap the relay counts, then a pause and a resume: the pause writes the open block out to
  // the collector. The frames wait for the answers of the posts in flight (--await-answers), so
  // a run never quits with its batch half sent.
  std::ofstream(root + "/input.txt") << "10 touch 1 began 10 20\n11 touch 1 ended 10 20\n1000 resign\n1500 active\n";
  const std::string run = "XDG_DATA_HOME=" + documents + " " + VELTO_PLAYER_PROGRAM + " --data " + data +
                          " --headless --frame-pace 0 --await-answers --frames 3000 -null-gfx-device --input " + root +
                          "/input.txt > " + root + "/run.log 2>&1";

  ASSERT_EQ(std::system(run.c_str()), 0);
  std::vector<PeerRequest> configs = Logged(peer, "/tagged/player-analytics.json");
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].Header("If-None-Match"), "<none>");
  EXPECT_EQ(configs[0].Header("platform"), "ios");
  const std::string userId = configs[0].Header("userid");
  EXPECT_EQ(userId.size(), 36u);
  EXPECT_TRUE(Collected(peer, userId, "appStart")) << "the collector got no session-start batch";
  std::ifstream output(root + "/run.log");
  const std::string printed((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed.find(userId), std::string::npos) << "no identifier reaches the player's log";

  const std::string folder = documents + "/velto/Velto/player-analytics/Analytics";
  std::ifstream stateFile(folder + "/values");
  const nlohmann::json state = nlohmann::json::parse(stateFile, nullptr, false);
  EXPECT_EQ(state.value("inputs", -1), 1) << "the tap reached the client through the relay's Update";
  EXPECT_EQ(state.value("userid", std::string()), userId);
  const std::string saved = folder + "/config";
  std::ifstream before(saved);
  const std::string savedText((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  EXPECT_NE(savedText.find("\"enabled\""), std::string::npos);
  ASSERT_EQ(std::system(run.c_str()), 0);
  configs = Logged(peer, "/tagged/player-analytics.json");
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[1].Header("If-None-Match"), "\"v1\"");
  EXPECT_EQ(configs[1].Header("userid"), userId) << "the user id is kept across runs";
  // The pause wrote the block holding the device information out; the first run sends it unless
  // it quits first, and then the next run sends it from the archive.
  EXPECT_TRUE(Collected(peer, userId, "deviceInfo")) << "the device information never reached the collector";
  std::ifstream after(saved);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), savedText)
      << "a 304 leaves the saved configuration as it was";
  peer.Stop();
  std::filesystem::remove_all(root);
}
