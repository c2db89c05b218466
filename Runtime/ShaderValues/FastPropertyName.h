#pragma once
// Shader property ids. Every shader property (a value, a matrix, a texture or a buffer) is
// addressed by a 32-bit id made from its name once: -1 means not initialised; built-in names
// have fixed ids in three families (BuiltinShaderNames.h); every other name gets the next
// dynamic id (0, 1, ...) from one process-wide table the first time anybody asks for it.
//
// The table exists from the start-up callbacks to shutdown. Requests made before it exists
// (static ids of other modules) are queued with the address of the caller's id and resolved
// in queueing order when it is created; the caller's name must stay valid until then.

#include <cstdint>

struct FastPropertyName {
  int32_t index = -1;

  FastPropertyName() = default;
  explicit FastPropertyName(const char* name) { Init(name); }
  void Init(const char* name) { Init(index, name); }
  /// The name of this id (see the static GetName).
  const char* GetName() const { return GetName(index); }
  bool IsValid() const { return index != -1; }

  /// Gives `id` the id of `name`; before start-up queues the request and leaves `id` alone.
  static void Init(int32_t& id, const char* name);
  /// The id of `name`, adding it when new; -1 for an empty name. Needs the table: -1 before
  /// start-up.
  static int32_t IdForName(const char* name);
  /// The canonical name of an id: "<noninit>" for -1 and for a dynamic id without a name.
  static const char* GetName(int32_t id);
  /// CRC-32 of the name's bytes with the top four bits cleared; the animation side's
  /// material-property bindings refer to properties by this number.
  static uint32_t HashName(const char* name);
  /// The id of the last name (in name order) of the table whose HashName is `hash`, -1 when
  /// none; names are searched only once some Init has asked for them.
  static void FindByNameHash(int32_t& id, uint32_t hash);
};

/// The id of a property name (FastPropertyName::IdForName).
inline int32_t GetShaderPropertyId(const char* name) { return FastPropertyName::IdForName(name); }

/// Start-up and clean-up of the name table (registered as start-up callbacks of order 0).
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();
