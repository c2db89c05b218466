// Sections: helpers and static state; fonts and text; layout; geometry and queries.

#include "Game/Toolkits/Widgets/Text/UILabel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;

// --- helpers and static state --------------------------------------------------------------------

namespace {
// The wrapped text of the last layout, reused so that a label laid out again to the same text
// keeps its string.
std::u16string& LabelScratch() {
  // One buffer serves every label, so its content holds just until the next layout. LayoutTextMode
  // is done reading it by the time it invokes onLayoutChanged, so a handler may lay out another
  // label.
  static std::u16string buffer;
  return buffer;
}

// A null string counts as different even from an empty buffer, so a label that has no wrapped text
// yet gets a string on its first layout.
bool SameText(ManagedString* a, const std::u16string& b) {
  return a && std::u16string_view(a->GetChars(), size_t(a->GetLength())) == std::u16string_view(b);
}

// Rounds an odd size up to the next even one: 41 becomes 42, while 42 stays. An even size has a
// whole number as its half, which suits a centred pivot.
int32_t EvenUp(int32_t value) { return (value & 1) ? value + 1 : value; }
}  // namespace

// Creates the lists shared by all labels. tempDrawCalls is not among them;
// OnFontTextureRebuiltBody creates it on first need.
void UILabel::StaticCtor() {
  list = RuntimeApi::New<TarqList<UILabel*>>();
  tempVerts = RuntimeApi::New<TarqList<VE::Vector3>>();
  tempIndices = RuntimeApi::New<TarqList<int32_t>>();
}

// Ends a text pass by dropping the shared font references. The other TarqText settings keep their
// last values, so a new pass has to start with UpdateTextSettings.
void UILabel::ClearEngineFonts() {
  TarqText::bitmapFont = nullptr;
  TarqText::dynamicFont = nullptr;
}

// --- fonts and text ------------------------------------------------------------------------------

void UILabel::set_bitmapFont(UIFont* value) {
  if (bitmapFont == value) return;
  // The label leaves its panel while the old font is still set. The new font can bring another
  // material, and with it another draw call.
  RemoveFromPanel();
  // The two font fields exclude each other: setting one through its setter clears the other.
  engineFont = nullptr;
  bitmapFont = value;
  MarkAsChanged();
}

// An engine font set directly wins over the one inside a dynamic bitmapFont. Null means there is
// no dynamic font, and the layout code then scales glyphs instead of asking for them at a given
// size.
VE::Font* UILabel::get_engineFont() {
  if (VE::Present(engineFont)) return engineFont;
  if (VE::Present(bitmapFont) && bitmapFont->IsDynamic()) return bitmapFont->get_dynamicFont();
  return nullptr;
}

void UILabel::set_engineFont(VE::Font* value) {
  if (engineFont == value) return;
  RemoveFromPanel();
  engineFont = value;
  bitmapFont = nullptr;
  // Both flags have to be up before LayoutIfReady, so that the layout sees the new font as pending
  // work.
  changed = true;
  needsLayout = true;
  LayoutIfReady();
  if (VE::Present(value)) MarkAsChanged();
}

void UILabel::set_anyFont(VE::Object* value) {
  if (UIFont* font = ManagedCast<UIFont>(value))
    set_bitmapFont(font);
  else
    set_engineFont(ManagedCast<VE::Font>(value));
}

// Null and empty text count as the same. Clearing a filled label stores an empty string rather
// than null, and going from null to empty changes nothing.
void UILabel::SetText(ManagedString* value) {
  if (value == text || (value && text && ManagedStrings::Equals(value, text))) return;
  if (TarqTools::IsEmptyText(value)) {
    if (!TarqTools::IsEmptyText(text)) {
      text = MakeManagedString("");
      MarkAsChanged();
      LayoutIfReady();
    }
  } else {
    text = value;
    MarkAsChanged();
    LayoutIfReady();
  }
  // Runs after the layout, which may have changed the width and height the collider follows.
  if (fitCollider) ResizeCollider();
}

// The label's own fontSize counts only with an engine font. A fixed bitmap font reports its
// default size, and 16 stands in when there is no font, matching the fallback used for scaling in
// the layout code.
int32_t UILabel::get_baseFontSize() {
  if (VE::Present(get_engineFont())) return fontSize;
  if (VE::Present(bitmapFont)) return bitmapFont->get_defaultSize();
  return 16;
}

void UILabel::SetFontSize(int32_t value) {
  // Clamping comes before the comparison, so asking for 300 twice stores 256 once and the second
  // call does nothing. A size of 0 is allowed; with an engine font it lays out as blank text.
  value = value < 0 ? 0 : (value > 256 ? 256 : value);
  if (fontSize == value) return;
  fontSize = value;
  changed = true;
  needsLayout = true;
  LayoutIfReady();
}

void UILabel::SetFontStyle(int32_t value) {
  if (fontStyle == value) return;
  fontStyle = value;
  changed = true;
  needsLayout = true;
  LayoutIfReady();
}

void UILabel::SetAlignment(TarqText::Alignment value) {
  if (alignment == value) return;
  alignment = value;
  changed = true;
  needsLayout = true;
  LayoutIfReady();
}

void UILabel::SetOverflow(Overflow value) {
  if (overflowMethod == value) return;
  overflowMethod = value;
  set_needsLayout(true);
}

void UILabel::SetEffect(Effect value) {
  if (effect == value) return;
  effect = value;
  set_needsLayout(true);
}

