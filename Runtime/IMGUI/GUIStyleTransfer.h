#pragma once
// The stored form of a GUI style ("GUIStyle") and of its rectangle offsets ("RectOffset"), one
// field walk for every transfer kind: the name, the eight states (background texture and text
// colour), border, margin, padding and overflow, the font and the text and layout settings.
// The clip offset is held in the record but never stored. Included by the code that stores
// styles (script fields of that type, the skin's data builder), not by the GUI's users.

#include <cstdint>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/ValueTransfers.h"

namespace GUIStyleTransferDetail {

/// An instance id stored as a reference of the type named by `Name`.
template <class Name>
struct Reference {
  int32_t instanceID = 0;
  static const char* GetTypeString() { return Name::kTypeName; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.TransferPPtr(instanceID);
  }
};
struct Texture2DName {
  static constexpr const char* kTypeName = "PPtr<Texture2D>";
};
struct FontName {
  static constexpr const char* kTypeName = "PPtr<Font>";
};

struct Color {
  float r, g, b, a;
  static const char* GetTypeString() { return CommonString::ColorRGBA; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    TransferColorRGBAFields(*this, transfer);
  }
};
struct Vector2 {
  float x, y;
  static const char* GetTypeString() { return CommonString::Vector2f; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    TransferVector2Fields(*this, transfer);
  }
};

/// A reference field through a copy of its instance id (the kinds that read store it back).
template <class Name, class TransferFunction>
void TransferInstanceID(TransferFunction& transfer, int32_t& instanceID, const char* name) {
  Reference<Name> reference{instanceID};
  transfer.Transfer(reference, name);
  instanceID = reference.instanceID;
}

}  // namespace GUIStyleTransferDetail

template <>
struct SerializeTraits<GUIRectOffset> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  static constexpr uint64_t kMinSerializedSize = 16;
  static const char* GetTypeString() { return "RectOffset"; }
  template <class TransferFunction>
  static void Transfer(GUIRectOffset& offset, TransferFunction& transfer) {
    transfer.Transfer(offset.left, "m_Left");
    transfer.Transfer(offset.right, "m_Right");
    transfer.Transfer(offset.top, "m_Top");
    transfer.Transfer(offset.bottom, "m_Bottom");
  }
};

template <>
struct SerializeTraits<GUIStyleStateRecord> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = true;
  static constexpr uint64_t kMinSerializedSize = 28;
  static const char* GetTypeString() { return "GUIStyleState"; }
  template <class TransferFunction>
  static void Transfer(GUIStyleStateRecord& state, TransferFunction& transfer) {
    using namespace GUIStyleTransferDetail;
    TransferInstanceID<Texture2DName>(transfer, state.background, "m_Background");
    Color color{state.textColor.r, state.textColor.g, state.textColor.b, state.textColor.a};
    transfer.Transfer(color, "m_TextColor");
    state.textColor = ColorRGBAf{color.r, color.g, color.b, color.a};
  }
};

template <>
struct SerializeTraits<GUIStyleRecord> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = true;
  /// An empty name, the states, offsets and settings.
  static constexpr uint64_t kMinSerializedSize = 348;
  static const char* GetTypeString() { return "GUIStyle"; }
  template <class TransferFunction>
  static void Transfer(GUIStyleRecord& style, TransferFunction& transfer) {
    using namespace GUIStyleTransferDetail;
    static const char* const kStateNames[8] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                               "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    static const char* const kOffsetNames[4] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    transfer.Transfer(style.name, "m_Name");
    transfer.Align();
    for (int i = 0; i < 8; ++i) transfer.Transfer(style.states[i], kStateNames[i]);
    for (int i = 0; i < 4; ++i) transfer.Transfer(style.offsets[i], kOffsetNames[i]);
    TransferInstanceID<FontName>(transfer, style.font, "m_Font");
    transfer.Transfer(style.fontSize, "m_FontSize");
    transfer.Transfer(style.fontStyle, "m_FontStyle");
    transfer.Transfer(style.alignment, "m_Alignment");
    transfer.Transfer(style.wordWrap, "m_WordWrap");
    transfer.Transfer(style.richText, "m_RichText");
    transfer.Align();
    transfer.Transfer(style.clipping, "m_TextClipping");
    transfer.Transfer(style.imagePosition, "m_ImagePosition");
    Vector2 contentOffset{style.contentOffset.x, style.contentOffset.y};
    transfer.Transfer(contentOffset, "m_ContentOffset");
    style.contentOffset = Vector2f(contentOffset.x, contentOffset.y);
    transfer.Transfer(style.fixedWidth, "m_FixedWidth");
    transfer.Transfer(style.fixedHeight, "m_FixedHeight");
    transfer.Transfer(style.stretchWidth, "m_StretchWidth");
    transfer.Transfer(style.stretchHeight, "m_StretchHeight");
    transfer.Align();
  }
};
