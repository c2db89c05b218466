// VeltoEngine.GUIContent's bodies and its conversion into the native content record.
#include "Managed/Engine/GUIContent.h"

#include <string>

#include "Managed/Engine/Texture.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

namespace {
ManagedString* Empty() { return MakeManagedString(""); }
// The length is passed explicitly, so the text is not cut at a zero character; null becomes an
// empty string.
std::u16string UTF16(const ManagedString* text) {
  return text ? std::u16string(text->GetChars(), size_t(text->GetLength())) : std::u16string();
}
}  // namespace

void GUIContent::StaticCtor() {
  // The Temp functions fill these shared objects again on each call, so no new content is
  // allocated per control.
  tempTextContent = RuntimeApi::New<GUIContent>();
  tempImageContent = RuntimeApi::New<GUIContent>();
  tempTextImageContent = RuntimeApi::New<GUIContent>();
  GUIContent* empty = RuntimeApi::New<GUIContent>(Empty());
  none = empty;
}

void GUIContent::Ctor() {
  m_Text = Empty();
  tooltip = Empty();
}

void GUIContent::Ctor(ManagedString* text) {
  Ctor();
  // Replaces the empty text just set; a null text stays null, while the tooltip is still an empty
  // string.
  m_Text = text;
}

void GUIContent::Ctor(GUIContent* source) {
  if (!source) RaiseNullReferenceException("GUIContent");
  // Copies references, not the text or the image; later changes to the source's fields do not
  // reach this object.
  m_Text = source->m_Text;
  image = source->image;
  tooltip = source->tooltip;
}

ManagedString* GUIContent::get_text() { return m_Text; }
void GUIContent::set_text(ManagedString* value) { m_Text = value; }

// The result is valid until the next TempText call or ClearStaticCache. Whoever needs it longer
// must copy it, as the word-wrapped layout item does.
GUIContent* GUIContent::TempTextBody(ManagedString* text) {
  GUIContent* content = tempTextContent;
  content->m_Text = text;
  // A tooltip left by an earlier user would otherwise appear with this text.
  content->tooltip = Empty();
  return content;
}

GUIContent* GUIContent::TempImageBody(Texture* image) {
  GUIContent* content = tempImageContent;
  content->image = image;
  content->tooltip = Empty();
  return content;
}

void GUIContent::ClearStaticCacheBody() {
  GUIContent* text = tempTextContent;
  // Dropping the references lets the collector free the script's last text and image.
  text->m_Text = nullptr;
  text->tooltip = Empty();
  GUIContent* image = tempImageContent;
  image->image = nullptr;
  image->tooltip = Empty();
  GUIContent* both = tempTextImageContent;
  both->m_Text = nullptr;
  both->image = nullptr;
}

void GUIContent::ConvertToRecord(GUIContent* content, ::GUIContentRecord& record) {
  // Null content is a warning, not an error. The record must still be cleared: the caller reuses
  // one record, and the previous control's text and image would otherwise be drawn again.
  if (!content) {
    WarningString("GUIContent is null. Use GUIContent.none.");
    record.text.clear();
    record.tooltip.clear();
    record.image = 0;
    return;
  }
  record.text = UTF16(content->m_Text);
  record.tooltip = UTF16(content->tooltip);
  // A destroyed image resolves to nothing.
  Texture* image = content->image;
  // The image crosses as an instance id, with 0 for none, so the record holds no managed
  // reference.
  record.image = OptionalNativeObject(image) ? ScriptingObject::GetInstanceID(image) : 0;
}

}  // namespace VeltoEngine
