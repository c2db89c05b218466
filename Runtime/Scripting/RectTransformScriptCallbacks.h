#pragma once
// The scripting host's side of the rect transforms' reapply request: while the managed runtime
// is up, a rect transform that asks for its driven layout values to be applied again calls
// VeltoEngine.RectTransform's SendReapplyDrivenProperties with its wrapper. Main thread.

/// Installs the hook (at scripting start-up) and takes it out again (at its shutdown).
void InstallRectTransformScriptCallbacks();
void UninstallRectTransformScriptCallbacks();