void UILabel::SetEffectTint(VE::Color value) {
  if (!VE::Color::OperatorNotEqual(effectTint, value)) return;
  effectTint = value;
  // The tint shows only in effect passes, so without an effect the value is just stored. Turning
  // an effect on later requests its own layout.
  if (effect != Effect::None) set_needsLayout(true);
}

void UILabel::SetEffectOffset(VE::Vector2 value) {
  if (!VE::Vector2::OperatorNotEqual(effectOffset, value)) return;
  effectOffset = value;
  set_needsLayout(true);
}

void UILabel::SetSupportEncoding(bool value) {
  if (supportEncoding == value) return;
  supportEncoding = value;
  set_needsLayout(true);
}

void UILabel::SetSymbolStyle(TarqText::SymbolStyle value) {
  if (symbolStyle == value) return;
  symbolStyle = value;
  set_needsLayout(true);
}

void UILabel::SetSpacing(int32_t x, int32_t y) {
  if (spacingX == x && spacingY == y) return;
  spacingX = x;
  spacingY = y;
  MarkAsChanged();
}

void UILabel::SetApplyGradient(bool value) {
  if (applyGradient == value) return;
  applyGradient = value;
  MarkAsChanged();
}

void UILabel::SetEllipsisOnClamp(bool value) {
  if (ellipsisOnClamp == value) return;
  ellipsisOnClamp = value;
  MarkAsChanged();
}

void UILabel::SetMaxFitWidth(int32_t value) {
  if (maxFitWidth == value) return;
  maxFitWidth = value;
  MarkAsChanged();
}

void UILabel::set_multiLine(bool value) {
  if (get_multiLine() == value) return;
  // A count of 0 puts no limit on the lines, and 1 makes the label single-line. Turning multi-line
  // on therefore discards an earlier limit such as 3.
  maxLineCount = value ? 0 : 1;
  set_needsLayout(true);
}

void UILabel::SetMaxLineCount(int32_t value) {
  value = value < 0 ? 0 : value;
  if (maxLineCount == value) return;
  maxLineCount = value;
  set_needsLayout(true);
  // How far the text must shrink depends on the number of lines allowed, so the box is measured
  // afresh for the new limit.
  if (overflowMethod == Overflow::ShrinkContent) MakePixelPerfect();
}

void UILabel::SetModifier(Modifier value) {
  if (modifier == value) return;
  modifier = value;
  MarkAsChanged();
  LayoutIfReady();
}

ManagedString* UILabel::get_displayText() {
  // Empty or null text is returned as it is, so customTransform does not have to cope with either.
  if (TarqTools::IsEmptyText(text)) return text;
  // Case changes are locale-independent, so a text looks the same on every device.
  switch (modifier) {
    case Modifier::Upper: return ManagedStrings::ToUpperInvariant(text);
    case Modifier::Lower: return ManagedStrings::ToLowerInvariant(text);
    case Modifier::Custom: return customTransform ? customTransform->Invoke(text) : text;
    default: return text;
  }
}

ManagedString* UILabel::get_wrappedText() {
  // The size can be changed without needsLayout being raised, so it is compared with the size seen
  // at the last request. A difference forces a new wrap.
  if (width != lastWidth || height != lastHeight) {
    lastWidth = width;
    lastHeight = height;
    needsLayout = true;
  }
  if (needsLayout) LayoutText(true);
  return wrappedText;
}

VE::Material* UILabel::get_materialBody() {
  // An explicit material comes first, then the bitmap font's, then the engine font's. Null is the
  // result when none of them is there.
  if (VE::Present(material)) return material;
  if (VE::Present(bitmapFont)) return bitmapFont->get_material();
  VE::Font* font = get_engineFont();
  return VE::Present(font) ? font->get_material() : nullptr;
}

void UILabel::set_materialBody(VE::Material* value) {
  if (material == value) return;
  RemoveFromPanel();
  material = value;
  MarkAsChanged();
}

VE::Texture* UILabel::get_mainTextureBody() {
  VE::Material* m = get_material();
  return VE::Present(m) ? m->GetMainTexture() : nullptr;
}

// --- layout --------------------------------------------------------------------------------------

