// Sections: helpers: status, bodies, credentials and forms; redaction and the configuration record;
// the server configuration and the update prompt; posts and account checks; the web API.

#include "Game/Screens/WebRequestRunner.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <utility>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/WaitingIndicator.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Services/GameSettings.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Services/PlayerAccount.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {

// --- helpers: status, bodies, credentials and forms ----------------------------------------------

namespace {
namespace VE = VeltoEngine;
namespace web = game_content::web;
namespace forms = game_content::forms;
namespace record = game_content::server_configuration_record;
using TextCallback = System::ActionOf<ManagedString*>;
using StringMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>;

// Reply bodies beyond this are not read: the web API's replies are a few hundred bytes.
constexpr int32_t kMaxWebReplyBytes = 64 * 1024;
// The platform value for which the configuration request sends the editor's channel in place of
// the one in the settings.
constexpr int32_t kEditorPlatform = 0;

ManagedString* WebText(const char* text) { return MakeManagedString(text); }
// Null becomes an empty string, so callers can parse or compare without a check of their own; an
// empty string then fails JSON parsing like any other unreadable text.
std::string Utf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }
bool IsEmptyText(ManagedString* text) { return !text || text->GetLength() == 0; }

ManagedString* NetworkErrorText() { return Tarq::Localization::Get(WebText(web::kNetworkErrorKey)); }

/// The status header's value of a finished request, or none without one.
ManagedString* StatusOf(VE::WWW* request) {
  ManagedString* value = nullptr;
  // A request that failed before any reply has no header text, so the dictionary is not asked for.
  // CompletePost reads the resulting null as a network error.
  if (!request->get_responseHeadersString()) return nullptr;
  return request->GetResponseHeaders()->TryGetValue(WebText(web::kStatusHeader), value) ? value : nullptr;
}

/// The body of a finished request; an oversized one is logged and read as none.
ManagedString* BoundedBody(VE::WWW* request) {
  // The size is tested on the raw bytes, before they are turned into text. A body of exactly 65536
  // bytes still passes. Callers drop the status along with a null body, so an oversized reply ends
  // as a network error even if its status reported success.
  ManagedArrayOf<uint8_t>* bytes = request->get_bytes();
  if (bytes && bytes->Length() > kMaxWebReplyBytes) {
    VE::Debug::LogError(ManagedStrings::FormatValues("web reply of {0} bytes dropped", bytes->Length()));
    return nullptr;
  }
  return request->GetText();
}

// Errors and bodies have separate switches on the runner, and both go through RedactForLog, since
// either may carry credentials.
void LogReply(WebRequestRunner* runner, VE::WWW* request, ManagedString* body) {
  if (runner->logErrors && request->get_error()) VE::Debug::Log(WebRequestRunner::RedactForLog(request->get_error()));
  if (runner->logResponses && body) VE::Debug::Log(WebRequestRunner::RedactForLog(body));
}

constexpr const char* kRedacted = "[redacted]";

// The one list of secret names, used for JSON members and for form-encoded pairs alike. The match
// is exact and case-sensitive, so a secret sent or received under a new name has to be added here
// to be masked in the log.
bool IsCredentialKey(const std::string& key) {
  namespace forms = game_content::forms;
  static const char* const kKeys[] = {game_content::account_record::kAccountText2,
                                      game_content::account_record::kAccountText5,
                                      forms::login::kPasswordField,
                                      forms::reset_by_phone::kCodeField,
                                      forms::reset_by_email::kCodeField,
                                      forms::change_password::kStoredPasswordField,
                                      forms::change_password::kNewPasswordField};
  for (const char* secret : kKeys)
    if (key == secret) return true;
  return false;
}

// Walks nested objects and arrays in place. A credential member is replaced whole, whatever its
// type, so an object or array under such a key leaves nothing behind. Other plain values are kept
// as they are, because only the key decides.
void RedactJson(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (IsCredentialKey(key))
        member = kRedacted;
      else
        RedactJson(member);
    }
  } else if (value.is_array()) {
    for (auto& item : value) RedactJson(item);
  }
}

