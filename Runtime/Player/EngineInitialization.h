#pragma once
// Bringing the engine's shared machinery up and down: the class registry, the asynchronous
// reader, the message registry, the manager table and the module registrations on the way up,
// the job system and the graphics side once a device exists; every object, class, module, pool
// and thread on the way down. Main thread only.

/// The engine version text printed at graphics initialisation.
extern const char* const kEngineVersionText;

/// Always true.
bool InitializeEngine();
/// Always true; later calls return at once.
bool InitializeEngineGraphics();
void CleanupEngine();
/// Destroys every game object, then every other object, the managers from slot 26 down to 1,
/// and last whatever is left (the player settings in slot 0 among them).
void CleanupAllObjects();
/// Always true.
bool CleanupEngineGraphics();
bool IsEngineGraphicsInitialized();