void UILabel::LayoutTextMode(bool legacyMode, bool full) {
  // legacyMode reads the size from the transform's scale and the limits from the legacy fields.
  // full is false only when UpdateTextSettings calls back in here: the shared settings are then
  // already written and the fonts must stay set for the caller.
  if (!get_isValid()) return;
  changed = true;
  // Lowered before the work starts, so the early return for a region without room also counts as a
  // finished layout and is not repeated on every query.
  needsLayout = false;
  // drawArea holds the region as fractions of the widget, minimum in x and y, maximum in z and w.
  // From 0.25 to 0.75 the region is 0.5, so a width of 200 wraps at 100.
  const float regionX = drawArea.z - drawArea.x, regionY = drawArea.w - drawArea.y;
  int32_t alignW = width, alignH = height;
  if (legacyMode) {
    // A legacy limit of 0 means unlimited, expressed as a width or height no text is expected to
    // reach.
    alignW = legacyMaxLineWidth != 0 ? legacyMaxLineWidth : 1000000;
    alignH = legacyMaxLineHeight != 0 ? legacyMaxLineHeight : 1000000;
  }
  TarqText::alignWidth = alignW;
  TarqText::alignHeight = alignH;
  const int32_t wrapW = regionX == 1.0f ? alignW : VE::Mathf::RoundToInt(float(alignW) * regionX);
  const int32_t wrapH = regionY == 1.0f ? alignH : VE::Mathf::RoundToInt(float(alignH) * regionY);
  TarqText::wrapWidth = wrapW;
  TarqText::wrapHeight = wrapH;
  // In legacy mode the local scale carries the font size, so a scale of 24 means size 24. The
  // absolute value lets a mirrored transform with a negative scale work too.
  printFontSizeField =
      std::abs(legacyMode ? VE::Mathf::RoundToInt(GetCachedTransform()->get_localScale().x) : get_baseFontSize());
  scale = 1.0f;
  // A height of 0 passes here and is left to the wrapping; a width below 1 or a negative height
  // gives blank text. No fonts have been set yet, so there is nothing to clear on this return.
  if (wrapW < 1 || wrapH < 0) {
    wrappedText = MakeManagedString("");
    return;
  }
  const bool dynamic = VE::Present(get_engineFont());
  if (dynamic && get_renderCrisp()) {
    UIRoot* r = GetRoot();
    // Set before UpdateTextSettings, which compares density with the shared value and lays the
    // text out again if they differ. Without a root the previous density stays.
    if (VE::Present(r)) density = r->get_pixelScale();
  } else {
    density = 1.0f;
  }
  if (full) UpdateTextSettings();
  // These overrides have to follow UpdateTextSettings, which writes the label's current width and
  // height into the same fields. A maxFitWidth of 300 limits the line to 300, and 0 leaves it
  // unlimited.
  if (overflowMethod == Overflow::FitToText) {
    int32_t limit = 1000000;
    if (maxFitWidth > 0 && maxFitWidth < limit) limit = maxFitWidth;
    TarqText::alignWidth = limit;
    TarqText::wrapWidth = limit;
  }
  // The height is a result in these two modes, so it must not limit the wrapping.
  if (overflowMethod == Overflow::FitToText || overflowMethod == Overflow::FitHeight) {
    TarqText::alignHeight = 1000000;
    TarqText::wrapHeight = 1000000;
  }
  std::u16string& out = LabelScratch();
  if (printFontSizeField < 1) {
    GetCachedTransform()->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
    wrappedText = MakeManagedString("");
    scale = 1.0f;
  } else {
    const bool crisp = get_renderCrisp();
    const int32_t startSize = printFontSizeField;
    const float defaultSize = VE::Present(bitmapFont) ? float(bitmapFont->get_defaultSize()) : 16.0f;
    ManagedString* shown = get_displayText();
    // The dynamic font gets the text before the loop, because wrapping relies on its glyph
    // measurements.
    if (dynamic && !TarqTools::IsEmptyText(shown)) TarqText::Prepare(shown);
    // Only ShrinkContent goes round again, two sizes smaller each time, until the text fits. From
    // 20 the last size tried is 2, from 21 it is 1; the check on 3 stops the loop before the size
    // reaches zero.
    for (int32_t ps = startSize;; ps -= 2) {
      // Crisp text asks the font for really smaller glyphs. Otherwise the glyphs keep their size
      // and are scaled: going from 20 to 18 gives 0.9. For a bitmap font with default size 16 and
      // fontSize 32 that becomes 1.8.
      if (crisp) {
        printFontSizeField = ps;
        TarqText::fontSize = ps;
      } else {
        scale = float(ps) / float(startSize);
        TarqText::fontScale = dynamic ? scale : scale * (float(fontSize) / defaultSize);
      }
      TarqText::RefreshWith(false);
      TarqText::Enter();
      const bool fits = TarqText::WrapInto(shown ? shown->GetChars() : nullptr, shown ? shown->GetLength() : 0, out,
                                           true, false, ellipsisOnClamp && overflowMethod == Overflow::ClampContent);
      TarqText::Leave();
      if (overflowMethod == Overflow::ShrinkContent && !fits && ps >= 3) continue;
      // Only the wrapping finally kept becomes the label's text, and only when it changed.
      if (!SameText(wrappedText, out)) wrappedText = RuntimeApi::NewStringFromUTF16(out.data(), out.size());
      if (overflowMethod == Overflow::ShrinkContent && !fits) {
        // Nothing fits: the size reported is the one of the text as finally wrapped.
        measuredSize = TarqText::MeasureChars(out.data(), int32_t(out.size()));
        break;
      }
      if (overflowMethod == Overflow::FitToText || overflowMethod == Overflow::FitHeight) {
        measuredSize = TarqText::MeasureChars(out.data(), int32_t(out.size()));
        // The order matters: minimum first, then the region, then evening. A measured 41.3 rounds
        // to 41; with a region of 0.5 the widget needs 82, and with a full region it gets 42.
        int32_t h = VE::Mathf::RoundToInt(measuredSize.y);
        if (h < get_minHeight()) h = get_minHeight();
        if (regionY != 1.0f) h = VE::Mathf::RoundToInt(float(h) / regionY);
        h = EvenUp(h);
        int32_t w = width;
        if (overflowMethod == Overflow::FitToText) {
          w = VE::Mathf::RoundToInt(measuredSize.x);
          if (w < get_minWidth()) w = get_minWidth();
          if (regionX != 1.0f) w = VE::Mathf::RoundToInt(float(w) / regionX);
          w = EvenUp(w);
        }
        // The fields are written directly, and listeners hear of it only when the size really
        // changed, so a repeated layout of the same text stays silent.
        if (w != width || h != height) {
          width = w;
          height = h;
          if (onLayoutChanged) onLayoutChanged->Invoke();
        }
      } else {
        measuredSize = TarqText::MeasureChars(out.data(), int32_t(out.size()));
      }
      // The measured size moves into width and height, and the scale returns to 1 because it no
      // longer carries the font size.
      if (legacyMode) {
        SetWidth(VE::Mathf::RoundToInt(measuredSize.x));
        SetHeight(VE::Mathf::RoundToInt(measuredSize.y));
        GetCachedTransform()->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
      }
      break;
    }
  }
  // A nested layout leaves the fonts in place, since the UpdateTextSettings call around it is
  // still preparing them for its own caller.
  if (full) ClearEngineFonts();
}

