/*
 * Declares the managed types the runtime's tests look up, create and call: an enum, an attribute,
 * a plain struct, a class chain, an enumerator and a finalizable class. Dog replaces the Speak of
 * Animal and Puppy adds nothing, so a call on a Puppy has to find the method one level up. The
 * static counters belong to the process, not to an object.
 */
#pragma once
// Managed classes shared by the runtime's tests (registered in ManagedClassTests.cpp).

#include <atomic>

#include "Platform/ManagedRuntime/Corlib/System.h"

namespace TestGame {

// The values leave gaps, so a member's value is not its position: Happy comes second but is 3.
enum class Mood : int32_t { Calm = 0, Happy = 3, Angry = 7 };

struct MarkerAttribute : System::Attribute {
  VELTO_MANAGED_CLASS_BODY(MarkerAttribute);
  int32_t level;
  ManagedString* note;
};

struct Vec2 {
  VELTO_MANAGED_CLASS_BODY(Vec2);
  float x;
  float y;
  float Dot(Vec2 other) const { return x * other.x + y * other.y; }
};

struct Animal : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Animal);
  int32_t legs;
  ManagedString* name;
  Vec2 position;
  ManagedArrayOf<int32_t>* scores;
  Animal* friendAnimal;
  static int32_t s_Created;

  void Ctor() {
    legs = 4;
    std::atomic_ref<int32_t>(s_Created).fetch_add(1, std::memory_order_relaxed);  // threads make animals too
  }
  /// Virtual; dogs bark.
  ManagedString* Speak() { return MakeManagedString("..."); }
  int32_t AddLegs(int32_t count) {
    legs += count;
    return legs;
  }
  int32_t Count(int32_t a) { return a; }
  // Takes as many arguments as the overload above, so only the parameter type tells them apart.
  // Null gives -1, which no string's length can be.
  int32_t Count(ManagedString* s) { return s ? s->m_Length : -1; }
  void Fail(ManagedString* message);
  /// Joins the text of one argument of every kind.
  static ManagedString* Describe(bool b, int32_t i, float f, ManagedString* s, ManagedObject* o, Vec2 v,
                                 ManagedArrayOf<int32_t>* a, Mood m, int64_t l, void* p);
  static void TakeOut(int32_t& out, ManagedString*& text) {
    out = 42;
    text = MakeManagedString("out");
  }
};

struct Dog : Animal {
  VELTO_MANAGED_CLASS_BODY(Dog);
  bool goodBoy;
  ManagedString* Speak() { return MakeManagedString("Woof"); }
};

struct Puppy : Dog {
  VELTO_MANAGED_CLASS_BODY(Puppy);
};

/// An enumerator that yields 1, 2, 3 (what a coroutine compiles to).
struct CountingEnumerator : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(CountingEnumerator);
  int32_t state;
  ManagedObject* current;
  bool disposed;
  bool MoveNext();
  ManagedObject* get_Current() { return current; }
  // Rewinds the state only; current and disposed keep their last values.
  void Reset() { state = 0; }
  void Dispose() { disposed = true; }
};

struct Counter : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Counter);
  static System::Collections::IEnumerator* Run();
};

/// Counts finalizer runs.
struct Finalizable : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Finalizable);
  int32_t payload;
  static int32_t s_Finalized;
  static int32_t s_SuppressedFinalized;  // runs of objects whose payload is kSuppressed
  static constexpr int32_t kSuppressed = 999;
  // A run on a kSuppressed payload raises both counters, not just the second.
  void Finalize() {
    ++s_Finalized;
    if (payload == kSuppressed) ++s_SuppressedFinalized;
  }
};

}  // namespace TestGame

VELTO_MANAGED_ENUM(TestGame::Mood);
