/*
 * Builds tagged values through factories that fill the payload fields of their kind, and gives
 * dictionaries a linear lookup over a list of pairs. Numbers fill both the integer and the double
 * field, so either getter works whatever the number type.
 */
#include "Platform/UIKit/PlatformValue.h"

PlatformValue PlatformValue::String(std::string text) {
  PlatformValue value(kString);
  value.m_Text = std::move(text);
  return value;
}

PlatformValue PlatformValue::Data(std::vector<uint8_t> bytes) {
  PlatformValue value(kData);
  value.m_Bytes = std::move(bytes);
  return value;
}

PlatformValue PlatformValue::Date(double secondsSince1970) {
  PlatformValue value(kDate);
  value.m_Double = secondsSince1970;
  return value;
}

PlatformValue PlatformValue::Bool(bool flag) {
  PlatformValue value(kNumber);
  value.m_NumberType = kBool;
  value.m_Integer = flag ? 1 : 0;
  value.m_Double = flag ? 1.0 : 0.0;
  return value;
}

PlatformValue PlatformValue::Integer(int64_t number) {
  PlatformValue value(kNumber);
  value.m_Integer = number;
  value.m_Double = double(number);
  return value;
}

PlatformValue PlatformValue::Double(double number) {
  PlatformValue value(kNumber);
  value.m_NumberType = kDouble;
  value.m_Double = number;
  // The fraction is cut off: 2.9 gives 2, and 0.5 gives 0, which GetBool reads as false.
  value.m_Integer = int64_t(number);
  return value;
}

void PlatformValue::Set(const std::string& key, PlatformValue value) {
  // A replaced key keeps its place: setting a, b and then a again still lists a first.
  for (auto& entry : m_Entries) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  m_Entries.emplace_back(key, std::move(value));
}

const PlatformValue* PlatformValue::Find(const std::string& key) const {
  // The pointer aims into m_Entries, so a later Set that appends may invalidate it.
  for (const auto& entry : m_Entries)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

size_t PlatformValue::Count() const {
  switch (m_Kind) {
    case kDictionary: return m_Entries.size();
    case kArray: return m_Items.size();
    case kData: return m_Bytes.size();
    default: return 0;
  }
}
