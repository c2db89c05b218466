// Bodies of the automatic layout: items, groups and their two-phase size algorithm (ranges
// bottom-up, placement top-down), the layout states per owner and the layout controls.
//
// Sections: helpers; items; groups; word-wrapped items; layout states; layout controls.
#include "Managed/Engine/GUILayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUIEvents.h"
#include "Managed/Engine/GUISkin.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace VeltoEngine {

// --- helpers -------------------------------------------------------------------------------------

namespace {
using gui_events::kLayoutPass;
constexpr int32_t kConsumed = int32_t(EventKind::Consumed);

using gui_events::CurrentEventType;
// Used only in GetNext's error message, to tell during which event the mismatch was found.
int32_t CurrentRawType() {
  Event* event = Event::get_current();
  return event ? event->get_rawType() : -1;
}

GUIStyle* EmptyStyle() { return GUIStyle::NoneStyle(); }

// Halves to the even neighbour (the default rounding mode).
float RoundEven(float value) { return std::nearbyint(value); }

// When the bounds cross, the lower one wins: a value of 5 between 10 and 3 gives 10.
float Clamp(float value, float low, float high) { return std::max(low, std::min(value, high)); }

// A spacer is recognised by the identity of the one shared style object. The second test keeps an
// item without a style from matching while the shared style has not been created.
bool IsSpacer(GUILayoutItem* item) { return item->style == GUILayoutUtility::spacerStyle && item->style; }

// One axis of an item, a style or a margin: x is width/left/right, y is height/top/bottom.
struct Axis {
  bool x;
  // Min, Max and Stretch return references, so the same code can read and write the fields of
  // either axis.
  float& Min(GUILayoutItem* item) const { return x ? item->minWidth : item->minHeight; }
  float& Max(GUILayoutItem* item) const { return x ? item->maxWidth : item->maxHeight; }
  int32_t& Stretch(GUILayoutItem* item) const { return x ? item->stretchWidth : item->stretchHeight; }
  int32_t Start(RectOffset* offset) const { return x ? offset->get_left() : offset->get_top(); }
  int32_t End(RectOffset* offset) const { return x ? offset->get_right() : offset->get_bottom(); }
  void SetStart(RectOffset* offset, int32_t value) const { x ? offset->set_left(value) : offset->set_top(value); }
  void SetEnd(RectOffset* offset, int32_t value) const { x ? offset->set_right(value) : offset->set_bottom(value); }
  bool StyleStretches(GUIStyle* style) const { return x ? style->get_stretchWidth() : style->get_stretchHeight(); }
  float Fixed(GUIStyle* style) const { return x ? style->get_fixedWidth() : style->get_fixedHeight(); }
  void Place(GUILayoutItem* item, float position, float size) const {
    x ? item->PlaceAlongX(position, size) : item->PlaceAlongY(position, size);
  }
  // On a child group this computes the whole subtree, which is how the sizes travel from the
  // bottom up.
  void Compute(GUILayoutItem* item) const { x ? item->ComputeWidthRange() : item->ComputeHeightRange(); }
};

[[noreturn]] void RaiseWrongOptionType(ManagedObject* value, const char* expected) {
  const std::string found = value ? value->GetClass()->m_Name : "null";
  const std::string message =
      "Specified cast is not valid: the layout option's value is a " + found + ", not a " + expected + ".";
  RuntimeApi::RaiseInvalidCastException(message.c_str());
}
}  // namespace

// --- items ---------------------------------------------------------------------------------------

float GUILayoutItem::FloatOf(ManagedObject* value) {
  // The boxed type must be exactly a float. An integer given as a width raises and is not
  // converted.
  if (!value || value->GetClass() != ClassOf<float>()) RaiseWrongOptionType(value, "Single");
  return *static_cast<float*>(RuntimeApi::Unbox(value));
}

int32_t GUILayoutItem::IntOf(ManagedObject* value) {
  if (!value || value->GetClass() != ClassOf<int32_t>()) RaiseWrongOptionType(value, "Int32");
  return *static_cast<int32_t*>(RuntimeApi::Unbox(value));
}

// Serves new items and reused ones, so it overwrites the sizes, the rectangle, the style and the
// stretch settings; nothing of the previous use is left.
void GUILayoutItem::Reset(float minW, float maxW, float minH, float maxH, GUIStyle* itemStyle) {
  minWidth = minW;
  maxWidth = maxW;
  minHeight = minH;
  maxHeight = maxH;
  rect = Rect{0, 0, 0, 0};
  // After this the style is set, so the layout code can read it without a test.
  if (!itemStyle) itemStyle = EmptyStyle();
  style = itemStyle;
  TakeStyleSettings(itemStyle);
}

