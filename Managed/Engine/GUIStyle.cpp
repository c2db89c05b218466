// VeltoEngine.GUIStyle's and GUIStyleState's bodies and internal calls, over the native style
// records of the immediate-mode GUI.
//
// Sections: helpers; GUIStyle: states, offsets and drawing; GUIStyleState; GUIStyle: the record;
// GUIStyle: drawing and measuring.

#include "Managed/Engine/GUIStyle.h"

#include <cmath>
#include <string>

#include "Managed/Engine/GUIBindingSupport.h"
#include "Managed/Engine/Curves.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUIContent.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/GUISkin.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Text.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

// Index order used throughout: 0 to 3 are normal, hover, active and focused, and 4 to 7 are their
// "on" counterparts, so onHover is 1 + 4 = 5.
constexpr int32_t kStateCount = 8;
// Index order as in GetRectOffset: 0 border, 1 margin, 2 padding, 3 overflow.
constexpr int32_t kRectOffsetCount = 4;

// --- helpers -------------------------------------------------------------------------------------

GUIStyleRecord& GetRef(VeltoEngine::GUIStyle* self) {
  // A wrapper whose record is gone, as after Cleanup, raises just like a null one, so the
  // accessors built on GetRef need no test of their own.
  if (!self || !self->nativeStyle) RaiseNullReferenceException("GetRef");
  return *self->nativeStyle;
}
// Managed callers pass only valid indices; a bad one from elsewhere is refused, not followed.
void CheckStateIndex(int32_t index) {
  // Accepts 0 to 7; both -1 and 8 raise. It has to run before the index reaches record.states.
  if (index < 0 || index >= kStateCount) RaiseArgumentException("Invalid style state index %d", index);
}
void CheckRectOffsetIndex(int32_t index) {
  if (index < 0 || index >= kRectOffsetCount) RaiseArgumentException("Invalid rect offset index %d", index);
}

// Prefix labels convert into a record of their own, so that they never overwrite the content of
// the control being drawn.
GUIContentRecord& PrefixContent(VeltoEngine::GUIContent* content) {
  // One record serves every call, so the returned reference holds its content only until the next
  // prefix label is converted.
  static GUIContentRecord record;
  VeltoEngine::GUIContent::ConvertToRecord(content, record);
  return record;
}

// The managed object of an instance id (loaded when needed), or with `loadedOnly` only of an
// object already loaded, so that it can run while objects are read on the loading thread.
template <class Wrapper>
Wrapper* ObjectWrapper(int32_t instanceID, bool loadedOnly) {
  // Id 0 stands for no object, which is also what FontID gives for a missing font.
  if (instanceID == 0) return nullptr;
  ScriptingObjectPtr wrapper = nullptr;
  if (!loadedOnly) {
    // When the object is not live, the wrapper stays null and nothing is loaded.
    wrapper = ScriptingWrapperForInstanceID(instanceID);
  } else if (Object* object = InstanceIDToObjectIfLive(instanceID)) {
    wrapper = GetOrCreateScriptingWrapper(object);
  }
  return ManagedCast<Wrapper>(wrapper);
}

// A font's instance id; 0 for none or a font without its native object.
int32_t FontID(VeltoEngine::Font* font) {
  return font && OptionalNativeObject(font) ? ScriptingObject::GetInstanceID(font) : 0;
}

}  // namespace

