// Sections: wire helpers; addresses and the clock; the host and its service thread; starting and
// connecting; sending and receiving; remote procedures; identity.

#include "Platform/NetPeer/Peer.h"

#include <enet/enet.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/StringCoder.h"

// --- wire helpers --------------------------------------------------------------------------------

namespace netpeer {

namespace {

// ENet channels: reliable ordered traffic on 0, unreliable sequenced on 1, reliable on the spare
// channel 2, the connect handshake on 3.
constexpr enet_uint8 kReliableOrderedChannel = 0;
constexpr enet_uint8 kUnreliableChannel = 1;
constexpr enet_uint8 kReliableChannel = 2;
constexpr enet_uint8 kHandshakeChannel = 3;
constexpr size_t kChannelCount = 4;

// Handshake messages on the handshake channel.
enum HandshakeMessage : uint8_t { kChallenge = 1, kResponse = 2, kAccept = 3, kRefuse = 4 };
constexpr size_t kNonceSize = 32;
constexpr size_t kMacSize = 32;
// Type byte, 32-byte nonce, 8-byte GUID: 41 bytes. A response is also 41 bytes long, so the type
// byte is what tells the two apart.
constexpr size_t kChallengeSize = 1 + kNonceSize + 8;
constexpr size_t kResponseSize = 1 + 8 + kMacSize;

// ENet's disconnection data: a notified close, a refusal (reported already by the handshake).
constexpr enet_uint32 kDisconnectNotify = 1;
constexpr enet_uint32 kDisconnectRefused = 2;

// ENet peers beyond the incoming limit, so that a connection over the limit reaches the
// handshake (and its refusal 18) and outgoing connections have room.
constexpr size_t kSparePeers = 16;
constexpr uint32_t kRPCNameLimit = 256;

// Lays out a call as id byte, one time flag bit, optional 64-bit time, coded name, 32-bit argument
// bit count and the argument bits. After the flag bit nothing is sure to be byte aligned. The
// explicit count matters because sending rounds the frame up to whole bytes, and the receiver must
// not take the padding for arguments.
void WriteRPCFrame(BitStream& frame, const std::string& name, const BitStream& arguments, const uint64_t* time) {
  frame.WriteUInt8(kIDRemoteProcedureCall);
  frame.WriteBit(time != nullptr);
  if (time) frame.WriteUInt64(*time);
  EncodeString(name, kRPCNameLimit, frame);
  frame.WriteUInt32(arguments.GetNumberOfBitsUsed());
  frame.WriteStreamBits(arguments.GetData(), arguments.GetNumberOfBitsUsed());
}

void InitializeENet() {
  static std::once_flag once;
  std::call_once(once, [] { enet_initialize(); });
}

// Most significant byte first, so the value reads the same on hosts of either byte order; ReadU64
// is its inverse.
void WriteU64(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

uint64_t ReadU64(const uint8_t* in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | in[i];
  return value;
}

// Computes HMAC-SHA256 of the nonce with the password as key. Both ends compute it on their own
// and only the 32-byte result is sent, so the password itself does not cross the network.
void Mac(const std::string& password, const uint8_t* nonce, uint8_t* out) {
  static const uint8_t kEmptyKey = 0;
  unsigned int length = kMacSize;
  const void* key = password.empty() ? static_cast<const void*>(&kEmptyKey) : password.data();
  HMAC(EVP_sha256(), key, static_cast<int>(password.size()), nonce, kNonceSize, out, &length);
}

// The crypto library's random generator and digest are made on the starting thread, once,
// before any service thread can be first to make them while another thread does.
void PrepareHandshakeCrypto() {
  static std::once_flag once;
  std::call_once(once, [] {
    uint8_t nonce[kNonceSize] = {};
    uint8_t mac[kMacSize];
    RAND_bytes(nonce, kNonceSize);
    Mac(std::string(), nonce, mac);
  });
}

// ENet holds the host in network byte order and the port in host byte order, and PeerAddress takes
// both over unchanged.
PeerAddress FromENet(const ENetAddress& address) { return {address.host, address.port}; }

// Copies the bytes, because the ENet packet they come from is destroyed once its event is handled.
// The result and its data are separate allocations, both released by DeallocatePacket.
PeerPacket* MakePacket(const PeerAddress& sender, PeerGUID guid, const uint8_t* data, size_t length) {
  auto* packet = new PeerPacket;
  packet->sender = sender;
  packet->guid = guid;
  packet->length = static_cast<uint32_t>(length);
  packet->data = new uint8_t[length];
  std::memcpy(packet->data, data, length);
  return packet;
}

PeerPacket* MakeIDPacket(const PeerAddress& sender, PeerGUID guid, uint8_t id) {
  return MakePacket(sender, guid, &id, 1);
}

}  // namespace

// --- addresses and the clock ---------------------------------------------------------------------

std::string PeerAddress::ToString(bool withPort) const {
  char text[INET_ADDRSTRLEN] = "";
  in_addr address{};
  address.s_addr = ipv4;
  inet_ntop(AF_INET, &address, text, sizeof text);
  std::string result = text;
  if (withPort) result += ":" + std::to_string(port);
  return result;
}

// Accepts a host with or without a port, and a port in the text replaces the argument: "host:7000"
// with port 5 gives 7000. The name lookup can block. On failure `address` keeps its old value.
bool PeerAddress::FromString(const std::string& text, uint16_t port, PeerAddress& address) {
  std::string host = text;
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    std::string digits = text.substr(colon + 1);
    // Digits only and at most five of them, so std::stoul cannot throw. A value such as 70000
    // still gets this far and is caught by the range check.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    unsigned long value = std::stoul(digits);
    if (value > 65535) return false;
    port = static_cast<uint16_t>(value);
  }
  InitializeENet();
  ENetAddress resolved{};
  if (host.empty() || enet_address_set_host(&resolved, host.c_str()) != 0) return false;
  address.ipv4 = resolved.host;
  address.port = port;
  return true;
}

std::string PeerGUID::ToString() const { return g == 0 ? "UNASSIGNED_RAKNET_GUID" : std::to_string(g); }

std::string HostToIPv4(const std::string& host) {
  PeerAddress address;
  // Text with a colon is turned away first, since FromString would read the part after it as a
  // port.
  if (host.find(':') != std::string::npos || !PeerAddress::FromString(host, 0, address)) return {};
  return address.ToString(false);
}

// Writes 48 bits: the IPv4 address with every bit inverted, in its in-memory byte order, then the
// port in network order. ReadRelayAddress has to undo the inversion.
void WriteRelayAddress(BitStream& stream, const PeerAddress& address) {
  const uint32_t inverted = ~address.ipv4;
  stream.WriteBytes(&inverted, 4);
  stream.WriteUInt16(address.port);
}

bool ReadRelayAddress(BitStream& stream, PeerAddress& address) {
  // Checking for all 48 bits first means both reads below succeed and `address` is never half
  // filled.
  if (stream.GetNumberOfUnreadBits() < 48) return false;
  uint32_t inverted = 0;
  stream.ReadBytes(&inverted, 4);
  address.ipv4 = ~inverted;
  stream.ReadUInt16(address.port);
  return true;
}

uint64_t GetTimeMS() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed, which the time-outs depend on.
  // Its starting point is arbitrary, so only differences within one machine mean something.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMS(uint32_t milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// --- the host and its service thread -------------------------------------------------------------

struct Peer::Impl {
  // A connection starts in kHandshaking and moves once, to accepted or refused. Only accepted ones
  // carry application data.
  enum class State { kHandshaking, kAccepted, kRefused };
  struct Connection {
    PeerAddress address;
    PeerGUID guid;
    State state = State::kHandshaking;
    bool outgoing = false;
    std::string password;  // outgoing: the key of the answer to the challenge
    // Filled for incoming connections only: the challenge sent to the peer, kept to check its
    // answer.
    uint8_t nonce[kNonceSize] = {};
    uint64_t startMS = 0;  // when the handshake began
  };

