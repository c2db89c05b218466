#include "Classes/NotificationConversions.h"

#include <cmath>
#include <cstdint>

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Platform/UIKit/PlatformValue.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

constexpr int64_t kTicksAt2001 = 631139040000000000LL;
constexpr double kSeconds1970To2001 = 978307200.0;

[[noreturn]] void RaiseInvalidType() { RaiseVeltoException("Invalid key/value type."); }

ManagedObject* ToManaged(const PlatformValue& value, int depth);

ManagedObject* DictionaryToManaged(const PlatformValue* dictionary, int depth) {
  if (depth > kMaxConversionDepth) RaiseInvalidType();
  auto* table = RuntimeApi::New<System::Collections::Hashtable>();
  if (!dictionary) return table;
  if (dictionary->GetKind() != PlatformValue::kDictionary) RaiseInvalidType();
  for (const auto& [key, item] : dictionary->GetEntries()) {
    ManagedObject* converted = ToManaged(item, depth + 1);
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
    case PlatformValue::kData: {
      auto* list = RuntimeApi::New<System::Collections::ArrayList>();
      for (uint8_t byte : value.GetData()) list->Add(RuntimeApi::Box(ClassOf<uint8_t>(), &byte));
      return list;
    }
    case PlatformValue::kDate: {
      const double since2001 = value.GetDouble() - kSeconds1970To2001;
      System::DateTime date{};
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

}  // namespace

ManagedObject* NSDictionaryToManagedDictionary(const PlatformValue* dictionary) { return DictionaryToManaged(dictionary, 0); }

ManagedObject* NSObjectToManagedObject(const PlatformValue& value) { return ToManaged(value, 0); }