namespace VeltoEngine {

// --- GUIStyle: states, offsets and drawing -------------------------------------------------------

void GUIStyleState::Finalize() {
  // A state made by ForStyle points into the middle of its style's record, which must not be
  // deleted on its own. Only a state without an owner, whose record came from Init, is cleaned up
  // here.
  if (!ownerStyle) Cleanup();
}

// Wraps one state inside a style's record without copying it, so writes through the wrapper change
// the style itself.
GUIStyleState* GUIStyleState::ForStyle(GUIStyle* style, void* state, bool fromDeserialization) {
  // Not constructed: the wrapper reads the style's record and owns none.
  auto* wrapper = static_cast<GUIStyleState*>(RuntimeApi::NewObject(ClassOf<GUIStyleState>()));
  // Must come before the background is fetched, because both background getters go through GetRef,
  // which raises while nativeState is null.
  wrapper->nativeState = static_cast<::GUIStyleStateRecord*>(state);
  wrapper->ownerStyle = style;
  // During deserialization the texture is only taken if it is already loaded; otherwise this call
  // may load it.
  wrapper->background =
      fromDeserialization ? wrapper->GetBackgroundInternalFromDeserialization() : wrapper->GetBackgroundInternal();
  return wrapper;
}

// The style owns its record, and with it the memory that its state wrappers point into.
void GUIStyle::Finalize() { Cleanup(); }

// Makes the wrapper on first use and returns the same one afterwards. GetState(4), for example,
// fills onNormal with a view of states[4]. The index must already be valid, since it picks the
// slot before GetStyleStatePtr checks it.
GUIStyleState* GUIStyle::GetState(int32_t index) {
  GUIStyleState** slots[kStateCount] = {&normal, &hover, &active, &focused, &onNormal, &onHover, &onActive, &onFocused};
  GUIStyleState*& slot = *slots[index];
  if (!slot) slot = GUIStyleState::ForStyle(this, GetStyleStatePtr(index), false);
  return slot;
}

// Copies the values into the record and leaves the wrapper in the slot alone, so later changes to
// the passed state do not reach this style. A state without a native record is refused by
// AssignStyleState.
void GUIStyle::SetState(int32_t index, GUIStyleState* value) {
  if (!value) RaiseNullReferenceException("GetRef");
  AssignStyleState(index, value->nativeState);
}

// Like GetState, but for the four offsets: the RectOffset is created once, from this style and a
// pointer into its record.
RectOffset* GUIStyle::GetRectOffset(int32_t index) {
  RectOffset** slots[kRectOffsetCount] = {&border, &margin, &padding, &overflow};
  RectOffset*& slot = *slots[index];
  if (!slot) slot = RuntimeApi::New<RectOffset>(static_cast<ManagedObject*>(this), GetRectOffsetPtr(index));
  return slot;
}

// Copies the four sides' values; the style does not keep the passed object.
void GUIStyle::SetRectOffset(int32_t index, RectOffset* value) {
  if (!value) RaiseNullReferenceException("GetRef");
  AssignRectOffset(index, value->m_Ptr);
}

// Refreshes the managed side once the record has been read. It runs where loading another object
// is not allowed, so both the font and the backgrounds use the loaded-only getters.
void GUIStyle::InternalOnAfterDeserialize() {
  fontCache = GetFontInternalDuringLoadingThread();
  for (int32_t index = 0; index < kStateCount; ++index) {
    // Made anew even when the slot is filled, unlike in GetState, so that the cached background
    // matches the record just read.
    GUIStyleState* state = GUIStyleState::ForStyle(this, GetStyleStatePtr(index), true);
    GUIStyleState** slots[kStateCount] = {&normal,   &hover,   &active,   &focused,
                                          &onNormal, &onHover, &onActive, &onFocused};
    *slots[index] = state;
  }
}

// Rounds to a whole number; in the default rounding mode ties go to the even one, so 14.5 gives 14
// and 15.5 gives 16.
float GUIStyle::get_lineHeight() { return std::nearbyint(Internal_GetLineHeight(nativeStyle)); }

// Shared style made on first demand. The release callbacks are registered first, as in
// GUISkin::ErrorStyle, so that the static is cleared along with the others.
GUIStyle* GUIStyle::NoneStyleBody() {
  if (!noneStyle) {
    GUISkin::ReleaseStaticsWithTheClassTables();
    auto* style = RuntimeApi::New<GUIStyle>();
    noneStyle = style;
  }
  return noneStyle;
}

// The style travels as arguments.target because the native function ignores its self parameter.
// The flags are widened to 0 or 1 here and turned back into bools on the other side.
void GUIStyle::Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) {
  Internal_DrawArguments arguments{};
  arguments.target = nativeStyle;
  arguments.position = position;
  arguments.isHover = isHover ? 1 : 0;
  arguments.isActive = isActive ? 1 : 0;
  arguments.on = on ? 1 : 0;
  arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
  Internal_Draw(content, arguments);
}

