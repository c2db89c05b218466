// Bodies of VeltoEngine.GUI, GUIUtility and GUIExitException: the pass's begin and end, the
// window contents' call, the skin, boxes, labels, buttons, textures and windows; and the
// display target a script's OnGUI carries.
#include "Managed/Engine/GUI.h"

#include <string>

#include "Managed/Engine/GUIEvents.h"
#include "Managed/Engine/GUILayout.h"
#include "Managed/Engine/Object.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

namespace {
using gui_events::kLayoutPass;
constexpr int32_t kRepaint = int32_t(EventKind::DrawPass);

using gui_events::CurrentEventType;

// The class must match exactly, so an exception derived from GUIExitException does not count. Null
// gives false, which lets EndGUIFromException hand over an inner exception without testing it
// first.
bool IsGUIExit(System::Exception* exception) {
  return exception && exception->GetClass() == ClassOf<GUIExitException>();
}
}  // namespace

// --- GUIUtility ----------------------------------------------------------------------------------

void GUIUtility::BeginGUI(int32_t mode, int32_t instanceID, int32_t useLayout) {
  // ownerId is kept for EndGUI, which selects the same owner's layout list again at the end of the
  // pass.
  skinMode = mode;
  ownerId = instanceID;
  // Null asks for the default skin, so a skin set by one script does not carry over into the next
  // script's pass.
  GUI::set_skin(nullptr);
  // Without layout the owner's list is neither selected nor restarted here.
  if (useLayout != 0) {
    GUILayoutUtility::SelectIdList(instanceID, false);
    GUILayoutUtility::Begin(instanceID);
  }
  // Cleared last, so the flag tells only of changes made after this point.
  GUI::set_changed(false);
}

// Closes the pass BeginGUI opened. In the layout pass, type 1 sizes the root group to its content
// within the screen and type 2 gives it the whole screen; with other values nothing is placed.
void GUIUtility::EndGUI(int32_t layoutType) {
  // The GUI is exited whatever the layout or the clean-up raise; the exception then goes on.
  struct ExitAlways {
    // As a destructor this runs on the normal return and during unwinding alike, after the
    // clean-up at the end of the body.
    ~ExitAlways() { GUIUtility::Internal_ExitGUI(); }
  } exit;
  // Sizes are worked out only in the layout pass; the events after it read the rectangles stored
  // then.
  if (CurrentEventType() == kLayoutPass) {
    if (layoutType == 1)
      GUILayoutUtility::Layout();
    else if (layoutType == 2)
      GUILayoutUtility::LayoutTopLevelToScreen();
  }
  // Window contents select their own lists while they run, so the owner's list is made current
  // again.
  GUILayoutUtility::SelectIdList(ownerId, false);
  // The shared temporary contents would otherwise keep the script's last text and texture alive.
  GUIContent::ClearStaticCache();
}

// Tells a deliberate ExitGUI from a real error. The exit may arrive wrapped in another exception,
// so the inner one is tested too, but one level deep only. True means the GUI has been exited
// here; false means nothing was done and the exception is still the caller's to handle.
bool GUIUtility::EndGUIFromException(System::Exception* exception) {
  if (!exception) return false;
  if (!IsGUIExit(exception) && !IsGUIExit(exception->get_InnerException())) return false;
  Internal_ExitGUI();
  return true;
}

// The depth is above zero while a GUI pass is running; at zero or below, the call raises an
// argument exception.
void GUIUtility::RequireOnGuiContext() {
  if (Internal_GetGUIDepth() <= 0) RaiseArgumentException("You can only call GUI functions from inside OnGUI.");
}

// Leaves the script's code by raising, so nothing after the call runs; EndGUIFromException
// recognises the exception by its class.
void GUIUtility::ExitGUI() { RuntimeApi::RaiseException(RuntimeApi::New<GUIExitException>()); }

// --- GUI -----------------------------------------------------------------------------------------

void GUI::StaticCtor() { boxControlHint = MakeManagedString("GUI.Box")->GetHashCode(); }

// For callers that read a style out of the skin: a missing skin raises here and is not returned as
// null.
GUISkin* GUI::RequireSkin() {
  GUISkin* skin = currentSkin;
  if (!skin) RaiseNullReferenceException("GUI.skin");
  return skin;
}

void GUI::DoSetSkinBody(GUISkin* newSkin) {
  if (!Object::ImplicitToBool(newSkin)) newSkin = GUIUtility::GetDefaultSkin();
  currentSkin = newSkin;
  // The default skin can itself be null. currentSkin then stays null, and RequireSkin raises for
  // whoever needs it.
  if (newSkin) newSkin->Activate();
}

void GUI::LabelBody(Rect position, GUIContent* content, GUIStyle* style) {
  GUIUtility::RequireOnGuiContext();
  // Tested here because nativeStyle is read through the pointer in the next statement.
  if (!style) RaiseNullReferenceException("style");
  INTERNAL_CALL_DoLabel(position, content, style->nativeStyle);
}

