/*
 * Answers questions about the application bundle: its information keys, user folders, launch
 * storyboard and install mode. LoadBundleInfo turns JSON into a platform value and stores it as
 * the main bundle's dictionary, from which the identifier, version and storyboard queries read.
 * The install mode takes another path: the profile file is read as text, its property list cut
 * out, parsed by PlistReader and judged by its keys. Results are kept in a process-wide cache or
 * in the application record, and loading new information clears those that depend on it.
 */
#include "Classes/BundleInformation.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "Platform/Foundation/StandardFolders.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Platform/UIKit/UIKit.h"

const char* const kBundleInfoFileName = "Info.json";

namespace {

// The flags stand apart from the texts because an empty text or a missing key is a valid answer
// that need not be looked up again.
struct BundleCaches {
  std::string documents, library;
  bool documentsRead = false, libraryRead = false;
  std::string storyboard;
  bool storyboardLookedUp = false, hasStoryboard = false;
  bool installModeDetermined = false;
};
BundleCaches& Caches() {
  static BundleCaches* caches = new BundleCaches;  // process lifetime
  return *caches;
}

// JSON → platform value; depth is limited so a hostile file cannot exhaust the stack.
bool FromJSON(const nlohmann::json& json, PlatformValue& out, int depth) {
  // The outermost value has depth 0, so 65 levels pass and the next one is refused.
  if (depth > 64) return false;
  switch (json.type()) {
    case nlohmann::json::value_t::object:
      out = PlatformValue::Dictionary();
      for (auto it = json.begin(); it != json.end(); ++it) {
        PlatformValue value;
        if (!FromJSON(it.value(), value, depth + 1)) return false;
        out.Set(it.key(), std::move(value));
      }
      return true;
    case nlohmann::json::value_t::array:
      out = PlatformValue::Array();
      for (const auto& item : json) {
        PlatformValue value;
        if (!FromJSON(item, value, depth + 1)) return false;
        out.Append(std::move(value));
      }
      return true;
    case nlohmann::json::value_t::string: out = PlatformValue::String(json.get<std::string>()); return true;
    case nlohmann::json::value_t::boolean: out = PlatformValue::Bool(json.get<bool>()); return true;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: out = PlatformValue::Integer(json.get<int64_t>()); return true;
    case nlohmann::json::value_t::number_float: out = PlatformValue::Double(json.get<double>()); return true;
    default: out = PlatformValue(); return true;
  }
}

std::string InfoText(const char* key) {
  const PlatformValue* value = Bundle::Main().info.Find(key);
  return value && value->GetKind() == PlatformValue::kString ? value->GetString() : std::string();
}

// A small reader of XML property lists.
class PlistReader {
 public:
  // Keeps a reference to the text, not a copy, so the text must outlive the reader.
  explicit PlistReader(const std::string& text) : m_Text(text) {}

  bool Read(PlatformValue& out, std::string& error) {
    SkipProlog();
    Tag tag;
    if (!ReadTag(tag) || tag.name != "plist" || tag.closing) return Fail(error, "no <plist> element");
    if (tag.empty) {
      out = PlatformValue();
      return true;
    }
    if (!ReadValue(out, 0, error)) return false;
    if (!ReadTag(tag) || tag.name != "plist" || !tag.closing) return Fail(error, "no </plist> after the value");
    return true;
  }

 private:
  struct Tag {
    std::string name;
    bool closing = false;
    bool empty = false;  // <name/>
  };

  // Keeps the first message: the innermost failure sets it, and later calls cannot replace it.
  // This relies on the error being empty at the start, which ParsePropertyList sees to.
  static bool Fail(std::string& error, const char* message) {
    if (error.empty()) error = message;
    return false;
  }

  void SkipSpace() {
    while (m_Pos < m_Text.size() && std::isspace(static_cast<unsigned char>(m_Text[m_Pos]))) ++m_Pos;
  }

  // The XML declaration, the document type and comments.
  void SkipProlog() {
    for (;;) {
      SkipSpace();
      // Comments are tested before the other declarations, since they begin with the same two
      // characters but may contain a '>' of their own. An unterminated one moves to the end of the
      // text, so m_Pos never exceeds the size and compare cannot throw.
      if (m_Text.compare(m_Pos, 4, "<!--") == 0) {
        const size_t end = m_Text.find("-->", m_Pos);
        m_Pos = end == std::string::npos ? m_Text.size() : end + 3;
      } else if (m_Text.compare(m_Pos, 2, "<?") == 0 || m_Text.compare(m_Pos, 2, "<!") == 0) {
        const size_t end = m_Text.find('>', m_Pos);
        m_Pos = end == std::string::npos ? m_Text.size() : end + 1;
      } else {
        return;
      }
    }
  }