  // Guards the ENet host, the connections, the incoming queue and the settings, which the service
  // thread and the callers share. It is not recursive, so nothing that holds it may call a public
  // method that locks it.
  mutable std::mutex mutex;
  ENetHost* host = nullptr;
  std::thread thread;
  std::atomic<bool> running{false};
  // Owns its packets until ReceiveRaw hands one out or DropIncoming frees them.
  std::deque<PeerPacket*> incoming;
  // Keyed by ENet's peer slot. ENet reuses slots, so an entry has to go when its peer is reset or
  // disconnected, or the next peer in that slot would inherit it.
  std::map<ENetPeer*, Connection> connections;
  // Limits accepted incoming connections only; outgoing ones are not counted.
  uint32_t maxIncoming = 0;
  std::string incomingPassword;
  PeerGUID ownGUID;
  bool occasionalPing = false;
  uint32_t handshakeTimeoutMS = 10000;
  // Used without the mutex, so registering procedures and receiving belong on the same thread.
  std::unordered_map<std::string, RPCHandler> procedures;
  // ENet peers an incoming connect datagram made that ENet has not reported connected yet, and
  // when each was first seen: they hold host slots too.
  std::map<ENetPeer*, uint64_t> pendingSince;

  Impl() {
    // Zero is the unassigned GUID, so the draw is repeated until the value is something else.
    std::random_device device;
    while (ownGUID.g == 0) ownGUID.g = (uint64_t{device()} << 32) | device();
  }

