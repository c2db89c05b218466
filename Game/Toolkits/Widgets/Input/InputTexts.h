#pragma once
// The input field's fixed texts.

namespace Tarq::InputTexts {

// What the on-screen keyboard holds while the field hides its text: edits are read against it.
inline constexpr char kHiddenInputSentinel[] = "|";
// A password's mask per character; the second one for a bitmap font without an asterisk.
inline constexpr char16_t kPasswordMask[] = u"*";
inline constexpr char16_t kPasswordMaskWithoutAsterisk[] = u"\u2022";
// The names of the selection highlight and caret widgets under the label.
inline constexpr char kHighlightName[] = "Input Highlight";
inline constexpr char kCaretName[] = "Input Caret";
inline constexpr char kJustifiedWarning[] =
    "Input fields using labels with justified alignment are not supported at this time: the label is aligned left";
// A password field keeps its text out of the preference store (it would be stored in the clear).
inline constexpr char kSecretNotSavedWarning[] =
    "A password field does not store its text in the preferences; savedAs is ignored: ";
// A refused preference write: the key follows, then the store's message.
inline constexpr char kSaveFailedError[] = "The input field's text could not be stored under ";
// The submit notification the legacy forwarder passes on (no sender in the toolkit sends it).
inline constexpr char kOnSubmit[] = "OnSubmit";

}  // namespace Tarq::InputTexts
