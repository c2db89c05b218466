#pragma once
// Fuzz inputs of the immediate-mode GUI: a dispatch, where the bytes configure up to three
// probe behaviours (depth, the event type each uses, focusable controls, windows, a throw)
// and then queue events (type, character, modifiers, display, mouse position) that are
// dispatched frame by frame with a repaint of every display; and a style layout, where the
// bytes make a style (offsets, fixed sizes, alignment, image position, clipping, offsets), a
// GUI matrix, a clip rect, a content and a rectangle, which are drawn, measured and asked for
// cursors during a repaint. Floats are taken raw, so NaN and infinities come in. Whatever the
// bytes, this must end without a crash, a leak or a hang. The object model, the IMGUI module
// and (for the dispatch) the scripting runtime must be set up first.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "tests/Runtime/IMGUI/GUIProbeWorld.h"
#include "tests/Runtime/IMGUI/GUIProbes.h"

namespace imgui_fuzz {

/// Reads the input front to back; past its end every read gives zeros.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  bool AtEnd() const { return m_Position >= m_Size; }
  uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
  int8_t Signed() { return int8_t(Byte()); }
  float Float() {
    uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  /// A float that is mostly small and whole (the common case), sometimes raw.
  float Coordinate() {
    const uint8_t kind = Byte();
    return (kind & 7) == 0 ? Float() : float(Signed()) * float(1 + (kind >> 5));
  }
  Rectf Rect() { return Rectf(Coordinate(), Coordinate(), Coordinate(), Coordinate()); }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Position = 0;
};

inline void FuzzDispatch(const uint8_t* data, size_t size) {
  using gui_probe::g_Config;
  // A probe's throw is an input like any other: reported, never the end of the process.
  FatalScriptingExceptionsScope notFatal(false);
  ByteReader in(data, size);
  std::vector<int32_t> objects;
  const int32_t probes = in.Byte() % 4;
  gui_probe::g_SwallowExceptions = (in.Byte() & 1) != 0;
  for (int32_t p = 0; p < probes; ++p) {
    gui_probe::ProbeConfig config;
    config.depth = in.Signed() % 8;
    config.usesType = int32_t(in.Byte() % 16) - 1;
    const uint8_t flags = in.Byte();
    config.focusableControls = flags & 3;
    config.throws = (flags & 4) != 0 && (flags & 8) != 0;
    config.modal = (flags & 16) != 0;
    config.nestedWindow = (flags & 32) != 0;
    const int32_t windows = (flags >> 6) % 3;
    for (int32_t w = 0; w < windows; ++w) {
      const int32_t id = in.Byte() % 4;
      config.windows.emplace_back(id, in.Rect());
      if (in.Byte() & 1) config.windowsUsingMouseDown.push_back(id);
    }
    const std::string name = "P" + std::to_string(p);
    g_Config[name] = config;
    GameObject* object = MakeGameObjectWithComponents(name.c_str(), "Transform", nullptr);
    objects.push_back(object->GetInstanceID());
    auto* behaviour = static_cast<GameBehaviour*>(AddComponentByClass(
        *object, kGameBehaviourClassID, reinterpret_cast<ScriptingClass*>(ClassOf<TestScripts::GUIProbe>()), nullptr));
    behaviour->SetUseGUILayout((flags & 1) == 0);
  }
  // Frames of up to eight events each, every display repainted after the frame's input.
  InputEventQueue* queue = GetInputEventQueue();
  for (int32_t frame = 0; frame < 16 && !in.AtEnd(); ++frame) {
    const int32_t events = 1 + in.Byte() % 8;
    for (int32_t e = 0; e < events && !in.AtEnd(); ++e) {
      InputEvent event(in.Byte() % (kGUIDisplayCount + 1));
      event.type = in.Byte() % 16;
      const uint8_t character = in.Byte();
      event.character = character == 1 ? 9 : character == 2 ? 25 : character;
      event.keyCode = in.Byte();
      event.button = in.Byte() % 3;
      event.modifiers = in.Byte();
      event.mousePosition[0] = in.Coordinate();
      event.mousePosition[1] = in.Coordinate();
      event.delta[0] = in.Coordinate();
      event.delta[1] = in.Coordinate();
      event.clickCount = in.Byte() % 3;
      queue->Push(event);
    }
    DispatchQueuedGUIEvents();
    queue->Clear();
    for (int32_t d = 0; d < kGUIDisplayCount; ++d) DoGUIForDisplay(d);
  }
  for (int32_t id : objects)
    if (Object* object = InstanceIDToObjectIfLive(id)) DestroyObjectChecked(static_cast<GameObject*>(object), false);
  queue->Clear();
  g_Config.clear();
  gui_probe::g_Events.clear();
  gui_probe::g_SwallowExceptions = false;
}

/// A text and texture side that answers every request from the request alone, without a
/// font: positive texture ids are live with sizes from the id, a text unit is 7 x 12.
class FuzzStyleRenderer final : public IGUIStyleRenderer {
 public:
  bool ResolveTexture(int32_t texture, int32_t& width, int32_t& height) override {
    if (texture <= 0) return false;
    width = texture % 97;
    height = texture % 31;
    return true;
  }
  bool GetTextSize(const GUITextRequest& request, Vector2f& size) override {
    size = Vector2f(float(request.text->size()) * 7.0f, 12.0f);
    return true;
  }
  float GetLineHeight(int32_t, int32_t, int32_t) override { return 12.0f; }
  void DrawImage(const Rectf&, int32_t, const ColorRGBAf&, const GUIRectOffset&) override { ++draws; }
  bool GetCursorPosition(const GUITextRequest& request, int32_t index, Vector2f& position) override {
    position = Vector2f(request.rect.x + float(index) * 7.0f, request.rect.y);
    return true;
  }
  bool GetCursorIndex(const GUITextRequest& request, const Vector2f& point, int32_t& index) override {
    const float column = (point.x - request.rect.x) / 7.0f;
    const float length = float(request.text->size());
    index = std::isfinite(column) ? int32_t(std::clamp(column, 0.0f, length)) : 0;
    return true;
  }
  int32_t GetCharacterCountThatFits(const GUITextRequest& request, float width) override {
    const float count = width / 7.0f;
    return std::isfinite(count) ? int32_t(std::clamp(count, 0.0f, float(request.text->size()))) : 0;
  }
  void DrawRect(const Rectf&, const ColorRGBAf&) override { ++draws; }
  void DrawText(const GUITextRequest&, const Rectf&) override { ++draws; }
  int32_t draws = 0;
};

inline void FuzzStyleLayout(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  FuzzStyleRenderer renderer;
  IGUIStyleRenderer* saved = GetGUIStyleRenderer();
  SetGUIStyleRenderer(&renderer);

  GUIStyleRecord style;
  for (GUIStyleStateRecord& state : style.states) state.background = in.Signed();
  for (GUIRectOffset& offset : style.offsets) offset = {in.Signed(), in.Signed(), in.Signed(), in.Signed()};
  const uint8_t flags = in.Byte();
  style.wordWrap = (flags & 1) != 0;
  style.stretchWidth = (flags & 2) != 0;
  style.stretchHeight = (flags & 4) != 0;
  style.richText = (flags & 8) != 0;
  style.alignment = in.Signed();
  style.imagePosition = in.Signed();
  style.clipping = in.Signed();
  style.fontSize = in.Signed();
  style.fontStyle = in.Signed();
  style.fixedWidth = (flags & 16) ? in.Coordinate() : 0.0f;
  style.fixedHeight = (flags & 32) ? in.Coordinate() : 0.0f;
  style.contentOffset = Vector2f(in.Coordinate(), in.Coordinate());
  style.clipOffset = Vector2f(in.Coordinate(), in.Coordinate());

  Matrix4x4f matrix(Matrix4x4f::kInitIdentity);
  if (flags & 64)
    for (int i = 0; i < 16; ++i) matrix.GetPtr()[i] = (in.Byte() & 1) ? in.Coordinate() * 0.125f : matrix.GetPtr()[i];
  const Rectf clip = in.Rect();
  Vector2f scroll(in.Coordinate(), in.Coordinate());
  const Rectf rect = in.Rect();
  const int32_t index = in.Signed();
  const Vector2f point(in.Coordinate(), in.Coordinate());
  const float width = in.Coordinate();
  GUIContentRecord content;
  content.image = in.Signed();
  while (!in.AtEnd() && content.text.size() < 256) content.text.push_back(char16_t(in.Byte() | (in.Byte() << 8)));

  GUIDisplayState& gui = *GetGUIDisplayState(0);
  for (const int32_t type : {int32_t(InputEvent::kRepaint), int32_t(InputEvent::kMouseDown)}) {
    InputEvent event;
    event.type = type;
    event.mousePosition[0] = point.x;
    event.mousePosition[1] = point.y;
    gui.SetEvent(event);
    gui.clip.Begin(*gui.event);
    gui.clip.SetMatrix(*gui.event, matrix);
    Vector2f scrolled = scroll;
    gui.clip.Push(*gui.event, clip, scrolled, Vector2f(0, 0));
    style.Draw(gui, rect, content, (flags & 128) != 0, false, (flags & 2) != 0, (flags & 4) != 0);
    style.DrawWithControlID(gui, rect, content, 1 + (flags & 3), (flags & 8) != 0);
    GUITextSelection selection;
    selection.firstIndex = index;
    selection.lastIndex = int32_t(content.text.size()) - index;
    selection.composition = (flags & 16) != 0;
    DrawWithTextSelection(style, gui, rect, content, selection);
    style.CalcSize(gui, content, Vector2f(width, width));
    style.CalcHeight(gui, content, width);
    float minWidth = 0, maxWidth = 0;
    style.CalcMinMaxWidth(gui, content, minWidth, maxWidth);
    GetCursorPixelPosition(style, gui, rect, content, index);
    GetCursorStringIndex(style, gui, rect, content, point);
    GetNumCharactersThatFit(style, gui, content.text, width);
    DrawStyleCursor(style, gui, rect, content, index, ColorRGBAf(1, 1, 1, 1));
    gui.clip.Pop(*gui.event);
    gui.clip.End(*gui.event);
  }
  SetGUIStyleRenderer(saved);
}

}  // namespace imgui_fuzz