  // Reads one tag and leaves m_Pos just behind its '>'. Comments before it are skipped, so they
  // may stand between values. Attributes are dropped: plist version="1.0" gives the name plist.
  bool ReadTag(Tag& tag) {
    SkipProlog();
    if (m_Pos >= m_Text.size() || m_Text[m_Pos] != '<') return false;
    const size_t end = m_Text.find('>', m_Pos);
    if (end == std::string::npos) return false;
    std::string inside = m_Text.substr(m_Pos + 1, end - m_Pos - 1);
    m_Pos = end + 1;
    tag = Tag();
    if (!inside.empty() && inside[0] == '/') {
      tag.closing = true;
      inside.erase(0, 1);
    }
    if (!inside.empty() && inside.back() == '/') {
      tag.empty = true;
      inside.pop_back();
    }
    const size_t space = inside.find_first_of(" \t\r\n");
    tag.name = inside.substr(0, space);
    return !tag.name.empty();
  }

  // Character data up to the closing tag of `name`, entities decoded.
  bool ReadText(const std::string& name, std::string& text) {
    const std::string closing = "</" + name + ">";
    const size_t end = m_Text.find(closing, m_Pos);
    if (end == std::string::npos) return false;
    const std::string raw = m_Text.substr(m_Pos, end - m_Pos);
    m_Pos = end + closing.size();
    text.clear();
    // A single pass decodes each entity once: an escaped ampersand followed by lt; stays as that
    // text and is not decoded a second time.
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        text += raw[i];
        continue;
      }
      static const std::pair<const char*, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool known = false;
      for (const auto& entity : kEntities) {
        if (raw.compare(i, std::strlen(entity.first), entity.first) == 0) {
          text += entity.second;
          i += std::strlen(entity.first) - 1;
          known = true;
          break;
        }
      }
      // Numeric references such as &#65; are not in the table and make the whole element fail.
      if (!known) return false;
    }
    return true;
  }

  static bool DecodeBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
      int value;
      if (c >= 'A' && c <= 'Z')
        value = c - 'A';
      else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 26;
      else if (c >= '0' && c <= '9')
        value = c - '0' + 52;
      else if (c == '+')
        value = 62;
      else if (c == '/')
        value = 63;
      else if (c == '=' || std::isspace(static_cast<unsigned char>(c)))
        continue;
      else
        return false;
      // Collects 6 bits per character and hands out a byte once 8 are there. For TWFu the first
      // two values, 19 and 22, make 1238; shifted right by the 4 bits left over this gives 77, the
      // letter M. Older bits fall out at the top of the buffer. Padding adds no bits, so the 4
      // remaining after TQ== are dropped.
      buffer = (buffer << 6) | uint32_t(value);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes.push_back(uint8_t(buffer >> bits));
      }
    }
    return true;
  }

  // Consumes one whole element, closing tag included, so that callers can go straight on to the
  // next tag. Containers call it again for their members, with the depth bounding the recursion.
  bool ReadValue(PlatformValue& out, int depth, std::string& error) {
    if (depth > 64) return Fail(error, "the property list nests too deep");
    Tag tag;
    if (!ReadTag(tag) || tag.closing) return Fail(error, "a value was expected");
    const std::string& name = tag.name;
    if (name == "dict") {
      out = PlatformValue::Dictionary();
      if (tag.empty) return true;
      for (;;) {
        Tag key;
        if (!ReadTag(key)) return Fail(error, "an unterminated <dict>");
        if (key.closing && key.name == "dict") return true;
        std::string keyText;
        if (key.name != "key" || key.closing) return Fail(error, "a <dict> entry without <key>");
        if (!key.empty && !ReadText("key", keyText)) return Fail(error, "an unterminated <key>");
        PlatformValue value;
        if (!ReadValue(value, depth + 1, error)) return false;
        out.Set(keyText, std::move(value));
      }
    }
    if (name == "array") {
      out = PlatformValue::Array();
      if (tag.empty) return true;
      for (;;) {
        // ReadTag is used to look ahead for the end of the array; m_Pos is then put back, because
        // ReadValue has to read the element's opening tag itself.
        const size_t mark = m_Pos;
        Tag next;
        if (!ReadTag(next)) return Fail(error, "an unterminated <array>");
        if (next.closing && next.name == "array") return true;
        m_Pos = mark;
        PlatformValue value;
        if (!ReadValue(value, depth + 1, error)) return false;
        out.Append(std::move(value));
      }
    }
    if (name == "true" || name == "false") {
      if (!tag.empty) {
        Tag closing;
        if (!ReadTag(closing) || !closing.closing || closing.name != name) return Fail(error, "a malformed boolean");
      }
      out = PlatformValue::Bool(name == "true");
      return true;
    }
    std::string text;
    if (!tag.empty && !ReadText(name, text)) return Fail(error, "an unterminated element");
    if (name == "string") {
      out = PlatformValue::String(text);
    } else if (name == "integer") {
      char* end = nullptr;
      const long long value = std::strtoll(text.c_str(), &end, 10);
      // The number must use up the whole text: "12" passes, "12a" and "12 " do not. strtoll clamps
      // a value outside its range to the nearest limit, and that is not reported as an error.
      if (text.empty() || *end != '\0') return Fail(error, "a malformed <integer>");
      out = PlatformValue::Integer(value);
    } else if (name == "real") {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0') return Fail(error, "a malformed <real>");
      out = PlatformValue::Double(value);
    } else if (name == "date") {
      std::tm tm = {};
      const char* rest = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
      if (!rest || *rest != '\0') return Fail(error, "a malformed <date>");
      // timegm reads the fields as UTC, matching the Z in the text, so the machine's time zone has
      // no effect.
      out = PlatformValue::Date(double(timegm(&tm)));
    } else if (name == "data") {
      std::vector<uint8_t> bytes;
      if (!DecodeBase64(text, bytes)) return Fail(error, "a malformed <data>");
      out = PlatformValue::Data(std::move(bytes));
    } else {
      return Fail(error, "an unknown property-list element");
    }
    return true;
  }

  const std::string& m_Text;
  size_t m_Pos = 0;
};