  uint32_t AcceptedIncoming() const {
    uint32_t count = 0;
    for (const auto& [peer, connection] : connections)
      count += !connection.outgoing && connection.state == State::kAccepted;
    return count;
  }

  // Scans all connections for the address. Without `acceptedOnly` it also finds those still in the
  // handshake and refused ones that ENet has not finished closing.
  ENetPeer* Find(const PeerAddress& address, bool acceptedOnly) const {
    for (const auto& [peer, connection] : connections)
      if (connection.address == address && (!acceptedOnly || connection.state == State::kAccepted)) return peer;
    return nullptr;
  }

  static void SendControl(ENetPeer* peer, const uint8_t* data, size_t length) {
    enet_peer_send(peer, kHandshakeChannel, enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE));
  }

  // The delayed disconnect lets ENet deliver the refusal code before the connection ends. The
  // refused state makes later messages from the peer ignored and keeps its disconnection from
  // being reported to the application.
  void Refuse(ENetPeer* peer, Connection& connection, uint8_t code) {
    const uint8_t message[2] = {kRefuse, code};
    SendControl(peer, message, sizeof message);
    connection.state = State::kRefused;
    enet_peer_disconnect_later(peer, kDisconnectRefused);
  }

  // Runs on both ends when ENet's own connect exchange is done. The connecting end only waits,
  // while the accepting end creates the record and opens the handshake with a challenge.
  void OnConnect(ENetPeer* peer) {
    auto found = connections.find(peer);
    if (found != connections.end() && found->second.outgoing) return;  // the server's challenge follows
    Connection& connection = connections[peer];
    connection.address = FromENet(peer->address);
    connection.startMS = GetTimeMS();
    // A new nonce for each connection makes an answer recorded from an earlier one useless here.
    RAND_bytes(connection.nonce, kNonceSize);
    uint8_t challenge[kChallengeSize];
    challenge[0] = kChallenge;
    std::memcpy(challenge + 1, connection.nonce, kNonceSize);
    WriteU64(challenge + 1 + kNonceSize, ownGUID.g);
    SendControl(peer, challenge, sizeof challenge);
  }