void GUILayoutItem::Ctor(float minW, float maxW, float minH, float maxH, GUIStyle* itemStyle) {
  Reset(minW, maxW, minH, maxH, itemStyle);
}

void GUILayoutItem::Ctor(float minW, float maxW, float minH, float maxH, GUIStyle* itemStyle,
                         ManagedArrayOf<LayoutOption*>* options) {
  Reset(minW, maxW, minH, maxH, itemStyle);
  // Options come after the style's settings and so override them.
  TakeOptions(options);
}

void GUILayoutItem::TakeStyleSettingsBody(GUIStyle* itemStyle) {
  // A fixed width in the style rules out stretching, even where the style also asks to stretch.
  stretchWidth = itemStyle->get_fixedWidth() == 0.0f && itemStyle->get_stretchWidth() ? 1 : 0;
  stretchHeight = itemStyle->get_fixedHeight() == 0.0f && itemStyle->get_stretchHeight() ? 1 : 0;
  style = itemStyle;
}

void GUILayoutItem::TakeOptionsBody(ManagedArrayOf<LayoutOption*>* options) {
  if (!options) return;
  // Options apply in array order, so a later one can undo an earlier one.
  for (int32_t i = 0; i < options->Length(); ++i) {
    LayoutOption* option = options->Data()[i];
    if (!option) RaiseNullReferenceException("option");
    switch (option->kind) {
      case 0:
        // A fixed width is an equal minimum and maximum. Stretching is turned off because a
        // stretching item is not held to its range.
        minWidth = maxWidth = FloatOf(option->value);
        stretchWidth = 0;
        break;
      case 1:
        minHeight = maxHeight = FloatOf(option->value);
        stretchHeight = 0;
        break;
      case 2:
        minWidth = FloatOf(option->value);
        // The maximum gives way to a new minimum: a range of 50 to 50 with minimum 80 becomes 80
        // to 80, with minimum 30 it becomes 30 to 50.
        if (maxWidth < minWidth) maxWidth = minWidth;
        break;
      case 3:
        maxWidth = FloatOf(option->value);
        // Here the minimum gives way: a range of 50 to 50 with maximum 30 becomes 30 to 30.
        if (minWidth > maxWidth) minWidth = maxWidth;
        stretchWidth = 0;
        break;
      case 4:
        minHeight = FloatOf(option->value);
        if (maxHeight < minHeight) maxHeight = minHeight;
        break;
      case 5:
        maxHeight = FloatOf(option->value);
        if (minHeight > maxHeight) minHeight = maxHeight;
        stretchHeight = 0;
        break;
      // An explicit stretch has its say after a fixed or maximum width only when it stands later
      // in the array.
      case 6: stretchWidth = IntOf(option->value); break;
      case 7: stretchHeight = IntOf(option->value); break;
      // Other kinds are no error for a plain item; a group reads kind 13 itself.
      default: break;
    }
  }
  // Keeps the minimum within the maximum, but a maximum of zero means none was given and is left
  // for the range computation to fill.
  if (maxWidth != 0.0f && maxWidth < minWidth) maxWidth = minWidth;
  if (maxHeight != 0.0f && maxHeight < minHeight) maxHeight = minHeight;
}

ManagedString* GUILayoutItem::ToStringBody() {
  std::string text(size_t(std::max(indent, 0)), ' ');
  char line[256];
  // The buffer bounds the line: a longer description is cut at 255 characters.
  std::snprintf(line, sizeof line, "%s:%s: (%g,%g,%g,%g) - W: %g-%g%s, H: %g-%g%s",
                style ? ScriptingStringToUTF8(style->get_name()).c_str() : "<NULL>", GetClass()->m_Name, rect.x,
                rect.x + rect.width, rect.y, rect.y + rect.height, minWidth, maxWidth, stretchWidth ? "+" : "",
                minHeight, maxHeight, stretchHeight ? "+" : "");
  return MakeManagedString(text + line);
}

// --- groups --------------------------------------------------------------------------------------

void GUILayoutItemGroup::Ctor() {
  // The list and the margin must exist before ResetGroup, which uses both.
  items = RuntimeApi::New<System::Collections::Generic::List<GUILayoutItem*>>();
  ownMargin = RuntimeApi::New<RectOffset>();
  ResetGroup();
}

