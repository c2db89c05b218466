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
inline constexpr char kRootDisablesOrthoCamera[] = "UIRoot scales its hierarchy itself: the orthographic camera component below it is disabled";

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
inline constexpr char kAtlasReplacementCycle[] = "UIAtlas: the replacement would lead back to this atlas; the replacement was not changed";

// Captions of the key codes that have one: the code, and the caption; codes missing here have
// none. The keypad's period, slash, asterisk, minus, plus, enter and equals share the captions
// of the main keys.
struct KeyCaptionEntry {
  int code;
  const char* caption;
};
inline constexpr KeyCaptionEntry kKeyCaptions[] = {
    {8, "BS"}, {9, "Tab"}, {12, "Clr"}, {13, "NT"}, {19, "PS"}, {27, "Esc"}, {32, "SP"},
    {33, "!"}, {34, "\""}, {35, "#"}, {36, "$"}, {38, "&"}, {39, "'"}, {40, "("}, {41, ")"},
    {42, "*"}, {43, "+"}, {44, ","}, {45, "-"}, {46, "."}, {47, "/"}, {48, "0"}, {49, "1"},
    {50, "2"}, {51, "3"}, {52, "4"}, {53, "5"}, {54, "6"}, {55, "7"}, {56, "8"}, {57, "9"},
    {58, ":"}, {59, ";"}, {60, "<"}, {61, "="}, {62, ">"}, {63, "?"}, {64, "@"}, {91, "["},
    {92, "\\"}, {93, "]"}, {94, "^"}, {95, "_"}, {96, "`"}, {97, "A"}, {98, "B"}, {99, "C"},
    {100, "D"}, {101, "E"}, {102, "F"}, {103, "G"}, {104, "H"}, {105, "I"}, {106, "J"},
    {107, "K"}, {108, "L"}, {109, "M"}, {110, "N"}, {111, "O"}, {112, "P"}, {113, "Q"},
    {114, "R"}, {115, "S"}, {116, "T"}, {117, "U"}, {118, "V"}, {119, "W"}, {120, "X"},
    {121, "Y"}, {122, "Z"}, {127, "Del"}, {256, "K0"}, {257, "K1"}, {258, "K2"}, {259, "K3"},
    {260, "K4"}, {261, "K5"}, {262, "K6"}, {263, "K7"}, {264, "K8"}, {265, "K9"}, {266, "."},
    {267, "/"}, {268, "*"}, {269, "-"}, {270, "+"}, {271, "NT"}, {272, "="}, {273, "UP"},
    {274, "DN"}, {275, "RT"}, {276, "LT"}, {277, "Ins"}, {278, "Home"}, {279, "End"},
    {280, "PU"}, {281, "PD"}, {282, "F1"}, {283, "F2"}, {284, "F3"}, {285, "F4"}, {286, "F5"},
    {287, "F6"}, {288, "F7"}, {289, "F8"}, {290, "F9"}, {291, "F10"}, {292, "F11"},
    {293, "F12"}, {294, "F13"}, {295, "F14"}, {296, "F15"}, {300, "Num"}, {301, "Cap"},
    {302, "Scr"}, {303, "RS"}, {304, "LS"}, {305, "RC"}, {306, "LC"}, {307, "RA"}, {308, "LA"},
    {323, "M0"}, {324, "M1"}, {325, "M2"}, {326, "M3"}, {327, "M4"}, {328, "M5"}, {329, "M6"},
    {330, "(A)"}, {331, "(B)"}, {332, "(X)"}, {333, "(Y)"}, {334, "(RB)"}, {335, "(LB)"},
    {336, "(Back)"}, {337, "(Start)"}, {338, "(LS)"}, {339, "(RS)"}, {340, "J10"},
    {341, "J11"}, {342, "J12"}, {343, "J13"}, {344, "J14"}, {345, "J15"}, {346, "J16"},
    {347, "J17"}, {348, "J18"}, {349, "J19"},
};

// ----- the drawing classes: shader names and the variant naming scheme the draw calls and the
// shaders agree on, shader property names, object names and log messages -----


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
inline constexpr char kBadGeometryMessage[] = "UIDrawCall: the vertex, texture-coordinate and colour counts do not form whole quads; vertices: ";
inline constexpr char kTooManyVerticesMessage[] = "UIDrawCall: too many vertices on one draw call (at most 64999); vertices: ";
// Logged when a widget material's shader has no clipping variant: base name, first text, clip
// count, second text.
inline constexpr char kNoClipVariantFirst[] = " shader has no variant for ";
inline constexpr char kNoClipVariantSecond[] = " clipping panels; the widgets are drawn without clipping";
// Warned when a clipping panel is rotated about x or y relative to the draw call's panel.
inline constexpr char kClipRotationWarning[] = "Panels clipping each other may only be rotated about z relative to each other";
// Warned when a widget sits on another layer than its panel.
inline constexpr char kWidgetLayerWarning[] = "The widget is on another layer than its panel; it was moved to the panel's layer";
// The not-implemented texts of the widget base's material, texture and shader setters.
inline constexpr char kNoMaterialSetter[] = " does not take a material";
inline constexpr char kNoMainTextureSetter[] = " does not take a main texture";
inline constexpr char kNoShaderSetter[] = " does not take a shader";
// EnvelopContent's two misconfigurations.
inline constexpr char kEnvelopOwnRoot[] = "EnvelopContent: the content root cannot be the object itself";
inline constexpr char kEnvelopInsideContent[] = "EnvelopContent: the object cannot lie inside the content it envelops";
// ----- input: stored callbacks and the event camera -----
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

}  // namespace Tarq::Texts