  // Drives both roles. The connecting end answers a challenge with its GUID and the MAC, then
  // waits for accept or refuse; the accepting end checks that answer and decides. Messages of an
  // unexpected type, length or state are dropped without a reply.
  void OnHandshake(ENetPeer* peer, Connection& connection, const uint8_t* data, size_t length) {
    if (connection.outgoing) {
      // The exact length is checked before any offset is used: the nonce starts at byte 1 and the
      // GUID at byte 33.
      if (data[0] == kChallenge && length == kChallengeSize && connection.state == State::kHandshaking) {
        connection.guid.g = ReadU64(data + 1 + kNonceSize);
        uint8_t response[kResponseSize];
        response[0] = kResponse;
        WriteU64(response + 1, ownGUID.g);
        Mac(connection.password, data + 1, response + 9);
        SendControl(peer, response, sizeof response);
      } else if (data[0] == kAccept && length == 1 && connection.state == State::kHandshaking) {
        connection.state = State::kAccepted;
        incoming.push_back(MakeIDPacket(connection.address, connection.guid, kIDConnectionRequestAccepted));
      } else if (data[0] == kRefuse && length == 2 && connection.state == State::kHandshaking) {
        // The code comes from the other end, so only the four known refusals are passed on and
        // anything else becomes a general failure.
        uint8_t code = data[1];
        if (code != kIDAlreadyConnected && code != kIDNoFreeIncomingConnections && code != kIDConnectionBanned &&
            code != kIDInvalidPassword)
          code = kIDConnectionAttemptFailed;
        incoming.push_back(MakeIDPacket(connection.address, connection.guid, code));
        // Forgotten at once, so that a new attempt to the same address starts afresh.
        enet_peer_disconnect(peer, kDisconnectRefused);
        connections.erase(peer);
      }
      return;
    }
    if (data[0] != kResponse || length != kResponseSize || connection.state != State::kHandshaking) return;
    // Stored before the checks, because the duplicate search compares it and the packet for a new
    // connection carries it.
    connection.guid.g = ReadU64(data + 1);
    uint8_t expected[kMacSize];
    Mac(incomingPassword, connection.nonce, expected);
    bool duplicate = false;
    for (const auto& [other, known] : connections)
      duplicate |= other != peer && known.state == State::kAccepted && known.guid == connection.guid;
    // The order decides which reason is reported. With a limit of 2 and two accepted peers, a
    // third is told that there is no room, whether or not its password matches. The MAC comparison
    // takes the same time wherever the bytes differ.
    if (AcceptedIncoming() >= maxIncoming)
      Refuse(peer, connection, kIDNoFreeIncomingConnections);
    else if (duplicate)
      Refuse(peer, connection, kIDAlreadyConnected);
    else if (CRYPTO_memcmp(expected, data + 9, kMacSize) != 0)
      Refuse(peer, connection, kIDInvalidPassword);
    else {
      const uint8_t accept = kAccept;
      SendControl(peer, &accept, 1);
      connection.state = State::kAccepted;
      incoming.push_back(MakeIDPacket(connection.address, connection.guid, kIDNewIncomingConnection));
    }
  }

  void OnReceive(ENetPeer* peer, ENetPacket* packet, enet_uint8 channel) {
    auto found = connections.find(peer);
    // Empty packets stop here, so the handshake code and Receive can read the first byte without a
    // length check.
    if (found == connections.end() || packet->dataLength == 0) return;
    Connection& connection = found->second;
    if (channel == kHandshakeChannel)
      OnHandshake(peer, connection, packet->data, packet->dataLength);
    else if (connection.state == State::kAccepted)
      incoming.push_back(MakePacket(connection.address, connection.guid, packet->data, packet->dataLength));
  }

  // Turns the end of a connection into at most one packet. An accepted one gives a notification or
  // a loss, depending on ENet's data value, and an outgoing one still in the handshake gives a
  // failed attempt. Refused ones and incoming ones that never finished stay silent, as do those
  // already erased by the closing side.
  void OnDisconnect(ENetPeer* peer, enet_uint32 data) {
    auto found = connections.find(peer);
    if (found == connections.end()) return;
    const Connection& connection = found->second;
    if (connection.state == State::kAccepted)
      incoming.push_back(MakeIDPacket(connection.address, connection.guid,
                                      data == kDisconnectNotify ? kIDDisconnectionNotification : kIDConnectionLost));
    else if (connection.state == State::kHandshaking && connection.outgoing)
      incoming.push_back(MakeIDPacket(connection.address, connection.guid, kIDConnectionAttemptFailed));
    connections.erase(found);
  }

  // A handshake that does not finish in time ends: an incoming peer that never answers the
  // challenge would otherwise hold its ENet slot for as long as ENet keeps it alive.
  void ExpireHandshakes() {
    uint64_t now = GetTimeMS();
    for (auto it = connections.begin(); it != connections.end();) {
      const Connection& connection = it->second;
      // Connect puts startMS in the future for outgoing connections. With 5000 ms of attempts and
      // the default of 10000 ms, one expires 15 seconds after the call. Adding instead of
      // subtracting keeps the unsigned arithmetic from wrapping while startMS still lies ahead.
      if (connection.state != State::kHandshaking || now < connection.startMS + handshakeTimeoutMS) {
        ++it;
        continue;
      }
      if (connection.outgoing)
        incoming.push_back(MakeIDPacket(connection.address, connection.guid, kIDConnectionAttemptFailed));
      // A reset raises no disconnect event, so OnDisconnect will not run for this peer; its packet
      // was queued above and its record is erased here.
      enet_peer_reset(it->first);
      it = connections.erase(it);
    }
    ExpirePendingPeers(now);
  }

