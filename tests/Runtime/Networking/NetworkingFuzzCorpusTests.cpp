// Every input kept from fuzzing the networking's wire readers and the network manager's packet
// dispatch, replayed as a regression test; and the writer of the dispatch's seeds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/Runtime/Networking/Fuzz/NetworkManagerFuzzEntry.h"
#include "tests/Runtime/Networking/Fuzz/NetworkingFuzzEntries.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

TEST(NetworkingFuzzCorpus, EveryKeptInputIsReadWithoutHarm) {
  LogCapture quiet;  // refused view ids log their error
  // Each corpus is paired with the one entry function that reads its format. An entry returns no
  // verdict to check here, so the test mainly shows that no kept input crashes or hangs its
  // reader.
  ReplayFuzzCorpus(VELTO_VIEW_ID_FUZZ_CORPUS, &FuzzViewIDs);
  ReplayFuzzCorpus(VELTO_STATE_READ_FUZZ_CORPUS, &FuzzStateRead);
  ReplayFuzzCorpus(VELTO_LIBRARY_FRAME_FUZZ_CORPUS, &FuzzLibraryFrames);
}

namespace {
class ManagerPacketsCorpus : public network_test::NetworkFixture {};
}  // namespace

TEST_F(ManagerPacketsCorpus, EveryKeptInputIsDispatchedWithoutHarm) {
  FuzzedManagers world;
  BuildFuzzedManagerWorld(world);
  managers.push_back(world.server);
  managers.push_back(world.client);
  // The entry functions are passed as bare function pointers and cannot carry a context, so they
  // reach the managers through this shared pointer. It has to be set before the first replay.
  FuzzedManagerWorld() = &world;
  ReplayFuzzCorpus(VELTO_MANAGER_PACKETS_FUZZ_CORPUS, &FuzzManagerPackets);
  ReplayFuzzCorpus(VELTO_RPC_CALLS_FUZZ_CORPUS, &FuzzRPCCalls);
  ReplayFuzzCorpus(VELTO_RELAY_MESSAGES_FUZZ_CORPUS, &FuzzRelayMessages);
  ReplayFuzzCorpus(VELTO_MASTER_SERVER_FUZZ_CORPUS, &FuzzMasterServerMessages);
  // `world` is a local, so the shared pointer is cleared before it can dangle.
  FuzzedManagerWorld() = nullptr;
  size_t direct = 0;
  // Adds 1 for each entry that is not relayed: flags of true, false, true give 1.
  for (const NetworkPlayerEntry& entry : world.server->PlayerList()) direct += !entry.relayed;
  EXPECT_LE(direct, 1u) << "one would-be player at most besides the proxy's relayed clients";
}

namespace {
/// A state message of a new view with `id` in `mode` (1 delta, 2 plain) whose Transform stands
/// at (1, 2, 3).
std::vector<uint8_t> StateMessage(const NetworkViewID& id, int32_t mode, uint8_t messageID) {
  GameObject* object = MakeGameObjectWithComponents("Seed", "Transform", "NetworkView", nullptr);
  auto* view = static_cast<NetworkView*>(object->QueryComponentExactClass(kNetworkViewClassID));
  view->ResetToDefaults();  // observes its Transform
  view->SetStateSynchronization(mode);
  view->SetViewID(id);
  object->GetTransform()->SetPosition(Vector3f(1, 2, 3));
  netpeer::BitStream stream;
  // Only mode 1 hands over a buffer for the new state. The buffer is dropped on return and every
  // call makes a new view, so two messages for the same id carry nothing over from one another.
  std::vector<uint8_t> newState;
  view->PackState(stream, mode == 1 ? &newState : nullptr, nullptr, 0, messageID);
  return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}
}  // namespace

// Writes the manager dispatch's seeds into its corpus folder; run by hand when the messages grow:
//   velto_networking_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteManagerPacketSeeds*'
TEST_F(ManagerPacketsCorpus, DISABLED_WriteManagerPacketSeeds) {
  const NetworkViewID scene{0, 1, NetworkViewID::kSceneKind};
  // With batches of 50 ids, 51 falls in batch 1 (50 to 99) and the 101 used further down in batch
  // 2.
  const NetworkViewID allocated{0, 51, NetworkViewID::kAllocatedKind};
  const std::vector<uint8_t> hello = network_test::Hex("83 00000001");
  // Message id, version 1, server 0, client 1, batch size 0x32 = 50, then two batches, 1 and 2.
  const std::vector<uint8_t> player =
      network_test::Hex("81 00000001 00000000 00000001 00000032 00000002 00000001 00000002");
  // Packets are listed in the order they arrive. Some are malformed: "83 0000" holds two of the
  // four version bytes, and the answer ending in 00001389 claims 5001 batches but carries none.
  struct Seed {
    uint8_t role;  // 0 the server hears it, 1 the client
    std::vector<std::vector<uint8_t>> packets;
  } seeds[] = {
      {0, {hello}},
      {0, {network_test::Hex("83 0000")}},
      {0,
       {hello, StateMessage(allocated, 1, kInitialStateMessageID), StateMessage(allocated, 1, kStateUpdateMessageID)}},
      {0, {hello, StateMessage({0, 101, NetworkViewID::kAllocatedKind}, 2, kStateUpdateMessageID)}},
      {0, {StateMessage(scene, 1, kStateUpdateMessageID)}},
      {0, {hello, network_test::Hex("13"), hello, network_test::Hex("14")}},
      {0, {player, network_test::Hex("82 00")}},
      {1, {player}},
      {1, {player, StateMessage(scene, 1, kInitialStateMessageID), StateMessage(scene, 1, kStateUpdateMessageID)}},
      {1, {StateMessage(scene, 2, kStateUpdateMessageID)}},
      {1,
       {network_test::Hex("1b010203"), network_test::Hex("1b0000000000000000 05"), network_test::Hex("c8"),
        network_test::Hex("0b 00 01 02")}},
      {1,
       {hello, network_test::Hex("81 00000001 00000000"),
        network_test::Hex("81 00000001 00000000 00000001 00000032 00001389")}},
      {1,
       {network_test::Hex("0e"), network_test::Hex("0f"), network_test::Hex("10"), network_test::Hex("12"),
        network_test::Hex("15"), network_test::Hex("16"), network_test::Hex("17"), network_test::Hex("1a")}},
  };
  int n = 0;
  for (const Seed& seed : seeds) {
    // Layout of a seed: the role byte, then each packet as a length byte and its bytes. The first
    // seed becomes 00 05 83 00 00 00 01.
    std::string bytes(1, char(seed.role));
    for (const std::vector<uint8_t>& packet : seed.packets) {
      // The length has a single byte, so a packet may have at most 255 bytes; the `player` packet
      // takes 29.
      bytes.push_back(char(packet.size()));
      bytes.append(packet.begin(), packet.end());
    }
    // Files are numbered by table position, so a row inserted in the middle renumbers those after
    // it, and a new run overwrites files of the same name. The folder must exist, since ofstream
    // creates no directories.
    std::ofstream(std::string(VELTO_MANAGER_PACKETS_FUZZ_CORPUS) + "/seed-" + std::to_string(n++), std::ios::binary)
        << bytes;
  }
}
