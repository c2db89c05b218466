// velto-netpeer: the network library and the player handshake between two processes on
// 127.0.0.1, every received id and field logged as one line of text on standard output.
//   velto-netpeer server PORT [PASSWORD]   serves (PORT 0: a free port, printed as
//                                           "listening on PORT"); answers each 131 with a 129
//                                           and ends when its first player leaves
//   velto-netpeer client PORT [PASSWORD]   connects, sends 131 once accepted, ends after the 129
// Exit status 0, or 1 on a refused or failed connection, a dropped message or a time-out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"
#include "Runtime/Networking/PlayerHandshake.h"
#include "Runtime/Networking/ViewIDAllocator.h"

namespace {

constexpr uint64_t kTimeLimitMS = 20000;

void Line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

std::string From(const netpeer::PeerPacket& packet) {
  return " from " + packet.sender.ToString() + " guid " + packet.guid.ToString();
}

int Serve(uint16_t port, const std::string& password) {
  netpeer::Peer peer;
  if (!peer.Startup(32, port)) {
    Line("cannot listen on port " + std::to_string(port));
    return 1;
  }
  peer.SetIncomingPassword(password);
  Line("listening on " + std::to_string(peer.GetOwnAddress().port));
  ViewIDAllocator allocator;
  allocator.Reset(50, 100, 0, 0);
  int32_t highestPlayer = 0;
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    netpeer::PeerPacket* packet = peer.ReceiveRaw();
    if (!packet) continue;
    uint8_t id = packet->data[0];
    netpeer::BitStream stream(packet->data, packet->length, true);
    int32_t version = 0;
    bool done = false;
    if (id == netpeer::kIDNewIncomingConnection) {
      Line("17 new incoming connection" + From(*packet));
    } else if (id == kClientInitMessageID && ReadClientInit(stream, version)) {
      Line("131 client init version " + std::to_string(version) + From(*packet));
      netpeer::BitStream answer;
      int32_t player = ++highestPlayer;
      int32_t count = WritePlayerID(answer, 0, player, allocator, 100);
      bool sent = peer.Send(answer, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet->sender, false);
      Line(std::string(sent ? "sent" : "failed to send") + " 129 player " + std::to_string(player) + " batches " +
           std::to_string(count));
    } else if (id == netpeer::kIDDisconnectionNotification || id == netpeer::kIDConnectionLost) {
      Line(std::to_string(id) + " player left" + From(*packet));
      done = true;
    } else {
      Line(std::to_string(id) + " unhandled, " + std::to_string(packet->length) + " bytes" + From(*packet));
    }
    peer.DeallocatePacket(packet);
    if (done) return 0;
  }
  Line("timed out");
  return 1;
}

int Join(uint16_t port, const std::string& password) {
  netpeer::Peer peer;
  if (!peer.Startup(0, 0) || !peer.Connect("127.0.0.1", port, password)) {
    Line("cannot connect to port " + std::to_string(port));
    return 1;
  }
  for (uint64_t end = netpeer::GetTimeMS() + kTimeLimitMS; netpeer::GetTimeMS() < end; netpeer::SleepMS(1)) {
    netpeer::PeerPacket* packet = peer.ReceiveRaw();
    if (!packet) continue;
    uint8_t id = packet->data[0];
    netpeer::BitStream stream(packet->data, packet->length, true);
    int status = -1;
    if (id == netpeer::kIDConnectionRequestAccepted) {
      Line("14 connection accepted" + From(*packet));
      netpeer::BitStream init;
      WriteClientInit(init);
      peer.Send(init, netpeer::kHighPriority, netpeer::kReliableOrdered, 0, packet->sender, false);
    } else if (id == kPlayerIDMessageID) {
      PlayerIDMessage message;
      std::string error;
      if (ReadPlayerID(stream, message, error)) {
        std::string batches;
        for (uint32_t batch : message.batches) batches += " " + std::to_string(batch);
        Line("129 version " + std::to_string(message.protocolVersion) + " server " +
             std::to_string(message.serverPlayer) + " player " + std::to_string(message.clientPlayer) +
             " batch size " + std::to_string(message.batchSize) + " batches" + batches);
        status = 0;
      } else {
        Line("129 dropped: " + error);
        status = 1;
      }
    } else {
      Line(std::to_string(id) + (id == netpeer::kIDInvalidPassword ? " wrong password" : " unhandled") +
           From(*packet));
      status = 1;
    }
    peer.DeallocatePacket(packet);
    if (status >= 0) {
      peer.Shutdown(300);
      return status;
    }
  }
  Line("timed out");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "server") != 0 && std::strcmp(argv[1], "client") != 0)) {
    std::fprintf(stderr, "usage: velto-netpeer server|client PORT [PASSWORD]\n");
    return 2;
  }
  char* rest = nullptr;
  long port = std::strtol(argv[2], &rest, 10);
  if (*rest != '\0' || port < 0 || port > 65535) {
    std::fprintf(stderr, "velto-netpeer: bad port %s\n", argv[2]);
    return 2;
  }
  std::string password = argc > 3 ? argv[3] : "";
  if (std::strcmp(argv[1], "server") == 0) return Serve(static_cast<uint16_t>(port), password);
  return Join(static_cast<uint16_t>(port), password);
}