void GUI::BoxBody(Rect position, GUIContent* content, GUIStyle* style) {
  GUIUtility::RequireOnGuiContext();
  // The id is taken on every event, before the event type is looked at. Ids depend on the order of
  // the requests, so skipping one outside the draw pass would shift the ids of the controls that
  // follow.
  const int32_t id = GUIUtility::GetControlID(boxControlHint, 2);
  // A box only draws. Because the style is tested after this return, a null style raises in the
  // draw pass alone.
  if (CurrentEventType() != kRepaint) return;
  if (!style) RaiseNullReferenceException("style");
  style->DrawWithControlID(position, content, id, false);
}

// The result is the native control's answer for the current event.
bool GUI::ButtonBody(Rect position, GUIContent* content, GUIStyle* style) {
  GUIUtility::RequireOnGuiContext();
  if (!style) RaiseNullReferenceException("style");
  return INTERNAL_CALL_DoButton(position, content, style->nativeStyle);
}

// Works out which part of the image goes to which part of the rectangle. Both outputs start as the
// whole, and a mode changes at most one of them. False means an unknown mode, for which the caller
// draws nothing.
bool GUI::FitTexture(int32_t scaleMode, const Rect& position, float imageAspect, Rect& screen, Rect& source) {
  const float screenAspect = position.width / position.height;
  // t and u are reciprocals. A 200 by 100 rectangle has aspect 2; with a square image t is 2 and u
  // is 0.5, with an image of aspect 4 t is 0.5 and u is 2.
  const float t = screenAspect / imageAspect;
  const float u = imageAspect / screenAspect;
  screen = position;
  source = Rect{0, 0, 1, 1};
  switch (scaleMode) {
    // Stretches the whole image over the whole rectangle, whatever the two aspects are.
    case 0: return true;
    case 1:
      // Fills the rectangle and crops the image evenly. In the 200 by 100 rectangle a square image
      // shows the source {0, 0.25, 1, 0.5}, its middle half in height; an image of aspect 4 shows
      // {0.25, 0, 0.5, 1}, its middle half in width.
      if (imageAspect < screenAspect)
        source = Rect{0, (1 - u) / 2, 1, u};
      else
        source = Rect{(1 - t) / 2, 0, t, 1};
      return true;
    case 2:
      // Shows the whole image and leaves bars. In the 200 by 100 rectangle a square image is drawn
      // 100 wide, 50 in from the left; one of aspect 4 is drawn 50 high, 25 down from the top.
      // Equal aspects take the second branch with t at 1 and fill the rectangle.
      if (imageAspect < screenAspect)
        screen = Rect{position.x + (1 - u) * position.width / 2, position.y, u * position.width, position.height};
      else
        screen = Rect{position.x, position.y + (1 - t) * position.height / 2, position.width, t * position.height};
      return true;
    default: return false;
  }
}

void GUI::DrawTextureAspectBody(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect) {
  GUIUtility::RequireOnGuiContext();
  if (CurrentEventType() != kRepaint) return;
  // A missing texture is reported with a warning and does not raise, so the script's remaining
  // controls still run.
  if (Object::OperatorEqual(image, nullptr)) {
    Debug::LogWarning(MakeManagedString("GUI.DrawTexture: the texture is null."));
    return;
  }
  // Zero asks for the image's own aspect. Both sides become floats before the division: 100 by 200
  // gives 0.5, where integers would give 0.
  if (imageAspect == 0.0f) imageAspect = float(image->get_width()) / float(image->get_height());
  InternalDrawTextureArguments arguments{};
  if (!FitTexture(scaleMode, position, imageAspect, arguments.screenRect, arguments.sourceRect)) return;
  arguments.texture = image;
  arguments.color = Color32::FromColor(get_color());
  // The blend flag changes nothing but the material; rectangles and colour stay the same.
  arguments.mat = alphaBlend ? get_blendMaterial() : get_blitMaterial();
  Graphics::DrawTexture(arguments);
}

Rect GUI::WindowTextStyledBody(int32_t id, Rect clientRect, WindowFunction* func, ManagedString* text,
                               GUIStyle* style) {
  GUIUtility::RequireOnGuiContext();
  Rect result{};
  // TempText returns a shared object that the next TempText call overwrites; the internal call
  // converts it before it declares the window.
  INTERNAL_CALL_DoWindow(id, clientRect, func, GUIContent::TempText(text), style, currentSkin, true, result);
  return result;
}

Rect GUI::WindowImageStyledBody(int32_t id, Rect clientRect, WindowFunction* func, Texture* image, GUIStyle* style) {
  GUIUtility::RequireOnGuiContext();
  Rect result{};
  INTERNAL_CALL_DoWindow(id, clientRect, func, GUIContent::TempImage(image), style, currentSkin, true, result);
  return result;
}

