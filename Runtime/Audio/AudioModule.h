#pragma once
// The audio module's registration: the audio classes, and the player loop's audio steps (the
// fixed-step update before the FixedUpdate behaviours, the frame update after LateUpdate).
// Call before the engine initialises (its class registry is built once per start-up).

void RegisterAudioClasses();
void RegisterAudioModule();
/// The player's pause (any state but running) reaching the audio manager.
void SetAudioPlayerPause(bool paused);
/// Creates the audio module object and publishes it as the IAudio interface (engine
/// initialisation), and frees it and clears the slot (engine clean-up).
void PublishAudioModule();
void UnpublishAudioModule();
/// At player quit: every live audio source stops with its one-shots.
void StopAllAudioSources();
