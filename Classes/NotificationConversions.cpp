/*
 * Converts property-list-like values between the platform's form and managed objects, recursively
 * in both directions. ToManaged and FromManaged pick the form for one value and hand dictionaries
 * to their own helpers, which call back for each entry, so nesting is followed by mutual
 * recursion. The depth passed along starts at 0 in the public functions and grows by one per
 * container level, which bounds the recursion. Bad input ends the whole conversion with a managed
 * exception, while a value merely without a counterpart is left out of its container.
 */
#include "Classes/NotificationConversions.h"

#include <cmath>
#include <cstdint>

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

// 100-nanosecond ticks from the start of year 1 to 1 January 2001, the epoch both date conversions
// pass through.
constexpr int64_t kTicksAt2001 = 631139040000000000LL;
constexpr double kSeconds1970To2001 = 978307200.0;

// Being noreturn matters: callers put no return after it, and ToManaged ends with this call.
[[noreturn]] void RaiseInvalidType() { RaiseVeltoException("Invalid key/value type."); }

ManagedObject* ToManaged(const PlatformValue& value, int depth);

// A null pointer gives an empty table, but a value of another kind raises. The depth test comes
// first, so containers at depths 0 to kMaxConversionDepth pass and the next level raises.
ManagedObject* DictionaryToManaged(const PlatformValue* dictionary, int depth) {
  if (depth > kMaxConversionDepth) RaiseInvalidType();
  auto* table = RuntimeApi::New<System::Collections::Hashtable>();
  if (!dictionary) return table;
  if (dictionary->GetKind() != PlatformValue::kDictionary) RaiseInvalidType();
  for (const auto& [key, item] : dictionary->GetEntries()) {
    ManagedObject* converted = ToManaged(item, depth + 1);
    // Null here means a number of unhandled type, and its key is dropped too. A platform null
    // never gets this far, since ToManaged raises for it.
    if (converted) table->Add(MakeManagedString(key.c_str()), converted);
  }
  return table;
}

ManagedObject* ToManaged(const PlatformValue& value, int depth) {
  switch (value.GetKind()) {
    case PlatformValue::kDictionary: return DictionaryToManaged(&value, depth);
    case PlatformValue::kArray: {
      if (depth > kMaxConversionDepth) RaiseInvalidType();
      auto* list = RuntimeApi::New<System::Collections::ArrayList>();
      for (const PlatformValue& item : value.GetItems())
        if (ManagedObject* converted = ToManaged(item, depth + 1)) list->Add(converted);
      return list;
    }
    case PlatformValue::kString: return MakeManagedString(value.GetString().c_str());
    // Each byte is boxed on its own, so three bytes become a list of three elements.
    case PlatformValue::kData: {
      auto* list = RuntimeApi::New<System::Collections::ArrayList>();
      for (uint8_t byte : value.GetData()) list->Add(RuntimeApi::Box(ClassOf<uint8_t>(), &byte));
      return list;
    }
    case PlatformValue::kDate: {
      const double since2001 = value.GetDouble() - kSeconds1970To2001;
      System::DateTime date{};
      // Seconds become whole ticks, with the fraction cut toward zero. For example, 978307201.5 is
      // 1.5 s after 2001, so 15000000 is added to kTicksAt2001.
      date.dateData = static_cast<uint64_t>(static_cast<int64_t>(std::trunc(since2001 * 10000000.0)) + kTicksAt2001);
      return RuntimeApi::Box(ClassOf<System::DateTime>(), &date);
    }
    case PlatformValue::kNumber:
      switch (value.GetNumberType()) {
        case PlatformValue::kBool: {
          const bool flag = value.GetBool();
          return RuntimeApi::Box(ClassOf<bool>(), &flag);
        }
        case PlatformValue::kDouble: {
          const double number = value.GetDouble();
          return RuntimeApi::Box(ClassOf<double>(), &number);
        }
        case PlatformValue::kInteger: {
          const int64_t number = value.GetInteger();
          // The boxed type depends on the value: 5 arrives as a 32-bit integer, 3000000000 as a
          // 64-bit one. Managed code that unboxes must expect either.
          if (number >= INT32_MIN && number <= INT32_MAX) {
            const int32_t narrow = static_cast<int32_t>(number);
            return RuntimeApi::Box(ClassOf<int32_t>(), &narrow);
          }
          return RuntimeApi::Box(ClassOf<int64_t>(), &number);
        }
      }
      return nullptr;
    case PlatformValue::kNull: break;
  }
  RaiseInvalidType();
}

