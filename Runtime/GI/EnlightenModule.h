#pragma once
// The real-time GI module's life, for the engine's start-up, player loop and shutdown (the
// manager itself is Runtime/GI/EnlightenRuntimeManager.h).

class EnlightenRuntimeManager;

/// Start-up: installs the kit's allocator, makes the manager, registers it as the GI
/// interface, its destroy callback on the shutdown list and its hook in the player loop.
void CreateEnlightenRuntimeManager();
/// Shutdown: unregisters, destroys the manager (joining the worker threads), removes and
/// frees the kit's allocator. Safe when nothing was created.
void DestroyEnlightenRuntimeManager();
/// The player loop's GI hook.
void EnlightenUpdateHook();
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool HasEnlightenRuntimeManager();
/// Keeps the module in the link (its start-up registration lives beside the manager).
void RegisterEnlightenRuntimeModule();
