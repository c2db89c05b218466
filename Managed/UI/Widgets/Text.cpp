/*
 * Lays out a string with a font, turns the result into quads for the canvas, and reports the
 * preferred size to the layout system. Setters mark the text dirty, and OnPopulateMeshBody later
 * runs the generator and copies its vertices out in canvas units. A static tracker maps fonts to
 * the texts that use them, so a rebuilt font texture reaches those texts and makes them generate
 * again. Texts join the tracker on enable and leave it on disable, and a font change must leave
 * the old font before joining the new.
 */
#include "Managed/UI/Widgets/Text.h"

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/RectTransform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine::UI {

namespace {
using TextList = System::Collections::Generic::List<Text*>;

bool TextAlive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }

int32_t ClampInt(int32_t value, int32_t low, int32_t high) {
  if (value < low) return low;  // the lower bound first
  if (value > high) return high;
  return value;
}

/// Clears the populating flag however the fill ends.
struct PopulatingScope {
  explicit PopulatingScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
  ~PopulatingScope() { m_Flag = false; }
  // Not copyable, as a copy's destructor would clear the flag too early.
  PopulatingScope(const PopulatingScope&) = delete;
  PopulatingScope& operator=(const PopulatingScope&) = delete;
  bool& m_Flag;
};
}  // namespace

// --- font data -----------------------------------------------------------------------------------

void UIFontData::OnAfterDeserialize() {
  // The font size is clamped first because it bounds the other two, so that 0 <= min <= size <=
  // max <= 300. Size 20 with min 30 and max 10 becomes 20, 20 and 20.
  m_FontSize = ClampInt(m_FontSize, 0, 300);
  m_MinSize = ClampInt(m_MinSize, 0, m_FontSize);
  m_MaxSize = ClampInt(m_MaxSize, m_FontSize, 300);
}

// --- font tracking -------------------------------------------------------------------------------

void UIFontUpdateTracker::StaticCtor() {
  m_TextsByFont = RuntimeApi::New<System::Collections::Generic::Dictionary<VeltoEngine::Font*, TextList*>>();
  // Kept, so that the delegate registered with the first tracked font is the same one removed
  // after the last.
  s_RebuiltHandler = System::MakeCallableDelegate<System::ActionOf<VeltoEngine::Font*>>(
      [](VeltoEngine::Font* font) { OnFontTextureRebuilt(font); });
}

void UIFontUpdateTracker::TrackBody(Text* t) {
  VeltoEngine::Font* font = t->get_font();
  if (VeltoEngine::Object::OperatorEqual(font, nullptr)) return;
  TextList* texts = nullptr;
  if (!m_TextsByFont->TryGetValue(font, texts)) {
    // The handler is registered while the table holds at least one font, so an empty table here
    // means it has to be added.
    if (m_TextsByFont->get_Count() == 0) VeltoEngine::Font::AddTextureRebuiltHandler(s_RebuiltHandler);
    texts = RuntimeApi::New<TextList>();
    m_TextsByFont->Add(font, texts);
  }
  // A text listed twice would be told twice, and one Remove would leave it behind.
  if (!texts->Contains(t)) texts->Add(t);
}

void UIFontUpdateTracker::UntrackBody(Text* t) {
  VeltoEngine::Font* font = t->get_font();
  if (VeltoEngine::Object::OperatorEqual(font, nullptr)) return;
  TextList* texts = nullptr;
  if (!m_TextsByFont->TryGetValue(font, texts)) return;
  texts->Remove(t);
  if (texts->get_Count() != 0) return;
  m_TextsByFont->Remove(font);
  if (m_TextsByFont->get_Count() == 0) VeltoEngine::Font::RemoveTextureRebuiltHandler(s_RebuiltHandler);
}

void UIFontUpdateTracker::OnFontTextureRebuiltBody(VeltoEngine::Font* font) {
  TextList* texts = nullptr;
  if (!font || !m_TextsByFont->TryGetValue(font, texts)) return;
  // A text may untrack itself while told (its object gone): walk a copy's worth by index and
  // stop at the list's current end.
  for (int32_t i = 0; i < texts->get_Count(); ++i) {
    Text* text = texts->get_Item(i);
    const int32_t before = texts->get_Count();
    text->OnFontTextureRebuilt();
    // Whatever followed a removed text has moved down one place. If B leaves A, B, C at index 1, C
    // is now there, and stepping back makes it the next one visited.
    if (texts->get_Count() < before) --i;
  }
}

int32_t UIFontUpdateTracker::TrackedCountBody(VeltoEngine::Font* font) {
  TextList* texts = nullptr;
  return font && m_TextsByFont->TryGetValue(font, texts) ? texts->get_Count() : 0;
}

int32_t UIFontUpdateTracker::FontCountBody() { return m_TextsByFont->get_Count(); }

