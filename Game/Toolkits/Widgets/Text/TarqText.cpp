#include "Game/Toolkits/Widgets/Text/TarqText.h"

namespace Tarq {
namespace VE = VeltoEngine;

VE::Color TarqText::ParseRgbHex(ManagedString* text, int32_t index) {
  if (!text) RuntimeApi::RaiseNullReferenceException();
  if (index < 0 || index + 6 > text->GetLength()) RuntimeApi::RaiseIndexOutOfRangeException();
  const char16_t* chars = text->GetChars() + index;
  auto channel = [chars](int32_t at) {
    return float((TarqMath::HexDigitValue(chars[at]) << 4) | TarqMath::HexDigitValue(chars[at + 1])) * 0.003921569f;
  };
  return VE::Color{channel(0), channel(2), channel(4), 1.0f};
}

}  // namespace Tarq
