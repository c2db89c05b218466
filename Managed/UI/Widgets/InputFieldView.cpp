// The input field's view and focus: the label's visible range over the whole text's layout, the
// caret and selection quads on a hidden child, caret blinking, the position queries, activation
// and deactivation, the on-screen keyboard's polling and the engine messages.
//
// Sections: helpers; label and visible range; caret and selection geometry; caret blinking; focus
// and the on-screen keyboard.
#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Engine/Application.h"
#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Math/Mathf.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/TouchScreenKeyboard.h"
#include "Managed/Engine/Transform.h"
#include "Managed/UI/Widgets/InputField.h"

namespace VeltoEngine::UI {

// --- helpers -------------------------------------------------------------------------------------

namespace {
namespace ES = VeltoEngine::EventSystems;
using VeltoEngine::Vector2;

// Copies the characters out, so the result can be cut and joined freely. Null gives an empty
// string, so m_Text and the composition string need no null test before they are read.
std::u16string ViewChars(const ManagedString* s) {
  return s ? std::u16string(s->GetChars(), size_t(s->GetLength())) : std::u16string();
}
ManagedString* ViewString(const std::u16string& s) { return RuntimeApi::NewStringFromUTF16(s.data(), s.size()); }
bool ViewAlive(VeltoEngine::Object* o) { return VeltoEngine::Object::ImplicitToBool(o); }
bool ViewEmpty(const ManagedString* s) { return !s || s->GetLength() == 0; }

// These comparisons are exact, with no tolerance. AssignCaretPositioning relies on that, so even
// the smallest drift between the label and the caret rect causes a new copy.
bool SameVector2(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }
bool SameVector3(const VeltoEngine::Vector3& a, const VeltoEngine::Vector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool SameRotation(const VeltoEngine::Quaternion& a, const VeltoEngine::Quaternion& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
}  // namespace

// --- label and visible range ---------------------------------------------------------------------

void InputField::UpdateLabel() {
  // OnEnableBody registers this method as a vertices-dirty listener on the same label it changes.
  // The flag stops a change made in here from running it again before the first run ends.
  if (!ViewAlive(m_TextComponent) || !ViewAlive(m_TextComponent->get_font()) || m_PreventLabelReentry) return;
  m_PreventLabelReentry = true;
  std::u16string full = ViewChars(m_Text);
  ManagedString* composition = VeltoEngine::Input::get_compositionString();
  // Text still being composed is shown but not stored in m_Text. It goes in at the anchor: "abcd"
  // with the anchor at 2 and composition "xy" is laid out as "abxycd". The clamp keeps an anchor
  // beyond the text from making substr throw.
  if (!ViewEmpty(composition)) {
    const size_t at = size_t(std::clamp(m_SelectionAnchor, 0, int32_t(full.size())));
    full = full.substr(0, at) + ViewChars(composition) + full.substr(at);
  }
  // The mask has one character per character of text, so caret and range indices mean the same in
  // both strings.
  std::u16string shown = m_InputType == UIInputType::Password ? std::u16string(full.size(), m_AsteriskChar) : full;
  const bool empty = full.empty();
  if (ViewAlive(m_Placeholder)) m_Placeholder->set_enabled(empty);
  // Without focus the range starts again from the beginning of the text, so a scroll position left
  // over from editing does not remain.
  if (!m_AllowInput) {
    m_DrawStart = 0;
    m_DrawEnd = TextLength();
  }
  if (!empty) {
    const VeltoEngine::Rect r = m_TextComponent->get_rectTransform()->get_rect();
    VeltoEngine::TextLayoutSettings settings = m_TextComponent->MakeGenerationSettings(Vector2{r.width, r.height});
    // Asks for glyphs outside the rect too, because the range is picked from the layout of the
    // full text, not just from what already fits.
    settings.outOfBoundsGlyphs = true;
    if (!m_InputTextGenerator) m_InputTextGenerator = RuntimeApi::New<VeltoEngine::TextGenerator>();
    ManagedString* shownString = ViewString(shown);
    m_InputTextGenerator->Populate(shownString, settings);
    SetDrawRangeToContainCaret(EffectiveFocus());
    // SetDrawRangeToContainCaret leaves the range as it was when the layout has no lines, so the
    // old bounds may exceed the new text. Both are clamped before substr, and start can't pass
    // end.
    const int32_t end = std::min(m_DrawEnd, int32_t(shown.size()));
    const int32_t start = std::clamp(m_DrawStart, 0, end);
    shown = shown.substr(size_t(start), size_t(end - start));
    SetCaretVisible();
  }
  m_TextComponent->set_text(ViewString(shown));
  MarkCaretGeometryDirty();
  m_PreventLabelReentry = false;
}

// Moves m_DrawStart and m_DrawEnd as little as it can to keep the caret in view. Several lines
// scroll by whole lines against the height of the layout's extents; a single line scrolls by
// characters against their width. It reads m_InputTextGenerator, so that must be populated with
// the current text first.
void InputField::SetDrawRangeToContainCaret(int32_t caretPos) {
  VeltoEngine::TextGenerator* gen = m_InputTextGenerator;
  if (!gen || gen->get_lineCount() <= 0) return;
  const VeltoEngine::Rect extentsRect = gen->get_rectExtents();
  const Vector2 extents{extentsRect.width, extentsRect.height};
  if (get_multiLine()) {
    auto* lines = gen->GetLines();
    const float height = extents.y;
    const int32_t caretLine = DetermineCharacterLine(caretPos, gen);
    auto extendUp = [&](int32_t startLine, float bottom) {
      while (startLine > 0 && lines->get_Item(startLine - 1).top - bottom <= height) --startLine;
      return startLine;
    };
    // The caret has gone below the range: its line becomes the last one shown, and the space above
    // is filled upwards.
    if (caretPos > m_DrawEnd) {
      m_DrawEnd = GetLineEndPosition(gen, caretLine);
      const VeltoEngine::UILineInfo line = lines->get_Item(caretLine);
      m_DrawStart = GetLineStartPosition(gen, extendUp(caretLine, line.top - float(line.height)));
    } else {
      // A caret above the range makes its own line the first one shown. Otherwise the first line
      // stays, and the end is worked out again downwards from it.
      if (caretPos < m_DrawStart) m_DrawStart = GetLineStartPosition(gen, caretLine);
      int32_t startLine = DetermineCharacterLine(m_DrawStart, gen);
      int32_t endLine = startLine;
      const VeltoEngine::UILineInfo first = lines->get_Item(startLine);
      const float top = first.top;
      float bottom = first.top - float(first.height);
      while (endLine < gen->get_lineCount() - 1) {
        const VeltoEngine::UILineInfo next = lines->get_Item(endLine + 1);
        // The bottom is updated before the test on purpose for the step after the loop. If a line
        // did not fit, this bottom is already too far down and extendUp adds nothing; if the text
        // ran out first, it is the last line's bottom and extendUp fills the room left above.
        bottom = next.top - float(next.height);
        if (top - bottom > height) break;
        ++endLine;
      }
      m_DrawEnd = GetLineEndPosition(gen, endLine);
      startLine = extendUp(startLine, bottom);
      m_DrawStart = GetLineStartPosition(gen, startLine);
    }
    return;
  }
  auto* chars = gen->GetCharacters();
  const int32_t visible = gen->VisibleCharacterCount();
  if (m_DrawEnd > visible) m_DrawEnd = visible;
  float width = 0.0f;
  // A caret past the end, or exactly at it in a scrolled field, becomes the right edge, and the
  // start is found by walking back. With a width of 50, characters 10 wide and the caret at 8,
  // characters 7 down to 3 fit, so the range becomes 3 to 8.
  if (caretPos > m_DrawEnd || (caretPos == m_DrawEnd && m_DrawStart > 0)) {
    m_DrawEnd = caretPos;
    m_DrawStart = caretPos;
    for (int32_t i = caretPos - 1; i >= 0; --i) {
      // Positions without glyph data have no width to add, so they are passed over instead of
      // being read.
      if (i >= chars->get_Count()) continue;
      const float w = chars->get_Item(i).charWidth;
      if (width + w > extents.x) break;
      width += w;
      m_DrawStart = i;
    }
  } else {
    if (caretPos < m_DrawStart) m_DrawStart = caretPos;
    // The end is collapsed onto the start, and the loop below grows it again. This also refits the
    // range after characters were inserted or removed inside it.
    m_DrawEnd = m_DrawStart;
  }
  // Goes on with the width gathered above, so after a walk back from the caret it only adds
  // characters if room is left to the right.
  while (m_DrawEnd < visible && m_DrawEnd < chars->get_Count()) {
    width += chars->get_Item(m_DrawEnd).charWidth;
    if (width > extents.x) break;
    ++m_DrawEnd;
  }
}

int32_t InputField::DetermineCharacterLineBody(int32_t charPos, VeltoEngine::TextGenerator* generator) {
  auto* lines = generator->GetLines();
  const int32_t count = generator->get_lineCount();
  for (int32_t i = 0; i < count - 1; ++i)
    if (lines->get_Item(i + 1).startCharIndex > charPos) return i;
  return count - 1;
}

int32_t InputField::GetLineStartPositionBody(VeltoEngine::TextGenerator* gen, int32_t line) {
  const int32_t count = gen->get_lineCount();
  line = std::clamp(line, 0, std::max(0, count - 1));
  return gen->GetLines()->get_Item(line).startCharIndex;
}

int32_t InputField::GetLineEndPositionBody(VeltoEngine::TextGenerator* gen, int32_t line) {
  line = std::max(line, 0);
  if (line + 1 < gen->get_lineCount()) return gen->GetLines()->get_Item(line + 1).startCharIndex - 1;
  return gen->VisibleCharacterCount();
}

// Finds the caret position one line up in the full text's layout: the first one on that line whose
// x is at or right of the current x. If the upper line is too short, the result is its end. On the
// top line the flag chooses between 0 and staying put.
int32_t InputField::LineUpCharacterPosition(int32_t originalPos, bool goToFirstChar) {
  VeltoEngine::TextGenerator* gen = m_InputTextGenerator;
  if (!gen || originalPos > gen->VisibleCharacterCount()) return 0;
  auto* chars = gen->GetCharacters();
  if (originalPos >= chars->get_Count()) return 0;
  const float x = chars->get_Item(originalPos).cursorPosition.x;
  const int32_t line = DetermineCharacterLine(originalPos, gen);
  if (line <= 0) return goToFirstChar ? 0 : originalPos;
  auto* lines = gen->GetLines();
  const int32_t end = lines->get_Item(line).startCharIndex - 1;
  for (int32_t i = lines->get_Item(line - 1).startCharIndex; i < end; ++i)
    if (chars->get_Item(i).cursorPosition.x >= x) return i;
  return end;
}

// The downward counterpart of LineUpCharacterPosition, with the same search by x. A position at or
// past the visible count has no line below it, so it goes to the end of the text. On the last line
// the flag chooses between the text's end and staying put.
int32_t InputField::LineDownCharacterPosition(int32_t originalPos, bool goToLastChar) {
  VeltoEngine::TextGenerator* gen = m_InputTextGenerator;
  if (!gen || originalPos >= gen->VisibleCharacterCount()) return TextLength();
  auto* chars = gen->GetCharacters();
  if (originalPos >= chars->get_Count()) return TextLength();
  const float x = chars->get_Item(originalPos).cursorPosition.x;
  const int32_t line = DetermineCharacterLine(originalPos, gen);
  if (line + 1 >= gen->get_lineCount()) return goToLastChar ? TextLength() : originalPos;
  const int32_t end = GetLineEndPosition(gen, line + 1);
  for (int32_t i = gen->GetLines()->get_Item(line + 1).startCharIndex; i < end && i < chars->get_Count(); ++i)
    if (chars->get_Item(i).cursorPosition.x >= x) return i;
  return end;
}

// The result may lie outside the valid lines, and callers must test for it: -1 means above the
// first line, and the line count means below the last. A single-line field gives 0 for any height.
int32_t InputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, VeltoEngine::TextGenerator* generator) {
  if (!get_multiLine()) return 0;
  const float y = pos.y * m_TextComponent->get_pixelsPerUnit();
  float previousBottom = 0.0f;
  auto* lines = generator->GetLines();
  const int32_t count = generator->get_lineCount();
  for (int32_t i = 0; i < count; ++i) {
    const VeltoEngine::UILineInfo line = lines->get_Item(i);
    const float top = line.top;
    const float bottom = top - float(line.height);
    // The point lies in the gap above this line, as lines below the top were ruled out one by one.
    // The gap is split in half: with the previous bottom at -18 and this top at -20, y = -18.5
    // belongs to the previous line and y = -19.5 to this one.
    if (y > top) {
      const float leading = top - previousBottom;
      return y > top - 0.5f * leading ? i - 1 : i;
    }
    if (y > bottom) return i;
    previousBottom = bottom;
  }
  return count;
}

// Works on the label's own generator, which holds only the shown part of the text. The index is
// therefore relative to m_DrawStart, not to the start of m_Text.
int32_t InputField::GetCharacterIndexFromPosition(Vector2 pos) {
  VeltoEngine::TextGenerator* gen = m_TextComponent->get_renderGenerator();
  if (gen->get_lineCount() == 0) return 0;
  const int32_t line = GetUnclampedCharacterLineFromPosition(pos, gen);
  if (line < 0) return 0;
  if (line >= gen->get_lineCount()) return gen->VisibleCharacterCount();
  const float ppu = m_TextComponent->get_pixelsPerUnit();
  auto* chars = gen->GetCharacters();
  const int32_t end = GetLineEndPosition(gen, line);
  const int32_t visible = gen->VisibleCharacterCount();
  for (int32_t i = gen->GetLines()->get_Item(line).startCharIndex; i < end && i < visible && i < chars->get_Count();
       ++i) {
    const VeltoEngine::UICharInfo info = chars->get_Item(i);
    const Vector2 p{info.cursorPosition.x / ppu, info.cursorPosition.y / ppu};
    // Compares the distances to the character's left and right edges. For a character at 10 that
    // is 8 wide, x = 13 gives the position before it (3 against 5), while x = 15 goes on to the
    // next character.
    if (pos.x - p.x < p.x + info.charWidth / ppu - pos.x) return i;
  }
  return end;
}

// Both ends of the selection must be inside the range; a selection that runs out of it on either
// side counts as not visible. The range's bounds themselves are included.
bool InputField::IsSelectionVisible() {
  const int32_t a = EffectiveAnchor(), f = EffectiveFocus();
  return m_DrawStart <= a && m_DrawStart <= f && m_DrawEnd >= a && m_DrawEnd >= f;
}

Vector2 InputField::ScreenToLocal(Vector2 screen) {
  VeltoEngine::Canvas* canvas = m_TextComponent->get_canvas();
  if (!ViewAlive(canvas)) return screen;
  VeltoEngine::Transform* t = m_TextComponent->get_transform();
  VeltoEngine::Vector2 local{};
  // Render mode 0 converts without a camera. The other modes need a live one, and without it the
  // result is the zero point. With no canvas at all, the screen point comes back unconverted.
  VeltoEngine::Camera* camera = canvas->get_renderMode() == 0 ? nullptr : canvas->get_worldCamera();
  if (canvas->get_renderMode() != 0 && !ViewAlive(camera)) return Vector2{0.0f, 0.0f};
  (void)t;
  VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(m_TextComponent->get_rectTransform(), screen, camera,
                                                            local);
  return local;
}

// --- caret and selection geometry ----------------------------------------------------------------

void InputField::RebuildBody(UIRebuildStage update) {
  // The quads are built only in this stage and other stages are ignored.
  if (update == UIRebuildStage::LateBeforeRender) UpdateCaretGeometry();
}

// Creates the hidden caret object on first use and refills its mesh on each call. The object
// outlives disabling, but OnDisableBody destroys the mesh, so the two are checked separately.
void InputField::UpdateCaretGeometry() {
  // When the platform's own input box is shown, the field draws no caret or selection of its own.
  if (!get_shouldHideMobileInput()) return;
  if (!m_CaretRenderer && ViewAlive(m_TextComponent)) {
    std::string name = RuntimeApi::StringToUTF8(get_gameObject()->get_name()) + kCaretSuffix;
    auto* caret = RuntimeApi::New<VeltoEngine::GameObject>(MakeManagedString(name));
    caret->set_hideFlags(VeltoEngine::HideFlags(52));
    m_CaretRect = caret->AddComponentGeneric<VeltoEngine::RectTransform>();
    // The renderer first: parenting then joins it to the canvas above.
    m_CaretRenderer = caret->AddComponentGeneric<VeltoEngine::CanvasRenderer>();
    m_CaretRect->SetParent(m_TextComponent->get_transform()->get_parent(), true);
    // Earlier siblings on a canvas are drawn first, so the caret and the selection end up behind
    // the text instead of covering it.
    m_CaretRect->SetAsFirstSibling();
    caret->set_layer(get_gameObject()->get_layer());
    m_CaretRenderer->SetMaterialAndTexture(UIGraphic::get_defaultUIMaterial(),
                                           VeltoEngine::Texture2D::get_whiteTexture());
    // Keeps a layout group on the shared parent from giving the caret object a place of its own,
    // which would move it off the label.
    caret->AddComponentGeneric<LayoutElement>()->set_ignoreLayout(true);
    AssignCaretPositioning();
  }
  if (!m_CaretRenderer) return;
  if (!ViewAlive(m_CaretMesh)) m_CaretMesh = RuntimeApi::New<VeltoEngine::Mesh>();
  OnFillVBO(m_CaretMesh);
  m_CaretRenderer->SetMesh(m_CaretMesh);
}

// The quads are built in the label's local coordinates, so they land on the text only while the
// caret's rect matches the label's in every property compared here. If all of them match, nothing
// is written.
void InputField::AssignCaretPositioning() {
  if (!ViewAlive(m_TextComponent) || !ViewAlive(m_CaretRect)) return;
  VeltoEngine::RectTransform* t = m_TextComponent->get_rectTransform();
  VeltoEngine::RectTransform* c = m_CaretRect;
  if (SameVector3(c->get_localPosition(), t->get_localPosition()) &&
      SameRotation(c->get_localRotation(), t->get_localRotation()) &&
      SameVector3(c->get_localScale(), t->get_localScale()) && SameVector2(c->get_anchorMin(), t->get_anchorMin()) &&
      SameVector2(c->get_anchorMax(), t->get_anchorMax()) &&
      SameVector2(c->get_anchoredPosition(), t->get_anchoredPosition()) &&
      SameVector2(c->get_sizeDelta(), t->get_sizeDelta()) && SameVector2(c->get_pivot(), t->get_pivot()))
    return;
  c->set_localPosition(t->get_localPosition());
  c->set_localRotation(t->get_localRotation());
  c->set_localScale(t->get_localScale());
  c->set_anchorMin(t->get_anchorMin());
  c->set_anchorMax(t->get_anchorMax());
  c->set_anchoredPosition(t->get_anchoredPosition());
  c->set_sizeDelta(t->get_sizeDelta());
  c->set_pivot(t->get_pivot());
}

void InputField::OnFillVBO(VeltoEngine::Mesh* vbo) {
  VertexHelper* helper = RuntimeApi::New<VertexHelper>();
  // Gives the helper back on both ways out of the method.
  struct Disposer {
    VertexHelper* helper;
    ~Disposer() { helper->Dispose(); }
  } disposer{helper};
  // Without focus an empty helper is applied, which wipes the quads drawn before.
  if (!m_AllowInput) {
    helper->ApplyToMesh(vbo);
    return;
  }
  const VeltoEngine::Rect rect = m_TextComponent->get_rectTransform()->get_rect();
  const Vector2 pivot = Text::AnchorPivot(m_TextComponent->get_alignment());
  const Vector2 reference{VeltoEngine::Mathf::Lerp(rect.x, rect.x + rect.width, pivot.x),
                          VeltoEngine::Mathf::Lerp(rect.y, rect.y + rect.height, pivot.y)};
  const Vector2 snapped = m_TextComponent->SnapPointToPixels(reference);
  Vector2 offset{snapped.x - reference.x + rect.width * pivot.x, snapped.y - reference.y + rect.height * pivot.y};
  // Keeps only the signed distance to the nearest whole number: 12.3 leaves 0.3 and 12.7 leaves
  // -0.3. The quads are shifted by this fraction, not by the full offset.
  offset.x = offset.x - std::floor(0.5f + offset.x);
  offset.y = offset.y - std::floor(0.5f + offset.y);
  if (EffectiveAnchor() == EffectiveFocus())
    GenerateCaret(helper, offset);
  else
    GenerateHighlight(helper, offset);
  helper->ApplyToMesh(vbo);
}

// The four vertices are made once and reused; GenerateCaret then rewrites only their colour and
// position.
void InputField::CreateCursorVerts() {
  m_CaretVertices = ManagedArrayOf<VeltoEngine::UIVertex>::New(4);
  for (int32_t i = 0; i < 4; ++i) {
    VeltoEngine::UIVertex v = VeltoEngine::UIVertex::Simple();
    v.uv0 = Vector2{0.0f, 0.0f};
    (*m_CaretVertices)[size_t(i)] = v;
  }
}

void InputField::GenerateCaret(VertexHelper* vbo, Vector2 roundingOffset) {
  if (!m_CaretVisible) return;
  if (!m_CaretVertices) CreateCursorVerts();
  const float width = float(m_CaretWidth);
  // Turns the position in the full text into one in the label's shown part: anchor 12 with
  // m_DrawStart 5 is character 7 there. A caret before the range is held at 0.
  const int32_t i = std::max(0, EffectiveAnchor() - m_DrawStart);
  VeltoEngine::TextGenerator* gen = m_TextComponent->get_renderGenerator();
  if (gen->get_lineCount() <= 0) return;
  const float ppu = m_TextComponent->get_pixelsPerUnit();
  auto* chars = gen->GetCharacters();
  float x = i < chars->get_Count() ? chars->get_Item(i).cursorPosition.x : 0.0f;
  // Generator positions are in pixels and the mesh is in local units, so each coordinate is
  // divided by the pixels per unit.
  x /= ppu;
  const VeltoEngine::Rect rect = m_TextComponent->get_rectTransform()->get_rect();
  // Keeps the caret at the rect's right edge when the character before it reaches past it.
  if (x > rect.x + rect.width) x = rect.x + rect.width;
  const int32_t line = DetermineCharacterLine(i, gen);
  const VeltoEngine::UILineInfo info = gen->GetLines()->get_Item(line);
  const float top = info.top / ppu;
  const float height = float(info.height) / ppu;
  const VeltoEngine::Color32 color = VeltoEngine::Color32::FromColor(get_caretColor());
  const Vector2 corners[4] = {{x, top - height}, {x + width, top - height}, {x + width, top}, {x, top}};
  for (int32_t k = 0; k < 4; ++k) {
    VeltoEngine::UIVertex& v = (*m_CaretVertices)[size_t(k)];
    v.color = color;
    v.position = VeltoEngine::Vector3{corners[k].x + roundingOffset.x, corners[k].y + roundingOffset.y, 0.0f};
  }
  vbo->AddQuad(m_CaretVertices);
  VeltoEngine::Input::set_compositionCursorPos(Vector2{x, float(VeltoEngine::Screen::get_height()) - top});
}

// Draws one quad for each line the selection touches. Both ends are first made relative to the
// shown part and put in order, so a selection dragged backwards looks the same.
void InputField::GenerateHighlight(VertexHelper* vbo, Vector2 roundingOffset) {
  const int32_t a = std::max(0, EffectiveAnchor() - m_DrawStart);
  const int32_t b = std::max(0, EffectiveFocus() - m_DrawStart);
  int32_t start = std::min(a, b);
  const int32_t end = std::max(a, b);
  VeltoEngine::TextGenerator* gen = m_TextComponent->get_renderGenerator();
  if (gen->get_lineCount() <= 0) return;
  int32_t line = DetermineCharacterLine(start, gen);
  int32_t lineEnd = GetLineEndPosition(gen, line);
  VeltoEngine::UIVertex vertex = VeltoEngine::UIVertex::Simple();
  vertex.uv0 = Vector2{0.0f, 0.0f};
  vertex.color = VeltoEngine::Color32::FromColor(m_SelectionColor);
  const float ppu = m_TextComponent->get_pixelsPerUnit();
  const VeltoEngine::Rect rect = m_TextComponent->get_rectTransform()->get_rect();
  auto* chars = gen->GetCharacters();
  auto* lines = gen->GetLines();
  const int32_t characterCount = std::min(gen->get_characterCount(), chars->get_Count());
  for (int32_t current = start; current < end && current < characterCount; ++current) {
    // A quad is closed only at the selection's last character or at the line's end. With lines
    // starting at 0, 5 and 9 and a selection from 3 to 7, the loop closes one quad over characters
    // 3 to 4 and another over 5 to 6.
    if (current + 1 != end && current != lineEnd) continue;
    const VeltoEngine::UICharInfo startInfo = chars->get_Item(start);
    const VeltoEngine::UICharInfo endInfo = chars->get_Item(current);
    const int32_t clampedLine = std::clamp(line, 0, gen->get_lineCount() - 1);
    const VeltoEngine::UILineInfo lineInfo = lines->get_Item(clampedLine);
    const float leftX = startInfo.cursorPosition.x / ppu;
    const float top = lineInfo.top / ppu;
    float rightX = (endInfo.cursorPosition.x + endInfo.charWidth) / ppu;
    const float bottom = top - float(lineInfo.height) / ppu;
    // A right edge outside the rect on either side is replaced by the rect's right edge, so the
    // highlight fills the rest of the line.
    if (rightX > rect.x + rect.width || rightX < rect.x) rightX = rect.x + rect.width;
    // The triangles' indices count from the vertices already in the helper, so this is read before
    // the four new ones are added.
    const int32_t base = vbo->get_vertexCount();
    const Vector2 corners[4] = {{leftX, bottom}, {rightX, bottom}, {rightX, top}, {leftX, top}};
    for (const Vector2& corner : corners) {
      vertex.position = VeltoEngine::Vector3{corner.x + roundingOffset.x, corner.y + roundingOffset.y, 0.0f};
      vbo->AddUIVertex(vertex);
    }
    vbo->AddTriangle(base, base + 1, base + 2);
    vbo->AddTriangle(base + 2, base + 3, base);
    start = current + 1;
    ++line;
    lineEnd = GetLineEndPosition(gen, line);
  }
}

// --- caret blinking ------------------------------------------------------------------------------

void InputField::SetCaretVisible() {
  if (!m_AllowInput) return;
  m_CaretVisible = true;
  // Restarting the phase puts the caret at the start of its visible half, so it stays lit right
  // after typing or moving.
  m_BlinkStartTime = VeltoEngine::Time::get_unscaledTime();
  SetCaretActive();
}

void InputField::SetCaretActive() {
  if (!m_AllowInput) return;
  if (m_CaretBlinkRate > 0.0f) {
    // The handle doubles as a running mark, so repeated calls do not start a second blinker. With
    // a rate of zero or less the caret simply stays on.
    if (!m_BlinkCoroutine) m_BlinkCoroutine = StartCoroutineEnumerator(BlinkCaret());
  } else {
    m_CaretVisible = true;
  }
}

CoroutineBody InputField::BlinkCaretBody() {
  m_CaretVisible = true;
  // This yield puts the end of the body, which clears the handle, on a later resume than the
  // start, even if the loop condition is already false.
  co_yield nullptr;
  while (m_AllowInput && m_CaretBlinkRate > 0.0f) {
    const float period = 1.0f / m_CaretBlinkRate;
    // The caret is lit for the first half of each period: a rate of 0.5 gives a period of 2
    // seconds, one on and one off. Unscaled time keeps it blinking while the game's time is
    // paused.
    const bool visible = std::fmod(VeltoEngine::Time::get_unscaledTime() - m_BlinkStartTime, period) < period / 2.0f;
    if (visible != m_CaretVisible) {
      m_CaretVisible = visible;
      // With a selection, the highlight is drawn in place of the caret, so a blink changes nothing
      // on screen and needs no rebuild.
      if (!HasSelection()) MarkCaretGeometryDirty();
    }
    co_yield nullptr;
  }
  // Lets SetCaretActive start a new blinker once the field gets focus again or the rate is raised
  // above zero.
  m_BlinkCoroutine = nullptr;
}

// --- focus and the on-screen keyboard ------------------------------------------------------------

bool InputField::get_shouldHideMobileInput() {
  switch (VeltoEngine::Application::get_platform()) {
    case 8:
    case 11:
    case 22:
    case 23:
    case 31: return m_HideMobileInput;
    default: return true;
  }
}

// Only requests activation; LateUpdateBody carries it out. For a field that already has focus, the
// useful part is bringing back a keyboard that went inactive, with the current text in it.
void InputField::ActivateInputField() {
  if (!ViewAlive(m_TextComponent) || !ViewAlive(m_TextComponent->get_font()) || !IsActive() || !IsInteractable())
    return;
  if (get_isFocused() && m_Keyboard && !m_Keyboard->get_active()) {
    m_Keyboard->set_active(true);
    m_Keyboard->set_text(m_Text);
  }
  m_ActivateNextUpdate = true;
}

void InputField::ActivateInputFieldInternal() {
  ES::EventSystem* system = ES::EventSystem::get_current();
  if (!system) return;
  if (system->get_currentSelectedGameObject() != get_gameObject())
    system->SetSelectedGameObject(get_gameObject(), system->get_baseEventDataCache());
  if (!InPlaceEditing()) {
    if (VeltoEngine::Input::TouchSupported())
      VeltoEngine::TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
    m_Keyboard =
        m_InputType == UIInputType::Password
            ? VeltoEngine::TouchScreenKeyboard::OpenKeyboardBasic(m_Text, m_KeyboardType, false, get_multiLine(), true)
            : VeltoEngine::TouchScreenKeyboard::OpenKeyboardSimple(
                  m_Text, m_KeyboardType, m_InputType == UIInputType::AutoCorrect, get_multiLine());
    MoveTextEnd(false);
    // Resets the last seen selection to -1, so the first poll in LateUpdateBody that reports
    // anything else is copied into the field.
    m_KeyboardCaret = m_KeyboardAnchor = -1;
  } else {
    VeltoEngine::Input::set_imeCompositionMode(VeltoEngine::IMECompositionMode::On);
    SelectAll();
  }
  m_AllowInput = true;
  // DeactivateInputField puts this text back if the edit is cancelled, so it is stored before any
  // typing is taken in.
  m_TextAtActivation = m_Text;
  m_WasCanceled = false;
  // Must come after m_AllowInput is set, since SetCaretVisible does nothing without it.
  SetCaretVisible();
  UpdateLabel();
}

void InputField::DeactivateInputField() {
  // Several paths lead here, such as deselecting and then disabling. The test, with the flag
  // cleared before any other call, keeps a second or nested call from ending the edit twice.
  if (!m_AllowInput) return;
  m_HasDoneFocusTransition = false;
  m_AllowInput = false;
  if (ViewAlive(m_Placeholder)) m_Placeholder->set_enabled(ViewEmpty(m_Text));
  if (ViewAlive(m_TextComponent) && IsInteractable()) {
    // The old text is restored before SendEndEdit, so the end of a cancelled edit is announced
    // with the field already back in its former state.
    if (m_WasCanceled) set_text(m_TextAtActivation);
    if (m_Keyboard) {
      m_Keyboard->set_active(false);
      m_Keyboard = nullptr;
    }
    m_SelectionAnchor = m_SelectionFocus = 0;
    SendEndEdit();
    VeltoEngine::Input::set_imeCompositionMode(VeltoEngine::IMECompositionMode::Auto);
  }
  MarkCaretGeometryDirty();
}

void InputField::OnEnableBody() {
  Selectable::OnEnableBody();
  if (!m_Text) m_Text = MakeManagedString("");
  m_DrawStart = 0;
  m_DrawEnd = TextLength();
  // OnDisableBody clears the renderer, so an existing one needs its material and texture again.
  if (m_CaretRenderer)
    m_CaretRenderer->SetMaterialAndTexture(UIGraphic::get_defaultUIMaterial(),
                                           VeltoEngine::Texture2D::get_whiteTexture());
  if (ViewAlive(m_TextComponent)) {
    // The delegates are made once and kept, because OnDisableBody must pass the same objects to
    // remove the listeners again.
    if (!m_CaretDirtyListener)
      m_CaretDirtyListener =
          System::MakeCallableDelegate<VeltoEngine::EventAction>([this] { MarkCaretGeometryDirty(); });
    if (!m_LabelListener)
      m_LabelListener = System::MakeCallableDelegate<VeltoEngine::EventAction>([this] { UpdateLabel(); });
    m_TextComponent->AddVerticesDirtyListener(m_CaretDirtyListener);
    m_TextComponent->AddVerticesDirtyListener(m_LabelListener);
    UpdateLabel();
  }
}

void InputField::OnDisableBody() {
  m_BlinkCoroutine = nullptr;
  // Deactivation ends by marking the caret geometry dirty, so it runs before the field is taken
  // out of the rebuild queue.
  DeactivateInputField();
  if (ViewAlive(m_TextComponent)) {
    if (m_CaretDirtyListener) m_TextComponent->RemoveVerticesDirtyListener(m_CaretDirtyListener);
    if (m_LabelListener) m_TextComponent->RemoveVerticesDirtyListener(m_LabelListener);
  }
  UICanvasUpdateQueue::UnregisterForRebuild(reinterpret_cast<IUICanvasElement*>(this));
  if (m_CaretRenderer) m_CaretRenderer->Clear();
  if (m_CaretMesh) {
    VeltoEngine::Object::DestroyImmediateKeepAssets(m_CaretMesh);
    m_CaretMesh = nullptr;
  }
  Selectable::OnDisableBody();
}

// Carries out a pending activation, then, for fields edited through the on-screen keyboard, copies
// the keyboard's text and selection into the field. A field activated in this call is first polled
// in the next one.
void InputField::LateUpdateBody() {
  if (m_ActivateNextUpdate) {
    m_ActivateNextUpdate = false;
    if (!get_isFocused()) {
      ActivateInputFieldInternal();
      return;
    }
  }
  if (InPlaceEditing() || !get_isFocused()) return;
  AssignCaretPositioning();
  // The keyboard was closed or lost. Its last text is taken over unless the field is read-only,
  // and a cancel is noted before deselecting, because deactivation reads m_WasCanceled to decide
  // whether to restore the old text.
  if (!m_Keyboard || !m_Keyboard->get_active()) {
    if (m_Keyboard) {
      if (!m_ReadOnly) set_text(m_Keyboard->get_text());
      if (m_Keyboard->get_wasCanceled()) m_WasCanceled = true;
    }
    OnDeselect(nullptr);
    return;
  }
  ManagedString* typed = m_Keyboard->get_text();
  if (!m_Keyboard->TextIs(m_Text)) {
    if (m_ReadOnly) {
      m_Keyboard->set_text(m_Text);
    } else {
      const std::u16string k = ViewChars(typed);
      // m_Text is emptied and rebuilt character by character, so each validation call sees only
      // the text accepted so far and the position where the next character would go.
      m_Text = MakeManagedString("");
      std::u16string built;
      for (char16_t c : k) {
        if (c == u'\r' || c == 3) c = u'\n';
        if (m_OnValidateInput)
          c = m_OnValidateInput->Invoke(m_Text, int32_t(built.size()), c);
        else if (m_CharacterValidation != UICharacterValidation::None)
          c = Validate(m_Text, int32_t(built.size()), c);
        // A line break submits here: the keyboard gets the text accepted up to this point,
        // characters after the break are dropped, and the field loses focus.
        if (m_LineType == UILineType::MultiLineSubmit && c == u'\n') {
          m_Keyboard->set_text(m_Text);
          OnDeselect(nullptr);
          return;
        }
        // A validator rejects a character by returning 0; any other value is stored, even if it
        // differs from what was typed.
        if (c != 0) {
          built.push_back(c);
          m_Text = ViewString(built);
        }
      }
      // The limit counts accepted characters, since it is applied after validation: with a limit
      // of 3, "abcde" ends up as "abc".
      if (m_CharacterLimit > 0 && int32_t(built.size()) > m_CharacterLimit) {
        built.resize(size_t(m_CharacterLimit));
        m_Text = ViewString(built);
      }
      m_SelectionFocus = TextLength();
      m_SelectionAnchor = TextLength();
      // If validation or the limit changed the text, the keyboard is corrected; otherwise it would
      // differ again on the next poll.
      if (!m_Keyboard->TextIs(m_Text)) m_Keyboard->set_text(m_Text);
      SendValueChangedAndUpdateLabel();
    }
  }
  // The caret and the selection follow the keyboard's editor when they move there (a desktop's
  // keys move them); a caret the field placed itself stays until they do.
  if (m_Keyboard && m_Keyboard->get_active()) {
    int32_t caret = 0, anchor = 0;
    m_Keyboard->GetSelection(caret, anchor);
    if (caret != m_KeyboardCaret || anchor != m_KeyboardAnchor) {
      m_KeyboardCaret = caret;
      m_KeyboardAnchor = anchor;
      // The keyboard's positions may refer to text longer than what the field accepted, so both
      // are held to the text's length.
      m_SelectionFocus = std::min(caret, TextLength());
      m_SelectionAnchor = std::min(anchor, TextLength());
      MarkCaretGeometryDirty();
    }
  }
  if (m_Keyboard && m_Keyboard->get_done()) {
    if (m_Keyboard->get_wasCanceled()) m_WasCanceled = true;
    OnDeselect(nullptr);
  }
}

void InputField::OnSelectBody(ES::UIEventData* eventData) {
  Selectable::OnSelectBody(eventData);
  if (get_activateOnSelect()) ActivateInputField();
}

void InputField::OnPointerClickBody(ES::UIPointerEventData* eventData) {
  if (eventData->button == ES::UIPointerButton::Left) ActivateInputField();
}

void InputField::OnDeselectBody(ES::UIEventData* eventData) {
  // Runs before the base class because it clears m_HasDoneFocusTransition; otherwise
  // DoStateTransitionBody would turn the state change on deselection into Highlighted.
  DeactivateInputField();
  Selectable::OnDeselectBody(eventData);
}

void InputField::OnSubmitBody(ES::UIEventData* eventData) {
  (void)eventData;
  if (!IsActive() || !IsInteractable()) return;
  // Sets the same request flag as ActivateInputField, so the field gains focus in LateUpdateBody
  // and not in the middle of the submit event.
  if (!get_isFocused()) m_ActivateNextUpdate = true;
}

void InputField::DoStateTransitionBody(UISelectionState state, bool instant) {
  // The first Pressed state passes through unchanged and sets the flag. After that each requested
  // state, Normal included, is shown as Highlighted until DeactivateInputField clears the flag, so
  // the field stays lit while it is being edited.
  if (m_HasDoneFocusTransition)
    state = UISelectionState::Highlighted;
  else if (state == UISelectionState::Pressed)
    m_HasDoneFocusTransition = true;
  Selectable::DoStateTransitionBody(state, instant);
}

}  // namespace VeltoEngine::UI