bool IsTrue(const PlatformValue* value) {
  return value && value->GetKind() == PlatformValue::kNumber && value->GetBool();
}

}  // namespace

bool ParseJSONPlatformValue(const std::string& json, PlatformValue& out, std::string& error) {
  const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded()) {
    error = "not JSON";
    return false;
  }
  PlatformValue value;
  if (!FromJSON(document, value, 0)) {
    error = "nested too deep";
    return false;
  }
  out = std::move(value);
  return true;
}

bool LoadBundleInfo(const std::string& dataFolder, std::string& error) {
  const std::string path = dataFolder + "/" + kBundleInfoFileName;
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // a bundle without information keys
  std::stringstream text;
  text << in.rdbuf();
  PlatformValue info;
  if (!ParseJSONPlatformValue(text.str(), info, error) || info.GetKind() != PlatformValue::kDictionary) {
    error = path + ": " + (error.empty() ? "not a JSON object" : error);
    return false;
  }
  Bundle::Main().info = std::move(info);
  // The storyboard name and the application record may hold answers from the old dictionary.
  ResetBundleInformationCaches();
  return true;
}

const char* QueryDocumentsDirectory() {
  BundleCaches& caches = Caches();
  if (!caches.documentsRead) {
    caches.documents = EngineGetDocumentsDirectory();
    caches.documentsRead = true;
  }
  return caches.documents.c_str();
}

const char* QueryLibraryDirectory() {
  BundleCaches& caches = Caches();
  if (!caches.libraryRead) {
    const std::string documents = EngineGetDocumentsDirectory();
    // Without a documents folder the answer is empty and not the root path /Library.
    caches.library = documents.empty() ? std::string() : documents + "/Library";
    caches.libraryRead = true;
  }
  return caches.library.c_str();
}

CoreString GetBundleIdentifier(ApplicationInfoRecord& record) {
  // An empty field means not read yet, so a bundle without this key is looked up again on each
  // call. The record is filled in place and its value returned.
  if (record.m_BundleIdentifier.empty()) record.m_BundleIdentifier = CoreString(InfoText("CFBundleIdentifier").c_str());
  return record.m_BundleIdentifier;
}