  // Connect datagrams that are never acknowledged (a flood of them from forged or silent
  // senders) leave ENet peers waiting for the end of the connect exchange. They count toward
  // the host's slots, so without an expiry of their own a few dozen lock every real client out.
  void ExpirePendingPeers(uint64_t now) {
    // ENet raises no event for a peer in these states, so the slots themselves are scanned on each
    // pass.
    for (size_t i = 0; i < host->peerCount; ++i) {
      ENetPeer* peer = &host->peers[i];
      const bool pending = peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                           peer->state == ENET_PEER_STATE_CONNECTION_PENDING ||
                           peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
      // Peers with a record are timed by ExpireHandshakes. Forgetting slots that have moved on
      // gives the next peer in the same slot a full time-out of its own.
      if (!pending || connections.count(peer)) {
        pendingSince.erase(peer);
        continue;
      }
      // Inserts only when the peer is absent, so the time it was first seen survives later passes.
      const auto [since, added] = pendingSince.emplace(peer, now);
      if (!added && now >= since->second + handshakeTimeoutMS) {
        enet_peer_reset(peer);
        pendingSince.erase(since);
      }
    }
  }

  // One pass of the service thread, called with the mutex held. The zero time-out drains waiting
  // events without blocking, and the flush sends the handshake replies at once instead of on the
  // next pass.
  void ServiceOnce() {
    ExpireHandshakes();
    ENetEvent event;
    while (enet_host_service(host, &event, 0) > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: OnConnect(event.peer); break;
        case ENET_EVENT_TYPE_RECEIVE:
          OnReceive(event.peer, event.packet, event.channelID);
          enet_packet_destroy(event.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(event.peer, event.data); break;
        case ENET_EVENT_TYPE_NONE: break;
      }
    }
    enet_host_flush(host);
  }

  // Waits for a datagram (at most a millisecond, so that retransmissions and time-outs run) on
  // the socket, which never changes while the thread runs, then services ENet under the lock.
  void Run() {
    ENetSocket socket = host->socket;
    // The wait happens outside the lock, so callers are not held up while the socket is idle.
    while (running.load(std::memory_order_acquire)) {
      enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
      enet_socket_wait(socket, &condition, 1);
      std::lock_guard<std::mutex> lock(mutex);
      ServiceOnce();
    }
    // The crypto library's state for this thread (its random generator, its error queue) goes
    // with the thread.
    OPENSSL_thread_stop();
  }

  void DropIncoming() {
    for (PeerPacket* packet : incoming) {
      delete[] packet->data;
      delete packet;
    }
    incoming.clear();
  }
};

// --- starting and connecting ---------------------------------------------------------------------

Peer::Peer() : m_Impl(std::make_unique<Impl>()) {}

Peer::~Peer() { Shutdown(0); }

// Opens the socket and starts the service thread. It answers false when the peer is already active
// or ENet cannot create the host, for instance because the port is taken. After a Shutdown it can
// be called again.
bool Peer::Startup(uint32_t maxConnections, uint16_t port) {
  if (IsActive()) return false;
  InitializeENet();
  PrepareHandshakeCrypto();
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  // A limit of 8 gives 24 ENet slots. The two zeros leave the bandwidth unlimited in both
  // directions.
  ENetHost* host = enet_host_create(&address, maxConnections + kSparePeers, kChannelCount, 0, 0);
  if (!host) return false;
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  // Has to be set before the thread starts, since Run reads the host's socket first, without
  // taking the lock.
  m_Impl->host = host;
  m_Impl->maxIncoming = maxConnections;
  m_Impl->running.store(true, std::memory_order_release);
  m_Impl->thread = std::thread([impl = m_Impl.get()] { impl->Run(); });
  return true;
}

