// VeltoEngine.WebTranscoder's and VeltoEngine.WebForm's bodies.
#include "Managed/Engine/WebForm.h"

#include <cstring>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace VeltoEngine {

namespace {

using Bytes = ManagedArrayOf<uint8_t>;

Bytes* AsciiBytes(const char* text) { return System::Text::Encoding::get_ASCII()->GetBytes(MakeManagedString(text)); }

Bytes* NewBytes(const std::vector<uint8_t>& bytes) {
  Bytes* array = Bytes::New(int32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return array;
}

void Append(std::vector<uint8_t>& out, Bytes* bytes) {
  if (bytes && bytes->Length() > 0) out.insert(out.end(), bytes->Data(), bytes->Data() + bytes->Length());
}

}  // namespace

void WebTranscoder::StaticCtor() {
  escapeDigits = AsciiBytes("0123456789ABCDEF");
  percentByte = 0x25;
  spaceByte = 0x2B;
  // Every printable ASCII byte but the letters, the digits and "-._~" (the URL's unreserved
  // characters): what a receiver could read as a delimiter or an escape is always escaped.
  reservedBytes = AsciiBytes("!\"#$%&'()*+,/:;<=>?@[\\]^`{|}");
}

ManagedString* WebTranscoder::UrlEncodeTextBody(ManagedString* text, System::Text::Encoding* encoding) {
  if (!encoding) RuntimeApi::RaiseNullReferenceException();
  Bytes* escaped = UrlEncodeBytes(encoding->GetBytes(text));
  return System::Text::Encoding::get_ASCII()->GetString(escaped);
}

Bytes* WebTranscoder::EncodeBody(Bytes* input, uint8_t escapeChar, uint8_t space, Bytes* forceEscape) {
  if (!input) RuntimeApi::RaiseNullReferenceException();
  Bytes* digits = escapeDigits;
  std::vector<uint8_t> out;
  out.reserve(size_t(input->Length()) * 2);
  for (int32_t i = 0; i < input->Length(); ++i) {
    const uint8_t byte = input->Data()[i];
    if (byte == 0x20) {
      out.push_back(space);
    } else if (byte >= 0x21 && byte <= 0x7E && !ByteArrayContains(forceEscape, byte)) {
      out.push_back(byte);
    } else {
      out.push_back(escapeChar);
      Bytes* hex = Byte2Hex(byte, digits);
      out.push_back(hex->Data()[0]);
      out.push_back(hex->Data()[1]);
    }
  }
  return NewBytes(out);
}

Bytes* WebTranscoder::Byte2HexBody(uint8_t value, Bytes* hexChars) {
  if (!hexChars) RuntimeApi::RaiseNullReferenceException();
  Bytes* pair = Bytes::New(2);
  pair->Data()[0] = (*hexChars)[value >> 4];
  pair->Data()[1] = (*hexChars)[value & 0x0F];
  return pair;
}

bool WebTranscoder::ByteArrayContainsBody(Bytes* array, uint8_t b) {
  if (!array) RuntimeApi::RaiseNullReferenceException();
  for (int32_t i = 0; i < array->Length(); ++i)
    if (array->Data()[i] == b) return true;
  return false;
}

void WebForm::Ctor() {
  nameList = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  valueList = RuntimeApi::New<System::Collections::Generic::List<Bytes*>>();
}

void WebForm::AddFieldEncoded(ManagedString* fieldName, ManagedString* value, System::Text::Encoding* e) {
  if (!e) RuntimeApi::RaiseNullReferenceException();
  Bytes* bytes = e->GetBytes(value);  // a null value raises before anything is kept
  nameList->Add(fieldName);
  valueList->Add(bytes);
}

System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>* WebForm::Headers() {
  auto* headers = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>>();
  headers->set_Item(MakeManagedString("Content-Type"), MakeManagedString("application/x-www-form-urlencoded"));
  return headers;
}

Bytes* WebForm::Body() {
  std::vector<uint8_t> out;
  out.reserve(1024);
  System::Text::Encoding* utf8 = System::Text::Encoding::get_UTF8();
  for (int32_t i = 0; i < valueList->get_Count(); ++i) {
    if (i > 0) out.push_back(0x26);
    Append(out, WebTranscoder::UrlEncodeBytes(utf8->GetBytes(nameList->get_Item(i))));
    out.push_back(0x3D);
    Append(out, WebTranscoder::UrlEncodeBytes(valueList->get_Item(i)));
  }
  return NewBytes(out);
}

}  // namespace VeltoEngine
