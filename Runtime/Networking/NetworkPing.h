#pragma once
// This device's local IPv4 address and the pings of the legacy networking, both straight over
// the operating system. A ping sends one ICMP echo from the network manager's ping thread
// (an ICMP datagram socket, else a raw one) and stores the reply time; the manager starts one
// queued record at a time from its per-frame update.
//
// The local address is the outgoing interface's, never the loopback; the up IPv4 interfaces are
// listed. Pings are ICMP echo requests on the manager's ping thread "VeltoPing", one queued
// PingTime at a time, from an ICMP datagram socket, else a raw one, else time -1 and done.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Threads/Mutex.h"

/// One ping request, shared by its creator and the ping thread; time and done under the lock.
struct PingTime {
  explicit PingTime(const std::string& ip) : address(ip) {}
  int32_t GetTime();
  bool GetIsDone();
  void SetTime(int32_t value);
  void SetIsDone(bool value);
  std::string GetIP();
  void Retain() { references.fetch_add(1, std::memory_order_seq_cst); }
  /// Drops one reference; the last frees the record.
  void Release();

  int32_t time = -1;
  bool done = false;
  std::string address;
  std::atomic<int32_t> references{1};
  Mutex lock;
};

/// The interface list's slot width and count.
constexpr size_t kLocalAddressSlot = 16;
constexpr size_t kMaxLocalAddresses = 10;
constexpr size_t kEchoRequestSize = 64;

std::string GetLocalIP();
/// Fills `slots` (kMaxLocalAddresses × kLocalAddressSlot characters, cleared first) with the
/// up, non-loopback IPv4 interface addresses in system order; answers their count.
int32_t GetLocalInterfaceAddresses(char (*slots)[kLocalAddressSlot]);
/// The RFC 1071 checksum.
uint16_t InternetChecksum(const uint8_t* bytes, size_t length);
/// The 64-byte echo request: type 8, code 0, checksum, identifier and sequence 0, 56 "X".
void BuildEchoRequest(uint8_t (&packet)[kEchoRequestSize]);
/// The ping thread's routine on one record (whose queue reference it releases).
void* PingThreadMain(void* record);