// Copies the label's state into the shared TarqText fields that every text call reads. It uses
// printFontSizeField and scale as the last layout left them, so code that prints the wrapped text
// fetches that text first. The caller ends the pass with ClearEngineFonts.
void UILabel::UpdateTextSettings() {
  const bool dynamic = VE::Present(get_engineFont());
  // Kept as a helper because it is needed twice: a nested layout overwrites these four values,
  // with unlimited ones in the fitting modes.
  auto writeRegion = [this] {
    TarqText::alignWidth = width;
    TarqText::alignHeight = height;
    TarqText::wrapWidth = VE::Mathf::RoundToInt(float(width) * (drawArea.z - drawArea.x));
    TarqText::wrapHeight = VE::Mathf::RoundToInt(float(height) * (drawArea.w - drawArea.y));
  };
  TarqText::fontSize = printFontSizeField;
  TarqText::fontStyle = fontStyle;
  writeRegion();
  TarqText::gradient = applyGradient && (!VE::Present(bitmapFont) || !bitmapFont->IsPackedFontShader());
  TarqText::gradientTop = gradientTop;
  TarqText::gradientBottom = gradientBottom;
  TarqText::encoding = supportEncoding;
  TarqText::premultiply = premultiply;
  TarqText::symbolStyle = symbolStyle;
  TarqText::maxLines = maxLineCount;
  TarqText::spacingX = get_appliedSpacingX();
  TarqText::spacingY = get_appliedSpacingY();
  const float defaultSize = VE::Present(bitmapFont) ? float(bitmapFont->get_defaultSize()) : 16.0f;
  TarqText::fontScale = dynamic ? scale : scale * (float(fontSize) / defaultSize);
  if (VE::Present(bitmapFont)) {
    // The settings come from the font that Follow arrives at. Each path sets one kind of font and
    // clears the other, so nothing is left over from another label.
    UIFont* f = bitmapFont->Follow();
    if (f->IsDynamic()) {
      TarqText::dynamicFont = f->get_dynamicFont();
      TarqText::bitmapFont = nullptr;
    } else {
      TarqText::bitmapFont = f;
      TarqText::dynamicFont = nullptr;
    }
  } else {
    TarqText::dynamicFont = get_engineFont();
    TarqText::bitmapFont = nullptr;
  }
  if (dynamic && get_renderCrisp()) {
    UIRoot* r = GetRoot();
    if (VE::Present(r)) TarqText::densityScale = r->get_pixelScale();
  } else {
    TarqText::densityScale = 1.0f;
  }
  // The last layout was made for another pixel density, so the text is wrapped again at the
  // current one. Passing false for full keeps this from calling back into UpdateTextSettings
  // without end.
  if (density != float(TarqText::densityScale)) {
    LayoutTextMode(false, false);
    writeRegion();
  }
  if (alignment == TarqText::Alignment::Automatic) {
    // Pivots are numbered row by row, three to a row, so the remainder is the column. Pivot 5
    // gives 2, the right column, and aligns right.
    const int32_t column = int32_t(pivot) % 3;
    TarqText::alignment = column == 0 ? TarqText::Alignment::Left
                                      : (column == 2 ? TarqText::Alignment::Right : TarqText::Alignment::Center);
  } else {
    TarqText::alignment = alignment;
  }
  TarqText::RefreshWith(true);
}

// A rebuilt font texture can move its glyphs, which leaves texture coordinates already emitted
// pointing at the wrong places. The first loop requests the glyphs of every affected label again
// and collects their draw calls; the second refills those.
void UILabel::OnFontTextureRebuiltBody(VE::Font* font) {
  TarqList<UILabel*>* labels = list;
  for (int32_t i = 0; i < labels->size; ++i) {
    UILabel* label = (*labels->buffer)[i];
    if (!VE::Present(label) || label->get_engineFont() != font) continue;
    font->RequestCharactersInTexture(label->get_displayText(), label->printFontSizeField,
                                     VE::FontStyle(label->fontStyle));
    label->MarkAsChanged();
    if (!VE::Present(label->panel)) label->FindOrCreatePanel();
    if (VE::Present(label->drawCall)) {
      if (!tempDrawCalls) tempDrawCalls = RuntimeApi::New<TarqList<UIDrawCall*>>();
      // Several labels can share a draw call. Collecting without duplicates means it is filled
      // once, after all labels have made their requests.
      if (!tempDrawCalls->Contains(label->drawCall)) tempDrawCalls->Add(label->drawCall);
    }
  }
  // The list is still missing if no affected label has had a draw call so far.
  if (!tempDrawCalls) return;
  for (int32_t i = 0; i < tempDrawCalls->size; ++i) {
    UIDrawCall* dc = (*tempDrawCalls->buffer)[i];
    if (VE::Present(dc) && VE::Present(dc->panel)) dc->panel->FillDrawCall(dc);
  }
  // Emptied for the next rebuild, so the shared list does not hold on to draw calls.
  tempDrawCalls->Clear();
}

