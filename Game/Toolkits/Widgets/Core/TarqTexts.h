#pragma once
// The widget toolkit's fixed texts: message, layer and object names, separators and log
// messages. Every toolkit class takes its literals from here.

namespace Tarq::Texts {

// The message broadcast down a hierarchy after sizes or the UI scale change; the name of the
// method of every anchored rectangle that answers it.
inline constexpr char kAnchorUpdateMessage[] = "RefreshAnchors";
// Between the byte groups of a binary text.
inline constexpr char kBinaryGroupSeparator[] = " ";
// Logged, followed by the layer number, when no camera draws a transform's layer.
inline constexpr char kNoCameraForLayer[] = "No camera found for layer ";
// Logged by UIRoot::Broadcast when its argument is missing.
inline constexpr char kBroadcastNullArgument[] = "Broadcast: the message argument is null; nothing was sent";
// Logged by a root that finds an orthographic-camera component under it (the root scales itself).
inline constexpr char kRootDisablesOrthoCamera[] =
    "UIRoot scales its hierarchy itself: the orthographic camera component below it is disabled";

// Between the names of a hierarchy path.
inline constexpr char kHierarchySeparator[] = "/";
// The toolkit's widget class prefix (as in UIPanel); also the name of the UI layer.
inline constexpr char kWidgetPrefix[] = "UI";
// The engine's managed namespace and its dot (12 characters).
inline constexpr char kEnginePrefix[] = "VeltoEngine.";
// The toolkit's own namespace, which type names are read without.
inline constexpr char kToolkitNamespacePrefix[] = "Tarq.";
// The type name of nothing.
inline constexpr char kNullTypeName[] = "Null";
// A callback without a target, and the separator between a callback's type and method.
inline constexpr char kNullCallback[] = "<null>";
inline constexpr char kCallbackSeparator[] = ".";
// The preference key of the toolkit's sound volume.
inline constexpr char kSoundVolumeKey[] = "Sound";
// Between the persistent data folder and a file name; the temporary file's suffix.
inline constexpr char kFileSeparator[] = "/";
inline constexpr char kTemporaryFileSuffix[] = ".saving";
// Logged, followed by the name, for a file name holding a separator, ".." or NUL.
inline constexpr char kRefusedFileName[] = "Refusing the file name (it must not hold a separator, \"..\" or NUL): ";
// A behaviour that lacks a reference it needs when it wakes: "<class> on <object path> lacks its
// <what>: the behaviour is disabled".
inline constexpr char kMissingReferenceOn[] = " on ";
inline constexpr char kMissingReferenceLacks[] = " lacks its ";
inline constexpr char kMissingReferenceDisabled[] = ": the behaviour is disabled";
// A stored value out of its range when the behaviour wakes: "<class> on <object path> holds the
// invalid <what> <value>: <fallback> is used".
inline constexpr char kInvalidValueHolds[] = " holds the invalid ";
inline constexpr char kInvalidValueUsed[] = " is used";
// The stored values the toolkit's behaviours hold when they wake, by their field names.
inline constexpr char kSubmitKeyA[] = "submitKeyA";
inline constexpr char kSubmitKeyB[] = "submitKeyB";
inline constexpr char kCancelKeyA[] = "cancelKeyA";
inline constexpr char kCancelKeyB[] = "cancelKeyB";
inline constexpr char kEventKind[] = "eventKind";
inline constexpr char kProcessingPhase[] = "processingPhase";
inline constexpr char kBoundKey[] = "boundKey";
inline constexpr char kModifier[] = "modifier";
inline constexpr char kAction[] = "action";
// The event camera's own camera, which it is sorted by.
inline constexpr char kEventCameraNeeds[] = "Camera";
// The two self-placing components whose transforms pixel snapping leaves alone (the legacy
// anchor and the stretch), looked up by name in the toolkit's assembly.
inline constexpr char kToolkitAssembly[] = "Assembly-CSharp.dll";
inline constexpr char kToolkitNamespace[] = "Tarq";
inline constexpr const char* kSelfPlacingComponents[] = {"UIAnchor", "UIStretch"};
// The markup's style codes (three characters: bold, italic, underline, strike, ignore-colour),
// their closers (four), the script codes (five: subscript, superscript), and the script and
// link closers (six), in the order of the tables that number them.
inline constexpr const char* kStyleCodes[] = {"[b]", "[i]", "[u]", "[s]", "[c]"};
inline constexpr const char* kStyleClosers[] = {"[/b]", "[/i]", "[/u]", "[/s]", "[/c]"};
inline constexpr const char* kScriptCodes[] = {"[sub]", "[sup]"};
inline constexpr const char* kScriptAndLinkClosers[] = {"[/sub]", "[/sup]", "[/url]"};
// The link opener, followed by a target and ']'.
inline constexpr char kLinkOpener[] = "[url=";
// The name of a new sprite entry.
inline constexpr char kDefaultSpriteName[] = "Sprite";
// The name of a new legacy sprite record of an atlas.
inline constexpr char kLegacySpriteName[] = "Legacy Sprite";
// Logged when an atlas's replacement would lead back to the atlas.
inline constexpr char kAtlasReplacementCycle[] =
    "UIAtlas: the replacement would lead back to this atlas; the replacement was not changed";

// Captions of the key codes that have one: the code, and the caption; codes missing here have
// none. The keypad's period, slash, asterisk, minus, plus, enter and equals share the captions
// of the main keys.
struct KeyCaptionEntry {
  int code;
  const char* caption;
};
inline constexpr KeyCaptionEntry kKeyCaptions[] = {
    {8, "BS"},     {9, "Tab"},      {12, "Clr"},      {13, "NT"},    {19, "PS"},    {27, "Esc"},  {32, "SP"},
    {33, "!"},     {34, "\""},      {35, "#"},        {36, "$"},     {38, "&"},     {39, "'"},    {40, "("},
    {41, ")"},     {42, "*"},       {43, "+"},        {44, ","},     {45, "-"},     {46, "."},    {47, "/"},
    {48, "0"},     {49, "1"},       {50, "2"},        {51, "3"},     {52, "4"},     {53, "5"},    {54, "6"},
    {55, "7"},     {56, "8"},       {57, "9"},        {58, ":"},     {59, ";"},     {60, "<"},    {61, "="},
    {62, ">"},     {63, "?"},       {64, "@"},        {91, "["},     {92, "\\"},    {93, "]"},    {94, "^"},
    {95, "_"},     {96, "`"},       {97, "A"},        {98, "B"},     {99, "C"},     {100, "D"},   {101, "E"},
    {102, "F"},    {103, "G"},      {104, "H"},       {105, "I"},    {106, "J"},    {107, "K"},   {108, "L"},
    {109, "M"},    {110, "N"},      {111, "O"},       {112, "P"},    {113, "Q"},    {114, "R"},   {115, "S"},
    {116, "T"},    {117, "U"},      {118, "V"},       {119, "W"},    {120, "X"},    {121, "Y"},   {122, "Z"},
    {127, "Del"},  {256, "K0"},     {257, "K1"},      {258, "K2"},   {259, "K3"},   {260, "K4"},  {261, "K5"},
    {262, "K6"},   {263, "K7"},     {264, "K8"},      {265, "K9"},   {266, "."},    {267, "/"},   {268, "*"},
    {269, "-"},    {270, "+"},      {271, "NT"},      {272, "="},    {273, "UP"},   {274, "DN"},  {275, "RT"},
    {276, "LT"},   {277, "Ins"},    {278, "Home"},    {279, "End"},  {280, "PU"},   {281, "PD"},  {282, "F1"},
    {283, "F2"},   {284, "F3"},     {285, "F4"},      {286, "F5"},   {287, "F6"},   {288, "F7"},  {289, "F8"},
    {290, "F9"},   {291, "F10"},    {292, "F11"},     {293, "F12"},  {294, "F13"},  {295, "F14"}, {296, "F15"},
    {300, "Num"},  {301, "Cap"},    {302, "Scr"},     {303, "RS"},   {304, "LS"},   {305, "RC"},  {306, "LC"},
    {307, "RA"},   {308, "LA"},     {323, "M0"},      {324, "M1"},   {325, "M2"},   {326, "M3"},  {327, "M4"},
    {328, "M5"},   {329, "M6"},     {330, "(A)"},     {331, "(B)"},  {332, "(X)"},  {333, "(Y)"}, {334, "(RB)"},
    {335, "(LB)"}, {336, "(Back)"}, {337, "(Start)"}, {338, "(LS)"}, {339, "(RS)"}, {340, "J10"}, {341, "J11"},
    {342, "J12"},  {343, "J13"},    {344, "J14"},     {345, "J15"},  {346, "J16"},  {347, "J17"}, {348, "J18"},
    {349, "J19"},
};

// --- the drawing classes -------------------------------------------------------------------------
// Shader names and the variant naming scheme the draw calls and the shaders agree on, shader
// property names, object names and log messages.

// The default widget shader: texture times vertex colour.
inline constexpr char kDefaultWidgetShader[] = "Tarq/Unlit/Transparent Colored";
// The texture widget's shader, found by name when it has neither material nor shader.
inline constexpr char kTextureWidgetShader[] = "Tarq/Unlit/Texture";
// Present in the name of every shader that expects premultiplied colours.
inline constexpr char kPremultipliedMarker[] = "Premultiplied";
// Variants: prefix + base + separator + clip count (1 to 4), prefix + base + texture-clip
// suffix, and the older base + soft-clip suffix for one clipping panel.
inline constexpr char kHiddenShaderPrefix[] = "Hidden/";
inline constexpr char kClipCountSeparator[] = " ";
inline constexpr char kSoftClipSuffix[] = " (SoftClip)";
inline constexpr char kTextureClipSuffix[] = " (TextureClip)";
// An older fragment of shader names and the fragment that replaced it.
inline constexpr char kLegacyShaderFragment[] = " (AlphaClip)";
inline constexpr char kCurrentShaderFragment[] = " (SoftClip)";
// In the device version text of the device family whose panels shift by half a pixel.
inline constexpr char kHalfPixelDeviceMarker[] = "Direct3D 9";
// Names of the draw calls' materials and meshes.
inline constexpr char kMaterialNamePrefix[] = "[Tarq] ";
inline constexpr char kDefaultMeshName[] = "[Tarq] Mesh";
// Shader properties of the clipping variants, one range and one argument vector per level.
inline constexpr const char* kClipRangeProperties[4] = {"_ClipRange0", "_ClipRange1", "_ClipRange2", "_ClipRange3"};
inline constexpr const char* kClipArgsProperties[4] = {"_ClipArgs0", "_ClipArgs1", "_ClipArgs2", "_ClipArgs3"};
inline constexpr char kClipTextureProperty[] = "_ClipTex";
inline constexpr char kClipSharpnessProperty[] = "_ClipSharpness";
// Logged by a draw call's geometry upload, followed by the vertex count.
inline constexpr char kBadGeometryMessage[] =
    "UIDrawCall: the vertex, texture-coordinate and colour counts do not form whole quads; vertices: ";
inline constexpr char kTooManyVerticesMessage[] =
    "UIDrawCall: too many vertices on one draw call (at most 64999); vertices: ";
// Logged when a widget material's shader has no clipping variant: base name, first text, clip
// count, second text.
inline constexpr char kNoClipVariantFirst[] = " shader has no variant for ";
inline constexpr char kNoClipVariantSecond[] = " clipping panels; the widgets are drawn without clipping";
// Warned when a clipping panel is rotated about x or y relative to the draw call's panel.
inline constexpr char kClipRotationWarning[] =
    "Panels clipping each other may only be rotated about z relative to each other";
// Warned when a widget sits on another layer than its panel.
inline constexpr char kWidgetLayerWarning[] =
    "The widget is on another layer than its panel; it was moved to the panel's layer";
// The not-implemented texts of the widget base's material, texture and shader setters.
inline constexpr char kNoMaterialSetter[] = " does not take a material";
inline constexpr char kNoMainTextureSetter[] = " does not take a main texture";
inline constexpr char kNoShaderSetter[] = " does not take a shader";
// EnvelopContent's two misconfigurations.
inline constexpr char kEnvelopOwnRoot[] = "EnvelopContent: the content root cannot be the object itself";
inline constexpr char kEnvelopInsideContent[] = "EnvelopContent: the object cannot lie inside the content it envelops";
// --- input: stored callbacks and the event camera ------------------------------------------------
// Warned when a callback is added to a missing list.
inline constexpr char kDelegateNullList[] = "Attempting to add a callback to a list that's null";
// Logged, followed by the method name and the target's type, when no method of that name exists.
inline constexpr char kDelegateNoMethod[] = "Could not find method '";
inline constexpr char kDelegateNoMethodOn[] = "' on ";
// Follows "Type.Method" when a named method has a result.
inline constexpr char kDelegateHasResult[] = " must have a 'void' return type.";
// Opens the error of a call whose arguments do not fit.
inline constexpr char kDelegateBadArguments[] = "Failed to call ";
inline constexpr char kDelegateExpected[] = "\n  Expected: ";
inline constexpr char kDelegateReceived[] = "\n  Received: ";
inline constexpr char kDelegateNone[] = "<none>";
inline constexpr char kDelegateListSeparator[] = ", ";
// Between the short target type and the method name in an entry's text form.
inline constexpr char kDelegateSeparator[] = "/";
// Follows the short target type of an entry that holds a callback without a method name.
inline constexpr char kDelegateCallbackSuffix[] = "/[delegate]";
// The text form of a raw callback entry.
inline constexpr char kDelegateRawMarker[] = "[delegate]";
// Hashed once; the shared hash code of every entry.
inline constexpr char kDelegateHashSeed[] = "_Event_Delegate_";
// The notifications the event camera sends: the method names receivers implement.
inline constexpr char kOnClick[] = "OnClick";
inline constexpr char kOnDoubleClick[] = "OnDoubleClick";
inline constexpr char kOnHover[] = "OnHover";
inline constexpr char kOnPress[] = "OnPress";
inline constexpr char kOnSelect[] = "OnSelect";
inline constexpr char kOnScroll[] = "OnScroll";
inline constexpr char kOnDrag[] = "OnDrag";
inline constexpr char kOnDragStart[] = "OnDragStart";
inline constexpr char kOnDragOver[] = "OnDragOver";
inline constexpr char kOnDragOut[] = "OnDragOut";
inline constexpr char kOnDragEnd[] = "OnDragEnd";
inline constexpr char kOnDrop[] = "OnDrop";
inline constexpr char kOnKey[] = "OnKey";
inline constexpr char kOnNavigate[] = "OnNavigate";
inline constexpr char kOnPan[] = "OnPan";
inline constexpr char kOnTooltip[] = "OnTooltip";
inline constexpr char kOnLongPress[] = "OnLongPress";
// The input settings' axes the event camera reads by default.
inline constexpr char kHorizontalAxis[] = "Horizontal";
inline constexpr char kVerticalAxis[] = "Vertical";
inline constexpr char kScrollAxis[] = "Mouse ScrollWheel";

// Key bindings: the engine's key-code names (joystick buttons are named by rule: 330 to 349
// "JoystickButton0".."JoystickButton19", then 20 codes per joystick "Joystick1Button0".. up to
// joystick 8), the separator of a binding's text form, the modifiers' names, and the caption
// prefixes of the Shift, Control and Alt modifiers.
struct KeyNameEntry {
  int code;
  const char* name;
};
inline constexpr KeyNameEntry kKeyNames[] = {
    {0, "None"},
    {8, "Backspace"},
    {9, "Tab"},
    {12, "Clear"},
    {13, "Return"},
    {19, "Pause"},
    {27, "Escape"},
    {32, "Space"},
    {33, "Exclaim"},
    {34, "DoubleQuote"},
    {35, "Hash"},
    {36, "Dollar"},
    {38, "Ampersand"},
    {39, "Quote"},
    {40, "LeftParen"},
    {41, "RightParen"},
    {42, "Asterisk"},
    {43, "Plus"},
    {44, "Comma"},
    {45, "Minus"},
    {46, "Period"},
    {47, "Slash"},
    {48, "Alpha0"},
    {49, "Alpha1"},
    {50, "Alpha2"},
    {51, "Alpha3"},
    {52, "Alpha4"},
    {53, "Alpha5"},
    {54, "Alpha6"},
    {55, "Alpha7"},
    {56, "Alpha8"},
    {57, "Alpha9"},
    {58, "Colon"},
    {59, "Semicolon"},
    {60, "Less"},
    {61, "Equals"},
    {62, "Greater"},
    {63, "Question"},
    {64, "At"},
    {91, "LeftBracket"},
    {92, "Backslash"},
    {93, "RightBracket"},
    {94, "Caret"},
    {95, "Underscore"},
    {96, "BackQuote"},
    {97, "A"},
    {98, "B"},
    {99, "C"},
    {100, "D"},
    {101, "E"},
    {102, "F"},
    {103, "G"},
    {104, "H"},
    {105, "I"},
    {106, "J"},
    {107, "K"},
    {108, "L"},
    {109, "M"},
    {110, "N"},
    {111, "O"},
    {112, "P"},
    {113, "Q"},
    {114, "R"},
    {115, "S"},
    {116, "T"},
    {117, "U"},
    {118, "V"},
    {119, "W"},
    {120, "X"},
    {121, "Y"},
    {122, "Z"},
    {127, "Delete"},
    {256, "Keypad0"},
    {257, "Keypad1"},
    {258, "Keypad2"},
    {259, "Keypad3"},
    {260, "Keypad4"},
    {261, "Keypad5"},
    {262, "Keypad6"},
    {263, "Keypad7"},
    {264, "Keypad8"},
    {265, "Keypad9"},
    {266, "KeypadPeriod"},
    {267, "KeypadDivide"},
    {268, "KeypadMultiply"},
    {269, "KeypadMinus"},
    {270, "KeypadPlus"},
    {271, "KeypadEnter"},
    {272, "KeypadEquals"},
    {273, "UpArrow"},
    {274, "DownArrow"},
    {275, "RightArrow"},
    {276, "LeftArrow"},
    {277, "Insert"},
    {278, "Home"},
    {279, "End"},
    {280, "PageUp"},
    {281, "PageDown"},
    {282, "F1"},
    {283, "F2"},
    {284, "F3"},
    {285, "F4"},
    {286, "F5"},
    {287, "F6"},
    {288, "F7"},
    {289, "F8"},
    {290, "F9"},
    {291, "F10"},
    {292, "F11"},
    {293, "F12"},
    {294, "F13"},
    {295, "F14"},
    {296, "F15"},
    {300, "Numlock"},
    {301, "CapsLock"},
    {302, "ScrollLock"},
    {303, "RightShift"},
    {304, "LeftShift"},
    {305, "RightControl"},
    {306, "LeftControl"},
    {307, "RightAlt"},
    {308, "LeftAlt"},
    {309, "RightCommand"},
    {310, "LeftCommand"},
    {311, "LeftWindows"},
    {312, "RightWindows"},
    {313, "AltGr"},
    {315, "Help"},
    {316, "Print"},
    {317, "SysReq"},
    {318, "Break"},
    {319, "Menu"},
    {323, "Mouse0"},
    {324, "Mouse1"},
    {325, "Mouse2"},
    {326, "Mouse3"},
    {327, "Mouse4"},
    {328, "Mouse5"},
    {329, "Mouse6"},
};
inline constexpr char kJoystickButtonPrefix[] = "JoystickButton";
inline constexpr char kJoystickPrefix[] = "Joystick";
inline constexpr char kButtonInfix[] = "Button";
inline constexpr char kBindingSeparator = '+';
inline constexpr const char* kModifierNames[] = {"AnyModifiers", "Shift", "Control", "Alt", "NoModifier"};
inline constexpr const char* kModifierCaptionPrefixes[] = {"", "S+", "C+", "A+", ""};

// The debug overlay: its object's name, the separator of a logged object list, the labels of the
// five state lines, the markers after the pointer count, and the text removed from paths.
inline constexpr char kDebugObjectName[] = "_TarqDebug";
inline constexpr char kDebugSeparator[] = ", ";
inline constexpr char kDebugSchemeLabel[] = "Scheme: ";
inline constexpr char kDebugHoverLabel[] = "Hover: ";
inline constexpr char kDebugSelectionLabel[] = "Selection: ";
inline constexpr char kDebugControllerLabel[] = "Controller: ";
inline constexpr char kDebugSourcesLabel[] = "Active events: ";
inline constexpr char kDebugPausedMarker[] = ", paused";
inline constexpr char kDebugDisabledMarker[] = ", disabled";
inline constexpr char kDebugInputMarker[] = ", input focus";
inline constexpr char kDebugPathNoise[] = "\"";
// The console lines on where a press went, written while the overlay is on: the object the press
// landed on (the topmost collider under the pointer, which may be a screen's tap catcher above the
// widget aimed at), no collider at all, or a press dropped by the double-click rule.
inline constexpr char kDebugPressPrefix[] = "UICamera: press on ";
inline constexpr char kDebugPressTopmost[] = ": the topmost collider under the pointer takes it";
inline constexpr char kDebugPressOnNothing[] =
    "UICamera: press on nothing: no collider of the event layers is under the pointer";
inline constexpr char kDebugPressBeforeScreen[] =
    " is dropped: its screen was shown after this run of quick presses began (the second click of a double click)";
// The control schemes' names on the overlay.
inline constexpr const char* kControlSchemeNames[] = {"Mouse", "Touch", "Controller"};

// UI roots made by TarqTools::CreateUIRoot: the layer tried when the UI layer is missing, and
// the root objects' names; the shared panel of DrawWidgetById, its layer and object name; and
// the component kinds and methods ForceImmediateUpdate runs (widgets, then panels).
inline constexpr char kSecondUiLayer[] = "2D UI";
inline constexpr char kRoot3DName[] = "UI Root (3D)";
inline constexpr char kRoot2DName[] = "UI Root";
inline constexpr char kImmediateLayer[] = "UI";
inline constexpr char kImmediatePanelName[] = "_Dynamic";
inline constexpr char kImmediateStart[] = "Start";
inline constexpr char kImmediateUpdate[] = "Update";
inline constexpr char kImmediateLateUpdate[] = "LateUpdate";

}  // namespace Tarq::Texts