// Closes in stages: tell the peers, give them up to `waitMS` to acknowledge, stop the thread, then
// free the host and the queue. Packets not yet received are discarded.
void Peer::Shutdown(uint32_t waitMS) {
  if (!IsActive()) return;
  {
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    for (auto& [peer, connection] : m_Impl->connections) {
      // With time to wait, what was sent just before still goes out ahead of the notice.
      if (waitMS == 0)
        enet_peer_disconnect_now(peer, kDisconnectNotify);
      else
        enet_peer_disconnect_later(peer, kDisconnectNotify);
    }
    // An immediate disconnect raises no event that would remove the records, so they are cleared
    // here.
    if (waitMS == 0) m_Impl->connections.clear();
    enet_host_flush(m_Impl->host);
  }
  uint64_t end = GetTimeMS() + waitMS;
  // The service thread is still running and OnDisconnect removes each record as its peer finishes
  // closing. The lock is released between checks so that it can, and the loop ends early once none
  // are left.
  while (GetTimeMS() < end) {
    {
      std::lock_guard<std::mutex> lock(m_Impl->mutex);
      if (m_Impl->connections.empty()) break;
    }
    SleepMS(1);
  }
  m_Impl->running.store(false, std::memory_order_release);
  // Joined without holding the mutex: the thread may be waiting for it, and would then never
  // finish.
  m_Impl->thread.join();
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  // Peers that did not answer in time are dropped without notice, before the host that owns their
  // slots is destroyed.
  for (auto& [peer, connection] : m_Impl->connections) enet_peer_reset(peer);
  m_Impl->connections.clear();
  enet_host_destroy(m_Impl->host);
  m_Impl->host = nullptr;
  m_Impl->DropIncoming();
}

bool Peer::IsActive() const { return m_Impl->running.load(std::memory_order_acquire); }

// True means only that an attempt is under way or that a connection already exists; the outcome
// arrives later as a packet from Receive.
bool Peer::Connect(const std::string& host, uint16_t port, const std::string& password, uint32_t attempts,
                   uint32_t intervalMS) {
  PeerAddress address;
  // The name is resolved before the lock is taken, so a slow lookup does not stall the service
  // thread.
  if (!IsActive() || !PeerAddress::FromString(host, port, address) || address.port == 0) return false;
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  if (ENetPeer* existing = m_Impl->Find(address, false)) {
    m_Impl->incoming.push_back(MakeIDPacket(address, m_Impl->connections[existing].guid, kIDAlreadyConnected));
    return true;
  }
  ENetAddress target{};
  target.host = address.ipv4;
  target.port = address.port;
  ENetPeer* peer = enet_host_connect(m_Impl->host, &target, kChannelCount, 0);
  if (!peer) return false;
  // Twelve attempts at 500 ms give ENet 6000 ms, passed as both its minimum and maximum time-out.
  // The value stays on the peer after the connection is accepted.
  enet_uint32 limit = attempts * intervalMS;
  enet_peer_timeout(peer, 0, limit, limit);
  // Filled in under the same lock as the connect call, so OnConnect finds the record and knows the
  // connection as outgoing.
  Impl::Connection& connection = m_Impl->connections[peer];
  connection.address = address;
  connection.outgoing = true;
  // The attempts' time, then the handshake's own.
  connection.startMS = GetTimeMS() + limit;
  connection.password = password;
  enet_host_flush(m_Impl->host);
  return true;
}

void Peer::CloseConnection(const PeerAddress& address, bool notify) {
  if (!IsActive()) return;
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  ENetPeer* peer = m_Impl->Find(address, false);
  if (!peer) return;
  if (notify) {
    // Forgotten at once: the closing side gets no packet for its own close.
    enet_peer_disconnect_later(peer, kDisconnectNotify);
  } else {
    // The other end is told nothing and notices only through its own time-out.
    enet_peer_reset(peer);
  }
  // Without the record, OnDisconnect has nothing to report when ENet finishes the close.
  m_Impl->connections.erase(peer);
  enet_host_flush(m_Impl->host);
}

bool Peer::IsConnected(const PeerAddress& address, bool countInProgress) const {
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  return m_Impl->Find(address, !countInProgress) != nullptr;
}

