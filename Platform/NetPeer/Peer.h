#pragma once
// The network library's peer over ENet. ENet accepts every connection, so a connect handshake
// of ours runs on a control channel before either side reports the connection: the server
// sends a random nonce, the client answers with its 64-bit GUID and HMAC-SHA-256 of the nonce
// keyed with its password (the password itself never travels), and the server accepts (the
// client then reports id 14, the server 17) or refuses with 16 (that GUID is already
// connected), 18 (no free incoming connections) or 23 (wrong password). Only accepted peers'
// data is delivered.
//
// Reliability 1 is ENet's unreliable sequenced, 2 reliable on a spare channel, 3 reliable
// ordered on channel 0. ENet runs on a service thread of the peer, woken by arriving datagrams;
// sends (flushed at once), receives and queries come from one other thread (the main thread) and
// meet it under one mutex.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace netpeer {

class BitStream;

/// Message ids of the library (below 127); the engine's own follow from 127.
enum MessageID : uint8_t {
  kIDInternal = 1,
  kIDRemoteProcedureCall = 11,
  kIDConnectionRequestAccepted = 14,
  kIDConnectionAttemptFailed = 15,
  kIDAlreadyConnected = 16,
  kIDNewIncomingConnection = 17,
  kIDNoFreeIncomingConnections = 18,
  kIDDisconnectionNotification = 19,
  kIDConnectionLost = 20,
  kIDPublicKeyMismatch = 21,
  kIDConnectionBanned = 22,
  kIDInvalidPassword = 23,
  kIDModifiedPacket = 26,
  kIDTimestamp = 27,
  kIDPong = 28,
  kIDNatTypeDetectionRequest = 67,
  kIDNatPunchthroughRequest = 68,
  kIDNatTargetNotConnected = 69,
  kIDNatTargetUnresponsive = 71,
  kIDNatPunchthroughFailed = 73,
  kIDNatPunchthroughSucceeded = 74,
  kIDNatTypeDetectionResult = 108,
};

/// The relay header in front of a message that a proxy passes on: id, the other end's IPv4
/// address with every bit inverted (network byte order) and its port.
constexpr uint8_t kIDRelayHeader = 134;
constexpr uint32_t kRelayHeaderBytes = 7;

enum PacketPriority { kHighPriority = 1, kMediumPriority = 2, kLowPriority = 3 };
enum PacketReliability { kUnreliableSequenced = 1, kReliable = 2, kReliableOrdered = 3 };

struct PeerAddress {
  uint32_t ipv4 = 0;  // network byte order, as ENet keeps it
  uint16_t port = 0;

  static PeerAddress Unassigned() { return {}; }
  bool operator==(const PeerAddress& other) const { return ipv4 == other.ipv4 && port == other.port; }
  bool operator!=(const PeerAddress& other) const { return !(*this == other); }
  /// "a.b.c.d" or "a.b.c.d:port".
  std::string ToString(bool withPort = true) const;
  /// An IPv4 text, "localhost" or a host name, with an optional ":port" (which wins over
  /// `port`); false when the host does not resolve or the port is not a number.
  static bool FromString(const std::string& text, uint16_t port, PeerAddress& address);
};

struct PeerGUID {
  uint64_t g = 0;
  static PeerGUID Unassigned() { return {}; }
  bool operator==(const PeerGUID& other) const { return g == other.g; }
  /// "UNASSIGNED_RAKNET_GUID" when unassigned, else the number in decimal.
  std::string ToString() const;
};

struct PeerPacket {
  PeerAddress sender;
  PeerGUID guid;
  uint32_t length = 0;
  uint8_t* data = nullptr;
};

/// What a remote procedure's handler receives.
struct RPCCallRecord {
  const uint8_t* data = nullptr;
  uint32_t bitCount = 0;
  PeerAddress sender;
  uint64_t remoteTime = 0;  // ms; 0 without a time
  const char* name = "";
};

