/*
 * Copies unit definitions and recycles two kinds of short-lived objects. Clone takes an object
 * from UnitDefinitionPool and overwrites it through CopyFrom, so what a spare still holds from
 * earlier use does not matter there. ModifierArgument keeps its own spare queue, whose takes,
 * returns and counts run under one mutex; the definition pool has no lock. Each StaticCtor must
 * run before its pool is used.
 */
#include "Game/Battle/UnitDefinition.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace Game {
namespace {
// Six 8-byte words are 48 bytes, that is twelve 4-byte values from id through reach. A field added
// or moved inside that span breaks the assertion below and needs this count changed.
constexpr size_t kDefinitionWords = 6;
// The generated class is not standard-layout (it derives from the object header), but its
// members are laid out in declaration order, as the runtime's field table says.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The twelve values Clone moves as words: contiguous, aligned, nothing else between them.
static_assert(offsetof(UnitDefinition, id) % alignof(uint64_t) == 0, "the word copy needs an 8-byte aligned start");
static_assert(offsetof(UnitDefinition, reach) + sizeof(float) - offsetof(UnitDefinition, id) ==
                  kDefinitionWords * sizeof(uint64_t),
              "the twelve 32-bit values must be contiguous");
#pragma GCC diagnostic pop

// A function-local static is built on first use, and the language makes that step thread-safe.
std::mutex& ArgumentPoolLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void UnitDefinition::CopyFrom(const UnitDefinition& source) {
  name = source.name;
  const auto* from = reinterpret_cast<const unsigned char*>(&source.id);
  auto* to = reinterpret_cast<unsigned char*>(&id);
  // Going through memcpy avoids reading the int and float fields through a uint64_t pointer, which
  // the aliasing rules forbid.
  for (size_t i = 0; i < kDefinitionWords; ++i) {
    uint64_t word;
    std::memcpy(&word, from + i * sizeof(word), sizeof(word));
    std::memcpy(to + i * sizeof(word), &word, sizeof(word));
  }
  // These fields lie outside the word span, so a new field outside it needs its own line here.
  attackRate = source.attackRate;
  link = source.link;
  projectile = source.projectile;
  effects = source.effects;
}

UnitDefinition* UnitDefinition::Clone() {
  UnitDefinition* copy = UnitDefinitionPool::Get();
  copy->CopyFrom(*this);
  return copy;
}

void UnitDefinitionPool::StaticCtor() {
  s_Spare = RuntimeApi::New<System::Collections::Generic::Stack<UnitDefinition*>>();
}

UnitDefinition* UnitDefinitionPool::GetBody() {
  if (s_Spare->get_Count() > 0) return s_Spare->Pop();
  return RuntimeApi::New<UnitDefinition>();
}

// Hand a copy back once and drop it: pushed twice, it would later be given to two callers.
void UnitDefinitionPool::ReleaseBody(UnitDefinition* copy) {
  if (!copy) RuntimeApi::RaiseArgumentNullException("copy");
  s_Spare->Push(copy);
}

int32_t UnitDefinitionPool::SpareCountBody() { return s_Spare->get_Count(); }

void ModifierArgument::StaticCtor() {
  s_Spare = RuntimeApi::New<System::Collections::Generic::Queue<ModifierArgument*>>();
}

ModifierArgument* ModifierArgument::GetBody() {
  {
    std::lock_guard<std::mutex> hold(ArgumentPoolLock());
    if (s_Spare->get_Count() > 0) return s_Spare->Dequeue();
  }
  return RuntimeApi::New<ModifierArgument>();
}

void ModifierArgument::ReleaseBody(ModifierArgument* argument) {
  if (!argument) RuntimeApi::RaiseArgumentNullException("argument");
  std::lock_guard<std::mutex> hold(ArgumentPoolLock());
  s_Spare->Enqueue(argument);
}

int32_t ModifierArgument::SpareCountBody() {
  std::lock_guard<std::mutex> hold(ArgumentPoolLock());
  return s_Spare->get_Count();
}
}  // namespace Game
