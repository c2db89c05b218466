#pragma once
// The overlay that asks the player to wait, held open by request holders (a request id with an
// optional text, from the connection) and counted holders (the game root's show and hide). It
// is on screen exactly while a holder remains; it turns fully visible 0.3 s after it is put on
// screen, so that a quick reply does not make it flash.
//
// The overlay object is the view's: WaitingIndicatorView is the join point to the pooled prefab
// under the game root and to its label (`UILabel`) and fade target.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Game {

/// What the indicator asks of its on-screen object.
class WaitingIndicatorView {
 public:
  virtual ~WaitingIndicatorView() = default;
  /// Takes the indicator object from the prefab pool under the game root, active, at (0, 0, 0).
  virtual void Spawn() = 0;
  /// Hands the object back to the pool (which deactivates it).
  virtual void Release() = 0;
  /// The label's text (the join point to `UILabel::SetText`).
  virtual void SetLabelText(const std::string& text) = 0;
  /// The fade target's alpha.
  virtual void SetAlpha(float alpha) = 0;
  /// The localised default waiting text.
  virtual std::string DefaultText() = 0;
};

class WaitingIndicator {
 public:
  static void SetView(WaitingIndicatorView* view) { s_View = view; }

  static void Show(int64_t requestId, const std::optional<std::string>& text = std::nullopt);
  static void Hide(int64_t requestId);
  static void Refresh();
  static void Create(const std::optional<std::string>& text);
  static void UpdateText();
  /// The game root's counted show, hide and clear.
  static void ShowWaiting(const std::optional<std::string>& text = std::nullopt);
  static void HideWaiting();
  static void ClearWaiting();

  /// The behaviour's callbacks: enable (each time the object is taken from the pool) and the
  /// frame's update with its delta time.
  static void OnEnable();
  static void Update(float deltaTime);

  static bool IsShown() { return s_Shown; }
  static int32_t ShowCounter() { return s_ShowCounter; }
  static size_t RequestCount() { return s_Requests.size(); }
  static float AppearDelay() { return s_AppearDelay; }
  /// Forgets everything without touching a view (tests and a new run).
  static void ResetState();

 private:
  static WaitingIndicatorView* s_View;
  static bool s_Shown;
  static int32_t s_ShowCounter;
  static std::map<int64_t, std::optional<std::string>> s_Requests;
  static float s_AppearDelay;
};

}  // namespace Game