// --- text ----------------------------------------------------------------------------------------

void Text::InitText() {
  m_FontData = UIFontData::get_defaultFontData();
  m_Text = MakeManagedString("");
  // The four corners of one quad, reused by OnPopulateMeshBody so that filling does not allocate
  // an array per quad.
  m_QuadBuffer = ManagedArrayOf<VeltoEngine::UIVertex>::New(4);
  set_useLegacyMeshFill(false);
}

VeltoEngine::TextGenerator* Text::get_renderGenerator() {
  if (!m_RenderGenerator) {
    const int32_t length = m_Text ? m_Text->GetLength() : 0;
    m_RenderGenerator = length != 0 ? RuntimeApi::New<VeltoEngine::TextGenerator>(length)
                                    : RuntimeApi::New<VeltoEngine::TextGenerator>();
  }
  return m_RenderGenerator;
}

// Measuring has its own generator, so a layout query does not disturb the one that holds the drawn
// text.
VeltoEngine::TextGenerator* Text::get_layoutGenerator() {
  if (!m_LayoutGenerator) m_LayoutGenerator = RuntimeApi::New<VeltoEngine::TextGenerator>();
  return m_LayoutGenerator;
}

void Text::set_textBody(ManagedString* value) {
  // Null and empty count as the same text, so going from one to the other changes nothing.
  if (!value || value->GetLength() == 0) {
    if (!m_Text || m_Text->GetLength() == 0) return;
    m_Text = MakeManagedString("");
    MarkVerticesDirty();
    return;
  }
  if (m_Text && ManagedStrings::Equals(m_Text, value)) return;
  m_Text = value;
  MarkVerticesDirty();
  MarkLayoutDirty();
}

void Text::set_font(VeltoEngine::Font* value) {
  if (VeltoEngine::Object::OperatorEqual(m_FontData->get_font(), value)) return;
  // Untrack looks up the old font and Track the new one, so the assignment must stay between them.
  UIFontUpdateTracker::Untrack(this);
  m_FontData->set_font(value);
  UIFontUpdateTracker::Track(this);
  MarkAllDirty();
}

VeltoEngine::Texture* Text::get_mainTextureBody() {
  VeltoEngine::Font* font = get_font();
  if (TextAlive(font)) {
    VeltoEngine::Material* material = font->get_material();
    if (TextAlive(material)) {
      VeltoEngine::Texture* texture = material->GetMainTexture();
      if (TextAlive(texture)) return texture;
    }
  }
  if (TextAlive(m_Material)) return m_Material->GetMainTexture();
  return UIMaskableGraphic::get_mainTextureBody();
}

float Text::get_pixelsPerUnit() {
  VeltoEngine::Canvas* c = get_canvas();
  if (!TextAlive(c)) return 1.0f;
  VeltoEngine::Font* font = get_font();
  if (!TextAlive(font) || font->get_dynamic()) return c->get_scaleFactor();
  const int32_t dataSize = m_FontData->get_fontSize();
  const int32_t ownSize = font->get_fontSize();
  if (dataSize <= 0 || ownSize <= 0) return 1.0f;
  // A font that is not dynamic is scaled instead: made at 32 and wanted at 16, it gives 2 pixels
  // per unit, and the callers divide by that.
  return float(ownSize) / float(dataSize);
}

VeltoEngine::TextLayoutSettings Text::MakeGenerationSettings(VeltoEngine::Vector2 extents) {
  VeltoEngine::TextLayoutSettings settings{};
  VeltoEngine::Font* font = m_FontData->get_font();
  settings.font = font;
  // Sizes are passed on for dynamic fonts. For others they stay at their defaults, and
  // get_pixelsPerUnit accounts for the size.
  if (TextAlive(font) && font->get_dynamic()) {
    settings.fontSize = m_FontData->get_fontSize();
    settings.bestFitMinSize = m_FontData->get_minSize();
    settings.bestFitMaxSize = m_FontData->get_maxSize();
  }
  settings.color = get_color();
  settings.lineSpacing = m_FontData->get_lineSpacing();
  settings.richText = m_FontData->get_richText();
  settings.scaleFactor = get_pixelsPerUnit();
  settings.fontStyle = m_FontData->get_fontStyle();
  settings.anchor = m_FontData->get_alignment();
  settings.geometryAlign = m_FontData->get_alignByGeometry();
  settings.bestFit = m_FontData->get_bestFit();
  settings.verticalOverflow = m_FontData->get_verticalOverflow();
  settings.horizontalOverflow = m_FontData->get_horizontalOverflow();
  settings.updateBounds = false;
  settings.extents = extents;
  settings.pivot = get_rectTransform()->get_pivot();
  return settings;
}

