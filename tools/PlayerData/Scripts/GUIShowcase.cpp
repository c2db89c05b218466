// The immediate-mode GUI showcase's script.
#include "tools/PlayerData/Scripts/GUIShowcase.h"

#include <string>

#include "Runtime/Scripting/ScriptingBridge.h"

namespace Battle {

namespace {
// Where the controls go, in GUI points from the top left.
constexpr float kBox[4] = {10, 10, 220, 150};
// The button, label and field all lie inside the box, which spans 10 to 230 across and 10 to 160
// down.
constexpr float kButton[4] = {20, 40, 120, 28};
constexpr float kLabel[4] = {20, 74, 200, 20};
constexpr float kField[4] = {20, 100, 200, 24};
// Starts at 250, clear of the box's right edge at 230.
constexpr float kWindow[4] = {250, 10, 160, 100};

VeltoEngine::Rect RectOf(const float (&r)[4]) { return VeltoEngine::Rect{r[0], r[1], r[2], r[3]}; }
void Log(const std::string& text) { VeltoEngine::Debug::Log(MakeManagedString(("GUIShowcase: " + text).c_str())); }
}  // namespace

void GUIShowcase::Start() {
  editor = RuntimeApi::New<VeltoEngine::TextEditHelper>();
  // The delegate is made once and kept, so OnGUI can pass the same one on every call.
  windowFunction = MakeDelegate<VeltoEngine::GUI::WindowFunction, &GUIShowcase::DoWindow>(this);
  Log("ready");
}

void GUIShowcase::Update() {
  // Typed text reaches the field only while it has the focus.
  if (!editor || !editor->isFocused) return;
  ManagedString* typed = VeltoEngine::Input::get_inputString();
  if (!typed || typed->GetLength() == 0) return;
  // Typing goes in place of the current selection.
  editor->ReplaceSelection(typed);
  Log("the field reads \"" + ScriptingStringToUTF8(editor->get_text()) + "\"");
}

void GUIShowcase::OnGUI() {
  using namespace VeltoEngine;
  GUI::BoxText(RectOf(kBox), MakeManagedString("Box"));
  // Counted up before it is logged, so the first click reads 1 if the count starts at 0.
  if (GUI::ButtonText(RectOf(kButton), MakeManagedString("Press"))) Log("button clicked " + std::to_string(++clicks));
  GUI::LabelText(RectOf(kLabel), MakeManagedString("Label: type below"));
  // Without the editor from Start both the field and the window below are left out.
  if (!editor) return;
  Rect field = RectOf(kField);
  Event* event = Event::get_current();
  // The isFocused test keeps a further press inside the field from focusing and logging again.
  if (event->get_type() == 0 && field.Contains(event->get_mousePosition()) && !editor->isFocused) {
    editor->OnFocus();
    Log("the field has the focus");
  }
  GUIStyle* style = GUI::get_skin()->get_textField();
  if (event->get_type() == 7) style->Draw(field, editor->content, false, false, false, editor->isFocused);
  GUI::WindowTextStyled(1, RectOf(kWindow), windowFunction, MakeManagedString("Window"), GUI::get_skin()->get_window());
}

// The body of the window, reached through windowFunction. The window's id is not needed, as there
// is just one.
void GUIShowcase::DoWindow(int32_t) { VeltoEngine::GUIAutoLayout::LabelText(MakeManagedString("Laid out"), nullptr); }

}  // namespace Battle