Rect GUI::ModalWindowTextBody(int32_t id, Rect clientRect, WindowFunction* func, ManagedString* text) {
  GUIUtility::RequireOnGuiContext();
  Rect result{};
  // There is no style parameter, so the window style comes from the current skin and a missing
  // skin raises.
  INTERNAL_CALL_DoModalWindow(id, clientRect, func, GUIContent::TempText(text), RequireSkin()->get_window(),
                              currentSkin, result);
  return result;
}

// Runs one window's contents: selects the window's layout list, starts its root group in the
// layout pass, calls the script and then lays out what the script declared.
void GUI::CallWindowDelegateBody(WindowFunction* func, int32_t id, GUISkin* skin, int32_t forceRect, float width,
                                 float height, GUIStyle* style) {
  // Windows have a table of their own, so a window id equal to some script's instance id does not
  // share its groups.
  GUILayoutUtility::SelectIdList(id, true);
  GUISkin* remembered = currentSkin;
  if (CurrentEventType() == kLayoutPass) {
    ManagedArrayOf<LayoutOption*>* options = nullptr;
    // A forced size becomes two fixed-size options on the root group. A width of 200 sets both its
    // minimum and its maximum to 200 and turns stretching off.
    if (forceRect != 0) {
      options = ManagedArrayOf<LayoutOption*>::New(2);
      options->Data()[0] = GUIAutoLayout::FixedWidthOption(width);
      options->Data()[1] = GUIAutoLayout::FixedHeightOption(height);
    }
    GUILayoutUtility::BeginWindow(id, style, options);
  }
  set_skin(skin);
  if (func) func->Invoke(id);
  // The event is asked for again after the contents have run, since they may have changed its
  // type. The layout has to come after them because they add the items.
  if (CurrentEventType() == kLayoutPass) GUILayoutUtility::Layout();
  // Puts back the skin in use before this window, whatever the contents have set.
  set_skin(remembered);
}

// --- GUITargetAttribute --------------------------------------------------------------------------

namespace {
// The instance method of that name, public or not, on the class or inherited from a base
// (a base's private methods are not inherited).
const ManagedMethod* FindInstanceMethod(const ManagedClass* klass, const std::string& name) {
  // Goes from the class itself towards its bases, so the nearest declaration wins. Only the name
  // is compared: among overloads the first one listed is taken.
  for (const ManagedClass* c = klass; c; c = c->m_Parent)
    for (const ManagedMethod* m : c->m_Methods) {
      if (m->IsStatic() || name != m->m_Name) continue;
      if (c != klass && (m->m_Flags & kMethodAttrAccessMask) == kMethodAttrPrivate) continue;
      return m;
    }
  return nullptr;
}

// The first attribute of exactly that class on the method's own list.
ManagedObject* AttributeOfExactClass(const ManagedMethod& method, const ManagedClass* attributeClass) {
  // The match is exact, so an attribute class derived from the wanted one is passed over.
  for (ManagedAttribute& a : const_cast<ManagedMethod&>(method).m_Attributes) {
    // An entry may carry no class yet; its getter then supplies it.
    const ManagedClass* k = a.m_Class ? a.m_Class : a.m_ClassGetter(nullptr);
    if (k == attributeClass) return RuntimeApi::GetAttributeInstance(a);
  }
  return nullptr;
}
}  // namespace

// Gives the display mask from the attribute on the named method or, failing that, on the nearest
// definition it overrides. -1 stands for no such method and for no attribute; a null type or name
// raises.
int32_t GUITargetAttribute::GetGUITargetAttrValue(ManagedTypeObject* klass, ManagedString* methodName) {
  if (!klass) RuntimeApi::RaiseArgumentNullException("type");
  if (!methodName) RuntimeApi::RaiseArgumentNullException("name");
  const ManagedClass* start = RuntimeApi::TypeObjectGetClass(klass);
  const ManagedMethod* method = FindInstanceMethod(start, RuntimeApi::StringToUTF8(methodName));
  if (!method) return -1;
  const ManagedClass* attributeClass = ClassOf<GUITargetAttribute>();
  if (ManagedObject* own = AttributeOfExactClass(*method, attributeClass))
    return static_cast<GUITargetAttribute*>(own)->targetDisplayMask;
  // Inherited: the definitions the method overrides, up its class's bases.
  if (!method->m_SlotRoot) return -1;
  // The walk starts above the class that declares the method, not above the class asked about. If
  // C inherits OnGUI from B, which overrides A's, the search goes on at A. Equal slot roots
  // identify the same virtual method.
  for (const ManagedClass* c = method->m_Class ? method->m_Class->m_Parent : nullptr; c; c = c->m_Parent)
    for (const ManagedMethod* m : c->m_Methods)
      if (m->m_SlotRoot == method->m_SlotRoot)
        if (ManagedObject* inherited = AttributeOfExactClass(*m, attributeClass))
          return static_cast<GUITargetAttribute*>(inherited)->targetDisplayMask;
  return -1;
}

}  // namespace VeltoEngine
