/*
 * Drives the engine through launch, activation, resignation, frames and termination, with four
 * flags carrying the state between the calls. Launch initialises the engine without graphics, and
 * the first activation goes through Start, which sets m_AppReady; later activations then restore
 * focus and lift a pause that resigning set. Once m_Terminated is set, frames stop.
 */
#include "Classes/AppController.h"

#include "Classes/EngineBridge.h"
#include "Runtime/Core/Logging/Log.h"

void AppController::DidFinishLaunching() {
  PrintLog("-> applicationDidFinishLaunching()\n");
  EngineInitWithoutGraphics(m_ApplicationFolder, m_DataFolder);
}

void AppController::Start() {
  EngineInitGraphics();
  EngineLoadFirstScene();
  m_AppReady = true;
  EngineSetApplicationFocus(true);
}

void AppController::DidBecomeActive() {
  PrintLog("-> applicationDidBecomeActive()\n");
  if (m_AppReady) {
    if (EngineIsPaused() && !m_PausedBeforeResign) {
      EngineSetPaused(false);
      EngineQueueApplicationResume();
    }
    EngineSetApplicationFocus(true);
  } else {
    Start();
  }
  m_AppInactive = false;
}

void AppController::WillResignActive() {
  PrintLog("-> applicationWillResignActive()\n");
  if (m_AppReady) {
    EngineSetApplicationFocus(false);
    // Remembers whether the game was paused already, so that the next activation leaves such a
    // pause in place.
    m_PausedBeforeResign = EngineIsPaused();
    if (!m_PausedBeforeResign) {
      EngineQueueApplicationPause();
      RunFrame();  // one more frame, so the pause message reaches the game before it stops
      EngineSetPaused(true);
    }
  }
  m_AppInactive = true;
}

void AppController::WillTerminate() {
  if (m_Terminated) return;
  m_Terminated = true;
  PrintLog("-> applicationWillTerminate()\n");
  EngineCleanup();
}

bool AppController::RunFrame() {
  if (m_Terminated) return false;
  if (EngineIsPaused()) return true;
  if (!EnginePlayerLoop()) {
    m_Terminated = true;  // the engine has been cleaned up after the quit request
    return false;
  }
  return true;
}