VeltoEngine::Vector2 Text::AnchorPivot(VeltoEngine::TextAnchor anchor) {
  const int32_t a = int32_t(anchor);
  if (a < 0 || a > 8) return VeltoEngine::Vector2{0.0f, 0.0f};
  const float columns[3] = {0.0f, 0.5f, 1.0f};
  const float rows[3] = {1.0f, 0.5f, 0.0f};
  // Anchors count along rows from the upper left: 5 is column 2 of row 1, giving {1, 0.5}. Values
  // outside 0 to 8 have already returned {0, 0}.
  return VeltoEngine::Vector2{columns[a % 3], rows[a / 3]};
}

void Text::OnFontTextureRebuilt() {
  if (IsDestroyed()) {
    UIFontUpdateTracker::Untrack(this);
    return;
  }
  // A rebuild raised by this text's own Populate call must not invalidate the generator in use.
  if (m_Populating) return;
  get_renderGenerator()->Invalidate();
  if (!IsActive()) return;
  // During a running canvas rebuild the geometry is applied at once; otherwise the text is marked
  // dirty for a later one.
  if (UICanvasUpdateQueue::IsRebuildingGraphics() || UICanvasUpdateQueue::IsRebuildingLayout())
    ApplyGeometry();
  else
    MarkAllDirty();
}

void Text::OnEnableBody() {
  UIMaskableGraphic::OnEnableBody();
  // While untracked, the text may have missed texture rebuilds, so older output cannot be relied
  // on.
  get_renderGenerator()->Invalidate();
  UIFontUpdateTracker::Track(this);
}

void Text::OnDisableBody() {
  UIFontUpdateTracker::Untrack(this);
  UIMaskableGraphic::OnDisableBody();
}

void Text::ApplyGeometryBody() {
  if (!TextAlive(get_font())) return;
  UIMaskableGraphic::ApplyGeometryBody();
}

void Text::OnPopulateMeshBody(VertexHelper* toFill) {
  if (!TextAlive(get_font())) return;
  PopulatingScope populating(m_Populating);
  const VeltoEngine::Rect rect = get_rectTransform()->get_rect();
  const VeltoEngine::TextLayoutSettings settings =
      MakeGenerationSettings(VeltoEngine::Vector2{rect.width, rect.height});
  VeltoEngine::TextGenerator* generator = get_renderGenerator();
  generator->Populate(get_text(), settings);

  const VeltoEngine::Vector2 pivot = AnchorPivot(m_FontData->get_alignment());
  const float minX = rect.x, minY = rect.y, maxX = rect.x + rect.width, maxY = rect.y + rect.height;
  // The corner, edge or centre the text is aligned to: x -50, width 100 and a pivot of 0.5 give 0.
  // The distance from here to its snapped position is the offset added to the vertices.
  const VeltoEngine::Vector2 reference{minX + (maxX - minX) * pivot.x, minY + (maxY - minY) * pivot.y};
  const VeltoEngine::Vector2 snapped = SnapPointToPixels(reference);
  const VeltoEngine::Vector2 offset{snapped.x - reference.x, snapped.y - reference.y};
  const bool shifted = offset.x != 0.0f || offset.y != 0.0f;

  System::Collections::Generic::List<VeltoEngine::UIVertex>* vertices = generator->GetVertices();
  const float unitsPerPixel = 1.0f / get_pixelsPerUnit();
  // With four vertices or fewer the count is zero or less, and the loop adds nothing.
  const int32_t count = vertices->get_Count() - 4;  // the last quad ends the text and is not drawn
  toFill->Clear();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = i & 3;
    VeltoEngine::UIVertex v = vertices->get_Item(i);
    v.position.x *= unitsPerPixel;
    v.position.y *= unitsPerPixel;
    v.position.z *= unitsPerPixel;
    if (shifted) {
      v.position.x += offset.x;
      v.position.y += offset.y;
    }
    (*m_QuadBuffer)[size_t(k)] = v;
    // The buffer is full when k reaches 3, so a quad goes out on every fourth vertex.
    if (k == 3) toFill->AddQuad(m_QuadBuffer);
  }
}

float Text::get_preferredWidthBody() {
  const VeltoEngine::TextLayoutSettings settings = MakeGenerationSettings(VeltoEngine::Vector2{0.0f, 0.0f});
  return get_layoutGenerator()->MeasureWidth(m_Text, settings) / get_pixelsPerUnit();
}

float Text::get_preferredHeightBody() {
  // Height depends on the present width, so the width has to be settled before this is asked for.
  const float width = get_rectTransform()->get_rect().width;
  const VeltoEngine::TextLayoutSettings settings = MakeGenerationSettings(VeltoEngine::Vector2{width, 0.0f});
  return get_layoutGenerator()->MeasureHeight(m_Text, settings) / get_pixelsPerUnit();
}

}  // namespace VeltoEngine::UI
