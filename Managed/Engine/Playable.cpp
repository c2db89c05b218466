// VeltoEngine.Experimental.Director.Playable's checks and identity, and its internal calls over
// the engine's playable graph and director.
#include "Managed/Engine/Playable.h"

#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Scripting/InternalCalls.h"

namespace VeltoEngine::Experimental::Director {

namespace {

// The check texts (docs/MANAGED_CONTRACT.md).
constexpr const char* kInvalidBefore = "The playable passed as '";
constexpr const char* kInvalidAfter = "' is null or has been released";
constexpr const char* kSourceParameter = "source";
constexpr const char* kTargetParameter = "target";
constexpr const char* kNegativeIndexMessage = "Index must be -1 (any) or at least 0";
constexpr const char* kBoundsBefore = "Index ";
constexpr const char* kBoundsMiddle = " is out of range: the playable has ";
constexpr const char* kBoundsInputs = " inputs";
constexpr const char* kBoundsOutputs = " outputs";

[[noreturn]] void RaiseIndexOutOfRange(const std::string& message) {
  RuntimeApi::RaiseException(RuntimeApi::NewException(ClassOf<System::IndexOutOfRangeException>(), message.c_str()));
}

/// The shared bounds rule: -1 passes when any port is accepted, a negative index raises, an
/// index at or past the count raises with the index and the count. The count is read only
/// for a non-negative index.
template <class CountFn>
bool CheckBounds(int32_t index, bool acceptAny, CountFn count, const char* what) {
  if (index == -1 && acceptAny) return true;
  if (index < 0) RaiseIndexOutOfRange(kNegativeIndexMessage);
  const int32_t n = count();
  if (index < n) return true;
  RaiseIndexOutOfRange(kBoundsBefore + std::to_string(index) + kBoundsMiddle + std::to_string(n) + what);
}

bool NullLike(Playable* playable) { return !playable || !Playable::IsValid(playable); }

}  // namespace

void Playable::Finalize() {
  // The base finaliser runs after this one in any case (the generated chain).
  DisposeWithFlag(false);
}

void Playable::Disconnect(Playable* target, int32_t inputPort) {
  CheckPlayableValidity(target, MakeManagedString(kTargetParameter));
  target->CheckInputBoundsStrict(inputPort);
  DisconnectInternal(target, inputPort);
}

bool Playable::ConnectPorts(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort) {
  CheckPlayableValidity(source, MakeManagedString(kSourceParameter));
  // The source port names one of the source's outputs, so it is checked against those.
  if (!NullLike(source)) source->CheckOutputBounds(sourcePort, true);
  if (!target) RuntimeApi::RaiseNullReferenceException();
  target->CheckInputBounds(targetPort, true);
  return ConnectInternal(source, target, sourcePort, targetPort);
}

bool Playable::CheckPlayableValidity(Playable* playable, ManagedString* name) {
  if (NullLike(playable))
    RuntimeApi::RaiseNullReferenceException((kInvalidBefore + RuntimeApi::StringToUTF8(name) + kInvalidAfter).c_str());
  return true;
}

// The input count is the length the input array would have, read without making the array
// (the check runs before every weight access).
bool Playable::CheckInputBounds(int32_t inputIndex, bool acceptAny) {
  return CheckBounds(
      inputIndex, acceptAny, [this] { return get_inputCount(); }, kBoundsInputs);
}

bool Playable::CheckOutputBounds(int32_t outputIndex, bool acceptAny) {
  return CheckBounds(
      outputIndex, acceptAny, [this] { return get_outputCount(); }, kBoundsOutputs);
}

void Playable::GetInputsIntoList(System::Collections::Generic::List<Playable*>* inputList) {
  if (!inputList) RuntimeApi::RaiseNullReferenceException();
  inputList->Clear();
  GetInputsInternal(inputList);
}

void Playable::GetOutputsIntoList(System::Collections::Generic::List<Playable*>* outputList) {
  if (!outputList) RuntimeApi::RaiseNullReferenceException();
  outputList->Clear();
  GetOutputsInternal(outputList);
}

bool Playable::CompareIdentity(Playable* lhs, Playable* rhs) {
  const bool lhsNull = NullLike(lhs);
  const bool rhsNull = NullLike(rhs);
  if (lhsNull || rhsNull) return lhsNull && rhsNull;
  return lhs->GetUniqueIDInternal() == rhs->GetUniqueIDInternal();
}

}  // namespace VeltoEngine::Experimental::Director