// Passes only the control id and the "on" flag; unlike Draw, the caller states no hover, active or
// focus. Null content is logged and nothing is drawn.
void GUIStyle::DrawWithControlID(Rect position, GUIContent* content, int32_t controlID, bool on) {
  if (!content) {
    ErrorString("GUIStyle.Draw: the content is null. Use GUIContent.none.");
    return;
  }
  INTERNAL_CALL_Internal_Draw2(nativeStyle, position, content, controlID, on);
}

// Gives the cursor colour during the visible half of the blink and transparent black during the
// hidden half, or when there is no skin or no settings.
Color GUIStyle::CursorColorNow() {
  GUISkin* skin = GUI::currentSkin;
  GUISettings* settings = skin ? skin->get_settings() : nullptr;
  if (!settings) return Color{0, 0, 0, 0};
  // Despite its name this is the length of one full blink in seconds, so a larger value blinks
  // more slowly. Zero means a steady cursor and also has to be kept out of the division.
  const float speed = settings->get_cursorFlashSpeed();
  // Time since the last input, as a fraction of one blink. With a speed of 0.8 and 2.7 s since the
  // input, the remainder is 0.3 and the phase 0.375, so the cursor shows; after 3.0 s it is 0.6 /
  // 0.8 = 0.75 and the cursor is hidden.
  const float phase =
      speed == 0.0f ? 0.0f
                    : std::fmod(Time::get_realtimeSinceStartup() - Internal_GetCursorFlashOffset(), speed) / speed;
  return speed == 0.0f || phase < 0.5f ? settings->get_cursorColor() : Color{0, 0, 0, 0};
}

// Does nothing outside the draw pass, so it can be called on any event. The unnamed parameter is
// ignored.
void GUIStyle::DrawCursor(Rect position, GUIContent* content, int32_t, int32_t character) {
  Event* event = Event::get_current();
  if (!event || event->get_type() != int32_t(EventKind::DrawPass)) return;
  Color color = CursorColorNow();
  // In the hidden half of the blink the call is still made, with a fully transparent colour.
  INTERNAL_CALL_Internal_DrawCursor(nativeStyle, position, content, character, color);
}

// Draws the text with both its selection and its cursor. Hover, active and focus are worked out
// here from the event and the control id, not passed in by the caller.
void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID, int32_t firstSelected,
                                     int32_t lastSelected, bool drawSelectionAsComposition) {
  Event* event = Event::get_current();
  GUISkin* skin = GUI::currentSkin;
  GUISettings* settings = skin ? skin->get_settings() : nullptr;
  Internal_DrawWithTextSelectionArguments arguments{};
  arguments.target = nativeStyle;
  arguments.position = position;
  arguments.firstPos = firstSelected;
  arguments.lastPos = lastSelected;
  arguments.cursorColor = CursorColorNow();
  // Without settings the selection falls back to a light blue, while the cursor colour above falls
  // back to transparent.
  arguments.selectionColor = settings ? settings->get_selectionColor() : Color{0.5f, 0.5f, 1, 1};
  // Without a current event there is no mouse position, so the control counts as not hovered.
  arguments.isHover = event && position.Contains(event->get_mousePosition()) ? 1 : 0;
  arguments.isActive = controlID == GUIUtility::get_hotControl() ? 1 : 0;
  arguments.on = 0;
  // Holding the keyboard control is not enough: showKeyboardFocus must be set as well.
  arguments.hasKeyboardFocus = controlID == GUIUtility::get_keyboardControl() && showKeyboardFocus ? 1 : 0;
  arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
  Internal_DrawWithTextSelection(content, arguments);
}

void GUIStyle::DrawPrefixLabel(Rect position, GUIContent* content, int32_t controlID) {
  if (!content) {
    ErrorString("GUIStyle.DrawPrefixLabel: the content is null. Use GUIContent.none.");
    return;
  }
  // The "on" flag is fixed to false for prefix labels. The native side converts the content
  // through PrefixContent.
  INTERNAL_CALL_Internal_DrawPrefixLabel(nativeStyle, position, content, controlID, false);
}