uint32_t Peer::GetConnectionCount() const {
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  uint32_t count = 0;
  // Counts both directions, unlike AcceptedIncoming.
  for (const auto& [peer, connection] : m_Impl->connections) count += connection.state == Impl::State::kAccepted;
  return count;
}

uint32_t Peer::GetMaximumIncomingConnections() const {
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  return m_Impl->maxIncoming;
}

void Peer::SetIncomingPassword(const std::string& password) {
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  // Applies to responses checked from now on; connections already accepted are not checked again.
  m_Impl->incomingPassword = password;
}

std::string Peer::GetIncomingPassword() const {
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  return m_Impl->incomingPassword;
}

void Peer::SetHandshakeTimeout(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  m_Impl->handshakeTimeoutMS = milliseconds;
}

void Peer::SetOccasionalPing(bool on) {
  // ENet pings every connected peer on its own; the flag is kept for callers that ask.
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  m_Impl->occasionalPing = on;
}

// --- sending and receiving -----------------------------------------------------------------------

bool Peer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t channel,
                const PeerAddress& target, bool broadcast) {
  // A partly filled last byte goes out whole: 12 bits are sent as 2 bytes, and the receiver sees
  // no bit count unless the data carries one.
  return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, target, broadcast);
}

bool Peer::Send(const uint8_t* data, uint32_t length, PacketPriority /*priority*/, PacketReliability reliability,
                uint8_t /*channel*/, const PeerAddress& target, bool broadcast) {
  if (!IsActive() || length == 0) return false;
  enet_uint8 enetChannel = kReliableOrderedChannel;
  enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE;
  // Only these two reliabilities have a channel of their own; any other value goes reliable and
  // ordered. The priority and the caller's channel have no effect.
  if (reliability == kUnreliableSequenced) {
    enetChannel = kUnreliableChannel;
    flags = 0;
  } else if (reliability == kReliable) {
    enetChannel = kReliableChannel;
  }
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  bool sent = false;
  for (auto& [peer, connection] : m_Impl->connections) {
    if (connection.state != Impl::State::kAccepted) continue;
    // For a broadcast the target is the one peer left out, as when relaying a sender's message to
    // the others; otherwise it is the only one served.
    if (broadcast ? connection.address == target : connection.address != target) continue;
    // Each peer gets its own packet. ENet takes it over only when the send succeeds, so a failed
    // one is destroyed here.
    ENetPacket* packet = enet_packet_create(data, length, flags);
    if (enet_peer_send(peer, enetChannel, packet) == 0)
      sent = true;
    else
      enet_packet_destroy(packet);
  }
  enet_host_flush(m_Impl->host);
  // A broadcast succeeds even with no one to receive it, while a targeted send needs an accepted
  // connection that took the packet.
  return sent || broadcast;
}

PeerPacket* Peer::ReceiveRaw() {
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  if (m_Impl->incoming.empty()) return nullptr;
  PeerPacket* packet = m_Impl->incoming.front();
  m_Impl->incoming.pop_front();
  return packet;
}

// Runs remote procedure packets on the calling thread and returns the first packet of another
// kind, which the caller must release with DeallocatePacket. The mutex is held only inside
// ReceiveRaw, so a procedure may itself send or close connections without a deadlock.
PeerPacket* Peer::Receive() {
  while (PeerPacket* packet = ReceiveRaw()) {
    // Looks at the first byte only, so a call behind a timestamp prefix is returned to the caller
    // instead of being run here.
    if (packet->data[0] != kIDRemoteProcedureCall) return packet;
    RunRPC(packet->data, packet->length, packet->sender);
    DeallocatePacket(packet);
  }
  return nullptr;
}

void Peer::DeallocatePacket(PeerPacket* packet) {
  if (!packet) return;
  delete[] packet->data;
  delete packet;
}

// --- remote procedures ---------------------------------------------------------------------------

void Peer::RegisterRPC(const std::string& name, RPCHandler handler) { m_Impl->procedures[name] = std::move(handler); }

bool Peer::RPC(const std::string& name, const BitStream& arguments, PacketPriority priority,
               PacketReliability reliability, uint8_t channel, const PeerAddress& target, bool broadcast,
               const uint64_t* time) {
  BitStream frame;
  WriteRPCFrame(frame, name, arguments, time);
  return Send(frame, priority, reliability, channel, target, broadcast);
}