// The request type goes in first; it is what tells one web-API request from another, since they
// are all posted to the same address.
VE::WebForm* NewForm(const char* typeField, const char* request) {
  auto* form = RuntimeApi::New<VE::WebForm>();
  form->AddField(WebText(typeField), WebText(request));
  return form;
}

// Null is sent as an empty text, so the field is present in the form even when the value is not
// known.
void AddText(VE::WebForm* form, const char* field, ManagedString* value) {
  form->AddField(WebText(field), value ? value : WebText(""));
}

// A web-API form: its request type, then its fields in order (an absent value as an empty text),
// posted by the scene's runner.
VE::Coroutine* PostForm(const char* typeField, const char* request,
                        std::initializer_list<std::pair<const char*, ManagedString*>> fields, TextCallback* success,
                        TextCallback* failure, StringMap* headers = nullptr) {
  VE::WebForm* form = NewForm(typeField, request);
  for (const auto& [field, value] : fields) AddText(form, field, value);
  // Without extra headers the plain path is enough. With them the coroutine is started here, with
  // the same test for a missing runner as in StartPost: a null result means nothing was posted and
  // neither callback will run.
  if (!headers) return WebRequestRunner::StartPost(form, success, failure);
  WebRequestRunner* runner = WebRequestRunner::GetInstance();
  if (!runner) {
    VE::Debug::LogError(WebText("no web-request runner in the scene"));
    return nullptr;
  }
  return runner->StartCoroutineEnumerator(runner->PostRoutineWithHeaders(form, headers, success, failure, 1, nullptr));
}

// The signed-in account's session token in the web API's credential header: a change made in
// the account's name (binding a contact to it) carries it.
StringMap* SessionHeaders() {
  // The header's value is the scheme, one space and the token. A new dictionary is built for each
  // request.
  auto* headers = RuntimeApi::New<StringMap>();
  headers->set_Item(
      WebText(web::kCredentialHeader),
      ManagedStrings::Concat(WebText(web::kCredentialScheme),
                             ManagedStrings::Concat(WebText(" "), PlayerAccount::GetInstance()->Credential())));
  return headers;
}

// The session header when the player is signed in to an account (else none): the servers count a
// signed-in device's codes and passwords apart, so that nobody else's wrong ones lock it out.
StringMap* SignedInHeaders() {
  // An empty token counts as signed out, and the null returned then sends PostForm down its path
  // without headers. The bind requests call SessionHeaders directly instead, because they change
  // the account itself.
  ManagedString* token = PlayerAccount::GetInstance()->accountText5;
  return token && token->GetLength() > 0 ? SessionHeaders() : nullptr;
}

ManagedString* DeviceIdentifier() { return VE::SystemInfo::get_deviceUniqueIdentifier(); }
}  // namespace

// --- redaction and the configuration record ------------------------------------------------------

std::string WebRequestRunner::RedactForLog(const std::string& text) {
  // The last argument turns exceptions off, so text that is not JSON gives a discarded value and
  // falls through to the form-encoded scan.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  // A bare number or string also parses as JSON but has no keys to check, so only objects and
  // arrays take this branch. The log then shows the JSON written out afresh, not the original
  // spacing.
  if (!json.is_discarded() && (json.is_object() || json.is_array())) {
    RedactJson(json);
    return json.dump();
  }
  // Form-encoded pairs: a credential key at the start or after '&', '?', ';' or a space has
  // its value up to the next separator replaced.
  std::string out;
  // Everything before this index has already been copied or masked. With k as a credential key,
  // "?k=abc&n=5" has its first '=' at 2 and the value ending at 6, which gives "?k=[redacted]";
  // the scan goes on at 6 and copies "&n=5" unchanged.
  size_t at = 0;
  while (at < text.size()) {
    const size_t equals = text.find('=', at);
    if (equals == std::string::npos) break;
    size_t keyStart = equals;
    while (keyStart > at && std::string("&?; \n").find(text[keyStart - 1]) == std::string::npos) --keyStart;
    // The value runs to the next separator and not to the next '=', so in "k=ab==" the trailing
    // signs belong to the value and are masked with it.
    size_t valueEnd = equals + 1;
    while (valueEnd < text.size() && std::string("&; \n").find(text[valueEnd]) == std::string::npos) ++valueEnd;
    out.append(text, at, equals + 1 - at);
    if (IsCredentialKey(text.substr(keyStart, equals - keyStart)))
      out += kRedacted;
    else
      out.append(text, equals + 1, valueEnd - equals - 1);
    // The separator stays for the next round, where it is copied and marks the start of the next
    // key. The index moves past at least the '=', so the loop ends.
    at = valueEnd;
  }
  // Copies what follows the last pair, or the whole text if it holds no '='.
  out.append(text, at, std::string::npos);
  return out;
}