namespace {

using ManagedPlayable = VeltoEngine::Experimental::Director::Playable;
using PlayableList = System::Collections::Generic::List<ManagedPlayable*>;
using VeltoEngine::Experimental::Director::PlayState;

/// The engine playable of a managed one: a null object or a released one raises
/// NullReferenceException "GetRef".
::Playable& GetRef(ManagedPlayable* self) {
  if (!self || !self->nativePlayable) RuntimeApi::RaiseNullReferenceException("GetRef");
  return *self->nativePlayable;
}

/// The engine playable of an argument, or none for null.
::Playable* HandleOf(ManagedPlayable* playable) { return playable ? playable->nativePlayable : nullptr; }

ManagedPlayable* OwnerOf(const ::Playable* playable) {
  return reinterpret_cast<ManagedPlayable*>(PlayableHandle::GetPlayable(playable));
}

/// The managed owners of an input or output array, one per entry (null for an empty one).
ManagedArrayOf<ManagedPlayable*>* OwnersOf(const dynamic_array<PlayableConnection>& entries) {
  auto* owners = ManagedArrayOf<ManagedPlayable*>::New(int32_t(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) owners->Data()[i] = OwnerOf(entries[i].playable);
  return owners;
}

/// Fills a managed list with the owners in place: a new items array of exactly their number only
/// when the list's own is shorter (elements past the count keep their values), the count set and
/// the version moved on. The null-list test comes before the handle test.
void FillOwners(ManagedPlayable* self, ManagedObject* list, bool inputs) {
  if (!list) RuntimeApi::RaiseArgumentException(nullptr, "The results list cannot be null");
  const PlayableNode& node = GetRef(self).GetNode();
  const dynamic_array<PlayableConnection>& entries = inputs ? node.inputs : node.outputs;
  // Collected first, in a collector-visible array: nothing else may hold the owners.
  ManagedArrayOf<ManagedPlayable*>* owners = OwnersOf(entries);
  auto& typed = *reinterpret_cast<PlayableList*>(list);
  const int32_t n = owners->Length();
  if (!typed._items || typed._items->Length() < n) typed._items = ManagedArrayOf<ManagedPlayable*>::New(n);
  for (int32_t i = 0; i < n; ++i) typed._items->Data()[i] = owners->Data()[i];
  typed._size = n;
  ++typed._version;
}

int32_t Playable_CUSTOM_GetUniqueIDInternal(ManagedPlayable* self) {
  // The handle value: its low 32 bits are what identity compares.
  return int32_t(uint32_t(reinterpret_cast<uintptr_t>(&GetRef(self))));
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GetUniqueIDInternal",
                    Playable_CUSTOM_GetUniqueIDInternal);

void Playable_CUSTOM_ReleaseEnginePlayable(ManagedPlayable* self) {
  if (!self) return;
  ::Playable* playable = self->nativePlayable;
  self->nativePlayable = nullptr;
  if (playable) PlayableHandle::Release(playable);
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::ReleaseEnginePlayable",
                    Playable_CUSTOM_ReleaseEnginePlayable);

void Playable_CUSTOM_InstantiateEnginePlayable(ManagedPlayable* self) {
  // Stores itself in the object's first field, nativePlayable.
  ::Playable::CreateForManaged(self);
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::InstantiateEnginePlayable",
                    Playable_CUSTOM_InstantiateEnginePlayable);

int32_t Playable_CUSTOM_GenerateUniqueId() { return int32_t(Playables::NextSerial()); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GenerateUniqueId", Playable_CUSTOM_GenerateUniqueId);

bool Playable_CUSTOM_SetInputWeightInternal(ManagedPlayable* self, int32_t index, float weight) {
  ::Playable::SetInputWeight(&GetRef(self), index, weight);
  return true;
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::SetInputWeightInternal",
                    Playable_CUSTOM_SetInputWeightInternal);

float Playable_CUSTOM_GetInputWeightInternal(ManagedPlayable* self, int32_t index) {
  return ::Playable::GetInputWeight(&GetRef(self), index);
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GetInputWeightInternal",
                    Playable_CUSTOM_GetInputWeightInternal);

double Playable_Get_Custom_PropTime(ManagedPlayable* self) { return GetRef(self).GetTime(); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::get_time", Playable_Get_Custom_PropTime);
void Playable_Set_Custom_PropTime(ManagedPlayable* self, double value) { GetRef(self).SetTime(value); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::set_time", Playable_Set_Custom_PropTime);

PlayState Playable_Get_Custom_PropState(ManagedPlayable* self) { return PlayState(GetRef(self).GetPlayState()); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::get_state", Playable_Get_Custom_PropState);
void Playable_Set_Custom_PropState(ManagedPlayable* self, PlayState value) {
  GetRef(self).SetPlayState(int32_t(value));
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::set_state", Playable_Set_Custom_PropState);

bool Playable_CUSTOM_ConnectInternal(ManagedPlayable* source, ManagedPlayable* target, int32_t sourcePort,
                                     int32_t targetPort) {
  return ::Playable::Connect(HandleOf(source), HandleOf(target), sourcePort, targetPort);
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::ConnectInternal", Playable_CUSTOM_ConnectInternal);

void Playable_CUSTOM_DisconnectInternal(ManagedPlayable* target, int32_t inputPort) {
  ::Playable::DisconnectInput(HandleOf(target), inputPort);
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::DisconnectInternal",
                    Playable_CUSTOM_DisconnectInternal);

ManagedPlayable* Playable_CUSTOM_GetInput(ManagedPlayable* self, int32_t inputPort) {
  return OwnerOf(GetRef(self).GetInput(inputPort));
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GetInput", Playable_CUSTOM_GetInput);

ManagedArrayOf<ManagedPlayable*>* Playable_CUSTOM_GetInputs(ManagedPlayable* self) {
  return OwnersOf(GetRef(self).GetNode().inputs);
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GetInputs", Playable_CUSTOM_GetInputs);

int32_t Playable_Get_Custom_PropInputCount(ManagedPlayable* self) { return GetRef(self).GetInputCount(); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::get_inputCount", Playable_Get_Custom_PropInputCount);

void Playable_CUSTOM_ClearInputs(ManagedPlayable* self) { ::Playable::ClearInputs(&GetRef(self)); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::ClearInputs", Playable_CUSTOM_ClearInputs);

ManagedPlayable* Playable_CUSTOM_GetOutput(ManagedPlayable* self, int32_t outputPort) {
  return OwnerOf(GetRef(self).GetOutput(outputPort));
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GetOutput", Playable_CUSTOM_GetOutput);

ManagedArrayOf<ManagedPlayable*>* Playable_CUSTOM_GetOutputs(ManagedPlayable* self) {
  return OwnersOf(GetRef(self).GetNode().outputs);
}
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GetOutputs", Playable_CUSTOM_GetOutputs);

int32_t Playable_Get_Custom_PropOutputCount(ManagedPlayable* self) { return GetRef(self).GetOutputCount(); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::get_outputCount", Playable_Get_Custom_PropOutputCount);

void Playable_CUSTOM_GetInputsInternal(ManagedPlayable* self, ManagedObject* list) { FillOwners(self, list, true); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GetInputsInternal", Playable_CUSTOM_GetInputsInternal);

void Playable_CUSTOM_GetOutputsInternal(ManagedPlayable* self, ManagedObject* list) { FillOwners(self, list, false); }
VELTO_INTERNAL_CALL("VeltoEngine.Experimental.Director.Playable::GetOutputsInternal",
                    Playable_CUSTOM_GetOutputsInternal);

}  // namespace