// Empties the group for the next layout pass and hands its children back to the pools, child
// groups with their own children first.
void GUILayoutItemGroup::ResetGroup() {
  for (int32_t i = 0; i < items->get_Count(); ++i) {
    GUILayoutItem* item = items->get_Item(i);
    if (!GUILayoutUtility::freeItems) break;
    // The class is compared exactly. A word-wrapped item must not enter this pool, because NewItem
    // would hand it out again as a plain item.
    if (item->GetClass() == ClassOf<GUILayoutItem>()) {
      GUILayoutUtility::freeItems->Add(item);
    } else if (item->GetClass() == ClassOf<GUILayoutItemGroup>()) {
      // A group is emptied before it is pooled, so NewGroup can give it out as it is.
      static_cast<GUILayoutItemGroup*>(item)->ResetGroup();
      GUILayoutUtility::freeGroups->Add(static_cast<GUILayoutItemGroup*>(item));
    }
  }
  // The children now belong to the pools, so this group must let go of them or one item would sit
  // in two places.
  items->Clear();
  stacksVertically = true;
  spacing = 0;
  ownerWindowId = -1;
  cursor = 0;
  stretchSumX = stretchSumY = 100;
  heightOptionGiven = widthOptionGiven = false;
  contentMinWidth = contentMaxWidth = contentMinHeight = contentMaxHeight = 100;
  ownMargin->set_left(0);
  ownMargin->set_right(0);
  ownMargin->set_top(0);
  ownMargin->set_bottom(0);
  // A maximum of zero marks a size not given; ComputeRange then takes it from the content.
  Reset(0, 0, 0, 0, EmptyStyle());
}

GUILayoutItem* GUILayoutItemGroup::GetNext() {
  // Items come back in the order they were added. The nth request of an event gets the nth item of
  // the layout pass, so a script has to declare the same controls in both. With 3 items, the
  // fourth request raises.
  if (cursor < items->get_Count()) return items->get_Item(cursor++);
  RaiseArgumentException("Getting control %d's position in a group with only %d controls when doing %d. Aborting",
                         cursor, items->get_Count(), CurrentRawType());
}

void GUILayoutItemGroup::TakeStyleSettingsBody(GUIStyle* itemStyle) {
  GUILayoutItem::TakeStyleSettingsBody(itemStyle);
  RectOffset* margin = itemStyle->get_margin();
  // The numbers are copied, not the style's margin object: ComputeRange writes into ownMargin and
  // would otherwise alter the style for all its users.
  ownMargin->set_left(margin->get_left());
  ownMargin->set_right(margin->get_right());
  ownMargin->set_top(margin->get_top());
  ownMargin->set_bottom(margin->get_bottom());
}

void GUILayoutItemGroup::TakeOptionsBody(ManagedArrayOf<LayoutOption*>* options) {
  if (!options) return;
  // Runs first: it raises on a null option, so the loop below can read each kind without a test.
  GUILayoutItem::TakeOptionsBody(options);
  for (int32_t i = 0; i < options->Length(); ++i) {
    LayoutOption* option = options->Data()[i];
    const int32_t kind = option->kind;
    // Remembers that a width was asked for; when the heights are computed, such a group keeps its
    // children's margins inside itself.
    if (kind == 0 || kind == 2 || kind == 3) widthOptionGiven = true;
    if (kind == 1 || kind == 4 || kind == 5) heightOptionGiven = true;
    if (kind == 13) spacing = float(IntOf(option->value));
  }
}

void GUILayoutItemGroup::ComputeWidthRangeBody() { ComputeRange(true); }
void GUILayoutItemGroup::ComputeHeightRangeBody() { ComputeRange(false); }

