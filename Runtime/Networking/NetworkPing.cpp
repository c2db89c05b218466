#include "Runtime/Networking/NetworkPing.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Platform/NetPeer/Peer.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace {

// Any routable address picks the outgoing interface; nothing is sent to it.
constexpr const char* kOutsideAddress = "198.51.100.1";

void SystemError(const char* text) { std::fprintf(stderr, "%s: %s\n", text, std::strerror(errno)); }

std::string FirstInterfaceAddressOr(const char* fallback) {
  char slots[kMaxLocalAddresses][kLocalAddressSlot];
  return GetLocalInterfaceAddresses(slots) > 0 ? std::string(slots[0]) : std::string(fallback);
}

}  // namespace

int32_t PingTime::GetTime() {
  MutexLock guard(lock);
  return time;
}
bool PingTime::GetIsDone() {
  MutexLock guard(lock);
  return done;
}
void PingTime::SetTime(int32_t value) {
  MutexLock guard(lock);
  time = value;
}
void PingTime::SetIsDone(bool value) {
  MutexLock guard(lock);
  done = value;
}
std::string PingTime::GetIP() {
  MutexLock guard(lock);
  return address;
}
void PingTime::Release() {
  if (references.fetch_sub(1, std::memory_order_seq_cst) == 1) delete this;
}

std::string GetLocalIP() {
  const int socketFD = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socketFD <= 0) {
    SystemError("GetLocalIP: Error setting socket");
    if (socketFD == 0) close(socketFD);
    return "0.0.0.0";
  }
  sockaddr_in outside{};
  outside.sin_family = AF_INET;
  outside.sin_port = htons(80);
  inet_pton(AF_INET, kOutsideAddress, &outside.sin_addr);
  if (connect(socketFD, reinterpret_cast<sockaddr*>(&outside), sizeof outside) != 0) {
    SystemError("GetLocalIP: Error during connect");
    close(socketFD);
    return FirstInterfaceAddressOr("0.0.0.0");
  }
  sockaddr_in own{};
  socklen_t length = sizeof own;
  if (getsockname(socketFD, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
    SystemError("GetLocalIP: Error using getsockname");
    close(socketFD);
    return FirstInterfaceAddressOr("0.0.0.0");
  }
  close(socketFD);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &own.sin_addr, text, sizeof text);
  // A host whose only route is the loopback answers it; the local address is then the first
  // listed interface, or none.
  if (std::strcmp(text, "127.0.0.1") == 0) return FirstInterfaceAddressOr("0.0.0.0");
  return text;
}

int32_t GetLocalInterfaceAddresses(char (*slots)[kLocalAddressSlot]) {
  std::memset(slots, 0, kMaxLocalAddresses * kLocalAddressSlot);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    SystemError("Error getting interface addresses");
    return 0;
  }
  int32_t count = 0;
  for (ifaddrs* entry = list; entry && count < int32_t(kMaxLocalAddresses); entry = entry->ifa_next) {
    if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    char* slot = slots[count];
    if (!inet_ntop(AF_INET, &address->sin_addr, slot, kLocalAddressSlot)) {
      LogString(FormatString("%s: inet_ntop failed!\n", entry->ifa_name));
      std::memset(slot, 0, kLocalAddressSlot);
      continue;
    }
    if (std::strcmp(slot, "127.0.0.1") == 0) {
      std::memset(slot, 0, kLocalAddressSlot);
      continue;
    }
    ++count;
  }
  freeifaddrs(list);
  return count;
}

uint16_t InternetChecksum(const uint8_t* bytes, size_t length) {
  uint64_t sum = 0;
  size_t i = 0;
  for (; i + 1 < length; i += 2) {
    uint16_t word = 0;
    std::memcpy(&word, bytes + i, 2);
    sum += word;
  }
  if (i < length) sum += bytes[i];
  sum = (sum >> 16) + (sum & 0xffff);
  sum += sum >> 16;
  return uint16_t(~sum);
}

void BuildEchoRequest(uint8_t (&packet)[kEchoRequestSize]) {
  std::memset(packet, 0, sizeof packet);
  packet[0] = 8;
  std::memset(packet + 8, 'X', kEchoRequestSize - 8);
  const uint16_t checksum = InternetChecksum(packet, sizeof packet);
  std::memcpy(packet + 2, &checksum, 2);
}

void* PingThreadMain(void* user) {
  auto* record = static_cast<PingTime*>(user);
  record->SetTime(-1);
  record->SetIsDone(false);
  const std::string ip = record->GetIP();
  if (ip.empty()) {
    ErrorString("No IP present in PingTime structure.");
    record->Release();
    return nullptr;
  }
  // Without permission for either ICMP socket the ping still ends, with no time.
  int socketFD = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  if (socketFD < 0) socketFD = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  auto finish = [record](int32_t time) {
    record->SetTime(time);
    record->SetIsDone(true);
    record->Release();
    return nullptr;
  };
  if (socketFD < 0) {
    SystemError("Ping: Error creating socket");
    return finish(-1);
  }
  timeval timeout{1, 0};
  if (setsockopt(socketFD, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
    SystemError("Ping: Error setting socket options");
    close(socketFD);
    return finish(-1);
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1 ||
      connect(socketFD, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    SystemError("Ping: Error during connect");
    close(socketFD);
    return finish(-1);
  }
  uint8_t packet[kEchoRequestSize];
  BuildEchoRequest(packet);
  const uint64_t sent = netpeer::GetTimeMS();
  if (send(socketFD, packet, sizeof packet, 0) != ssize_t(sizeof packet)) {
    SystemError("Ping: Error sending ICMP packet");
    close(socketFD);
    return finish(-1);
  }
  uint8_t reply[kEchoRequestSize];
  const ssize_t received = recv(socketFD, reply, sizeof reply, 0);
  int32_t result = -1;
  if (received < 0) {
    SystemError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
  } else if (received == 0) {
    LogString("Ping: Nothing to receive");
    close(socketFD);
    record->Release();
    return nullptr;
  } else {
    result = int32_t(netpeer::GetTimeMS() - sent);
  }
  if (close(socketFD) != 0) SystemError("Ping: Error closing socket");
  return finish(result);
}
