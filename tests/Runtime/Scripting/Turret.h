#pragma once
// A worked managed class of the scripting tests: fields, an attribute, methods taking every
// argument kind, a virtual method with an override, a coroutine-style enumerator, a method
// raising from native code, one catching it, and an internal call.

#include "Managed/Engine/Object.h"

namespace TestGame {

enum class Team : int32_t { Red = 0, Blue = 1, Green = 2 };

/// A value type passed by value pointer.
struct Aim {
  VELTO_MANAGED_CLASS_BODY(Aim);
  float x;
  float y;
};

struct PriorityAttribute : System::Attribute {
  VELTO_MANAGED_CLASS_BODY(PriorityAttribute);
  int32_t level;
};

struct Turret : VeltoEngine::Object {
  VELTO_MANAGED_CLASS_BODY(Turret);
  int32_t ammo;
  float range;
  ManagedString* label;
  Turret* target;
  ManagedString* lastError;

  void Ctor() {
    ammo = 3;
    range = 10.0f;
  }
  /// The text of one argument of every kind.
  ManagedString* Configure(bool armed, int32_t count, float reach, ManagedString* name, ManagedObject* owner,
                           Aim aim, ManagedArrayOf<int32_t>* slots, Team team, int64_t serial, void* native);
  /// Virtual: heavy turrets aim further.
  float AimRange() { return range; }
  /// A coroutine: yields the shots left, one per step.
  System::Collections::IEnumerator* FireVolley(int32_t shots);
  /// Raises System.ArgumentException from native code.
  void Jam();
  /// Calls Jam and catches the exception as managed code does; returns whether it caught.
  bool SafeFire();
  bool IsArmed() { return ammo > 0; }
  int32_t CountShots(int32_t first, int32_t second) { return first + second; }
  /// Calls the internal call "TestGame.Turret::INTERNAL_GetCapacity".
  static int32_t GetCapacity();
};

struct HeavyTurret : Turret {
  VELTO_MANAGED_CLASS_BODY(HeavyTurret);
  float AimRange() { return range * 2; }
};

/// The compiled form of FireVolley (Turret/FireVolleyIterator).
struct FireVolleyIterator : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(FireVolleyIterator);
  int32_t m_Left;
  ManagedObject* m_Current;
  bool m_Disposed;
  bool MoveNext();
  ManagedObject* get_Current() { return m_Current; }
  void Reset() {}
  void Dispose() { m_Disposed = true; }
};

}  // namespace TestGame

VELTO_MANAGED_ENUM(TestGame::Team);
