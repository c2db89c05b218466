// VeltoEngine.GUISkin's bodies: the style table over the twenty built-in slots and the custom
// styles, lookups by name, and making a skin current.
#include "Managed/Engine/GUISkin.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Event.h"
#include "Managed/Engine/GUIStyle.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Text.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace VeltoEngine {

namespace {

// Length of kTableOrder, of the names in SlotName and of the addresses in Slot. The last two share
// one numbering, so a new slot needs an entry at the same index in both, and its index in
// kTableOrder.
constexpr int32_t kSlotCount = 20;
// Slot order of the style table: the label (3) before the window (6), then the rest.
constexpr int32_t kTableOrder[kSlotCount] = {0, 1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

}  // namespace

// An index outside 0 to 19 gives an empty string, never null. Index 6 gives "window", matching
// &m_window in Slot.
const char* GUISkin::SlotName(int32_t index) {
  static const char* const kNames[kSlotCount] = {"box",
                                                 "button",
                                                 "toggle",
                                                 "label",
                                                 "textfield",
                                                 "textarea",
                                                 "window",
                                                 "horizontalslider",
                                                 "horizontalsliderthumb",
                                                 "verticalslider",
                                                 "verticalsliderthumb",
                                                 "horizontalscrollbar",
                                                 "horizontalscrollbarthumb",
                                                 "horizontalscrollbarleftbutton",
                                                 "horizontalscrollbarrightbutton",
                                                 "verticalscrollbar",
                                                 "verticalscrollbarthumb",
                                                 "verticalscrollbarupbutton",
                                                 "verticalscrollbardownbutton",
                                                 "scrollview"};
  return index >= 0 && index < kSlotCount ? kNames[index] : "";
}

// Returns the member pointer itself by reference, which lets RebuildStyleTable fill an empty slot
// by assignment. The index is not checked and must be 0 to 19.
GUIStyle*& GUISkin::Slot(int32_t index) {
  GUIStyle** const slots[kSlotCount] = {&m_box,
                                        &m_button,
                                        &m_toggle,
                                        &m_label,
                                        &m_textField,
                                        &m_textArea,
                                        &m_window,
                                        &m_horizontalSlider,
                                        &m_horizontalSliderThumb,
                                        &m_verticalSlider,
                                        &m_verticalSliderThumb,
                                        &m_horizontalScrollbar,
                                        &m_horizontalScrollbarThumb,
                                        &m_horizontalScrollbarLeftButton,
                                        &m_horizontalScrollbarRightButton,
                                        &m_verticalScrollbar,
                                        &m_verticalScrollbarThumb,
                                        &m_verticalScrollbarUpButton,
                                        &m_verticalScrollbarDownButton,
                                        &m_scrollView};
  return *slots[index];
}

// One style shared by every skin, made on first demand. Its red text and stretching are set by
// RebuildStyleTable, not here.
GUIStyle* GUISkin::ErrorStyle() {
  if (!errorStyle) {
    ReleaseStaticsWithTheClassTables();
    errorStyle = RuntimeApi::New<GUIStyle>();
  }
  return errorStyle;
}

void GUISkin::ReleaseStaticsWithTheClassTables() {
  // The flag stays set after the statics are cleared, so the callbacks are registered only once,
  // while ErrorStyle and NoneStyleBody simply make new styles on the next demand.
  static bool s_Registered = false;
  if (s_Registered) return;
  s_Registered = true;
  RegisterModuleScriptingClassCallbacks(
      +[] {},
      +[] {
        errorStyle = nullptr;
        current = nullptr;
        skinChanged = nullptr;
        GUIStyle::noneStyle = nullptr;
      });
}

// The default font changes at once only for the current skin; another skin's font is picked up
// when Activate runs.
void GUISkin::set_font(Font* value) {
  m_Font = value;
  if (current == this) GUIStyle::SetDefaultFont(value);
  Apply();
}

// A null array is reported but does not stop the rebuild, which then tables the built-in slots
// alone.
void GUISkin::Apply() {
  if (!m_CustomStyles)
    Debug::Log(MakeManagedString("GUISkin: the custom styles array is null; the styles are tabled without it."));
  RebuildStyleTable();
}

// Builds a new table each time, so custom styles that were removed or renamed lose their old
// entries. Built-in slots go in first and custom styles after them: a custom style named "Button"
// takes over the "button" entry, since the keys ignore case, while m_button itself stays as it
// was.
void GUISkin::RebuildStyleTable() {
  for (int32_t index : kTableOrder)
    if (!Slot(index)) Slot(index) = RuntimeApi::New<GUIStyle>();
  styleTable = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, GUIStyle*>>(
      System::StringComparer::get_OrdinalIgnoreCase()->AsEqualityComparer());
  // The slot's style is renamed to its key. A style object held by two slots keeps the name of the
  // one that comes later in kTableOrder.
  for (int32_t index : kTableOrder) {
    ManagedString* name = MakeManagedString(SlotName(index));
    styleTable->set_Item(name, Slot(index));
    Slot(index)->set_name(name);
  }
  if (m_CustomStyles) {
    for (int32_t i = 0; i < m_CustomStyles->Length(); ++i) {
      // Null elements are skipped, and of two custom styles with the same name the later one wins.
      // The name is read now, so a later rename needs another rebuild to be found.
      GUIStyle* style = m_CustomStyles->Data()[i];
      if (style) styleTable->set_Item(style->get_name(), style);
    }
  }
  GUIStyle* error = ErrorStyle();
  error->set_stretchHeight(true);
  error->get_normal()->set_textColor(Color{1, 0, 0, 1});
}

GUIStyle* GUISkin::LookUpStyle(ManagedString* styleName) {
  if (Object::OperatorEqual(this, nullptr)) {
    Debug::LogError(MakeManagedString("GUISkin is null or destroyed: no style can be looked up."));
    return nullptr;
  }
  // The table is built lazily, on the first lookup if Apply has not run before.
  if (!styleTable) RebuildStyleTable();
  GUIStyle* style = nullptr;
  if (styleName && styleTable->TryGetValue(styleName, style)) return style;
  return nullptr;
}

// A miss is answered with the shared error style and a warning, so callers need no null test. For
// a style "foo", a skin "Main" and event type 7 the text reads: Unable to find style 'foo' in skin
// 'Main' 7.
GUIStyle* GUISkin::GetStyle(ManagedString* styleName) {
  if (GUIStyle* style = LookUpStyle(styleName)) return style;
  Event* event = Event::get_current();
  const std::string message = "Unable to find style '" +
                              (styleName ? ScriptingStringToUTF8(styleName) : std::string()) + "' in skin '" +
                              ScriptingStringToUTF8(get_name()) + "' " +
                              (event ? std::to_string(event->get_type()) : std::string("(no event)"));
  Debug::LogWarning(MakeManagedString(message));
  return ErrorStyle();
}

// The skin and default font are in place before the delegate runs, so listeners already see the
// new skin. The style table is not rebuilt here.
void GUISkin::Activate() {
  ReleaseStaticsWithTheClassTables();
  current = this;
  GUIStyle::SetDefaultFont(m_Font);
  if (SkinChangedDelegate* changed = skinChanged) changed->Invoke();
}

}  // namespace VeltoEngine
