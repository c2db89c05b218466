/*
 * Ties a player object to at most one director binding and runs bound graphs in phase 2. Play
 * fills a fresh binding and registers it, the time calls forward to it, and Stop or destruction
 * gives it up through ReleaseBinding. The director calls ProcessGraphs back with the entries to
 * process.
 */
#include "Runtime/Director/DirectorPlayer.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

DirectorPlayer::DirectorPlayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

DirectorPlayer::~DirectorPlayer() = default;

template <class TransferFunction>
void DirectorPlayer::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER(DirectorPlayer)
VELTO_IMPLEMENT_TRANSFER_SLOTS(DirectorPlayer)

void RegisterDirectorClasses() {
  AddClassImplementation(MakeClassImplementation<DirectorPlayer>(nullptr, nullptr, nullptr));
}

void DirectorPlayer::ReleaseBinding() {
  if (!m_Binding) return;
  // Release only marks the binding, which the director frees after removing it, so the pointer is
  // dropped here at once and not used again.
  DirectorBinding::Release(*m_Binding);
  m_Binding = nullptr;
}

void DirectorPlayer::OnBeforeDestroy() {
  // The director has to let go of this player before the object dies; DetachPlayer acts at once,
  // where a queued removal would wait for the next phase.
  if (DirectorManager* director = GetDirectorManager()) director->DetachPlayer(*this);
  ReleaseBinding();
  Behaviour::OnBeforeDestroy();
}

void DirectorPlayer::RegisterPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests) {
  requests.push_back({&DirectorPlayer::ProcessGraphs, 2});
}

void DirectorPlayer::OnGraphTopologyChanged(const DirectorFrameState&, Playable*, int32_t) {}

void DirectorPlayer::SetTime(double time) {
  if (m_Binding) DirectorBinding::SetTime(*m_Binding, time);
}

double DirectorPlayer::GetTime() const { return m_Binding ? DirectorBinding::GetTime(*m_Binding) : 0.0; }

void DirectorPlayer::Play(Playable* root, ScriptingObjectPtr userData) {
  Stop();
  m_Binding = NewWithLabel<DirectorBinding>(kMemDirector);
  DirectorBinding::Init(*m_Binding);
  // Mode, phase and root are all set before Register, so the director does not receive a
  // half-filled binding.
  DirectorBinding::SetTimeUpdateMode(*m_Binding, GetTimeUpdateMode());
  ApplyUpdatePhase();
  DirectorBinding::Bind(*m_Binding, root, this, -1, userData);
  DirectorBinding::Register(*m_Binding);
}

void DirectorPlayer::Stop() { ReleaseBinding(); }

void DirectorPlayer::ApplyUpdatePhase() {
  if (m_Binding) DirectorBinding::SetUpdatePhase(*m_Binding, 2);
}

void DirectorPlayer::ProcessGraphs(dynamic_array<DirectorPlayerEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    DirectorPlayerEntry& entry = entries[i];
    PlayableGraphVisitor visitor;
    visitor.mode = PlayableGraphVisitor::kProcess;
    VisitPlayableGraph(visitor, entry.binding->frameState, entry.root, entry.player, entry.port);
  }
}