void UILabel::ApplyAnchorsBody() {
  if (overflowMethod == Overflow::FitHeight) {
    // Anchors on both top and bottom dictate the height, which FitHeight would keep overwriting.
    // Shrinking the text lets the anchors decide. The switch must happen before the base class
    // applies them.
    if (HasTarget(topAnchor) && HasTarget(bottomAnchor)) overflowMethod = Overflow::ShrinkContent;
  } else if (overflowMethod == Overflow::FitToText) {
    if (get_hasAllAnchors()) overflowMethod = Overflow::ShrinkContent;
  }
  UIWidget::ApplyAnchorsBody();
}

void UILabel::OnAttachBody() {
  UIWidget::OnAttachBody();
  UpgradeIfLegacy();
  // Attaching can happen more than once, and a second entry would make a font rebuild handle this
  // label twice. OnDisableBody takes the entry out again.
  if (!list->Contains(this)) list->Add(this);
  // One handler is enough for all labels: it captures none of them and finds those concerned
  // through the list.
  if (!texRebuildRegistered) {
    texRebuildRegistered = true;
    VE::Font::AddTextureRebuiltHandler(
        System::MakeCallableDelegate<System::ActionOf<VE::Font*>>([](VE::Font* font) { OnFontTextureRebuilt(font); }));
  }
}

void UILabel::OnStartedBody() {
  UIWidget::OnStartedBody();
  // The old float width is moved over once. Zeroing it keeps a later start from overwriting the
  // new field.
  if (legacyLineWidth > 0.0f) {
    legacyMaxLineWidth = VE::Mathf::RoundToInt(legacyLineWidth);
    legacyLineWidth = 0.0f;
  }
  // The old flag is false for a single-line label, which becomes a limit of one line. Raising it
  // marks the conversion as done, so later changes to maxLineCount survive.
  if (!lineLimitMigrated) {
    maxLineCount = 1;
    lineLimitMigrated = true;
  }
  VE::Material* m = get_material();
  // Found out from the shader's name, so it stays false without a material or shader. It is
  // computed before the layout, which passes it on to the text settings.
  premultiply =
      VE::Present(m) && VE::Present(m->get_shader()) &&
      RuntimeApi::StringToUTF8(m->get_shader()->get_name()).find(Texts::kPremultipliedMarker) != std::string::npos;
  LayoutIfReady();
}

void UILabel::UpgradeLegacySizeBody() {
  // This must come first: the scale still holds the font size and the legacy limits are still set,
  // and the layout turns them into a real width and height.
  LayoutTextMode(true, true);
  if (legacyShrinkToFit) {
    SetOverflow(Overflow::ShrinkContent);
    maxLineCount = 0;
  }
  if (legacyMaxLineWidth != 0) {
    SetWidth(legacyMaxLineWidth);
    // A legacy width of 300 with a limit of two lines becomes width 300 with FitHeight. Without a
    // line limit the text shrinks into the box instead.
    SetOverflow(maxLineCount > 0 ? Overflow::FitHeight : Overflow::ShrinkContent);
  } else {
    SetOverflow(Overflow::FitToText);
  }
  if (legacyMaxLineHeight != 0) SetHeight(legacyMaxLineHeight);
  if (VE::Present(bitmapFont)) {
    const int32_t s = bitmapFont->get_defaultSize();
    // The box has to hold at least one line at the font's own size: a height of 12 with a default
    // size of 20 is raised to 20.
    if (height < s) SetHeight(s);
    SetFontSize(s);
  }
  // The limits are used up; they are cleared now that their values live in the widget's size and
  // overflow mode.
  legacyMaxLineWidth = 0;
  legacyMaxLineHeight = 0;
  legacyShrinkToFit = false;
  TarqTools::UpdateWidgetCollider(get_gameObject(), true);
}

void UILabel::ShowProgressValue() {
  // The bar is taken from a shared field, so this is meant to run as a change callback of a
  // progress bar. With no current bar the text stays as it is.
  UIProgressBar* bar = UIProgressBar::current;
  if (!VE::Present(bar)) return;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, TextTexts::kProgressValueFormat, double(bar->GetValue()));
  SetText(MakeManagedString(buffer));
}

void UILabel::ShowProgressPercent() {
  UIProgressBar* bar = UIProgressBar::current;
  if (!VE::Present(bar)) return;
  // The value is a fraction, rounded to a whole percentage: 0.456 shows 46 followed by the suffix.
  const std::string shown =
      std::to_string(VE::Mathf::RoundToInt(bar->GetValue() * 100.0f)) + TextTexts::kProgressPercentSuffix;
  SetText(MakeManagedString(shown.c_str()));
}

void UILabel::ShowSelectedItem() {
  UIPopupList* popup = UIPopupList::current;
  if (!VE::Present(popup)) return;
  ManagedString* value = popup->get_value();
  // The value is translated only if the popup asks for it and a localize function is installed;
  // otherwise the raw value is shown.
  if (popup->isLocalized && localize) value = localize(value);
  SetText(value);
}