// Finds the group's minimum, maximum and stretch on one axis from its children. Widths must have
// been placed before heights are computed, since wrapped text takes its height from its final
// width.
void GUILayoutItemGroup::ComputeRange(bool alongX) {
  const Axis axis{alongX};
  RectOffset* padding = style->get_padding();
  float& ownMin = axis.Min(this);
  float& ownMax = axis.Max(this);
  float& contentMin = alongX ? contentMinWidth : contentMinHeight;
  float& contentMax = alongX ? contentMaxWidth : contentMaxHeight;
  int32_t& stretchSum = alongX ? stretchSumX : stretchSumY;
  const int32_t count = items->get_Count();
  if (count == 0) {
    // An empty group is as large as its padding, in place of any size its options gave: padding 4
    // and 6 gives 10.
    ownMin = ownMax = float(axis.Start(padding) + axis.End(padding));
    return;
  }
  contentMin = contentMax = 0;
  stretchSum = 0;
  int32_t startMargin = 0;
  int32_t endMargin = 0;
  // Along the stack the children's sizes add up, across it the largest counts.
  const bool stacked = alongX != stacksVertically;
  // Not stacked means widths in a vertical group or heights in a horizontal one.
  if (!stacked) {
    bool first = true;
    for (int32_t i = 0; i < count; ++i) {
      GUILayoutItem* item = items->get_Item(i);
      axis.Compute(item);
      RectOffset* margin = item->get_margin();
      // A spacer has no say in the shared margin, which would otherwise drop to the spacer's own.
      if (!IsSpacer(item)) {
        startMargin = first ? axis.Start(margin) : std::min(startMargin, axis.Start(margin));
        endMargin = first ? axis.End(margin) : std::min(endMargin, axis.End(margin));
        first = false;
      }
      // Heights across a horizontal group are the entries' own, without their margins.
      const float margins = alongX ? float(axis.Start(margin) + axis.End(margin)) : 0.0f;
      contentMin = std::max(contentMin, axis.Min(item) + margins);
      contentMax = std::max(contentMax, axis.Max(item) + margins);
      stretchSum += axis.Stretch(item);
    }
    if (alongX) {
      // The margin common to the children is taken out again, as it is accounted for below. A
      // child 100 wide with margins 4 and 4 and one 80 wide with 10 and 10 give 108 and 100; the
      // larger less the common 8 leaves 100.
      contentMin -= float(startMargin + endMargin);
      contentMax -= float(startMargin + endMargin);
    }
  } else {
    int32_t lastMargin = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i) {
      GUILayoutItem* item = items->get_Item(i);
      axis.Compute(item);
      RectOffset* margin = item->get_margin();
      if (IsSpacer(item)) {
        // A spacer adds its bare size, with no margin and no spacing.
        contentMin += axis.Min(item);
        contentMax += axis.Max(item);
      } else {
        // Neighbouring margins overlap: the larger one counts, not their sum. Items of 50 and 30
        // with margins of 4 and a spacing of 2 come to 86 once the last spacing is removed below.
        const float gap = first ? 0.0f : float(std::max(lastMargin, axis.Start(margin)));
        contentMin += gap + axis.Min(item) + spacing;
        contentMax += gap + axis.Max(item) + spacing;
        lastMargin = axis.End(margin);
        first = false;
      }
      stretchSum += axis.Stretch(item);
    }
    // The loop adds spacing after each item that is not a spacer, so the one after the last is
    // removed.
    contentMin -= spacing;
    contentMax -= spacing;
    startMargin = axis.Start(items->get_Item(0)->get_margin());
    endMargin = lastMargin;
  }
  float startPad = 0;
  float endPad = 0;
  const bool crossOptionGiven = alongX ? heightOptionGiven : widthOptionGiven;
  // A group with a visible style, or with a size option on the other axis, keeps its children's
  // margins inside, merged with its padding. A plain group stores them as its own margin, and
  // Place takes that into account.
  if (style != EmptyStyle() || crossOptionGiven) {
    startPad = float(std::max(axis.Start(padding), startMargin));
    endPad = float(std::max(axis.End(padding), endMargin));
  } else {
    axis.SetStart(ownMargin, startMargin);
    axis.SetEnd(ownMargin, endMargin);
  }
  // A minimum set by an option holds unless the content needs more.
  ownMin = std::max(ownMin, contentMin + startPad + endPad);
  int32_t& ownStretch = axis.Stretch(this);
  // Without a given maximum the group takes its content's and its children's will to stretch. With
  // one, it does not stretch.
  if (ownMax == 0.0f) {
    ownStretch += stretchSum + (axis.StyleStretches(style) ? 1 : 0);
    ownMax = contentMax + startPad + endPad;
  } else {
    ownStretch = 0;
  }
  ownMax = std::max(ownMax, ownMin);
  const float fixed = axis.Fixed(style);
  // A fixed size in the style comes last and overrides both content and options.
  if (fixed != 0.0f) {
    ownMin = ownMax = fixed;
    ownStretch = 0;
  }
}

void GUILayoutItemGroup::PlaceAlongXBody(float x, float width) { Place(true, x, width); }
void GUILayoutItemGroup::PlaceAlongYBody(float y, float height) { Place(false, y, height); }

