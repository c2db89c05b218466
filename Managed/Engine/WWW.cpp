// VeltoEngine.WWW's bodies and internal calls, over the platform's web request.
#include "Managed/Engine/WWW.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Platform/iOS/WWW.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Textures/Texture2D.h"

namespace VeltoEngine {

namespace {

using StringMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>;

std::string Utf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }
ManagedString* Managed(const std::string& text) { return CreateScriptingStringFromUTF8(text.data(), text.size()); }

StringMap* NewHeaderMap() {
  auto* map = RuntimeApi::New<StringMap>(System::StringComparer::get_OrdinalIgnoreCase()->AsEqualityComparer());
  return map;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text, const char* set) {
  const size_t first = text.find_first_not_of(set);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

}  // namespace

void WWW::Ctor(ManagedString* url, WebForm* form) {
  if (!form) RuntimeApi::RaiseNullReferenceException();
  ManagedArrayOf<ManagedString*>* headers = FlattenHeaders(form->Headers());
  InitWWW(url, form->Body(), headers);
}

void WWW::Finalize() { DestroyWWW(false); }

StringMap* WWW::GetResponseHeaders() {
  if (!get_isDone()) RaiseVeltoException("%s", kNotDoneMessage);
  return ParseHeaderText(get_responseHeadersString());
}

ManagedString* WWW::GetText() {
  if (!get_isDone()) RaiseVeltoException("%s", kNotDoneMessage);
  return ResponseTextEncoding()->GetString(get_bytes());
}

ManagedString* WWW::EscapeUrl(ManagedString* s, System::Text::Encoding* e) {
  if (!s || !e) return nullptr;
  if (s->m_Length == 0) return MakeManagedString("");
  return WebTranscoder::UrlEncodeText(s, e);
}

ManagedArrayOf<ManagedString*>* WWW::FlattenHeaders(StringMap* headers) {
  if (!headers) return nullptr;
  auto* flat = ManagedArrayOf<ManagedString*>::New(headers->get_Count() * 2);
  int32_t at = 0;
  headers->ForEach([&](ManagedString* name, ManagedString* value) {
    if (!value) RuntimeApi::RaiseNullReferenceException();
    (*flat)[size_t(at++)] = name;
    (*flat)[size_t(at++)] = value;
  });
  return flat;
}

StringMap* WWW::ParseHeaderText(ManagedString* input) {
  if (!input) RuntimeApi::RaiseArgumentException("input", "The header text is null.");
  StringMap* headers = NewHeaderMap();
  const std::string text = Utf8(input);
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;  // "\r", "\n" and "\r\n" each end a line
    if (at < text.size() && text[at] == '\n') ++at;
    if (first && line.rfind("HTTP/", 0) == 0) {
      headers->set_Item(MakeManagedString("STATUS"), Managed(line));
    } else if (const size_t split = line.find(": "); split != std::string::npos) {
      std::string name = line.substr(0, split);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      headers->set_Item(Managed(name), Managed(line.substr(split + 2)));
    }
    first = false;
  }
  return headers;
}

System::Text::Encoding* WWW::ResponseTextEncoding() {
  ManagedString* type = nullptr;
  if (!GetResponseHeaders()->TryGetValue(MakeManagedString("Content-Type"), type) || !type)
    return System::Text::Encoding::get_UTF8();
  const std::string value = Utf8(type);
  const size_t charset = Lower(value).find("charset");
  if (charset == std::string::npos) return System::Text::Encoding::get_UTF8();
  const size_t equals = value.find('=', charset);
  if (equals == std::string::npos) return System::Text::Encoding::get_UTF8();
  const auto unquote = [](const std::string& text) { return Trim(Trim(Trim(text, " \t\r\n"), "'\""), " \t\r\n"); };
  std::string name = unquote(value.substr(equals + 1));
  // A quoted name followed by a further parameter keeps its closing quote up to the semicolon;
  // what precedes the semicolon is unquoted once more.
  if (const size_t semicolon = name.find(';'); semicolon != std::string::npos)
    name = unquote(name.substr(0, semicolon));
  System::Text::Encoding* encoding = nullptr;
  CatchManaged<System::ArgumentException>([&] { encoding = System::Text::Encoding::GetEncoding(Managed(name)); },
                                          [](System::ArgumentException*) {});
  if (encoding) return encoding;
  Debug::Log(Managed("Unsupported charset '" + name + "' of a web response; the text is read as UTF-8."));
  return System::Text::Encoding::get_UTF8();
}

}  // namespace VeltoEngine