// Sends the proxy a header byte and the 6-byte target address, followed by an ordinary call frame.
// That frame starts at byte 7, still byte aligned, so it can be cut out and passed on as it is.
bool Peer::RelayedRPC(const std::string& name, const BitStream& arguments, PacketPriority priority,
                      PacketReliability reliability, uint8_t channel, const PeerAddress& proxy,
                      const PeerAddress& target, const uint64_t* time) {
  BitStream frame;
  frame.WriteUInt8(kIDRelayHeader);
  WriteRelayAddress(frame, target);
  WriteRPCFrame(frame, name, arguments, time);
  return Send(frame, priority, reliability, channel, proxy, false);
}

// Decodes one call frame and runs its handler on the calling thread. Returns an empty string on
// success, else the reason the call was not run.
std::string Peer::RunRPC(const uint8_t* data, uint32_t length, const PeerAddress& sender) {
  BitStream frame(data, length, false);
  uint8_t id = 0;
  bool hasTime = false;
  uint64_t time = 0;
  std::string name;
  uint32_t bitCount = 0;
  uint64_t prefixTime = 0;
  // The prefix takes 9 bytes, an id and a 64-bit time, and at least one more has to follow for the
  // call itself.
  const bool prefixed = length > 9 && data[0] == kIDTimestamp;
  if (prefixed && !frame.ReadUInt8(id)) return "Malformed remote procedure call packet";
  if (prefixed && !frame.ReadUInt64(prefixTime)) return "Malformed remote procedure call packet";
  // The reads run in frame order and stop at the first failure. The announced bit count is
  // compared with what is really left, so the copy below cannot run past the packet.
  if (!frame.ReadUInt8(id) || id != kIDRemoteProcedureCall || !frame.ReadBit(hasTime) ||
      (hasTime && !frame.ReadUInt64(time)) || !DecodeString(name, kRPCNameLimit, frame) ||
      !frame.ReadUInt32(bitCount) || bitCount > frame.GetNumberOfUnreadBits())
    return "Malformed remote procedure call packet";
  auto found = m_Impl->procedures.find(name);
  if (found == m_Impl->procedures.end()) return "Remote procedure call " + name + " is not registered";
  // The arguments may start in the middle of a byte, so they are copied into a stream of their own
  // where the first bit is the top bit of byte 0.
  BitStream argumentBits;
  for (uint32_t i = 0; i < bitCount; ++i) {
    bool bit = false;
    frame.ReadBit(bit);
    argumentBits.WriteBit(bit);
  }
  RPCCallRecord record;
  // Points into a local stream, so a handler that needs the data later has to copy it. With no
  // arguments the pointer may be null.
  record.data = argumentBits.GetData();
  record.bitCount = bitCount;
  record.sender = sender;
  // The prefix's time wins over the one inside the frame; with neither the handler sees 0.
  record.remoteTime = prefixed ? prefixTime : time;
  record.name = found->first.c_str();
  found->second(record);
  return {};
}

// --- identity ------------------------------------------------------------------------------------

PeerAddress Peer::GetOwnAddress() const {
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  if (!m_Impl->host) return PeerAddress::Unassigned();
  PeerAddress own = FromENet(m_Impl->host->address);
  // Bound to every interface: the loopback address names this peer, so that an own address is
  // never the unassigned IPv4 0.
  if (own.ipv4 == ENET_HOST_ANY) own.ipv4 = htonl(INADDR_LOOPBACK);
  return own;
}

// Set once in the constructor and not changed afterwards, so it is read without the lock.
PeerGUID Peer::GetOwnGUID() const { return m_Impl->ownGUID; }

PeerGUID Peer::GetGUID(const PeerAddress& address) const {
  // The unassigned address stands for this peer itself.
  if (address == PeerAddress::Unassigned()) return m_Impl->ownGUID;
  std::lock_guard<std::mutex> lock(m_Impl->mutex);
  ENetPeer* peer = m_Impl->Find(address, false);
  // A connection whose handshake has not yet delivered a GUID answers with its initial value.
  return peer ? m_Impl->connections.at(peer).guid : PeerGUID::Unassigned();
}

}  // namespace netpeer
