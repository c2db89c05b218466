/*
 * Reads JSON text into loose values and maps those onto classes known only at run time. Parse lets
 * nlohmann-json call a builder, which nests maps and lists and boxes the numbers and booleans.
 * ToClass then walks such a value together with the target class, calling itself for elements and
 * fields, and picks the conversion by the kind of target. Both stages stop at kMaxDepth, which
 * bounds the nesting and the recursion. A value that does not fit raises a format exception with
 * the names of both classes.
 */
#include "Game/Flow/JsonMapping.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/TracedContainers.h"

namespace Game {
namespace {
using MappingMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
using MappingList = System::Collections::Generic::List<ManagedObject*>;

// Builds the loose value while nlohmann-json reads the text: the open containers and the key
// each open map waits to fill live in collector-traced storage.
class LooseValueBuilder {
 public:
  using Json = nlohmann::json;

  // Returning true from these callbacks lets the parser go on; false stops it and makes sax_parse
  // return false.
  bool null() { return Add(nullptr); }
  bool boolean(bool v) { return Add(RuntimeApi::Box(ClassOf<bool>(), &v)); }
  bool number_integer(Json::number_integer_t v) {
    int64_t value = v;
    return Add(RuntimeApi::Box(ClassOf<int64_t>(), &value));
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    // The parser reports whole numbers without a minus sign as unsigned. Those that fit are boxed
    // as int64, the same as negative ones, so 5 and -5 have one class; only values from 2^63 up
    // become uint64.
    if (v <= uint64_t(std::numeric_limits<int64_t>::max())) return number_integer(Json::number_integer_t(v));
    uint64_t value = v;
    return Add(RuntimeApi::Box(ClassOf<uint64_t>(), &value));
  }
  bool number_float(Json::number_float_t v, const Json::string_t&) {
    double value = v;
    return Add(RuntimeApi::Box(ClassOf<double>(), &value));
  }
  bool string(Json::string_t& v) { return Add(RuntimeApi::NewStringFromUTF8(v.data(), v.size())); }
  bool binary(Json::binary_t&) { return Fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return Open(RuntimeApi::New<MappingMap>()); }
  bool key(Json::string_t& k) {
    // Fills the key slot of the innermost open map, over the key before it. The value that follows
    // reads it in Add.
    m_Keys.back() = RuntimeApi::NewStringFromUTF8(k.data(), k.size());
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(RuntimeApi::New<MappingList>()); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) { return Fail(e.what()); }

  ManagedObject* Result() const { return m_Root; }
  const std::string& Error() const { return m_Error; }

 private:
  bool Fail(const char* why) {
    // The first reason is kept, so a later failure cannot hide the cause.
    if (m_Error.empty()) m_Error = why;
    return false;
  }
  bool Add(ManagedObject* value) {
    // With nothing open the value is the whole document, so a text of just 7 gives a boxed number
    // as the result.
    if (m_Open.empty()) {
      m_Root = value;
      return true;
    }
    ManagedObject* top = m_Open.back();
    if (auto* list = ManagedCast<MappingList>(top)) {
      list->Add(value);
    } else {
      // The cast holds because Open is given only maps and lists, and lists were handled above.
      static_cast<MappingMap*>(top)->set_Item(m_Keys.back(), value);  // a repeated key keeps its last value
    }
    return true;
  }
  bool Open(ManagedObject* container) {
    if (int32_t(m_Open.size()) >= JsonMapping::kMaxDepth) return Fail("the JSON text nests too deep");
    // The container joins its parent before it is pushed; the other way round, Add would put it
    // into itself. In {"a":[1]} the list is stored under "a" in the map, then pushed, and 1 goes
    // into the list.
    if (!Add(container)) return false;
    m_Open.push_back(container);
    // Lists get an unused key slot too, so both stacks have the same height and Close can pop both
    // without asking which kind ends. A map's waiting key is back on top once its inner container
    // closes.
    m_Keys.push_back(nullptr);
    return true;
  }
  bool Close() {
    m_Open.pop_back();
    m_Keys.pop_back();
    return true;
  }