// Goes from a character index to a point; GetCursorStringIndex goes from a point to an index.
Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex) {
  Vector2 value{};
  INTERNAL_CALL_Internal_GetCursorPixelPosition(nativeStyle, position, content, cursorStringIndex, value);
  return value;
}

int32_t GUIStyle::GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition) {
  return INTERNAL_CALL_Internal_GetCursorStringIndex(nativeStyle, position, content, cursorPixelPosition);
}

// The constraints arrive as the maximum given to the record's CalcSize. Passing (0, 0) gives the
// same result as Internal_CalcSize, which uses that value itself.
Vector2 GUIStyle::CalcSizeWithConstraints(GUIContent* content, Vector2 constraints) {
  Vector2 value{};
  INTERNAL_CALL_Internal_CalcSizeWithConstraints(nativeStyle, content, constraints, value);
  return value;
}

// Turns a content size into the size of the whole control. Each axis is settled separately, so a
// style may fix its width and still take its height from the content.
Vector2 GUIStyle::ScreenSizeFor(float width, float height) {
  const GUIRectOffset& padding = GetRef(this).offsets[GUIStyleRecord::kPadding];
  const float fixedWidth = get_fixedWidth();
  const float fixedHeight = get_fixedHeight();
  Vector2 size{};
  // A fixed size of 0 means not fixed. A content width of 50.2 with paddings of 4 and 4 gives
  // 58.2, rounded up to 59; a fixed width of 120 is returned as it is, without padding or
  // rounding.
  size.x = fixedWidth != 0.0f ? fixedWidth : std::ceil(width + float(padding.left) + float(padding.right));
  size.y = fixedHeight != 0.0f ? fixedHeight : std::ceil(height + float(padding.top) + float(padding.bottom));
  return size;
}

}  // namespace VeltoEngine