// Stores the group's own position and size on one axis, then divides the size among the children,
// which for child groups leads on down the tree. It relies on the content sizes ComputeRange left
// for the same axis.
void GUILayoutItemGroup::Place(bool alongX, float position, float size) {
  const Axis axis{alongX};
  if (alongX) {
    rect.x = position;
    rect.width = size;
  } else {
    rect.y = position;
    rect.height = size;
  }
  const int32_t count = items->get_Count();
  if (count == 0) return;
  RectOffset* padding = style->get_padding();
  const bool stacked = alongX != stacksVertically;
  // A stretching child takes the space offered even beyond its maximum; others are held to their
  // range.
  auto clamped = [&](GUILayoutItem* item, float value) {
    return axis.Stretch(item) ? value : std::max(axis.Min(item), std::min(value, axis.Max(item)));
  };
  if (!stacked) {
    // Every entry spans the group.
    for (int32_t i = 0; i < count; ++i) {
      GUILayoutItem* item = items->get_Item(i);
      RectOffset* margin = item->get_margin();
      if (style == EmptyStyle()) {
        // The group's margin lies outside its rectangle, so it is added back before each child's
        // own is applied. With children's margins of 4 and 10 and the group at 4, the start is 0
        // and the children land at 4 and 10.
        const float start = position - float(axis.Start(ownMargin));
        const float span = size + float(axis.Start(ownMargin) + axis.End(ownMargin));
        axis.Place(item, start + float(axis.Start(margin)),
                   clamped(item, span - float(axis.Start(margin) + axis.End(margin))));
      } else {
        // Margin and padding overlap here: the larger of the two is the distance to the edge.
        const float start = float(std::max(axis.Start(margin), axis.Start(padding)));
        const float end = float(std::max(axis.End(margin), axis.End(padding)));
        axis.Place(item, position + start, clamped(item, size - start - end));
      }
    }
    return;
  }
  // The entries share the size one after another.
  if (style != EmptyStyle()) {
    float padStart = float(axis.Start(padding));
    float padEnd = float(axis.End(padding));
    // At the two ends of the stack the outer child's margin and the padding overlap too, so only
    // the larger is taken off.
    padStart = std::max(padStart, float(axis.Start(items->get_Item(0)->get_margin())));
    padEnd = std::max(padEnd, float(axis.End(items->get_Item(count - 1)->get_margin())));
    size -= padStart + padEnd;
    position += padStart;
  }
  // Spacing lies between entries: three entries with a spacing of 5 give up 10.
  size -= spacing * float(count - 1);
  const float contentMin = alongX ? contentMinWidth : contentMinHeight;
  const float contentMax = alongX ? contentMaxWidth : contentMaxHeight;
  const int32_t stretchSum = alongX ? stretchSumX : stretchSumY;
  // Tells how far the entries grow from minimum to maximum. With content from 100 to 200 and a
  // size of 150, t is 0.5 and an entry of 40 to 80 gets 60. Equal ends are taken out first to
  // avoid dividing by zero.
  const float t = contentMin == contentMax ? 0.0f : Clamp((size - contentMin) / (contentMax - contentMin), 0, 1);
  // Space beyond the maximum is shared by stretch weight: 60 left over and a sum of 3 give 20 per
  // unit, so an entry of weight 2 gets 40 more.
  const float extra = size > contentMax && stretchSum > 0 ? (size - contentMax) / float(stretchSum) : 0.0f;
  int32_t lastMargin = 0;
  bool first = true;
  for (int32_t i = 0; i < count; ++i) {
    GUILayoutItem* item = items->get_Item(i);
    const float w = axis.Min(item) + (axis.Max(item) - axis.Min(item)) * t + extra * float(axis.Stretch(item));
    // A spacer leaves lastMargin alone, so the margins of the entries on its two sides still
    // overlap.
    if (!IsSpacer(item)) {
      RectOffset* margin = item->get_margin();
      position += first ? 0.0f : float(std::max(lastMargin, axis.Start(margin)));
      lastMargin = axis.End(margin);
      first = false;
    }
    // Only the placed values are rounded; the running position keeps its fraction, so rounding
    // errors do not add up. Three entries of 33.5 start at 0, 34 and 67.
    axis.Place(item, RoundEven(position), RoundEven(w));
    position += w + spacing;
  }
}

ManagedString* GUILayoutItemGroup::ToStringBody() {
  // Names the base body directly; the virtual call would come back to this method.
  std::string text = ScriptingStringToUTF8(GUILayoutItem::ToStringBody());
  text += " contentMinHeight " + std::to_string(contentMinHeight) + " {\n";
  // The indentation is shared by all items, so it is raised for the children and must be lowered
  // again before the closing brace.
  indent += 4;
  for (int32_t i = 0; i < items->get_Count(); ++i) text += ScriptingStringToUTF8(items->get_Item(i)->ToString()) + "\n";
  indent -= 4;
  return MakeManagedString(text + std::string(size_t(std::max(indent, 0)), ' ') + "}");
}

