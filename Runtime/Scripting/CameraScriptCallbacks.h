#pragma once
// The scripting host's side of the camera events: while the managed runtime is up, culling
// and rendering a camera call VeltoEngine.Camera's FireOnPreCull, FireOnPreRender and
// FireOnPostRender with the camera's wrapper. Main thread.

/// Installs the host (at scripting start-up) and puts the stub back (at its shutdown).
void InstallCameraScriptCallbacks();
void UninstallCameraScriptCallbacks();