void UILabel::OnDisableBody() {
  // Taken off the list first, so a font rebuild no longer touches this label once it is being
  // disabled.
  list->Remove(this);
  UIWidget::OnDisableBody();
}

ManagedArrayOf<VE::Vector3>* UILabel::GetLocalCornersBody() {
  // A pending layout can still change width and height in the fitting modes, so it has to finish
  // before corners are computed from them.
  if (needsLayout) LayoutText(true);
  return UIWidget::GetLocalCornersBody();
}

ManagedArrayOf<VE::Vector3>* UILabel::GetWorldCornersBody() {
  if (needsLayout) LayoutText(true);
  return UIWidget::GetWorldCornersBody();
}

ManagedArrayOf<VE::Vector3>* UILabel::GetSideCentresBody(VE::Transform* relativeTo) {
  if (needsLayout) LayoutText(true);
  return UIWidget::GetSideCentresBody(relativeTo);
}

// --- geometry and queries ------------------------------------------------------------------------

VE::Vector2 UILabel::OffsetToRectangle(TarqList<VE::Vector3>* verts, int32_t start) {
  // Moves text from its own origin to the pivot. With width 100, height 40, measured height 30 and
  // a centred pivot, x shifts by -50 and y by 20 - 5 = 15. Rounding keeps the glyphs on whole
  // units.
  const VE::Vector2 po = GetPivotOffset();
  const float w = float(width), h = float(height);
  const float fx = VE::Mathf::Round(VE::Mathf::Lerp(0.0f, -w, po.x));
  const float fy = VE::Mathf::Round(VE::Mathf::Lerp(h, 0.0f, po.y) + VE::Mathf::Lerp(measuredSize.y - h, 0.0f, po.y));
  // Starts at the given index because the list may already hold vertices of other widgets, which
  // must not move.
  for (int32_t i = start; i < verts->size; ++i) {
    VE::Vector3& v = (*verts->buffer)[i];
    v.x += fx;
    v.y += fy;
  }
  return VE::Vector2{fx, fy};
}

void UILabel::OnFillBody(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  if (!get_isValid()) return;
  const int32_t offset = verts->size;
  VE::Color col = color;
  // The final alpha replaces the colour's own alpha rather than multiplying it.
  col.a = cachedFinalAlpha;
  const bool premultiplied = VE::Present(bitmapFont) && bitmapFont->get_premultipliedAlphaShader();
  if (premultiplied) col = TarqTools::ScaleColor(col);
  // Fetched before UpdateTextSettings, because a layout started here writes the same shared
  // settings and clears the fonts at its end.
  ManagedString* shown = get_wrappedText();
  const int32_t start = verts->size;
  UpdateTextSettings();
  TarqText::tint = col;
  TarqText::EmitGlyphGeometry(shown, verts, uvs, cols);
  ClearEngineFonts();
  OffsetToRectangle(verts, start);
  // With a packed font shader neither the effect passes nor the afterFill callback run.
  if (VE::Present(bitmapFont) && bitmapFont->IsPackedFontShader()) return;
  int32_t passStart = offset;
  if (effect != Effect::None) {
    const float dx = effectOffset.x, dy = effectOffset.y;
    const float passes[8][2] = {{dx, -dy},   {-dx, dy},  {dx, dy},   {-dx, -dy},
                                {-dx, 0.0f}, {dx, 0.0f}, {0.0f, dy}, {0.0f, -dy}};
    const int32_t count = effect == Effect::Shadow ? 1 : (effect == Effect::Outline ? 4 : 8);
    int32_t end = verts->size;
    // Every pass turns the current quads into the effect and appends clean copies, which the next
    // pass takes up. Four vertices with Outline grow to 20: the first 16 are the effect, and the
    // last 4 are the text, drawn on top because they come last.
    for (int32_t p = 0; p < count; ++p) {
      if (p > 0) {
        passStart = end;
        end = verts->size;
      }
      AddEffectPass(verts, uvs, cols, passStart, end, passes[p][0], passes[p][1]);
    }
  }
  if (afterFill) afterFill->Invoke(this, passStart, verts, uvs, cols);
}

void UILabel::AddEffectPass(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols,
                            int32_t start, int32_t end, float x, float y) {
  VE::Color c = effectTint;
  c.a *= cachedFinalAlpha;
  if (VE::Present(bitmapFont) && bitmapFont->get_premultipliedAlphaShader()) c = TarqTools::ScaleColor(c);
  const VE::Color c0 = TarqTools::GammaToLinearColor(c);
  for (int32_t i = start; i < end; ++i) {
    // The copy is made before the original is moved and tinted, so the appended vertices keep the
    // true position and colour.
    verts->Add((*verts->buffer)[i]);
    uvs->Add((*uvs->buffer)[i]);
    cols->Add((*cols->buffer)[i]);
    // Taken after Add, which may replace the buffer as the list grows; an earlier reference could
    // point into the old one.
    VE::Vector3& v = (*verts->buffer)[i];
    v.x += x;
    v.y += y;
    VE::Color& uc = (*cols->buffer)[i];
    // Glyphs that are partly transparent keep their share: a tint alpha of 0.5 on a glyph alpha of
    // 0.5 gives 0.25. Opaque ones use the colour converted once before the loop.
    uc = uc.a == 1.0f ? c0 : TarqTools::GammaToLinearColor(VE::Color{c.r, c.g, c.b, c.a * uc.a});
  }
}