// --- word-wrapped items --------------------------------------------------------------------------

void GUIWordWrapItem::Ctor(GUIStyle* itemStyle, GUIContent* itemContent, ManagedArrayOf<LayoutOption*>* options) {
  GUILayoutItem::Ctor(0, 0, 0, 0, itemStyle);
  // The content is copied because callers often pass the shared temporary one, which the next
  // control overwrites before the heights are computed.
  content = RuntimeApi::New<GUIContent>(itemContent);
  TakeOptions(options);
  // Taken after the options are applied. minHeight and maxHeight are overwritten with measured
  // heights later, so these keep what the options gave, with zero for nothing.
  optionMinHeight = minHeight;
  optionMaxHeight = maxHeight;
}

void GUIWordWrapItem::ComputeWidthRangeBody() {
  if (minWidth != 0.0f && maxWidth != 0.0f) return;
  float low = 0;
  float high = 0;
  style->CalcMinMaxWidth(content, low, high);
  // Only an end the options left at zero is filled from the style's measurement.
  if (minWidth == 0.0f) minWidth = low;
  if (maxWidth == 0.0f) maxWidth = high;
}

void GUIWordWrapItem::ComputeHeightRangeBody() {
  if (optionMinHeight != 0.0f && optionMaxHeight != 0.0f) return;
  // Depends on the width already placed in rect: the same text needs more lines in a narrower
  // rectangle.
  const float h = style->CalcHeight(content, rect.width);
  minHeight = optionMinHeight != 0.0f ? optionMinHeight : h;
  maxHeight = optionMaxHeight != 0.0f ? optionMaxHeight : h;
}

// --- layout states -------------------------------------------------------------------------------

void GUILayoutState::Ctor() {
  rootGroup = GUILayoutUtility::NewGroup();
  openGroups = RuntimeApi::New<System::Collections::Generic::Stack<GUILayoutItemGroup*>>();
  // The root group is the bottom of the stack of open groups; RestartGroups restores the same
  // arrangement.
  openGroups->Push(rootGroup);
  windowGroups = GUILayoutUtility::NewGroup();
}

void GUILayoutUtility::StaticCtor() {
  using System::Collections::Generic::Dictionary;
  using System::Collections::Generic::List;
  mainLayoutStates = RuntimeApi::New<Dictionary<int32_t, GUILayoutState*>>();
  windowLayoutStates = RuntimeApi::New<Dictionary<int32_t, GUILayoutState*>>();
  // The pools are created before the first state, whose constructor asks for two groups.
  freeItems = RuntimeApi::New<List<GUILayoutItem*>>();
  freeGroups = RuntimeApi::New<List<GUILayoutItemGroup*>>();
  // The rectangle handed to controls while their real one is not known.
  dummyRect = Rect{0, 0, 1, 1};
  current = RuntimeApi::New<GUILayoutState>();
  // The states hold styles: they go with the class tables, before the runtime's last collection.
  RegisterModuleScriptingClassCallbacks(
      +[] {},
      +[] {
        mainLayoutStates = nullptr;
        windowLayoutStates = nullptr;
        freeItems = nullptr;
        freeGroups = nullptr;
        current = nullptr;
        spacerStyle = nullptr;
        GUI::currentSkin = nullptr;
      });
}

GUILayoutItemGroup* GUILayoutUtility::NewGroup() {
  // The pool may be null as well as empty; either way a new group is made.
  if (freeGroups && freeGroups->get_Count() > 0) {
    const int32_t last = freeGroups->get_Count() - 1;
    GUILayoutItemGroup* group = freeGroups->get_Item(last);
    // Taking from the end moves no other entry.
    freeGroups->RemoveAt(last);
    return group;
  }
  return RuntimeApi::New<GUILayoutItemGroup>();
}

GUILayoutItem* GUILayoutUtility::NewItem(float minW, float maxW, float minH, float maxH, GUIStyle* style) {
  if (freeItems->get_Count() > 0) {
    const int32_t last = freeItems->get_Count() - 1;
    GUILayoutItem* item = freeItems->get_Item(last);
    freeItems->RemoveAt(last);
    // Unlike groups, plain items are pooled as they were left, so the reset happens here.
    item->Reset(minW, maxW, minH, maxH, style);
    return item;
  }
  return RuntimeApi::New<GUILayoutItem>(minW, maxW, minH, maxH, style);
}