PlatformValue FromManaged(ManagedObject* value, int depth, bool& converted);

// The argument must not be null, as its class is read at once; both callers check first. The class
// must be exactly Hashtable.
PlatformValue DictionaryFromManaged(ManagedObject* dictionary, int depth) {
  if (depth > kMaxConversionDepth || dictionary->m_Class != ClassOf<System::Collections::Hashtable>())
    RaiseInvalidType();
  PlatformValue result = PlatformValue::Dictionary();
  static_cast<System::Collections::Hashtable*>(dictionary)
      ->AsDictionary()
      ->ForEach([&](ManagedObject* key, ManagedObject* item) {
        // The key is tested before its item is converted, so a key that is not a string raises
        // even where the item would have been left out.
        if (!key || key->m_Class != ClassOf<ManagedString>()) RaiseInvalidType();
        bool ok = false;
        PlatformValue platform = FromManaged(item, depth + 1, ok);
        if (ok) result.Set(RuntimeApi::StringToUTF8(static_cast<ManagedString*>(key)), std::move(platform));
      });
  return result;
}

// converted is cleared for a value the platform has no form of (it is left out).
PlatformValue FromManaged(ManagedObject* value, int depth, bool& converted) {
  converted = true;
  if (!value) {
    converted = false;
    return PlatformValue();
  }
  ManagedClass* type = value->m_Class;
  if (type == ClassOf<ManagedString>())
    return PlatformValue::String(RuntimeApi::StringToUTF8(static_cast<ManagedString*>(value)));
  if (type == ClassOf<System::Collections::Hashtable>()) return DictionaryFromManaged(value, depth);
  if (type == ClassOf<System::Collections::ArrayList>()) {
    if (depth > kMaxConversionDepth) RaiseInvalidType();
    auto* list = static_cast<System::Collections::ArrayList*>(value);
    PlatformValue array = PlatformValue::Array();
    for (int32_t i = 0; i < list->get_Count(); ++i) {
      bool ok = false;
      PlatformValue item = FromManaged(list->get_Item(i), depth + 1, ok);
      // Skipped items leave no gap: a list of 1, null and 2 becomes an array of two, with 2 at
      // index 1.
      if (ok) array.Append(std::move(item));
    }
    return array;
  }
  if (type == ClassOf<bool>()) return PlatformValue::Bool(*UnboxedValue<bool>(value));
  if (type == ClassOf<int32_t>()) return PlatformValue::Integer(*UnboxedValue<int32_t>(value));
  if (type == ClassOf<int64_t>()) return PlatformValue::Integer(*UnboxedValue<int64_t>(value));
  if (type == ClassOf<double>()) return PlatformValue::Double(*UnboxedValue<double>(value));
  // A float is widened, so converting it back yields a boxed double.
  if (type == ClassOf<float>()) return PlatformValue::Double(*UnboxedValue<float>(value));
  if (type == ClassOf<System::DateTime>()) {
    const int64_t ticks = UnboxedValue<System::DateTime>(value)->get_Ticks() - kTicksAt2001;
    return PlatformValue::Date(double(ticks) / 10000000.0 + kSeconds1970To2001);
  }
  converted = false;
  return PlatformValue();
}

}  // namespace

PlatformValue ManagedDictionaryToNSDictionary(ManagedObject* dictionary) {
  if (!dictionary) return PlatformValue::Dictionary();
  return DictionaryFromManaged(dictionary, 0);
}

ManagedObject* NSDictionaryToManagedDictionary(const PlatformValue* dictionary) {
  return DictionaryToManaged(dictionary, 0);
}

// Takes a value of any kind at the top level, unlike the dictionary functions, and raises for a
// platform null.
ManagedObject* NSObjectToManagedObject(const PlatformValue& value) { return ToManaged(value, 0); }
