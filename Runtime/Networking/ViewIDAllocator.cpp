/*
 * Hands out view ids from numbered batches and maps an id back to the player owning its batch. A
 * peer whose own and server player numbers match acts as server and creates batches as it needs
 * them; a client draws on those recorded with AddOwnBatch. Reset has to set the batch size and
 * players before ids are allocated.
 */
#include "Runtime/Networking/ViewIDAllocator.h"

#include <algorithm>

#include "Runtime/Networking/NetworkViewID.h"

void ViewIDAllocator::Init() {
  m_BatchOwners.clear();
  m_OwnBatches.clear();
  m_BatchSize = 0;
  m_MinimumAllocatableViewIDs = 0;
  m_PendingRequests = 0;
  m_OwnPlayer = 0;
  m_ServerPlayer = 0;
  // Own player -1 differs from server player 0, so a fresh allocator behaves as a client without
  // batches.
  Reset(50, 100, 0, -1);
}

void ViewIDAllocator::Reset(uint32_t batchSize, uint32_t minimumAllocatableViewIDs, int32_t serverPlayer,
                            int32_t ownPlayer) {
  m_BatchOwners.clear();
  m_OwnBatches.clear();
  m_PendingRequests = 0;
  m_AllocBatch = -1;
  m_AllocOffset = 0;
  m_BatchSize = batchSize;
  m_MinimumAllocatableViewIDs = minimumAllocatableViewIDs;
  m_ServerPlayer = serverPlayer;
  m_OwnPlayer = ownPlayer;
}

// The position in the list is the batch number, so entries must not be removed or reordered
// singly.
uint32_t ViewIDAllocator::AssignBatch(int32_t player) {
  m_BatchOwners.push_back(static_cast<uint32_t>(player));
  return static_cast<uint32_t>(m_BatchOwners.size() - 1);
}

int32_t ViewIDAllocator::OwnerOf(const NetworkViewID& viewID) const {
  if (viewID.IsSceneID()) return m_ServerPlayer;
  uint32_t batch = m_BatchSize == 0 ? 0 : viewID.id / m_BatchSize;
  // Without own batches the owner table decides. Otherwise a batch that is not this peer's is
  // credited to the server player.
  if (m_OwnBatches.empty()) return batch < m_BatchOwners.size() ? static_cast<int32_t>(m_BatchOwners[batch]) : -1;
  bool own = std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end();
  return own ? m_OwnPlayer : m_ServerPlayer;
}

NetworkViewID ViewIDAllocator::AllocateViewID() {
  if (m_BatchSize == 0) return NetworkViewID::Unassigned();
  const bool server = m_OwnPlayer == m_ServerPlayer;
  if (m_AllocBatch < 0 || m_AllocOffset >= m_BatchSize) {
    m_AllocOffset = 0;
    if (server) {
      m_AllocBatch = AssignBatch(m_OwnPlayer);
    } else if (m_AllocBatch + 1 < int64_t(m_OwnBatches.size())) {
      ++m_AllocBatch;
    } else {
      return NetworkViewID::Unassigned();
    }
  }
  const uint32_t batch = server ? uint32_t(m_AllocBatch) : m_OwnBatches[size_t(m_AllocBatch)];
  // Id 0 of batch 0 is the unassigned id: skip it.
  if (batch == 0 && m_AllocOffset == 0) ++m_AllocOffset;
  NetworkViewID id;
  // With batch size 50, batch 2 and offset 7 give id 107; OwnerOf recovers the batch as 107 / 50 =
  // 2.
  id.id = batch * m_BatchSize + m_AllocOffset++;
  id.kind = NetworkViewID::kAllocatedKind;
  return id;
}