namespace {

using ManagedWWW = VeltoEngine::WWW;

::WWW& Request(ManagedWWW* self) {
  if (!self->nativeRequest) RuntimeApi::RaiseNullReferenceException(ManagedWWW::kDisposedMessage);
  return *self->nativeRequest;
}

void WWW_CUSTOM_InitWWW(ManagedWWW* self, ManagedString* url, ManagedArrayOf<uint8_t>* body,
                        ManagedArrayOf<ManagedString*>* headers) {
  ::WWW::HeaderMap map;
  for (int32_t i = 0; headers && i + 1 < headers->Length(); i += 2)
    map[VeltoEngine::Utf8((*headers)[size_t(i)])] = VeltoEngine::Utf8((*headers)[size_t(i + 1)]);
  const std::string text = VeltoEngine::Utf8(url);
  ::WWW* request = ::WWW::Create(text.c_str(), body ? body->Data() : nullptr, body ? body->Length() : 0, map, true);
  if (self->nativeRequest) self->nativeRequest->Release();
  self->nativeRequest = request;
}

void WWW_CUSTOM_DestroyWWW(ManagedWWW* self, bool cancel) {
  ::WWW* request = self->nativeRequest;
  self->nativeRequest = nullptr;
  if (!request) return;
  if (cancel) request->Cancel();
  request->Release();
}

bool WWW_Get_Custom_PropIsDone(ManagedWWW* self) { return Request(self).IsDone(); }
ManagedString* WWW_Get_Custom_PropError(ManagedWWW* self) {
  const char* error = Request(self).GetError();
  return error ? VeltoEngine::Managed(error) : nullptr;
}
// The body is read only once the transfer is done: until then the transport thread may still
// grow (and move) the buffer, also after a status of 400 or more set the error.
ManagedArrayOf<uint8_t>* WWW_Get_Custom_PropBytes(ManagedWWW* self) {
  ::WWW& request = Request(self);
  if (!request.IsDone()) return ManagedArrayOf<uint8_t>::New(0);
  const size_t size = size_t(request.GetSize());
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(size));
  if (size) std::memcpy(bytes->Data(), request.GetData(), size);
  return bytes;
}
int32_t WWW_Get_Custom_PropBytesDownloaded(ManagedWWW* self) { return int32_t(Request(self).GetSize()); }
// A new texture each call: the downloaded image once the transfer succeeded, else the decoder's
// placeholder image.
ScriptingObjectPtr WWW_CUSTOM_GetTexture(ManagedWWW* self, bool markNonReadable) {
  ::WWW& request = Request(self);
  const bool downloaded = request.IsDone() && !request.GetError();
  auto* texture = static_cast<::Texture2D*>(
      CreateObjectFromClassID(::Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  texture->ResetToDefaults();
  if (downloaded) {
    texture->LoadImageFromMemory(request.GetData(), size_t(request.GetSize()), false, markNonReadable);
  } else {
    texture->LoadImageFromMemory(nullptr, 0, false, markNonReadable);
  }
  texture->OnLoadComplete(kCreatedFromScript);
  return ScriptingWrapperOf(texture);
}
ManagedString* WWW_Get_Custom_PropResponseHeadersString(ManagedWWW* self) {
  return VeltoEngine::Managed(Request(self).GetResponseHeaders());
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.WWW::InitWWW", WWW_CUSTOM_InitWWW);
VELTO_INTERNAL_CALL("VeltoEngine.WWW::DestroyWWW", WWW_CUSTOM_DestroyWWW);
VELTO_INTERNAL_CALL("VeltoEngine.WWW::get_isDone", WWW_Get_Custom_PropIsDone);
VELTO_INTERNAL_CALL("VeltoEngine.WWW::get_error", WWW_Get_Custom_PropError);
VELTO_INTERNAL_CALL("VeltoEngine.WWW::get_bytes", WWW_Get_Custom_PropBytes);
VELTO_INTERNAL_CALL("VeltoEngine.WWW::get_bytesDownloaded", WWW_Get_Custom_PropBytesDownloaded);
VELTO_INTERNAL_CALL("VeltoEngine.WWW::GetTexture", WWW_CUSTOM_GetTexture);
VELTO_INTERNAL_CALL("VeltoEngine.WWW::get_responseHeadersString", WWW_Get_Custom_PropResponseHeadersString);
