/*
 * Draws a running list of text lines over the game, with an optional block above it on what the
 * event camera hovers, selects and counts. While playing, logged text is cut into lines, kept in a
 * shared list and shown by an overlay object that is created on demand; outside play mode the
 * lines go to the console. OnGUI redraws everything from the top through one cursor, which
 * DrawShadowed moves down after each text.
 */
#include "Game/Toolkits/Widgets/Input/TarqDebug.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GUI.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;

namespace {
constexpr int32_t kMaxDebugLines = 21;

std::string DebugUtf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }

// The object's hierarchy path without the overlay's noise text.
std::string DebugPath(VE::GameObject* target) {
  std::string path = VE::Present(target) ? DebugUtf8(TarqTools::GetHierarchyPath(target)) : std::string();
  const std::string noise = Texts::kDebugPathNoise;
  // The search goes on from the place of the cut, and the path gets shorter each time, so the loop
  // ends.
  for (size_t at = path.find(noise); at != std::string::npos; at = path.find(noise, at)) path.erase(at, noise.size());
  return path;
}
}  // namespace

void TarqDebug::SetShowRaycastInfoBody(bool value) {
  showRaycastInfo = value;
  // Outside play mode only the flag is kept, and no overlay object is made.
  if (value && VE::Application::get_isPlaying()) CreateInstance();
}

void TarqDebug::CreateInstanceBody() {
  // A present instance is kept, so callers may ask for it on every line.
  if (VE::Present(instance.Get())) return;
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(Texts::kDebugObjectName));
  instance = object->AddComponentGeneric<TarqDebug>();
  // The overlay and its lines outlast a change of scene.
  VE::Object::DontDestroyOnLoad(object);
}

void TarqDebug::LogLineBody(ManagedString* text) {
  if (!VE::Application::get_isPlaying()) {
    VE::Debug::Log(text);
    return;
  }
  // A list of 21 lines gives up its oldest before the new one is added, so it holds 21 at most.
  if (lines->size > kMaxDebugLines - 1) lines->RemoveAt(0);
  lines->Add(text);
  CreateInstance();
}

void TarqDebug::LogObjectsBody(ManagedArrayOf<ManagedObject*>* objects) {
  if (!objects || objects->GetLength() == 0) return;
  ManagedString* separator = MakeManagedString(Texts::kDebugSeparator);
  ManagedString* text = ManagedStrings::ToText((*objects)[0]);
  for (size_t i = 1; i < objects->GetLength(); ++i)
    text = ManagedStrings::Concat(ManagedStrings::Concat(text, separator), ManagedStrings::ToText((*objects)[i]));
  LogLine(text);
}

void TarqDebug::LogBody(ManagedString* text) {
  if (!text || ManagedStrings::View(text).empty()) return;
  const std::u16string_view all = ManagedStrings::View(text);
  size_t start = 0;
  for (;;) {
    // The text "a\nb" gives start 0 with length 1, then start 2 with length 1. A newline at the
    // very end gives one more, empty line.
    const size_t end = all.find(u'\n', start);
    const size_t length = (end == std::u16string_view::npos ? all.size() : end) - start;
    LogLine(ManagedStrings::Substring(text, int32_t(start), int32_t(length)));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
}

void TarqDebug::DrawBoundsBody(VE::Bounds box) {
  const VE::Vector3 c = box.Center(), e = box.Extents();
  // The box is drawn as a flat rectangle at the depth of its centre, and its extent along z is not
  // shown.
  const float x0 = c.x - e.x, y0 = c.y - e.y, x1 = c.x + e.x, y1 = c.y + e.y, z = c.z;
  const VE::Color red{1.0f, 0.0f, 0.0f, 1.0f};
  VE::Debug::DrawLine(VE::Vector3{x0, y0, z}, VE::Vector3{x1, y0, z}, red);
  VE::Debug::DrawLine(VE::Vector3{x0, y0, z}, VE::Vector3{x0, y1, z}, red);
  VE::Debug::DrawLine(VE::Vector3{x1, y0, z}, VE::Vector3{x1, y1, z}, red);
  VE::Debug::DrawLine(VE::Vector3{x0, y1, z}, VE::Vector3{x1, y1, z}, red);
}

// Draws black first and white one unit up and to the left, so the black shows as a shadow. The
// cursor is changed for the caller: x ends where it began and y moves down by 17 (-1, then +18).
void TarqDebug::DrawShadowed(VE::Rect& cursor, ManagedString* text) {
  VE::GUI::set_color(VE::Color{0.0f, 0.0f, 0.0f, 1.0f});
  VE::GUI::LabelText(cursor, text);
  cursor.x -= 1.0f;
  cursor.y -= 1.0f;
  VE::GUI::set_color(VE::Color{1.0f, 1.0f, 1.0f, 1.0f});
  VE::GUI::LabelText(cursor, text);
  cursor.x += 1.0f;
  cursor.y += 18.0f;
}

void TarqDebug::OnGUI() {
  // Starts at the same place on each call, since DrawShadowed moves it.
  VE::Rect cursor{5.0f, 5.0f, 1000.0f, 22.0f};
  if (showRaycastInfo) {
    const int32_t scheme = int32_t(UICamera::GetControlScheme());
    // A scheme outside the three named ones is shown as its number.
    const std::string schemeName =
        scheme >= 0 && scheme < 3 ? Texts::kControlSchemeNames[scheme] : std::to_string(scheme);
    auto line = [&cursor](const std::string& text) { DrawShadowed(cursor, MakeManagedString(text)); };
    line(Texts::kDebugSchemeLabel + schemeName);
    line(Texts::kDebugHoverLabel + DebugPath(UICamera::GetHoveredObject()));
    line(Texts::kDebugSelectionLabel + DebugPath(UICamera::GetSelectedObject()));
    line(Texts::kDebugControllerLabel + DebugPath(UICamera::GetControllerObject()));
    std::string sources = Texts::kDebugSourcesLabel + std::to_string(UICamera::CountInputSources());
    if (UICamera::get_controllerPaused()) sources += Texts::kDebugPausedMarker;
    if (UICamera::controllerDisabled) sources += Texts::kDebugDisabledMarker;
    if (UICamera::get_selectionHasInput()) sources += Texts::kDebugInputMarker;
    line(sources);
  }
  for (ManagedString* text : *lines) DrawShadowed(cursor, text);
}

}  // namespace Tarq
