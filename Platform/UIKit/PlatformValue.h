#pragma once
// A platform value: dictionary (text keys kept in insertion order), array, string, data, date
// (seconds since 1970) or typed number (bool, integer, double), or null. The payload of
// notifications and of the launch options.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PlatformValue {
 public:
  enum Kind : int32_t { kNull, kDictionary, kArray, kString, kData, kDate, kNumber };
  enum NumberType : int32_t { kBool, kInteger, kDouble };

  PlatformValue() = default;
  static PlatformValue Dictionary() { return PlatformValue(kDictionary); }
  static PlatformValue Array() { return PlatformValue(kArray); }
  static PlatformValue String(std::string text);
  static PlatformValue Data(std::vector<uint8_t> bytes);
  static PlatformValue Date(double secondsSince1970);
  static PlatformValue Bool(bool value);
  static PlatformValue Integer(int64_t value);
  static PlatformValue Double(double value);

  Kind GetKind() const { return m_Kind; }
  bool IsNull() const { return m_Kind == kNull; }
  NumberType GetNumberType() const { return m_NumberType; }
  const std::string& GetString() const { return m_Text; }
  const std::vector<uint8_t>& GetData() const { return m_Bytes; }
  /// A date's seconds, or a number as a double.
  double GetDouble() const { return m_Double; }
  int64_t GetInteger() const { return m_Integer; }
  bool GetBool() const { return m_Integer != 0; }

  /// Dictionaries: replaces the key's value or appends the pair.
  void Set(const std::string& key, PlatformValue value);
  /// Dictionaries: the key's value, or null when absent.
  const PlatformValue* Find(const std::string& key) const;
  const std::vector<std::pair<std::string, PlatformValue>>& GetEntries() const { return m_Entries; }
  /// Arrays.
  void Append(PlatformValue value) { m_Items.push_back(std::move(value)); }
  const std::vector<PlatformValue>& GetItems() const { return m_Items; }
  /// Entries of a dictionary, items of an array, bytes of data, 0 otherwise.
  size_t Count() const;

 private:
  explicit PlatformValue(Kind kind) : m_Kind(kind) {}
  Kind m_Kind = kNull;
  NumberType m_NumberType = kInteger;
  std::string m_Text;
  std::vector<uint8_t> m_Bytes;
  double m_Double = 0;
  int64_t m_Integer = 0;
  std::vector<std::pair<std::string, PlatformValue>> m_Entries;
  std::vector<PlatformValue> m_Items;
};