void UILabel::MakePixelPerfectBody() {
  if (!VE::Present(bitmapFont) && !VE::Present(engineFont)) {
    UIWidget::MakePixelPerfectBody();
    return;
  }
  VE::Transform* t = GetCachedTransform();
  const VE::Vector3 p = t->get_localPosition();
  t->set_localPosition(VE::Vector3{VE::Mathf::Round(p.x), VE::Mathf::Round(p.y), VE::Mathf::Round(p.z)});
  t->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
  if (overflowMethod == Overflow::FitToText) {
    SizeToText();
    return;
  }
  const int32_t w = width, h = height;
  const Overflow saved = overflowMethod;
  // The text is measured in a practically unlimited box. FitHeight keeps its width, because there
  // the height follows from wrapping at that width.
  if (saved != Overflow::FitHeight) width = 100000;
  height = 100000;
  // ShrinkContent does not write width and height during a layout, so the measurement leaves the
  // temporary box alone. The real mode is put back right after.
  overflowMethod = Overflow::ShrinkContent;
  LayoutText(true);
  overflowMethod = saved;
  int32_t mx = VE::Mathf::RoundToInt(measuredSize.x), my = VE::Mathf::RoundToInt(measuredSize.y);
  mx = EvenUp(mx < 2 ? 2 : mx);
  my = EvenUp(my < 2 ? 2 : my);
  // The box only grows. With a measured width of 61, evened to 62, a width of 50 becomes 62 and
  // one of 80 stays.
  width = w > mx ? w : mx;
  height = h > my ? h : my;
  MarkAsChanged();
}

// Unlike MakePixelPerfectBody this may also make the box smaller, since the measured size replaces
// the old one. Both sizes are made even.
void UILabel::SizeToText() {
  if (!get_isValid()) return;
  width = 100000;
  height = 100000;
  LayoutText(true);
  width = EvenUp(VE::Mathf::RoundToInt(measuredSize.x));
  height = EvenUp(VE::Mathf::RoundToInt(measuredSize.y));
  MarkAsChanged();
}

int32_t UILabel::GetCharacterAtPosition(VE::Vector2 localPos, bool precise) {
  if (!get_isValid()) return 0;
  ManagedString* shown = get_wrappedText();
  if (TarqTools::IsEmptyText(shown)) return 0;
  UpdateTextSettings();
  TarqList<VE::Vector3>* verts = tempVerts;
  TarqList<int32_t>* indices = tempIndices;
  if (precise)
    TarqText::EmitExactCharacterPositions(shown, verts, indices);
  else
    TarqText::EmitCharacterPositions(shown, verts, indices);
  int32_t result = 0;
  if (verts->size > 0) {
    OffsetToRectangle(verts, 0);
    result = precise ? TarqText::FindExactCharacterIndex(verts, indices, localPos)
                     : TarqText::FindNearestCharacterIndex(verts, indices, localPos);
    // The lists are shared by all labels, so they are left empty for the next query.
    verts->Clear();
    indices->Clear();
  }
  ClearEngineFonts();
  return result;
}

// The index counts in the display text, not the wrapped one. In "Hi, big world" index 5 goes back
// to the space at 3 and on to the one at 7, giving "big". An index on a space gives null.
ManagedString* UILabel::WordAtIndex(int32_t index) {
  ManagedString* shown = get_displayText();
  if (!shown || index < 0 || index >= shown->GetLength()) return nullptr;
  const char16_t* chars = shown->GetChars();
  const int32_t length = shown->GetLength();
  int32_t ws = index;
  while (ws >= 0 && chars[ws] != u' ' && chars[ws] != u'\n') --ws;
  ++ws;
  int32_t we = index;
  // A word ends at a space, a comma, a line break or a full stop.
  while (we < length && chars[we] != u' ' && chars[we] != u',' && chars[we] != u'\n' && chars[we] != u'.') ++we;
  if (we - ws <= 0) return nullptr;
  // Formatting codes caught between the word's ends are removed from the result.
  return TarqText::StripSymbols(ManagedStrings::Substring(shown, ws, we - ws));
}

ManagedString* UILabel::LinkAtIndex(int32_t index) {
  ManagedString* shown = get_displayText();
  // The last six characters are ruled out, the length of the closing tag.
  if (!shown || index < 0 || index >= shown->GetLength() - 6) return nullptr;
  const std::u16string_view view = ManagedStrings::View(shown);
  static constexpr std::u16string_view kOpener = u"[url=";
  static constexpr std::u16string_view kCloser = u"[/url]";
  // Looks for an opener at the index itself, otherwise for the nearest one before it. In
  // "[url=a]Go[/url]" index 7 finds the opener at 0, so the address runs from 5 to the bracket at
  // 6 and the result is "a".
  size_t ls =
      view.compare(size_t(index), kOpener.size(), kOpener) == 0 ? size_t(index) : view.rfind(kOpener, size_t(index));
  if (ls == std::u16string_view::npos) return nullptr;
  ls += kOpener.size();
  const size_t le = view.find(u']', ls);
  if (le == std::u16string_view::npos) return nullptr;
  // A closing tag before the index means the index lies behind the link. A link without a closing
  // tag is taken to run to the end of the text.
  const size_t lc = view.find(kCloser, le);
  if (lc != std::u16string_view::npos && lc < size_t(index)) return nullptr;
  return ManagedStrings::Substring(shown, int32_t(ls), int32_t(le - ls));
}