namespace {

using VeltoEngine::GUIContent;
using VeltoEngine::GUIStyle;
using VeltoEngine::GUIStyleState;

// --- GUIStyleState -------------------------------------------------------------------------------
GUIStyleStateRecord& GetRef(GUIStyleState* self) {
  // Covers both kinds of state: those with a record of their own and those that point into a
  // style's record.
  if (!self || !self->nativeState) RaiseNullReferenceException("GetRef");
  return *self->nativeState;
}

void GUIStyleState_CUSTOM_Init(GUIStyleState* self) {
  if (!self) RaiseNullReferenceException("GetRef");
  // This record belongs to the wrapper: ownerStyle is not set here, so Finalize will delete it.
  self->nativeState = new GUIStyleStateRecord();
}
// Only for a state that owns its record; one from ForStyle points into its style and must not come
// here. Clearing the pointer makes a second call do nothing.
void GUIStyleState_CUSTOM_Cleanup(GUIStyleState* self) {
  if (!self || !self->nativeState) return;
  delete self->nativeState;
  self->nativeState = nullptr;
}
// May load the texture, so it is not for use while objects are being read; the variant below is.
VeltoEngine::Texture2D* GUIStyleState_CUSTOM_GetBackgroundInternal(GUIStyleState* self) {
  return ObjectWrapper<VeltoEngine::Texture2D>(GetRef(self).background, false);
}
VeltoEngine::Texture2D* GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(GUIStyleState* self) {
  return ObjectWrapper<VeltoEngine::Texture2D>(GetRef(self).background, true);
}
// For a wrapper from ForStyle the colour lands directly in the style's own record, with no need to
// assign the state back.
void GUIStyleState_CUSTOM_INTERNAL_set_textColor(GUIStyleState* self, const ColorRGBAf& value) {
  GetRef(self).textColor = value;
}

// --- GUIStyle: the record ------------------------------------------------------------------------
void GUIStyle_CUSTOM_Init(GUIStyle* self) {
  if (!self) RaiseNullReferenceException("GetRef");
  self->nativeStyle = new GUIStyleRecord();
}
// Gives the new style a record of its own, filled by assignment from the other's, so that editing
// the copy leaves the source unchanged.
void GUIStyle_CUSTOM_InitCopy(GUIStyle* self, GUIStyle* other) {
  if (!self) RaiseNullReferenceException("GetRef");
  auto* record = new GUIStyleRecord();
  if (!other || !other->nativeStyle) {
    // The record has no owner yet, so it is freed before the raise.
    delete record;
    RaiseNullReferenceException("GetRef");
  }
  *record = *other->nativeStyle;
  self->nativeStyle = record;
}
// Accepts a null or already cleaned style. State wrappers made for this style point into the
// record, so they must not be used after it is deleted.
void GUIStyle_CUSTOM_Cleanup(GUIStyle* self) {
  if (!self || !self->nativeStyle) return;
  delete self->nativeStyle;
  self->nativeStyle = nullptr;
}
// The record keeps its name in UTF-8, so each read converts it to a managed string.
ManagedString* GUIStyle_Get_Custom_PropName(GUIStyle* self) {
  const std::string& name = GetRef(self).name;
  return CreateScriptingStringFromUTF8(name.data(), name.size());
}
void GUIStyle_Set_Custom_PropName(GUIStyle* self, ManagedString* name) {
  GUIStyleRecord& record = GetRef(self);
  // A null name is stored as an empty one. Skins read the name only when they rebuild their table,
  // so a rename does not move the style to a new key by itself.
  record.name = name ? ScriptingStringToUTF8(name) : std::string();
}
// Returns an address inside the record, not a copy; it is valid only while the style keeps that
// record.
void* GUIStyle_CUSTOM_GetStyleStatePtr(GUIStyle* self, int32_t index) {
  GUIStyleRecord& record = GetRef(self);
  CheckStateIndex(index);
  return &record.states[index];
}
// Copies the state by value, so the style never holds on to the pointer it was given. Everything
// is checked before the record is written.
void GUIStyle_CUSTOM_AssignStyleState(GUIStyle* self, int32_t index, void* state) {
  GUIStyleRecord& record = GetRef(self);
  CheckStateIndex(index);
  if (!state) RaiseNullReferenceException("GetRef");
  record.states[index] = *static_cast<const GUIStyleStateRecord*>(state);
}
// Like GetStyleStatePtr, an address inside the record with the same lifetime.
void* GUIStyle_CUSTOM_GetRectOffsetPtr(GUIStyle* self, int32_t index) {
  GUIStyleRecord& record = GetRef(self);
  CheckRectOffsetIndex(index);
  return &record.offsets[index];
}
// Copies the offset into the record; the source may be freed afterwards.
void GUIStyle_CUSTOM_AssignRectOffset(GUIStyle* self, int32_t index, void* offset) {
  GUIStyleRecord& record = GetRef(self);
  CheckRectOffsetIndex(index);
  if (!offset) RaiseNullReferenceException("GetRef");
  record.offsets[index] = *static_cast<const GUIRectOffset*>(offset);
}

// The plain fields, one getter and setter each.
#define VELTO_GUISTYLE_FIELD(Type, Field)                                  \
  Type GUIStyle_Get_##Field(GUIStyle* self) { return GetRef(self).Field; } \
  void GUIStyle_Set_##Field(GUIStyle* self, Type value) { GetRef(self).Field = value; }
// Each line produces a pair such as GUIStyle_Get_fontSize and GUIStyle_Set_fontSize, both of which
// raise on a null style. A new field needs a line here and two registrations at the end of the
// file.
VELTO_GUISTYLE_FIELD(int32_t, imagePosition)
VELTO_GUISTYLE_FIELD(int32_t, alignment)
VELTO_GUISTYLE_FIELD(bool, wordWrap)
VELTO_GUISTYLE_FIELD(int32_t, clipping)
VELTO_GUISTYLE_FIELD(float, fixedWidth)
VELTO_GUISTYLE_FIELD(float, fixedHeight)
VELTO_GUISTYLE_FIELD(bool, stretchWidth)
VELTO_GUISTYLE_FIELD(bool, stretchHeight)
VELTO_GUISTYLE_FIELD(int32_t, fontSize)
VELTO_GUISTYLE_FIELD(int32_t, fontStyle)
VELTO_GUISTYLE_FIELD(bool, richText)
#undef VELTO_GUISTYLE_FIELD

void GUIStyle_CUSTOM_INTERNAL_get_contentOffset(GUIStyle* self, Vector2f& value) { value = GetRef(self).contentOffset; }
// Vectors cross the boundary by reference in both directions, unlike the plain fields above, which
// are passed and returned by value.
void GUIStyle_CUSTOM_INTERNAL_set_contentOffset(GUIStyle* self, const Vector2f& value) {
  GetRef(self).contentOffset = value;
}
void GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset(GUIStyle* self, Vector2f& value) {
  value = GetRef(self).clipOffset;
}
void GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset(GUIStyle* self, const Vector2f& value) {
  GetRef(self).clipOffset = value;
}

// The record stores an instance id, so the wrapper is looked up on each call and the font may be
// loaded by it.
VeltoEngine::Font* GUIStyle_CUSTOM_GetFontInternal(GUIStyle* self) {
  return ObjectWrapper<VeltoEngine::Font>(GetRef(self).font, false);
}
// Used by InternalOnAfterDeserialize; a font that is not loaded yet comes back without a wrapper,
// while its id stays in the record.
VeltoEngine::Font* GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread(GUIStyle* self) {
  return ObjectWrapper<VeltoEngine::Font>(GetRef(self).font, true);
}
// Only the id is kept. Null, or a font without its native object, stores 0 and so clears the
// style's font.
void GUIStyle_CUSTOM_SetFontInternal(GUIStyle* self, VeltoEngine::Font* font) { GetRef(self).font = FontID(font); }
// Sets the default shared by the whole GUI, not a field of one style. GUISkin calls it when a skin
// becomes current or the current skin's font changes.
void GUIStyle_CUSTOM_SetDefaultFont(VeltoEngine::Font* font) { SetGUIStyleDefaultFont(FontID(font)); }

// --- GUIStyle: drawing and measuring -------------------------------------------------------------
float GUIStyle_CUSTOM_Internal_GetLineHeight(void* style) { return GUIStyleRecordOrRaise(style).GetLineHeight(); }

// The first parameter is unused; the style comes from arguments.target. It is resolved before the
// GUI state, so a bad style is reported first.
void GUIStyle_CUSTOM_Internal_Draw(GUIStyle*, GUIContent* content, VeltoEngine::Internal_DrawArguments& arguments) {
  GUIStyleRecord& style = GUIStyleRecordOrRaise(arguments.target);
  GUIDisplayState& state = CurrentGUIStateOrRaise();
  const Rectf rect(arguments.position.x, arguments.position.y, arguments.position.width, arguments.position.height);
  style.Draw(state, rect, ConvertedGUIContent(content), arguments.isHover != 0, arguments.isActive != 0,
             arguments.on != 0, arguments.hasKeyboardFocus != 0);
}
// Here the style is a raw record pointer, which GUIStyleRecordOrRaise checks in place of GetRef.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf& rect, GUIContent* content, int32_t id,
                                                  bool on) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  record.DrawWithControlID(CurrentGUIStateOrRaise(), rect, ConvertedGUIContent(content), id, on);
}
// Differs from Draw2 only in the content record it converts into, which lets a label be drawn
// while the control's own converted content is still in use.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, const Rectf& rect, GUIContent* content,
                                                            int32_t id, bool on) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  record.DrawWithControlID(CurrentGUIStateOrRaise(), rect, PrefixContent(content), id, on);
}
// The colour arrives ready from CursorColorNow, so blinking is already decided and no timing is
// done here.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(void* style, const Rectf& rect, GUIContent* content,
                                                       int32_t index, const ColorRGBAf& color) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  DrawStyleCursor(record, CurrentGUIStateOrRaise(), rect, ConvertedGUIContent(content), index, color);
}
// Unpacks the argument block into a GUITextSelection. The first and last positions are passed on
// as given, without being ordered or clamped.
void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(GUIStyle*, GUIContent* content,
                                                    VeltoEngine::Internal_DrawWithTextSelectionArguments& arguments) {
  GUIStyleRecord& style = GUIStyleRecordOrRaise(arguments.target);
  GUIDisplayState& state = CurrentGUIStateOrRaise();
  GUITextSelection selection;
  selection.hover = arguments.isHover != 0;
  selection.active = arguments.isActive != 0;
  selection.on = arguments.on != 0;
  selection.keyboardFocus = arguments.hasKeyboardFocus != 0;
  selection.composition = arguments.drawSelectionAsComposition != 0;
  selection.firstIndex = arguments.firstPos;
  selection.lastIndex = arguments.lastPos;
  // Converts the managed colour to the native type component by component, for both colours below.
  const auto color = [](const VeltoEngine::Color& c) { return ColorRGBAf(c.r, c.g, c.b, c.a); };
  selection.cursorColor = color(arguments.cursorColor);
  selection.selectionColor = color(arguments.selectionColor);
  const Rectf rect(arguments.position.x, arguments.position.y, arguments.position.width, arguments.position.height);
  DrawWithTextSelection(style, state, rect, ConvertedGUIContent(content), selection);
}
// The offset is the time of the last input. CursorColorNow subtracts it from the current time, so
// each input restarts the blink at phase 0 and the cursor is visible while the user types.
float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset() { return GetGUILastInputTime(); }
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, const Rectf& rect, GUIContent* content,
                                                                   int32_t index, Vector2f& result) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  result = GetCursorPixelPosition(record, CurrentGUIStateOrRaise(), rect, ConvertedGUIContent(content), index);
}
// Returns the index directly, whereas the pixel position above is written to a reference
// parameter.
int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, const Rectf& rect, GUIContent* content,
                                                                    const Vector2f& point) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  return GetCursorStringIndex(record, CurrentGUIStateOrRaise(), rect, ConvertedGUIContent(content), point);
}
int32_t GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth(void* style, ManagedString* text, float width) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  // Copies the text as UTF-16 units with its explicit length; null counts as empty text.
  const std::u16string units = text ? std::u16string(text->GetChars(), size_t(text->GetLength())) : std::u16string();
  return GetNumCharactersThatFit(record, CurrentGUIStateOrRaise(), units, width);
}
// Measures with a zero maximum; the variant below differs only in passing the caller's.
void GUIStyle_CUSTOM_Internal_CalcSize(void* style, GUIContent* content, Vector2f& result) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  result = record.CalcSize(CurrentGUIStateOrRaise(), ConvertedGUIContent(content), Vector2f(0, 0));
}
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, GUIContent* content,
                                                                    const Vector2f& maximum, Vector2f& result) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  result = record.CalcSize(CurrentGUIStateOrRaise(), ConvertedGUIContent(content), maximum);
}
// The height depends on the width given, since the same content may wrap into a different number
// of lines.
float GUIStyle_CUSTOM_Internal_CalcHeight(void* style, GUIContent* content, float width) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  return record.CalcHeight(CurrentGUIStateOrRaise(), ConvertedGUIContent(content), width);
}
// Both results are written through the references; nothing is returned.
void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(void* style, GUIContent* content, float& minimum, float& maximum) {
  GUIStyleRecord& record = GUIStyleRecordOrRaise(style);
  record.CalcMinMaxWidth(CurrentGUIStateOrRaise(), ConvertedGUIContent(content), minimum, maximum);
}

}  // namespace