GUILayoutState* GUILayoutUtility::SelectIdListBody(int32_t id, bool isWindow) {
  System::Collections::Generic::Dictionary<int32_t, GUILayoutState*>* table =
      isWindow ? windowLayoutStates : mainLayoutStates;
  GUILayoutState* state = nullptr;
  // A state is created on an owner's first use and found again on later events, which is how the
  // layout pass's rectangles reach the draw pass.
  if (!table->TryGetValue(id, state)) {
    state = RuntimeApi::New<GUILayoutState>();
    table->set_Item(id, state);
  }
  // The references are copied into the one current object. It shares the groups with the stored
  // state, so items added through either are seen by both.
  current->rootGroup = state->rootGroup;
  current->openGroups = state->openGroups;
  current->windowGroups = state->windowGroups;
  return state;
}

namespace {
// A layout pass starts the owner's groups again: the previous pass's groups and items are
// reset and reused.
void RestartGroups(GUILayoutState* state, GUILayoutState* current) {
  state->rootGroup->ResetGroup();
  state->windowGroups->ResetGroup();
  state->openGroups->Clear();
  // Clearing the stack removed the root as well, so it is pushed again.
  state->openGroups->Push(state->rootGroup);
  current->rootGroup = state->rootGroup;
  current->openGroups = state->openGroups;
  current->windowGroups = state->windowGroups;
}
}  // namespace

void GUILayoutUtility::BeginBody(int32_t instanceID) {
  GUILayoutState* state = SelectIdList(instanceID, false);
  // Other events keep the groups, as they need the rectangles worked out in the layout pass.
  if (CurrentEventType() == kLayoutPass) RestartGroups(state, current);
}

void GUILayoutUtility::BeginWindowBody(int32_t windowID, GUIStyle* style, ManagedArrayOf<LayoutOption*>* options) {
  GUILayoutState* state = SelectIdList(windowID, true);
  // Outside the layout pass selecting the list is enough; a restart would throw the placed items
  // away.
  if (CurrentEventType() != kLayoutPass) return;
  RestartGroups(state, current);
  GUILayoutItemGroup* root = state->rootGroup;
  root->TakeStyleSettings(style ? style : EmptyStyle());
  root->style = style ? style : EmptyStyle();
  // An id other than -1 makes LayoutBody size this root as a window and not against the screen.
  root->ownerWindowId = windowID;
  // Applied after the style, so the forced width and height win over the style's settings.
  if (options) root->TakeOptions(options);
}

void GUILayoutUtility::LayoutSingleGroup(GUILayoutItemGroup* group) {
  // The range given by options is read first because ComputeWidthRange overwrites it. A window
  // forced to 200 has 200 at both ends, so it stays 200 wide even if its content asks for more.
  const float minW = group->minWidth;
  const float maxW = group->maxWidth;
  group->ComputeWidthRange();
  group->PlaceAlongX(group->rect.x, Clamp(group->maxWidth, minW, maxW));
  const float minH = group->minHeight;
  const float maxH = group->maxHeight;
  // Must follow the placement of the widths, from which wrapped text gets its height.
  group->ComputeHeightRange();
  group->PlaceAlongY(group->rect.y, Clamp(group->maxHeight, minH, maxH));
}

void GUILayoutUtility::LayoutWindowGroups() {
  GUILayoutItemGroup* windows = current->windowGroups;
  for (int32_t i = 0; i < windows->items->get_Count(); ++i)
    LayoutSingleGroup(ManagedCastChecked<GUILayoutItemGroup>(windows->items->get_Item(i)));
  // The events after the layout pass read the groups from the first one again.
  windows->cursor = 0;
}

void GUILayoutUtility::LayoutBody() {
  GUILayoutItemGroup* root = current->rootGroup;
  if (root->ownerWindowId == -1) {
    const float ppp = GUIUtility::get_pixelsPerPoint();
    root->ComputeWidthRange();
    // The screen's pixels are turned into GUI points: 1920 pixels at 2 per point give 960. The
    // root takes its own maximum if that is smaller.
    root->PlaceAlongX(0, std::min(float(Screen::get_width()) / ppp, root->maxWidth));
    root->ComputeHeightRange();
    root->PlaceAlongY(0, std::min(float(Screen::get_height()) / ppp, root->maxHeight));
  } else {
    LayoutSingleGroup(root);
  }
  LayoutWindowGroups();
}

