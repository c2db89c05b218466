#pragma once
// Bringing the engine's shared machinery up and down: the deferred-deletion thread, the class
// registry, the asynchronous reader, the message registry, the manager table and the module
// registrations on the way up, the job system, the built-in resources and the graphics side
// once a device exists; every object, class, module, pool and thread on the way down. Main
// thread only. It records the camera and rendering classes, installs the material services, the
// cameras' command-buffer lists and depth passes and the materials' texture binding, makes the
// renderer registry and installs the scene-node culling; it also answers the player core's own
// loop entries (the input manager's axis update and end-of-frame reset, the event queue's clear,
// the screen manager's pending request, the build settings' mouse-event switch).

/// The engine version text printed at graphics initialisation.
extern const char* const kEngineVersionText;

/// Always true.
bool InitializeEngine();
/// Always true; later calls return at once.
bool InitializeEngineGraphics();
void CleanupEngine();
/// Destroys every game object, then, under the object lock, deletes every other object, the
/// managers from slot 26 down to 1 (detached from their files but left loadable), and last
/// whatever is left (the player settings in slot 0 among them). Objects of files are deleted
/// without telling the persistent manager, so no file is reopened.
void CleanupAllObjects();
/// Always true.
bool CleanupEngineGraphics();
bool IsEngineGraphicsInitialized();
