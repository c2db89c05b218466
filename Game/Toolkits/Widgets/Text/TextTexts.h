#pragma once
// The text engine's, labels' and localisation's fixed texts. Markup code texts shared with the
// toolkit's legacy helpers stay in Core/TarqTexts.h.

namespace Tarq::TextTexts {

// Present in the name of a shader that reads glyphs packed into one colour channel each.
inline constexpr char kPackedFontMarker[] = "Packed";
// Probe texts of the dynamic-font baseline: each holds the character read after it.
inline constexpr char kBaselineProbe1[] = ")_-";
inline constexpr char kBaselineProbe2[] = "A";
// Stands for an empty text where a line must be laid out all the same (a caret in an empty field).
inline constexpr char kPlaceholderText[] = " ";
// The link markup around a target and its shown text: opener + target + middle + text + closer.
inline constexpr char kLinkMiddle[] = "][u]";
inline constexpr char kLinkCloser[] = "[/u][/url]";
// The two address prefixes that automatic link markup recognises.
inline constexpr char kSecureLinkKeyword[] = "https://";
inline constexpr char kPlainLinkKeyword[] = "http://";
// The colour wrapper of EncodeColor(text, colour): opener + six digits + ']' + text + closer.
inline constexpr char kColorOpener[] = "[";
inline constexpr char kColorCloser[] = "[-]";
// The closing code of one pushed colour.
inline constexpr char kColorPop[] = "[-]";
// The ellipsis that ends a cut line.
inline constexpr char kEllipsis[] = "...";
// The number format of a label showing a bar's value, and the suffix of its percentage.
inline constexpr char kProgressValueFormat[] = "%.2f";
inline constexpr char kProgressPercentSuffix[] = "%";

}  // namespace Tarq::TextTexts

namespace Tarq::TextTexts {

// --- localisation --------------------------------------------------------------------------------
// The preference key of the chosen language and the language used when none is stored.
inline constexpr char kLanguageKey[] = "Language";
inline constexpr char kDefaultLanguage[] = "English";
// The resource name of the language table.
inline constexpr char kLanguageTable[] = "Localization";
// Key suffixes of the variants for the touch and the controller schemes.
inline constexpr char kTouchSuffix[] = " Mobile";
inline constexpr char kControllerSuffix[] = " Controller";
// Broadcast to every UI root after the language changed.
inline constexpr char kLocalizeMessage[] = "OnLocalize";
inline constexpr char kNoLocalizationData[] = "Localization: no language table or language file was found";
// Followed by the language name.
inline constexpr char kUnknownLanguage[] = "Localization: the table has no language named ";
// Followed by the key.
inline constexpr char kDuplicateKey[] = "Localization: the table repeats the key ";
// Followed by the key.
inline constexpr char kFormatFailed[] = "Localization: the text could not be formatted with its arguments; key ";

}  // namespace Tarq::TextTexts