int32_t UILabel::MoveCaret(int32_t currentIndex, int32_t key) {
  // Engine key codes of the arrows, home and end.
  constexpr int32_t kUpArrow = 273, kDownArrow = 274, kHome = 278, kEnd = 279;
  if (!get_isValid()) return currentIndex;
  // An empty text wraps to the placeholder, whose indices are none of the text's.
  if (TarqTools::IsEmptyText(get_displayText())) return 0;
  ManagedString* shown = get_wrappedText();
  if (TarqTools::IsEmptyText(shown)) return 0;
  // The distance between two lines: a base size of 20 with a spacing of 4 moves the point by 24.
  const float lineStep = float(get_baseFontSize()) + get_appliedSpacingY();
  UpdateTextSettings();
  TarqList<VE::Vector3>* verts = tempVerts;
  TarqList<int32_t>* indices = tempIndices;
  TarqText::EmitCharacterPositions(shown, verts, indices);
  if (verts->size > 0) {
    OffsetToRectangle(verts, 0);
    for (int32_t i = 0; i < indices->size; ++i) {
      // The first entry for the current index gives the starting point; the loop ends there even
      // if the caret does not move.
      if ((*indices->buffer)[i] != currentIndex) continue;
      const VE::Vector3 at = (*verts->buffer)[i];
      VE::Vector2 p{at.x, at.y};
      if (key == kUpArrow)
        p.y += lineStep;
      else if (key == kDownArrow)
        p.y -= lineStep;
      else if (key == kHome)
        p.x -= 1000.0f;
      else if (key == kEnd)
        p.x += 1000.0f;
      // The key shifts the point, and the nearest character to it becomes the new caret. Home and
      // end shift it 1000 units sideways, far enough to land on an end of the line in a label of
      // ordinary width.
      const int32_t n = TarqText::FindNearestCharacterIndex(verts, indices, p);
      if (n != currentIndex) {
        verts->Clear();
        indices->Clear();
        ClearEngineFonts();
        return n;
      }
      break;
    }
    verts->Clear();
    indices->Clear();
  }
  ClearEngineFonts();
  // Reached when the shifted point found no other character, as with up on the first line. The
  // caret then jumps to the start, or for down and end to the end of the wrapped text.
  if (key == kUpArrow || key == kHome) return 0;
  if (key == kDownArrow || key == kEnd) return shown->GetLength();
  return currentIndex;
}

void UILabel::BuildCaretOverlay(int32_t start, int32_t end, UIGeometryBuffer* caret, UIGeometryBuffer* highlight,
                                VE::Color caretColor, VE::Color highlightColor) {
  if (!caret) RuntimeApi::RaiseNullReferenceException();
  // Cleared before the validity check, so a label that cannot be drawn also loses its old caret
  // and selection.
  caret->Clear();
  if (highlight) highlight->Clear();
  if (!get_isValid()) return;
  ManagedString* shown = get_wrappedText();
  UpdateTextSettings();
  const int32_t cs = caret->verts->size;
  // All vertices get the same texture coordinate, so the quads sample a single point and show as a
  // plain colour.
  const VE::Vector2 centre{0.5f, 0.5f};
  const float fa = cachedFinalAlpha;
  if (highlight && start != end) {
    const int32_t hs = highlight->verts->size;
    TarqText::EmitCaretAndSelection(shown, start, end, caret->verts, highlight->verts);
    if (highlight->verts->size > hs) {
      OffsetToRectangle(highlight->verts, hs);
      const VE::Color c{highlightColor.r, highlightColor.g, highlightColor.b, highlightColor.a * fa};
      // Every vertex needs one coordinate and one colour, so the three lists stay equally long.
      for (int32_t i = hs; i < highlight->verts->size; ++i) {
        highlight->uvs->Add(centre);
        highlight->cols->Add(c);
      }
    }
  } else {
    TarqText::EmitCaretAndSelection(shown, start, end, caret->verts, nullptr);
  }
  OffsetToRectangle(caret->verts, cs);
  const VE::Color c{caretColor.r, caretColor.g, caretColor.b, caretColor.a * fa};
  for (int32_t i = cs; i < caret->verts->size; ++i) {
    caret->uvs->Add(centre);
    caret->cols->Add(c);
  }
  ClearEngineFonts();
}

int32_t UILabel::FitOffset(ManagedString* value) {
  UpdateTextSettings();
  // Turned off after UpdateTextSettings, which would set them again. Codes and symbols in the
  // value then count as plain characters.
  TarqText::encoding = false;
  TarqText::symbolStyle = TarqText::SymbolStyle::None;
  const int32_t offset = TarqText::OffsetToFitWidth(value);
  ClearEngineFonts();
  return offset;
}

bool UILabel::WrapUnlimited(ManagedString* value, ManagedString*& finalText) { return Wrap(value, finalText, 1000000); }

bool UILabel::Wrap(ManagedString* value, ManagedString*& finalText, int32_t limit) {
  UpdateTextSettings();
  // Replaces the label's own height, so this has to come after UpdateTextSettings. The wrapping
  // width remains that of the label.
  TarqText::alignHeight = limit;
  TarqText::wrapHeight = limit;
  const bool result = TarqText::WrapToWidthShort(value, finalText, false);
  ClearEngineFonts();
  return result;
}

}  // namespace Tarq
