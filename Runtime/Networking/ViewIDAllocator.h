#pragma once
// Which player owns a view id: the server records the player each numbered batch was given to,
// a client the batches it received. Batch n covers ids n * batch size to (n + 1) * batch size - 1.

#include <cstdint>
#include <vector>

#include "Runtime/Networking/NetworkViewID.h"

class ViewIDAllocator {
 public:
  ViewIDAllocator() { Init(); }

  void Init();
  void Reset(uint32_t batchSize, uint32_t minimumAllocatableViewIDs, int32_t serverPlayer, int32_t ownPlayer);
  /// Server: gives the next batch to `player` and answers its number.
  uint32_t AssignBatch(int32_t player);
  /// Client: records a batch received from the server.
  void AddOwnBatch(uint32_t batch) { m_OwnBatches.push_back(batch); }
  /// The next unused id of this peer's own batches (a server first gives itself a batch when
  /// it has none left); the unassigned id once a client's batches are used up.
  NetworkViewID AllocateViewID();
  /// The owning player; -1 for a batch the server never handed out.
  int32_t OwnerOf(const NetworkViewID& viewID) const;

  uint32_t GetBatchSize() const { return m_BatchSize; }
  uint32_t GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
  const std::vector<uint32_t>& GetOwnBatches() const { return m_OwnBatches; }
  const std::vector<uint32_t>& GetBatchOwners() const { return m_BatchOwners; }
  int32_t GetPendingRequests() const { return m_PendingRequests; }
  void SetPendingRequests(int32_t count) { m_PendingRequests = count; }
  int32_t GetOwnPlayer() const { return m_OwnPlayer; }
  int32_t GetServerPlayer() const { return m_ServerPlayer; }

 private:
  std::vector<uint32_t> m_BatchOwners;
  std::vector<uint32_t> m_OwnBatches;
  uint32_t m_BatchSize = 0;
  uint32_t m_MinimumAllocatableViewIDs = 0;
  int32_t m_PendingRequests = 0;
  int32_t m_OwnPlayer = 0;
  int32_t m_ServerPlayer = 0;
  // The batch the next own id comes from (an index into m_OwnBatches on a client, a batch
  // number on a server; -1 none yet) and the next offset in it.
  int64_t m_AllocBatch = -1;
  uint32_t m_AllocOffset = 0;
};