/// The host name's IPv4 text; empty when it does not resolve.
std::string HostToIPv4(const std::string& host);
/// Appends an address as the relay framing carries it: IPv4 with every bit inverted, then the
/// 16-bit port. ReadRelayAddress undoes it; false when fewer than 48 bits remain.
void WriteRelayAddress(BitStream& stream, const PeerAddress& address);
bool ReadRelayAddress(BitStream& stream, PeerAddress& address);
/// Milliseconds since an arbitrary start, monotonic.
uint64_t GetTimeMS();
void SleepMS(uint32_t milliseconds);

class Peer {
 public:
  using RPCHandler = std::function<void(const RPCCallRecord&)>;

  Peer();
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  /// Binds `port` on every interface (0: a free port) and accepts up to `maxConnections`
  /// incoming connections (0 for a pure client); starts the service thread.
  bool Startup(uint32_t maxConnections, uint16_t port);
  /// Tells connected peers (disconnection notification), waits up to `waitMS` for them, then
  /// stops the thread and closes the socket. Queued packets are dropped.
  void Shutdown(uint32_t waitMS);
  bool IsActive() const;

  /// Starts a connection attempt; the outcome arrives as a packet (14, 15, 16, 18, 23). False
  /// when the peer is not active or the host does not resolve.
  bool Connect(const std::string& host, uint16_t port, const std::string& password, uint32_t attempts = 12,
               uint32_t intervalMS = 500);
  void CloseConnection(const PeerAddress& address, bool notify);
  bool IsConnected(const PeerAddress& address, bool countInProgress = false) const;
  uint32_t GetConnectionCount() const;
  uint32_t GetMaximumIncomingConnections() const;

  void SetIncomingPassword(const std::string& password);
  std::string GetIncomingPassword() const;
  /// Accepted for the interface's sake: the handshake has no key exchange to switch off.
  void DisableSecurity() {}
  void SetOccasionalPing(bool on);
  /// How long a connect handshake may take once ENet has connected (default 10 s); an
  /// unfinished one is dropped (an outgoing one reports 15).
  void SetHandshakeTimeout(uint32_t milliseconds);

  /// To `target`, or with `broadcast` to every connected peer but `target`.
  bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t channel,
            const PeerAddress& target, bool broadcast);
  bool Send(const uint8_t* data, uint32_t length, PacketPriority priority, PacketReliability reliability,
            uint8_t channel, const PeerAddress& target, bool broadcast);

  /// The next packet, remote-procedure packets (id 11) included; null when none waits.
  PeerPacket* ReceiveRaw();
  /// As ReceiveRaw, but runs remote-procedure packets instead of answering them.
  PeerPacket* Receive();
  void DeallocatePacket(PeerPacket* packet);

  void RegisterRPC(const std::string& name, RPCHandler handler);
  /// Sends a named call: id 11, a time when `time` is not null, the name, the argument bits.
  bool RPC(const std::string& name, const BitStream& arguments, PacketPriority priority, PacketReliability reliability,
           uint8_t channel, const PeerAddress& target, bool broadcast, const uint64_t* time);
  /// The same call for `target` behind the proxy at `proxy`: the frame goes to the proxy with
  /// the relay header (kIDRelayHeader and the target's address) in front.
  bool RelayedRPC(const std::string& name, const BitStream& arguments, PacketPriority priority,
                  PacketReliability reliability, uint8_t channel, const PeerAddress& proxy, const PeerAddress& target,
                  const uint64_t* time);
  /// Runs a remote-procedure packet (id 11, or id 27 with 8 bytes of time in front of it, the
  /// time then winning); answers an error text, empty on success.
  std::string RunRPC(const uint8_t* data, uint32_t length, const PeerAddress& sender);

  /// The bound address; a peer bound to every interface answers 127.0.0.1 with its port.
  PeerAddress GetOwnAddress() const;
  PeerGUID GetOwnGUID() const;
  /// The GUID of a connected peer; the own GUID for the unassigned address.
  PeerGUID GetGUID(const PeerAddress& address) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_Impl;
};

}  // namespace netpeer