namespace VeltoEngine {

// Looks a style up by name in the current skin. Neither failure gives null: without a skin the
// error style is returned after an error is logged, and for an unknown name GetStyle returns the
// same style with a warning.
GUIStyle* GUIStyle::FromStringBody(ManagedString* str) {
  GUISkin* skin = GUISkin::current;
  if (!skin) {
    Debug::LogError(MakeManagedString("There is no current GUISkin: a style cannot be found by name outside OnGUI."));
    return GUISkin::ErrorStyle();
  }
  return skin->GetStyle(str);
}

// A style named "button" reads as GUIStyle 'button'.
ManagedString* GUIStyle::ToStringBody() {
  return MakeManagedString("GUIStyle '" + ScriptingStringToUTF8(get_name()) + "'");
}

}  // namespace VeltoEngine

// From here on each line ties a managed method name to its native function. The string is the key,
// so renaming a managed method means changing it here too.
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyleState::Init", GUIStyleState_CUSTOM_Init);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyleState::Cleanup", GUIStyleState_CUSTOM_Cleanup);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyleState::GetBackgroundInternal", GUIStyleState_CUSTOM_GetBackgroundInternal);
// The getter that never loads has its own entry, because ForStyle picks between the two at run
// time.
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyleState::GetBackgroundInternalFromDeserialization",
                    GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyleState::INTERNAL_set_textColor", GUIStyleState_CUSTOM_INTERNAL_set_textColor);

VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Init", GUIStyle_CUSTOM_Init);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::InitCopy", GUIStyle_CUSTOM_InitCopy);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Cleanup", GUIStyle_CUSTOM_Cleanup);
// The name property is bound to hand-written functions, as it needs a string conversion that the
// field macro does not do.
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_name", GUIStyle_Get_Custom_PropName);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_name", GUIStyle_Set_Custom_PropName);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::GetStyleStatePtr", GUIStyle_CUSTOM_GetStyleStatePtr);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::AssignStyleState", GUIStyle_CUSTOM_AssignStyleState);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::GetFontInternal", GUIStyle_CUSTOM_GetFontInternal);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::GetFontInternalDuringLoadingThread",
                    GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::SetFontInternal", GUIStyle_CUSTOM_SetFontInternal);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::SetDefaultFont", GUIStyle_CUSTOM_SetDefaultFont);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::GetRectOffsetPtr", GUIStyle_CUSTOM_GetRectOffsetPtr);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::AssignRectOffset", GUIStyle_CUSTOM_AssignRectOffset);
// The functions from here to the richText pair come from VELTO_GUISTYLE_FIELD, so searching for
// their full names finds only these lines.
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_imagePosition", GUIStyle_Get_imagePosition);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_imagePosition", GUIStyle_Set_imagePosition);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_alignment", GUIStyle_Get_alignment);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_alignment", GUIStyle_Set_alignment);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_wordWrap", GUIStyle_Get_wordWrap);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_wordWrap", GUIStyle_Set_wordWrap);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_clipping", GUIStyle_Get_clipping);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_clipping", GUIStyle_Set_clipping);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_fixedWidth", GUIStyle_Get_fixedWidth);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_fixedWidth", GUIStyle_Set_fixedWidth);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_fixedHeight", GUIStyle_Get_fixedHeight);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_fixedHeight", GUIStyle_Set_fixedHeight);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_stretchWidth", GUIStyle_Get_stretchWidth);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_stretchWidth", GUIStyle_Set_stretchWidth);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_stretchHeight", GUIStyle_Get_stretchHeight);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_stretchHeight", GUIStyle_Set_stretchHeight);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_fontSize", GUIStyle_Get_fontSize);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_fontSize", GUIStyle_Set_fontSize);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_fontStyle", GUIStyle_Get_fontStyle);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_fontStyle", GUIStyle_Set_fontStyle);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::get_richText", GUIStyle_Get_richText);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::set_richText", GUIStyle_Set_richText);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_get_contentOffset", GUIStyle_CUSTOM_INTERNAL_get_contentOffset);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_set_contentOffset", GUIStyle_CUSTOM_INTERNAL_set_contentOffset);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_get_Internal_clipOffset",
                    GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_set_Internal_clipOffset",
                    GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset);
// From here on the calls draw or measure. Except for Internal_GetCursorFlashOffset, their
// functions take the style as a record pointer, directly or inside an argument block, rather than
// through the managed object.
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Internal_GetLineHeight", GUIStyle_CUSTOM_Internal_GetLineHeight);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Internal_Draw", GUIStyle_CUSTOM_Internal_Draw);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel",
                    GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor",
                    GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Internal_DrawWithTextSelection",
                    GUIStyle_CUSTOM_Internal_DrawWithTextSelection);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Internal_GetCursorFlashOffset",
                    GUIStyle_CUSTOM_Internal_GetCursorFlashOffset);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",
                    GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",
                    GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth",
                    GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Internal_CalcSize", GUIStyle_CUSTOM_Internal_CalcSize);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints",
                    GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Internal_CalcHeight", GUIStyle_CUSTOM_Internal_CalcHeight);
VELTO_INTERNAL_CALL("VeltoEngine.GUIStyle::Internal_CalcMinMaxWidth", GUIStyle_CUSTOM_Internal_CalcMinMaxWidth);