CoreString GetBundleVersion(ApplicationInfoRecord& record) {
  if (record.m_BundleVersion.empty()) {
    std::string version = InfoText("CFBundleVersion");
    if (version.empty()) version = InfoText("CFBundleShortVersionString");
    record.m_BundleVersion = CoreString(version.c_str());
  }
  return record.m_BundleVersion;
}

const char* GetLaunchStoryboardName() {
  BundleCaches& caches = Caches();
  if (!caches.storyboardLookedUp) {
    const PlatformValue* value = Bundle::Main().info.Find("UILaunchStoryboardName");
    caches.hasStoryboard = value && value->GetKind() == PlatformValue::kString;
    // The returned pointer belongs to this copy and not to the dictionary; it holds until a lookup
    // after a reset assigns the text again.
    if (caches.hasStoryboard) caches.storyboard = value->GetString();
    caches.storyboardLookedUp = true;
  }
  return caches.hasStoryboard ? caches.storyboard.c_str() : nullptr;
}

void ResetBundleInformationCaches() {
  // Clearing the flags is enough, as the next query fills the values anew. The documents and
  // library folders stay cached, because they do not come from the bundle dictionary. The whole
  // application record goes back to its defaults.
  Caches().storyboardLookedUp = false;
  Caches().installModeDetermined = false;
  ApplicationInfoRecord& record = GetApplicationInfoRecord();
  record = ApplicationInfoRecord();
}

std::string GetProvisioningProfilePath() {
  const std::string path = std::string(Bundle::Main().path) + "/embedded.mobileprovision";
  std::error_code failed;
  return std::filesystem::is_regular_file(path, failed) ? path : std::string();
}

bool ReadProvisioningProfile(const std::string& path, std::string& text) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

bool ExtractProvisioningPlist(const std::string& text, std::string& plist) {
  // The profile carries the list in the middle of other bytes, which are skipped on both sides.
  // The start is searched without its '>' because the tag may have attributes, and the end from
  // there on, so a stray closing tag before it is ignored.
  const size_t start = text.find("<plist");
  if (start == std::string::npos) return false;
  const size_t end = text.find("</plist>", start);
  if (end == std::string::npos) return false;
  plist = text.substr(start, end - start) + "</plist>";
  return true;
}

bool ParsePropertyList(const std::string& xml, PlatformValue& out, std::string& error) {
  PlatformValue value;
  error.clear();
  if (!PlistReader(xml).Read(value, error)) return false;
  out = std::move(value);
  return true;
}

bool LoadProvisioningPlist(const std::string& path, PlatformValue& out) {
  std::string text, plist, error;
  if (!ReadProvisioningProfile(path, text) || !ExtractProvisioningPlist(text, plist)) return false;
  return ParsePropertyList(plist, out, error) && out.GetKind() == PlatformValue::kDictionary;
}

// The order of the tests decides: an empty dictionary gives 1 at once, and ProvisionsAllDevices
// wins over any device list. With one listed device the result is 2 if get-task-allow is true and
// 3 if it is false or missing; an empty list falls through to 1.
int32_t InstallModeFromProvisioning(const PlatformValue* dictionary) {
  if (!dictionary || dictionary->GetKind() != PlatformValue::kDictionary) return 0;
  if (dictionary->Count() == 0) return 1;
  if (IsTrue(dictionary->Find("ProvisionsAllDevices"))) return 4;
  const PlatformValue* devices = dictionary->Find("ProvisionedDevices");
  if (devices && devices->Count() > 0) {
    const PlatformValue* entitlements = dictionary->Find("Entitlements");
    const bool taskAllow = entitlements && entitlements->GetKind() == PlatformValue::kDictionary &&
                           IsTrue(entitlements->Find("get-task-allow"));
    return taskAllow ? 2 : 3;
  }
  return 1;
}

int32_t GetInstallMode(ApplicationInfoRecord& record) {
  // A mode found before is kept in the record. 0 can mean either no profile or not determined yet,
  // so the flag in the cache tells the two apart and spares reading the file again.
  if (record.m_InstallMode != 0) return record.m_InstallMode;
  BundleCaches& caches = Caches();
  if (caches.installModeDetermined) return 0;  // a mode of 0 is determined once
  caches.installModeDetermined = true;
  PlatformValue dictionary;
  if (LoadProvisioningPlist(GetProvisioningProfilePath(), dictionary))
    record.m_InstallMode = InstallModeFromProvisioning(&dictionary);
  return record.m_InstallMode;
}