void GUILayoutUtility::LayoutTopLevelToScreenBody() {
  GUILayoutItemGroup* root = current->rootGroup;
  const float ppp = GUIUtility::get_pixelsPerPoint();
  root->ComputeWidthRange();
  // Here the root gets the full screen width, whatever its content needs.
  root->PlaceAlongX(0, float(Screen::get_width()) / ppp);
  root->ComputeHeightRange();
  root->PlaceAlongY(0, float(Screen::get_height()) / ppp);
  LayoutWindowGroups();
}

GUIStyle* GUILayoutUtility::get_spacerStyleBody() {
  if (!spacerStyle) spacerStyle = RuntimeApi::New<GUIStyle>();
  // Set on each request, since the style is shared and may have been changed meanwhile.
  spacerStyle->set_stretchWidth(false);
  return spacerStyle;
}

// Called once per control on each event. The layout pass records an item and returns a
// placeholder; later events return the rectangles in the same order.
Rect GUILayoutUtility::DoGetRectBody(GUIContent* content, GUIStyle* style, ManagedArrayOf<LayoutOption*>* options) {
  GUIUtility::RequireOnGuiContext();
  const int32_t type = CurrentEventType();
  // Ends before GetNext, so a consumed event neither advances the cursor nor raises for a missing
  // item.
  if (type == kConsumed) return dummyRect;
  if (type != kLayoutPass) return current->rootGroup->GetNext()->rect;
  if (!style) RaiseNullReferenceException("style");
  // The height is not known until the width is placed, so such a control gets an item that
  // measures itself during the layout.
  if (style->get_heightFollowsWidth()) {
    current->rootGroup->Add(RuntimeApi::New<GUIWordWrapItem>(style, content, options));
    return dummyRect;
  }
  // Zero stands for no limit; only the maximum width and height options limit the measurement.
  Vector2 constraints{0, 0};
  if (options)
    for (int32_t i = 0; i < options->Length(); ++i) {
      LayoutOption* option = options->Data()[i];
      if (!option) RaiseNullReferenceException("option");
      if (option->kind == 3) constraints.x = GUILayoutItem::FloatOf(option->value);
      if (option->kind == 5) constraints.y = GUILayoutItem::FloatOf(option->value);
    }
  const Vector2 size = style->CalcSizeWithConstraints(content, constraints);
  // The measured size is both minimum and maximum at first; the options then widen, fix or release
  // it.
  GUILayoutItem* item = NewItem(size.x, size.x, size.y, size.y, style);
  item->TakeOptions(options);
  current->rootGroup->Add(item);
  return dummyRect;
}

// --- layout controls -----------------------------------------------------------------------------

LayoutOption* GUIAutoLayout::FixedWidthOption(float value) {
  // The kind must agree with the cases in TakeOptions, and the value must be boxed as a float,
  // because FloatOf accepts no other type.
  return RuntimeApi::New<LayoutOption>(0, RuntimeApi::Box(ClassOf<float>(), &value));
}
LayoutOption* GUIAutoLayout::FixedHeightOption(float value) {
  return RuntimeApi::New<LayoutOption>(1, RuntimeApi::Box(ClassOf<float>(), &value));
}
LayoutOption* GUIAutoLayout::MaxWidthOption(float value) {
  return RuntimeApi::New<LayoutOption>(3, RuntimeApi::Box(ClassOf<float>(), &value));
}

void GUIAutoLayout::LabelText(ManagedString* text, ManagedArrayOf<LayoutOption*>* options) {
  DoLabel(GUIContent::TempText(text), GUI::RequireSkin()->get_label(), options);
}
void GUIAutoLayout::DoLabel(GUIContent* content, GUIStyle* style, ManagedArrayOf<LayoutOption*>* options) {
  // The space is reserved with the content and style that are then drawn, so the measured size
  // fits. In the layout pass the label receives the placeholder rectangle.
  GUI::Label(GUILayoutUtility::GetRect(content, style, options), content, style);
}
bool GUIAutoLayout::ButtonText(ManagedString* text, ManagedArrayOf<LayoutOption*>* options) {
  return DoButton(GUIContent::TempText(text), GUI::RequireSkin()->get_button(), options);
}
bool GUIAutoLayout::DoButton(GUIContent* content, GUIStyle* style, ManagedArrayOf<LayoutOption*>* options) {
  // The rectangle is requested on every event, pressed or not, which keeps the group's cursor in
  // step for the controls after it.
  return GUI::Button(GUILayoutUtility::GetRect(content, style, options), content, style);
}

}  // namespace VeltoEngine
