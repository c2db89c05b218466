// The kept fuzz corpora replayed through the services' fuzz entries: table updates from the
// game server and account records from the web service, handled without harm, answered soundly
// (as each entry says) and without a credential reaching the log.
#include <gtest/gtest.h>

#include <string>

#include "tests/Game/Services/Fuzz/ServicesFuzzEntries.h"
#include "tests/Game/Services/GameServicesTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace {
using namespace game_services_tests;

class ServicesFuzzCorpus : public GameServicesTest {};

TEST_F(ServicesFuzzCorpus, TableUpdatesAreHandledWithoutHarm) {
  size_t parsed = 0;
  ReplayFuzzCorpus(std::string(VELTO_SERVICES_FUZZ_DIR) + "/server_update_corpus",
                   [&parsed](const uint8_t* data, size_t size) {
                     bool object = false;
                     const bool sound = services_fuzz::FuzzServerUpdate(data, size, &object);
                     parsed += object;
                     return sound;
                   });
  EXPECT_GT(parsed, 5u) << "the corpus reaches the update";
}

TEST_F(ServicesFuzzCorpus, AccountRecordsAreHandledWithoutHarmOrLeakingTheirTexts) {
  ReplayFuzzCorpus(std::string(VELTO_SERVICES_FUZZ_DIR) + "/account_json_corpus", [](const uint8_t* data, size_t size) {
    LogCapture log;
    services_fuzz::FuzzAccountJson(data, size);
    return log.Text().find("s3cret") == std::string::npos && log.Text().find("tok") == std::string::npos;
  });
}
TEST_F(ServicesFuzzCorpus, RemoteRepliesAreHandledWithoutHarm) {
  ReplayFuzzCorpus(std::string(VELTO_SERVICES_FUZZ_DIR) + "/remote_input_corpus", &services_fuzz::FuzzRemoteInput);
  Game::ImagePopup::ForgetInstance();
  Game::StoreInfoCheck::ForgetRunState();
}
}  // namespace
