#pragma once
// Server input is untrusted: the incoming `ServerMessage` is read from one JSON text with a size
// and a nesting cap and a type check of every member; loose values are converted to the game's
// types by the rules of the player record (text, int, bool, strict bool). Log lines that carry
// server or client texts go through RedactForLog, which masks secrets and cuts long texts.
//
// This header is included by every managed class of the online records, so it only declares the
// JSON value type (parsing the library costs about 1.5 s per unit). `ServerMessage` and its
// reader are in Game/Online/ServerMessage.h; units that read or build JSON values include
// <nlohmann/json.hpp> (or ServerMessage.h) themselves.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Game {

/// Objects keep their members in the order of the text (a record's first field is its id).
using Json = nlohmann::ordered_json;

/// Longest incoming text that is read (longer ones are logged and dropped).
inline constexpr size_t kMaxServerMessageBytes = 1u << 20;
/// Deepest nesting of arrays and objects that is read.
inline constexpr int kMaxServerMessageDepth = 32;
/// Most members of one object that are read: the reader keeps an object's members in order, and
/// each member it adds is looked for among those before it, so an object of tens of thousands
/// of members (a message at the size cap holds some 150,000) would cost seconds.
inline constexpr size_t kMaxServerObjectMembers = 1024;

/// One incoming message (Game/Online/ServerMessage.h).
struct ServerMessage;

/// The deepest nesting of the text's arrays and objects (strings skipped), counted without
/// parsing; stops counting past `limit`.
int JsonNestingDepth(const std::string& text, int limit);
/// The most members of any one object of the text, counted without parsing; stops counting past
/// `limit`.
size_t JsonWidestObject(const std::string& text, size_t limit);

/// Conversions of loose values. Each answers false when the value cannot be converted.
/// Text: the value's text form (null gives the empty text; numbers and booleans their text).
bool JsonToText(const Json& value, std::string& out);
/// Int: numbers rounded (in range of int32), numeric texts parsed, booleans 1/0, null 0.
bool JsonToInt(const Json& value, int32_t& out);
/// Bool: non-zero numbers true, the texts "True"/"False" (any case), null false.
bool JsonToBool(const Json& value, bool& out);
/// The name of a value's JSON type, for log lines.
const char* JsonTypeName(const Json& value);
/// The compact text of a value (as the library writes it), for units that only pass values on.
std::string JsonText(const Json& value);

/// A log-safe form of a text: values of secret keys (passwords, tokens, credentials, cookies)
/// masked, control bytes replaced, cut to `limit` bytes.
std::string RedactForLog(const std::string& text, size_t limit = 256);
/// The text's first `characters` code points (whole UTF-8 sequences; a text no longer as it is).
std::string CutToCharacters(const std::string& text, size_t characters);
/// Whether a member name names a secret.
bool IsSecretKey(const std::string& key);

/// An invariant ISO-8601 date-time: "YYYY-MM-DD", then optionally "T" or " " and
/// "hh:mm[:ss[.fff]]", then optionally "Z" or "+hh:mm"/"-hh:mm". Answers the time as 100-ns
/// ticks since 0001-01-01 (the offset applied, so two texts compare as instants); false for
/// any other text or an impossible date.
bool ParseIsoDateTime(const std::string& text, int64_t& ticks);
inline constexpr int64_t kTicksPerSecond = 10000000;
inline constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
/// The civil date (year, month, day) of ticks since 0001-01-01.
void TicksToDate(int64_t ticks, int& year, int& month, int& day);

}  // namespace Game