ManagedString* WebRequestRunner::RedactForLog(ManagedString* text) {
  return text ? MakeManagedString(RedactForLog(Utf8(text)).c_str()) : nullptr;
}

// Returns null for a missing body, for text that is not a JSON object and for a known member of
// the wrong type. A missing member is no error: its field is left unset, and the callers decide
// which ones they need.
ServerConfigurationRecord* ServerConfigurationRecord::Parse(ManagedString* body) {
  if (!body) return nullptr;
  const nlohmann::json json = nlohmann::json::parse(Utf8(body), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return nullptr;
  auto* parsed = RuntimeApi::New<ServerConfigurationRecord>();
  struct Member {
    const char* key;
    ManagedString** field;
  } members[] = {{record::kStatus, &parsed->status},
                 {record::kMessage, &parsed->message},
                 {record::kWebApiUrl, &parsed->webApiUrl},
                 {record::kGameServerUrl, &parsed->gameServerUrl},
                 {record::kThirdUrl, &parsed->thirdUrl}};
  for (const Member& member : members) {
    const auto found = json.find(member.key);
    if (found == json.end()) continue;
    // One member that is not a string, a JSON null included, rejects the whole record, so a
    // half-read configuration is not handed on.
    if (!found->is_string()) return nullptr;
    *member.field = MakeManagedString(found->get<std::string>());
  }
  return parsed;
}

// --- the server configuration and the update prompt ----------------------------------------------

void WebRequestRunner::Ctor() {
  configurationUrl = WebText(web::kConfigurationUrl);
  // The addresses start out empty, which is how PostRoutineWithHeadersBody recognises that no
  // server configuration has been applied yet.
  webApiUrl = WebText("");
  gameServerUrl = WebText("");
  thirdUrl = WebText("");
}

WebRequestRunner* WebRequestRunner::GetInstance() {
  // The cached runner may have been destroyed with its scene, so its presence is tested on each
  // call and the scene is searched again when needed. The result is null if the scene holds none.
  if (!VE::Present(s_Instance)) s_Instance = VE::Object::FindObjectOfTypeGeneric<WebRequestRunner>();
  return VE::Present(s_Instance) ? s_Instance : nullptr;
}

// An empty address passes, because the configuration may leave one out; a caller that needs an
// address has to test for that itself. The scheme must be given in lower case, since only the
// address is lowered for the comparison.
bool WebRequestRunner::IsAddressOfScheme(ManagedString* url, ManagedString* scheme) {
  if (IsEmptyText(url)) return true;
  const std::string text = Utf8(url);
  const std::string prefix = Utf8(scheme) + "://";
  if (text.size() <= prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (char(std::tolower(static_cast<unsigned char>(text[i]))) != prefix[i]) return false;
  return true;
}

// Compares dotted versions number by number, not as text: "1.10" is newer than "1.9", because 10
// is greater than 9 in the second place. Equal versions, and two missing ones, give false.
bool WebRequestRunner::IsNewerVersion(ManagedString* candidate, ManagedString* own) {
  const std::string a = Utf8(candidate), b = Utf8(own);
  size_t i = 0, j = 0;
  // Runs until both texts are used up. The shorter one supplies 0 for its missing places, so "1.2"
  // and "1.2.0" are equal and "1.2.1" is newer than "1.2".
  while (i < a.size() || j < b.size()) {
    long x = 0, y = 0;
    while (i < a.size() && a[i] != '.')
      x = x * 10 + (std::isdigit(static_cast<unsigned char>(a[i])) ? a[i] - '0' : 0), ++i;
    while (j < b.size() && b[j] != '.')
      y = y * 10 + (std::isdigit(static_cast<unsigned char>(b[j])) ? b[j] - '0' : 0), ++j;
    // The first differing place decides, and later places are not looked at.
    if (x != y) return x > y;
    // Steps over the dot, if the text has not already ended.
    if (i < a.size()) ++i;
    if (j < b.size()) ++j;
    if (x > 100000000 || y > 100000000) return false;  // not a version this game writes
  }
  return false;
}

CoroutineBody WebRequestRunner::PostRoutineBody(VE::WebForm* form, TextCallback* success, TextCallback* failure,
                                                int32_t showWaiting, ManagedString* url) {
  return PostRoutineWithHeadersBody(form, nullptr, success, failure, showWaiting, url);
}

CoroutineBody WebRequestRunner::PostRoutineWithHeadersBody(VE::WebForm* form, StringMap* headers, TextCallback* success,
                                                           TextCallback* failure, int32_t showWaiting,
                                                           ManagedString* url) {
  // The indicator is counted, so each showing needs exactly one hiding. Both ways out of this
  // routine hide it before a callback runs, and a further exit would have to do the same.
  if (showWaiting) WaitingIndicator::ShowCounted(WaitingIndicator::DefaultText());
  // An explicit address wins; otherwise the one from the server configuration is used. It is read
  // when the routine runs, not when the form was built.
  ManagedString* target = url ? url : webApiUrl;
  if (IsEmptyText(target)) {
    // Nothing to post to before the server configuration gave the address.
    if (showWaiting) WaitingIndicator::HideCounted();
    // With neither status nor body this reports the network error through the failure callback, so
    // the caller still gets an answer.
    CompletePost(nullptr, nullptr, success, failure);
    co_return;
  }
  StringMap* sent = form->Headers();
  // Added after the form's own headers, so a header of the same name from the caller replaces the
  // form's.
  if (headers) headers->ForEach([sent](ManagedString* name, ManagedString* value) { sent->set_Item(name, value); });
  auto* request = RuntimeApi::New<VE::WWW>(target, form->Body(), sent);
  // The routine is suspended here until the request has finished; status and body may be read only
  // after it.
  co_yield request;
  if (showWaiting) WaitingIndicator::HideCounted();
  ManagedString* body = BoundedBody(request);
  LogReply(this, request, body);
  // The status counts only together with a readable body, so a success callback is not given a
  // null body from here.
  CompletePost(body ? StatusOf(request) : nullptr, body, success, failure);
  request->Dispose();
}

// Sorts a finished post into three outcomes. Without a status the failure callback gets the
// localised network error, with the success text the success callback gets the body, and with any
// other status the failure callback gets the body. Failure handlers thus receive either a text for
// the player or the server's raw reply. Either callback may be null.
void WebRequestRunner::CompletePost(ManagedString* status, ManagedString* body, TextCallback* success,
                                    TextCallback* failure) {
  if (!status) {
    if (failure) failure->Invoke(NetworkErrorText());
    return;
  }
  // The status line is the success text exactly; any other value is the web API's refusal.
  if (ManagedStrings::EqualsUTF8(status, web::kSuccessText)) {
    if (success) success->Invoke(body);
  } else if (failure) {
    failure->Invoke(body);
  }
}

// Fetches the addresses that the other posts depend on, so it has to finish before they can reach
// the web API. The callback runs only once a configuration has been accepted.
CoroutineBody WebRequestRunner::ServerConfigurationRoutineBody(System::Action* callback) {
  WaitingIndicator::ShowCounted(WaitingIndicator::DefaultText());
  GameSettings* settings = GameSettings::GetInstance();
  auto* form = RuntimeApi::New<VE::WebForm>();
  namespace fields = forms::server_configuration;
  const bool editor = VE::Application::get_platform() == kEditorPlatform;
  // Settings may be absent from the scene; their fields are then sent empty and the request still
  // goes out.
  AddText(form, fields::kAppIdField, VE::Present(settings) ? settings->appServerId : nullptr);
  AddText(
      form, fields::kChannelField,
      editor ? WebText(game_content::channels::kEditor) : (VE::Present(settings) ? settings->channelName : nullptr));
  AddText(form, fields::kVersionField, VE::Present(settings) ? settings->appVersion : nullptr);
  AddText(form, fields::kLanguageField, VE::Present(settings) ? settings->GetLanguageParameter() : nullptr);
  AddText(form, fields::kDeviceField, DeviceIdentifier());
  // This goes to configurationUrl, set in Ctor, and not to webApiUrl, which is one of the values
  // being fetched.
  auto* request = RuntimeApi::New<VE::WWW>(configurationUrl, form);
  co_yield request;
  WaitingIndicator::HideCounted();
  ManagedString* body = BoundedBody(request);
  LogReply(this, request, body);
  CompleteServerConfiguration(body ? StatusOf(request) : nullptr, body, callback);
  request->Dispose();
}

// Returns true, and invokes the callback, only when the reply was readable, reported success and
// had its addresses accepted. Two statuses are involved: the header's says whether the request was
// served, and the record's own says whether the server grants a configuration. An update status
// goes to HandleUpdateReply, and any other or missing one shows the network error.
bool WebRequestRunner::CompleteServerConfiguration(ManagedString* status, ManagedString* body,
                                                   System::Action* callback) {
  if (status && ManagedStrings::EqualsUTF8(status, web::kSuccessText)) {
    ServerConfigurationRecord* reply = ServerConfigurationRecord::Parse(body);
    // A record without its own status is treated as unreadable, because the test below needs one.
    // The body is logged in redacted form.
    if (!reply || !reply->status) {
      VE::Debug::LogError(ManagedStrings::Concat(WebText("server configuration reply unreadable: "),
                                                 body ? RedactForLog(body) : WebText("")));
      return false;
    }
    // Here the server answered but declined, so its own message is shown to the player.
    if (!ManagedStrings::EqualsUTF8(reply->status, web::kSuccessCode)) {
      MessageBox::ShowMessageBox(reply->message ? reply->message : WebText(""), nullptr, nullptr);
      return false;
    }
    // This comes before the callback, so that code started by it already finds the new addresses
    // in place.
    if (!ApplyServerConfiguration(reply)) {
      VE::Debug::LogError(
          ManagedStrings::Concat(WebText("server configuration reply with a refused address: "), RedactForLog(body)));
      return false;
    }
    if (callback) callback->Invoke();
    return true;
  }
  if (status && ManagedStrings::EqualsUTF8(status, web::kUpdateRequiredText)) {
    HandleUpdateReply(body);
    return false;
  }
  MessageBox::ShowMessageBox(NetworkErrorText(), nullptr, nullptr);
  return false;
}

// All three addresses are checked before the first one is stored, so a refused reply leaves the
// runner's present addresses untouched. The game server address has to be a wss one, the other two
// https; each may be left out.
bool WebRequestRunner::ApplyServerConfiguration(ServerConfigurationRecord* reply) {
  ManagedString* https = WebText("https");
  if (!IsAddressOfScheme(reply->webApiUrl, https) || !IsAddressOfScheme(reply->gameServerUrl, WebText("wss")) ||
      !IsAddressOfScheme(reply->thirdUrl, https))
    return false;
  auto store = [this](ManagedString*& field, ManagedString* value) {
    // With keepConfiguredUrls set, an address that is already filled in stays and only empty ones
    // are taken from the reply.
    if (keepConfiguredUrls && !IsEmptyText(field)) return;
    // An absent address is stored as an empty text and not as null, the same state that Ctor sets
    // up. Without keepConfiguredUrls this also clears an earlier address.
    field = value ? value : WebText("");
  };
  store(webApiUrl, reply->webApiUrl);
  store(gameServerUrl, reply->gameServerUrl);
  store(thirdUrl, reply->thirdUrl);
  return true;
}

// Turns the reply to an outdated application into the native update prompt. Version and store
// address are both required; the direct link is optional and used only if it was made for the
// installed version, with the store address as the fallback.
void WebRequestRunner::HandleUpdateReply(ManagedString* body) {
  namespace reply = game_content::update_reply_record;
  namespace texts = game_content::texts;
  namespace keys = game_content::localisation;
  const nlohmann::json json = nlohmann::json::parse(Utf8(body), nullptr, false);
  // A member that is missing or not a string gives null, so both cases are handled alike below.
  auto member = [&json](const char* key) -> ManagedString* {
    const auto found = json.find(key);
    return found != json.end() && found->is_string() ? MakeManagedString(found->get<std::string>()) : nullptr;
  };
  ManagedString* version = json.is_object() ? member(reply::kVersion) : nullptr;
  ManagedString* storeUrl = json.is_object() ? member(reply::kStore) : nullptr;
  if (!version || !storeUrl) {
    // The body is the server's, not a text for the player: it goes to the log only.
    VE::Debug::LogError(
        ManagedStrings::Concat(WebText(texts::kUpdateParseErrorPrefix), body ? RedactForLog(body) : WebText("")));
    MessageBox::ShowMessageBox(Tarq::Localization::Get(WebText(keys::kErrorGeneric)), nullptr, nullptr);
    return;
  }
  ManagedString* link = json.contains(reply::kLink) ? member(reply::kLink) : WebText("");
  if (!link) link = WebText("");
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
  (*arguments)[0] = version;
  ManagedString* message = Tarq::Localization::Format(WebText(keys::kUpdateMessage), arguments);
  VE::Debug::Log(ManagedStrings::Concat(WebText(texts::kUpdateLogPrefix), RedactForLog(body)));
  GameSettings* settings = GameSettings::GetInstance();
  ManagedString* ownVersion =
      VE::Present(settings) && settings->appVersion ? settings->appVersion : WebText(texts::kDefaultAppVersion);
  // The marker is the piece of text a link must contain to fit this installation, with the
  // application's own version put in place of "{}". The format has to contain "{}", since replace
  // throws when find does not locate it.
  std::string marker = texts::kUpdateMarkerFormat;
  marker.replace(marker.find("{}"), 2, Utf8(ownVersion));
  // A link without the marker, for example one meant for another installed version, is replaced by
  // the store address.
  if (Utf8(link).find(marker) == std::string::npos) link = storeUrl;
  // The prompt compares the reply's version with the application's own and shows only for a newer one.
  MobileNativeBridge::ShowUpdatePrompt(Tarq::Localization::Get(WebText(keys::kUpdateTitle)), message,
                                       Tarq::Localization::Get(WebText(keys::kUpdateNow)),
                                       Tarq::Localization::Get(WebText(keys::kUpdateLater)), version, link);
}

// --- posts and account checks --------------------------------------------------------------------

VE::Coroutine* WebRequestRunner::StartPost(VE::WebForm* form, TextCallback* success, TextCallback* failure) {
  // Posts to the configured web API address with the waiting indicator shown: the 1 turns the
  // indicator on, and the null address selects webApiUrl. Without a runner the result is null and
  // neither callback runs.
  WebRequestRunner* runner = GetInstance();
  if (!runner) {
    VE::Debug::LogError(WebText("no web-request runner in the scene"));
    return nullptr;
  }
  return runner->StartCoroutineEnumerator(runner->PostRoutine(form, success, failure, 1, nullptr));
}

VE::Coroutine* WebRequestRunner::RequestPhoneCode(ManagedString* identifier, TextCallback* success,
                                                  TextCallback* failure) {
  namespace f = forms::request_phone_code;
  // The device identifier goes with the request even when nobody is signed in; the session header
  // is added only for a signed-in player.
  return PostForm(f::kTypeField, f::kRequest, {{f::kPhoneField, identifier}, {f::kDeviceField, DeviceIdentifier()}},
                  success, failure, SignedInHeaders());
}

VE::Coroutine* WebRequestRunner::RequestEmailCode(ManagedString* identifier, TextCallback* success,
                                                  TextCallback* failure) {
  namespace f = forms::request_email_code;
  return PostForm(f::kTypeField, f::kRequest, {{f::kEmailField, identifier}, {f::kDeviceField, DeviceIdentifier()}},
                  success, failure, SignedInHeaders());
}

VE::Coroutine* WebRequestRunner::CheckPhone(ManagedString* identifier, TextCallback* success, TextCallback* failure) {
  namespace f = forms::check_phone;
  // The check carries the phone number alone, with no device identifier and no session header.
  return PostForm(f::kTypeField, f::kRequest, {{f::kPhoneField, identifier}}, success, failure);
}

VE::Coroutine* WebRequestRunner::CheckEmail(ManagedString* identifier, TextCallback* success, TextCallback* failure) {
  namespace f = forms::check_email;
  return PostForm(f::kTypeField, f::kRequest, {{f::kEmailField, identifier}}, success, failure);
}

VE::Coroutine* WebRequestRunner::LoginWithIdentifier(ManagedString* identifier, ManagedString* password,
                                                     TextCallback* success, TextCallback* failure) {
  namespace f = forms::login;
  // Login sends no session header, as the session is what it is meant to obtain. The device
  // identifier travels in a field of its own for this form.
  return PostForm(f::kTypeField, f::kRequest,
                  {{f::kAccountNameField, identifier},
                   {f::kPasswordField, GameHelpers::PassThroughText(password)},
                   {f::kLoginDeviceField, DeviceIdentifier()}},
                  success, failure);
}

VE::Coroutine* WebRequestRunner::BindPhone(ManagedString* identifier, ManagedString* code, ManagedString* password,
                                           TextCallback* success, TextCallback* failure) {
  namespace f = forms::bind_phone;
  // Binding changes the signed-in account, so the form names the account id and the session header
  // is sent unconditionally, unlike in the code requests. The code is the one the player received
  // through RequestPhoneCode.
  return PostForm(f::kTypeField, f::kRequest,
                  {{f::kAccountIdField, PlayerAccount::GetInstance()->AccountId()},
                   {f::kPhoneField, identifier},
                   {f::kPhoneCodeField, code},
                   {f::kPasswordField, GameHelpers::PassThroughText(password)}},
                  success, failure, SessionHeaders());
}

VE::Coroutine* WebRequestRunner::BindEmail(ManagedString* identifier, ManagedString* code, ManagedString* password,
                                           TextCallback* success, TextCallback* failure) {
  namespace f = forms::bind_email;
  // The email counterpart of BindPhone, with the same account id and session header but its own
  // field names.
  return PostForm(f::kTypeField, f::kRequest,
                  {{f::kAccountIdField, PlayerAccount::GetInstance()->AccountId()},
                   {f::kEmailField, identifier},
                   {f::kPasswordField, GameHelpers::PassThroughText(password)},
                   {f::kEmailCodeField, code}},
                  success, failure, SessionHeaders());
}

VE::Coroutine* WebRequestRunner::RegisterWithPhone(ManagedString* identifier, ManagedString* code,
                                                   ManagedString* password, TextCallback* success,
                                                   TextCallback* failure) {
  namespace f = forms::register_by_phone;
  // Registration names no account id, and it adds the session header only if the player happens to
  // be signed in. The device identifier uses the registration field, not the one used at login.
  return PostForm(f::kTypeField, f::kRequest,
                  {{f::kPhoneField, identifier},
                   {f::kPasswordField, GameHelpers::PassThroughText(password)},
                   {f::kPhoneCodeField, code},
                   {f::kRegistrationDeviceField, DeviceIdentifier()}},
                  success, failure, SignedInHeaders());
}

VE::Coroutine* WebRequestRunner::RegisterWithEmail(ManagedString* identifier, ManagedString* code,
                                                   ManagedString* password, TextCallback* success,
                                                   TextCallback* failure) {
  namespace f = forms::register_by_email;
  // Works as RegisterWithPhone does, with the email address and its code in their place.
  return PostForm(f::kTypeField, f::kRequest,
                  {{f::kEmailField, identifier},
                   {f::kPasswordField, GameHelpers::PassThroughText(password)},
                   {f::kEmailCodeField, code},
                   {f::kRegistrationDeviceField, DeviceIdentifier()}},
                  success, failure, SignedInHeaders());
}

// --- the web API ---------------------------------------------------------------------------------

VE::Coroutine* WebApi::RequestServerConfiguration(System::Action* callback) {
  // Starts the configuration request on the scene's runner. Without a runner it logs, returns null
  // and does not invoke the callback, so a caller that waits for the callback has to check the
  // result.
  WebRequestRunner* runner = WebRequestRunner::GetInstance();
  if (!runner) {
    VE::Debug::LogError(WebText("no web-request runner in the scene"));
    return nullptr;
  }
  return runner->StartCoroutineEnumerator(runner->ServerConfigurationRoutine(callback));
}

VE::Coroutine* WebApi::PostDeviceRequestA(ManagedString* account, ManagedString* newPassword, ManagedString* code,
                                          TextCallback* success, TextCallback* error) {
  namespace f = forms::reset_by_phone;
  // Resets a password by phone: the code takes the place of the old password, so this works for a
  // player who is not signed in, and the session header is then left out.
  return PostForm(f::kTypeField, f::kRequest,
                  {{f::kAccountField, account},
                   {f::kPasswordField, GameHelpers::PassThroughText(newPassword)},
                   {f::kCodeField, code},
                   {f::kDeviceField, DeviceIdentifier()}},
                  success, error, SignedInHeaders());
}

VE::Coroutine* WebApi::PostDeviceRequestB(ManagedString* account, ManagedString* newPassword, ManagedString* code,
                                          TextCallback* success, TextCallback* error) {
  namespace f = forms::reset_by_email;
  // The same reset by email, under that form's own request type and field names.
  return PostForm(f::kTypeField, f::kRequest,
                  {{f::kAccountField, account},
                   {f::kPasswordField, GameHelpers::PassThroughText(newPassword)},
                   {f::kCodeField, code},
                   {f::kDeviceField, DeviceIdentifier()}},
                  success, error, SignedInHeaders());
}

VE::Coroutine* WebApi::PostAccountRequest(ManagedString* newPassword, TextCallback* success, TextCallback* error) {
  namespace f = forms::change_password;
  // Changes the password of the current account. The old password is not asked for here but taken
  // from the saved account data and sent beside the new one, so that saved value has to be current
  // when this is called.
  return PostForm(f::kTypeField, f::kRequest,
                  {{f::kPlayerField, PlayerAccount::GetInstance()->AccountId()},
                   {f::kStoredPasswordField, GameHelpers::PassThroughText(PlayerAccount::GetSavedField2())},
                   {f::kNewPasswordField, GameHelpers::PassThroughText(newPassword)}},
                  success, error, SignedInHeaders());
}

void WebApi::OpenStorePage(ManagedString* url) {
  // An empty address is dropped silently, and this has to be tested first, because
  // IsAddressOfScheme accepts an empty text.
  if (IsEmptyText(url)) return;
  // Only https addresses are handed to the native bridge; one of another scheme is logged and not
  // opened.
  if (!WebRequestRunner::IsAddressOfScheme(url, WebText("https"))) {
    VE::Debug::LogError(ManagedStrings::Concat(WebText("store address refused: "), url));
    return;
  }
  MobileNativeBridge::ShowApp(url);
}

}  // namespace Game
