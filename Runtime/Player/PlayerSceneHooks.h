#pragma once
// The player's part of a scene activation: the engine reset after the new scene's objects
// woke, and the restart of the time manager's clock at its end. The scene loader reaches them
// through the hooks that InstallPlayerSceneHooks installs.

/// Prepares the engine for the objects of a newly loaded single or first scene: the
/// before-scene-load listeners, the graphics device's cached state, the log-once set, the
/// physics settings and the delayed calls registered for level loads.
void RunBeforeSceneLoadCallbacks();

/// Connects scene activation to the player; UninstallPlayerSceneHooks disconnects it.
void InstallPlayerSceneHooks();
void UninstallPlayerSceneHooks();
