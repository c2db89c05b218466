// The player program with analytics on in test mode, against the loopback peer as collector and
// configuration service: the run-on-load start posts the session-start batch under the session
// header, and the configuration's ETag comes back with the next run's request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport/HttpPeer.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace {

struct LoggedRequest {
  std::string method, path, body;
  nlohmann::json headers;
  std::string Header(const std::string& name) const {
    for (const auto& pair : headers)
      if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) return pair[1];
    return "<none>";
  }
};

std::vector<LoggedRequest> Logged(const HttpPeer& peer, const std::string& path) {
  std::vector<LoggedRequest> requests;
  std::istringstream lines(peer.Log());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const nlohmann::json record = nlohmann::json::parse(line);
    if (record["path"] != path) continue;
    requests.push_back({record["method"], record["path"], record["text"], record["headers"]});
  }
  return requests;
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
  const std::string build = std::string(VELTO_MAKE_PLAYER_DATA) + " " + data + " --analytics " +
                            peer.Url("/tagged") + " '" + peer.Url("/ok?collector") + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0);
  const std::string run = "XDG_DATA_HOME=" + documents + " " + VELTO_PLAYER_PROGRAM + " --data " + data +
                          " --headless --frames 3000 -null-gfx-device > " + root + "/run.log 2>&1";

  ASSERT_EQ(std::system(run.c_str()), 0);
  std::vector<LoggedRequest> configs = Logged(peer, "/tagged/player-analytics.json");
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].Header("If-None-Match"), "<none>");
  EXPECT_EQ(configs[0].Header("platform"), "ios");
  const std::string userId = configs[0].Header("userid");
  EXPECT_EQ(userId.size(), 36u);
  bool sessionStart = false;
  for (const LoggedRequest& post : Logged(peer, "/ok?collector")) {
    EXPECT_EQ(post.method, "POST");
    const nlohmann::json body = nlohmann::json::parse(post.body);
    EXPECT_EQ(body["header"]["appid"], "player-analytics");
    EXPECT_EQ(body["header"]["userid"], userId);
    EXPECT_EQ(body["header"]["platform"], "ios");
    for (const auto& event : body["events"]) sessionStart = sessionStart || event["type"] == "appStart";
  }
  EXPECT_TRUE(sessionStart) << "the collector got no session-start batch";

  const std::string saved = documents + "/velto/Velto/player-analytics/Analytics/config";
  std::ifstream before(saved);
  const std::string savedText((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  EXPECT_NE(savedText.find("\"enabled\""), std::string::npos);
  ASSERT_EQ(std::system(run.c_str()), 0);
  configs = Logged(peer, "/tagged/player-analytics.json");
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[1].Header("If-None-Match"), "\"v1\"");
  EXPECT_EQ(configs[1].Header("userid"), userId) << "the user id is kept across runs";
  std::ifstream after(saved);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), savedText)
      << "a 304 leaves the saved configuration as it was";
  peer.Stop();
  std::filesystem::remove_all(root);
}
