#pragma once
// The application life cycle of the player on Linux: launch, first activation (which starts the
// graphics side and the first scene), resign and become active (pause and focus), one frame, and
// termination. The frame driver feeds it the window's events and its timer ticks.

#include <cstdint>
#include <string>

class AppController {
 public:
  AppController(std::string applicationFolder, std::string dataFolder)
      : m_ApplicationFolder(std::move(applicationFolder)), m_DataFolder(std::move(dataFolder)) {}

  void DidFinishLaunching();
  void DidBecomeActive();
  void WillResignActive();
  void WillTerminate();
  /// One frame unless the player is paused; false once the game has asked to quit.
  bool RunFrame();
  bool IsReady() const { return m_AppReady; }
  bool IsInactive() const { return m_AppInactive; }

 private:
  void Start();

  std::string m_ApplicationFolder;
  std::string m_DataFolder;
  bool m_AppReady = false;
  bool m_AppInactive = false;
  bool m_PausedBeforeResign = false;
  bool m_Terminated = false;
};
