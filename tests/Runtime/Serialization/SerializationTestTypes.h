/*
 * Supplies the sample classes that the tests write, read back and describe as type trees. A
 * transfer object is passed to Transfer, which names the fields in stored order; the same walk
 * serves writing, reading and tree building, so its order and Align calls define the binary
 * layout. Filled and the equality operators let a round trip be checked by value.
 */
#pragma once
// Small classes with field walks, shared by the serialization tests.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Serialization/SerializeTraits.h"

struct Item {
  int32_t id = 0;
  float weight = 0;
  bool operator==(const Item& o) const { return id == o.id && weight == o.weight; }
  static const char* GetTypeString() { return "Item"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(id, "id");
    t.Transfer(weight, "weight");
  }
};

// One field of every kind the binary streams carry.
struct Sample {
  int32_t m_Int = 0;
  bool m_Flag = false;
  uint8_t m_Byte = 0;
  int16_t m_Short = 0;
  CoreString m_Name;
  dynamic_array<float> m_Floats;
  std::vector<Item> m_Items;
  std::vector<CoreString> m_Tags;
  uint64_t m_Big = 0;
  double m_Double = 0;
  int8_t m_Signed = 0;

  static const char* GetTypeString() { return "Sample"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(m_Int, "m_Int");
    t.Transfer(m_Flag, "m_Flag");
    t.Transfer(m_Byte, "m_Byte");
    // Counted from the start of Sample, the int and two single bytes end at 6, and padding takes
    // the next field to 8. The short then ends at 10 and is padded to 12.
    t.Align();
    t.Transfer(m_Short, "m_Short");
    t.Align();
    t.Transfer(m_Name, "m_Name");
    t.Align();
    t.Transfer(m_Floats, "m_Floats");
    t.Transfer(m_Items, "m_Items");
    t.Transfer(m_Tags, "m_Tags");
    t.Align();
    t.Transfer(m_Big, "m_Big");
    t.Transfer(m_Double, "m_Double");
    t.Transfer(m_Signed, "m_Signed");
    t.Align();
  }
  bool operator==(const Sample& o) const {
    // Copying into std::vector gives the float arrays an element-by-element comparison.
    return m_Int == o.m_Int && m_Flag == o.m_Flag && m_Byte == o.m_Byte && m_Short == o.m_Short && m_Name == o.m_Name &&
           std::vector<float>(m_Floats.begin(), m_Floats.end()) ==
               std::vector<float>(o.m_Floats.begin(), o.m_Floats.end()) &&
           m_Items == o.m_Items && m_Tags == o.m_Tags && m_Big == o.m_Big && m_Double == o.m_Double &&
           m_Signed == o.m_Signed;
  }

  static Sample Filled() {
    Sample s;
    s.m_Int = -123456;
    s.m_Flag = true;
    s.m_Byte = 0xAB;
    s.m_Short = -2;
    s.m_Name = "hello";
    for (float f : {1.5f, -2.25f, 3.0f}) s.m_Floats.push_back(f);
    s.m_Items = {{7, 0.5f}, {-8, 9.75f}};
    s.m_Tags = {"a", "bcd", ""};
    // Eight distinct bytes, so a wrong byte order shows: reversed, this reads 0x0807060504030201.
    s.m_Big = 0x0102030405060708ull;
    s.m_Double = -0.125;
    s.m_Signed = -5;
    return s;
  }
};

// A holder of one field of type T named "v": the probe of converter tests.
template <class T>
struct Holder {
  // Braces start v at zero or empty, so a read that stores nothing leaves a known value.
  T v{};
  static const char* GetTypeString() { return "Holder"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(v, "v");
  }
};