  ManagedObject* m_Root = nullptr;
  TracedVector<ManagedObject*> m_Open;
  TracedVector<ManagedString*> m_Keys;
  std::string m_Error;
};

std::string MappingClassName(const ManagedClass* klass) { return RuntimeApi::GetClassFullName(klass); }

[[noreturn]] void RaiseMismatch(ManagedObject* value, const ManagedClass* target) {
  const std::string message = "a JSON " + (value ? MappingClassName(value->GetClass()) : std::string("none")) +
                              " does not map to " + MappingClassName(target);
  RuntimeApi::RaiseFormatException(message.c_str());
}

// A boxed number as the widest of its kind: which kind it is, and its value.
struct MappedNumber {
  // Only the member that belongs to the kind holds the value; the others stay 0.
  enum Kind { kNotANumber, kSigned, kUnsigned, kFloating } kind = kNotANumber;
  int64_t s = 0;
  uint64_t u = 0;
  double d = 0;
};

// Needs a value that is not null. Texts, maps, lists, booleans and enums come back as kNotANumber,
// so a JSON true does not turn into 1.
MappedNumber ReadNumber(ManagedObject* value) {
  MappedNumber n;
  ManagedClass* k = value->GetClass();
  void* p = k->m_IsValueType ? RuntimeApi::Unbox(value) : nullptr;
  if (!p || k->m_IsEnum) return n;
  auto sign = [&](int64_t v) {
    n.kind = MappedNumber::kSigned;
    n.s = v;
  };
  auto unsign = [&](uint64_t v) {
    n.kind = MappedNumber::kUnsigned;
    n.u = v;
  };
  // Parse makes only int64, uint64 and double; the narrower classes matter for loose values that a
  // caller builds without it.
  if (k == ClassOf<int64_t>())
    sign(*static_cast<int64_t*>(p));
  else if (k == ClassOf<int32_t>())
    sign(*static_cast<int32_t*>(p));
  else if (k == ClassOf<int16_t>())
    sign(*static_cast<int16_t*>(p));
  else if (k == ClassOf<int8_t>())
    sign(*static_cast<int8_t*>(p));
  else if (k == ClassOf<uint64_t>())
    unsign(*static_cast<uint64_t*>(p));
  else if (k == ClassOf<uint32_t>())
    unsign(*static_cast<uint32_t*>(p));
  else if (k == ClassOf<uint16_t>())
    unsign(*static_cast<uint16_t*>(p));
  else if (k == ClassOf<uint8_t>())
    unsign(*static_cast<uint8_t*>(p));
  else if (k == ClassOf<double>()) {
    n.kind = MappedNumber::kFloating;
    n.d = *static_cast<double*>(p);
  } else if (k == ClassOf<float>()) {
    n.kind = MappedNumber::kFloating;
    n.d = *static_cast<float*>(p);
  }
  return n;
}

// The number as an integer of [low, high], when it is one: a whole floating-point value counts.
template <class I>
bool NumberToInteger(const MappedNumber& n, I& out) {
  using L = std::numeric_limits<I>;
  switch (n.kind) {
    case MappedNumber::kSigned:
      if constexpr (L::is_signed) {
        if (n.s < int64_t(L::min()) || n.s > int64_t(L::max())) return false;
      } else {
        // The sign is tested before the cast, since -1 as uint64 would be 2^64 - 1 and could pass
        // for a large number. For uint8, 255 fits and 256 does not.
        if (n.s < 0 || uint64_t(n.s) > uint64_t(L::max())) return false;
      }
      out = I(n.s);
      return true;
    case MappedNumber::kUnsigned:
      if (n.u > uint64_t(L::max())) return false;
      out = I(n.u);
      return true;
    // A whole value such as 3.0 passes; 3.5, infinity and not-a-number fail. The upper bound is
    // open because the largest int64, 2^63 - 1, rounds to 2^63 as a double: a closed bound would
    // let 2^63 through, and casting it would be undefined.
    case MappedNumber::kFloating:
      // Bounds as doubles: 2^63 and 2^64 are exact, so a value below them fits.
      if (!std::isfinite(n.d) || n.d != std::trunc(n.d) || n.d < double(L::min()) || n.d >= double(L::max()) + 1.0)
        return false;
      out = I(n.d);
      return true;
    default: return false;
  }
}

// The box may be of an enum class, so the integer type must have the size of that enum's
// underlying type, because boxing copies the value's bytes.
template <class I>
ManagedObject* BoxInteger(const MappedNumber& n, ManagedClass* as, bool& ok) {
  I v{};
  ok = NumberToInteger(n, v);
  return ok ? RuntimeApi::Box(as, &v) : nullptr;
}

// An integral or floating-point target: the number boxed as it, or none when it does not fit.
ManagedObject* MapNumber(const MappedNumber& n, ManagedClass* target, ManagedClass* boxAs, bool& ok) {
  // Target picks the number's type and boxAs the class of the box; they differ only for enums.
  // Failure is set first, so a return without a conversion reports it.
  ok = false;
  if (n.kind == MappedNumber::kNotANumber) return nullptr;
  if (target == ClassOf<double>() || target == ClassOf<float>()) {
    // Large whole numbers can lose digits here: a double holds them exactly up to 2^53, a float up
    // to 2^24, so 16777217 becomes 16777216 as a float.
    const double d = n.kind == MappedNumber::kSigned     ? double(n.s)
                     : n.kind == MappedNumber::kUnsigned ? double(n.u)
                                                         : n.d;
    ok = true;
    if (target == ClassOf<double>()) return RuntimeApi::Box(boxAs, &d);
    const float f = float(d);
    return RuntimeApi::Box(boxAs, &f);
  }
  if (target == ClassOf<int32_t>()) return BoxInteger<int32_t>(n, boxAs, ok);
  if (target == ClassOf<int64_t>()) return BoxInteger<int64_t>(n, boxAs, ok);
  if (target == ClassOf<int16_t>()) return BoxInteger<int16_t>(n, boxAs, ok);
  if (target == ClassOf<int8_t>()) return BoxInteger<int8_t>(n, boxAs, ok);
  if (target == ClassOf<uint32_t>()) return BoxInteger<uint32_t>(n, boxAs, ok);
  if (target == ClassOf<uint64_t>()) return BoxInteger<uint64_t>(n, boxAs, ok);
  if (target == ClassOf<uint16_t>()) return BoxInteger<uint16_t>(n, boxAs, ok);
  if (target == ClassOf<uint8_t>()) return BoxInteger<uint8_t>(n, boxAs, ok);
  return nullptr;
}

// The open generic class, taken from a known instance. Comparing against it recognises a List of
// whatever element type.
ManagedClass* ListDefinition() { return ClassOf<MappingList>()->m_GenericDefinition; }
ManagedClass* DictionaryDefinition() { return ClassOf<MappingMap>()->m_GenericDefinition; }

// The List<element> class, made from the shared form when it was not made yet.
ManagedClass* ListClassOf(ManagedClass* element) {
  RuntimeVector<ManagedClass*> arguments;
  arguments.push_back(element);
  ManagedClass* found = ManagedClassRegistry::FindGenericInstance(ListDefinition(), arguments);
  return found ? found : ManagedClassRegistry::MakeGenericClass(ListDefinition(), arguments);
}

// Whether a List<element> can stand for the target: the list itself or one of its interfaces.
bool ListFits(ManagedClass* target, ManagedClass*& listClass) {
  // Only generic classes with one argument qualify; that argument is the element type. The output
  // class is set only when the result is true.
  if (!target->m_IsInflated || target->m_GenericArguments.size() != 1) return false;
  ManagedClass* element = target->m_GenericArguments[0];
  if (target->m_GenericDefinition == ListDefinition()) {
    listClass = target;
    return true;
  }
  if (!target->IsInterface()) return false;
  ManagedClass* candidate = ListClassOf(element);
  // For an interface such as IEnumerable of int the answer is List of int, provided it can be
  // assigned to that interface. The caller needs the list class, as an interface cannot be
  // created.
  if (!candidate || !RuntimeApi::IsAssignableFrom(target, candidate)) return false;
  listClass = candidate;
  return true;
}

ManagedObject* NewInitialized(ManagedClass* klass) {
  ManagedObject* object = RuntimeApi::NewObject(klass);
  // A failure during initialisation comes back as an object; raising it here keeps a half-built
  // instance from being used.
  if (ManagedObject* failure = RuntimeApi::InitObjectCatching(object)) RuntimeApi::RaiseException(failure);
  return object;
}

void InvokeOrRaise(const ManagedMethod* method, ManagedObject* self, void** arguments) {
  if (!method) RuntimeApi::RaiseMissingMethodException("a collection of the mapping lacks its method");
  ManagedObject* exception = nullptr;
  RuntimeInvoke(method, self, arguments, &exception);
  // The call hands an exception back instead of raising it. Without this step the mapping would go
  // on with an element missing.
  if (exception) RuntimeApi::RaiseException(exception);
}

// An argument of ManagedInvoker: a reference is passed itself, a value by its address.
void* ArgumentOf(ManagedObject* mapped, ManagedClass* klass) {
  // Unboxing needs an object, and there is one: ToClass raises for a null meant for a value type
  // and so does not return null for it.
  return klass->m_IsValueType ? RuntimeApi::Unbox(mapped) : static_cast<void*>(mapped);
}
}  // namespace

// True only for the two loose container classes that Parse builds, not for lists or dictionaries
// of other element types.
bool JsonMapping::IsContainer(ManagedObject* value) {
  return ManagedCast<MappingMap>(value) || ManagedCast<MappingList>(value);
}

ManagedObject* JsonMapping::Parse(ManagedString* text) {
  if (!text) RuntimeApi::RaiseArgumentNullException("text");
  const std::string utf8 = RuntimeApi::StringToUTF8(text);
  LooseValueBuilder builder;
  if (!nlohmann::json::sax_parse(utf8, &builder)) {
    const std::string message = "the JSON text does not read: " + builder.Error();
    RuntimeApi::RaiseFormatException(message.c_str());
  }
  // Null is a valid result here, for the text "null"; a failed read has already raised.
  return builder.Result();
}

ManagedObject* JsonMapping::ToType(ManagedObject* value, ManagedTypeObject* type) {
  if (!type) RuntimeApi::RaiseArgumentNullException("type");
  return ToClass(value, RuntimeApi::TypeObjectGetClass(type));
}

// The order of the tests matters: null, then a value that already fits, then enums and primitives,
// then lists, and maps last. Because fitting values are returned as they are, the result can share
// objects with the input instead of being a full copy.
ManagedObject* JsonMapping::ToClass(ManagedObject* value, ManagedClass* klass, int32_t depth) {
  if (!klass) RuntimeApi::RaiseArgumentNullException("klass");
  if (depth > kMaxDepth) RuntimeApi::RaiseFormatException("the JSON value nests too deep to map");
  if (!value) {
    // A value type has no null, so null is refused for it and passed through for a reference type.
    if (klass->m_IsValueType) RaiseMismatch(value, klass);
    return nullptr;
  }
  ManagedClass* from = value->GetClass();
  // What already is of the type stays as it is (a text, a boolean, a loose map for a map of objects).
  if (RuntimeApi::IsAssignableFrom(klass, from)) return value;
  // Texts and booleans take no conversion: the number 1 maps to neither "1" nor true.
  if (klass == ClassOf<ManagedString>() || klass == ClassOf<bool>()) RaiseMismatch(value, klass);

  if (klass->m_IsEnum) {
    bool ok = false;
    // The element class of an enum is its underlying integer type, which sets the range, while the
    // box is of the enum itself. The number is not compared with the named members, and a member's
    // name given as text does not map.
    ManagedObject* mapped = MapNumber(ReadNumber(value), klass->m_ElementClass, klass, ok);
    if (!ok) RaiseMismatch(value, klass);
    return mapped;
  }
  if (klass->m_IsPrimitive) {
    bool ok = false;
    ManagedObject* mapped = MapNumber(ReadNumber(value), klass, klass, ok);
    if (!ok) RaiseMismatch(value, klass);
    return mapped;
  }

  if (auto* list = ManagedCast<MappingList>(value)) {
    const int32_t count = list->get_Count();
    if (klass->IsArray() && klass->m_Rank == 1) {
      ManagedClass* element = klass->m_ElementClass;
      ManagedArray* array = RuntimeApi::NewArrayOfElementClass(element, count);
      for (int32_t i = 0; i < count; ++i) {
        ManagedObject* mapped = ToClass(list->get_Item(i), element, depth + 1);
        // Elements lie side by side, so with a size of 4 the element at index 3 starts at byte 12.
        // A value type is copied into its slot, while a reference type has its pointer stored
        // there.
        char* slot = static_cast<char*>(array->GetData()) + size_t(i) * element->m_ElementSize;
        if (element->m_IsValueType) {
          std::memcpy(slot, RuntimeApi::Unbox(mapped), element->m_ElementSize);
        } else {
          *reinterpret_cast<ManagedObject**>(slot) = mapped;
        }
      }
      return array;
    }
    ManagedClass* listClass = nullptr;
    if (ListFits(klass, listClass)) {
      ManagedClass* element = listClass->m_GenericArguments[0];
      ManagedObject* result = NewInitialized(listClass);
      // Found once before the loop and called by reflection, as the element type is known only at
      // run time.
      const ManagedMethod* add = RuntimeApi::ClassGetMethodFromName(listClass, "Add", 1);
      for (int32_t i = 0; i < count; ++i) {
        ManagedObject* mapped = ToClass(list->get_Item(i), element, depth + 1);
        void* arguments[] = {ArgumentOf(mapped, element)};
        InvokeOrRaise(add, result, arguments);
      }
      return result;
    }
    RaiseMismatch(value, klass);
  }

  auto* map = ManagedCast<MappingMap>(value);
  if (!map) RaiseMismatch(value, klass);
  if (klass->m_IsInflated && klass->m_GenericDefinition == DictionaryDefinition()) {
    // JSON keys are texts, so a dictionary with another key type is refused even when the map is
    // empty.
    if (klass->m_GenericArguments[0] != ClassOf<ManagedString>()) RaiseMismatch(value, klass);
    ManagedClass* element = klass->m_GenericArguments[1];
    ManagedObject* result = NewInitialized(klass);
    const ManagedMethod* set = RuntimeApi::ClassGetMethodFromName(klass, "set_Item", 2);
    map->ForEach([&](ManagedString* key, ManagedObject* item) {
      ManagedObject* mapped = ToClass(item, element, depth + 1);
      void* arguments[] = {key, ArgumentOf(mapped, element)};
      InvokeOrRaise(set, result, arguments);
    });
    return result;
  }
  // Targets that cannot be made as a new instance and filled through fields are refused before one
  // is created.
  if (klass->IsInterface() || klass->IsAbstract() || klass->IsArray() || klass->m_IsDelegate ||
      klass->m_HasOpaqueLayout)
    RaiseMismatch(value, klass);

  // A record: a new instance (a zeroed box for a struct) with its named public fields set.
  ManagedObject* record = klass->m_IsValueType ? RuntimeApi::NewObject(klass) : NewInitialized(klass);
  ManagedTypeObject* type = RuntimeApi::GetTypeObject(klass);
  map->ForEach([&](ManagedString* key, ManagedObject* item) {
    System::Reflection::FieldInfo* field = type->GetField(key);
    // Keys without a public instance field are ignored, and fields without a key keep the value
    // the new instance gave them.
    if (!field || !field->get_IsPublic() || field->get_IsStatic()) return;
    // The field's type steers the next level. For {"hp": 5} and an int32 field the loose int64 5
    // is range-checked, boxed as int32 and then set.
    field->SetValue(record, ToClass(item, RuntimeApi::TypeObjectGetClass(field->get_FieldType()), depth + 1));
  });
  return record;
}
}  // namespace Game
