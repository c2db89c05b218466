#include "Platform/ManagedRuntime/Corlib/Reflection.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace System::Reflection {

namespace {
/// One reflection object per record: kept alive by a strong handle, found through this map.
std::mutex& InfoMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
std::unordered_map<const void*, ManagedObject*>& InfoObjects() {
  static auto* objects = new std::unordered_map<const void*, ManagedObject*>();
  return *objects;
}
template <class Info, class Fill>
Info* InfoFor(const void* record, Fill fill) {
  if (!record) return nullptr;
  {
    std::lock_guard<std::mutex> lock(InfoMutex());
    auto found = InfoObjects().find(record);
    if (found != InfoObjects().end()) return static_cast<Info*>(found->second);
  }
  Info* info = RuntimeApi::New<Info>();
  fill(info);
  std::lock_guard<std::mutex> lock(InfoMutex());
  auto [at, added] = InfoObjects().emplace(record, info);
  if (added) RuntimeApi::GCHandleNew(info, false);
  return static_cast<Info*>(at->second);
}

ManagedClass* FieldClass(const ManagedField* f) { return f->m_Type ? f->m_Type->m_Class : nullptr; }

/// Where the field's value lies for `obj`.
void* FieldAddress(const ManagedField* f, ManagedObject* obj) {
  if (f->IsStatic()) {
    RuntimeApi::EnsureClassConstructed(f->m_Parent);
    if (!f->m_StaticAddress) RuntimeApi::RaiseNotSupportedException("The static field has no storage.");
    return f->m_StaticAddress;
  }
  if (!obj) RuntimeApi::RaiseArgumentException("obj", "Non-static field requires a target.");
  if (!RuntimeApi::IsInstance(obj, f->m_Parent))
    RuntimeApi::RaiseArgumentException("obj", "Field is not defined on the target object.");
  return reinterpret_cast<char*>(obj) + f->m_Offset;
}

ManagedArrayOf<ManagedObject*>* AttributeInstances(RuntimeVector<ManagedAttribute>& attributes) {
  auto* out = ManagedArrayOf<ManagedObject*>::New(static_cast<int32_t>(attributes.size()));
  for (size_t i = 0; i < attributes.size(); ++i) out->Data()[i] = RuntimeApi::GetAttributeInstance(attributes[i]);
  return out;
}
}  // namespace

FieldInfo* GetFieldInfo(const ManagedField* field) {
  return InfoFor<FieldInfo>(field, [field](FieldInfo* info) { info->m_Field = field; });
}

PropertyInfo* GetPropertyInfo(const ManagedProperty* property) {
  return InfoFor<PropertyInfo>(property, [property](PropertyInfo* info) { info->m_Property = property; });
}

ParameterInfo* ParameterInfo::Make(const ManagedParameter* parameter, ManagedMethodInfo* member, int32_t position) {
  return InfoFor<ParameterInfo>(parameter, [&](ParameterInfo* info) {
    info->m_Parameter = parameter;
    info->m_Member = member;
    info->m_Position = position;
  });
}

// --- FieldInfo -----------------------------------------------------------------------------------
ManagedString* FieldInfo::get_Name() { return RuntimeApi::NewString(m_Field->m_Name); }
ManagedTypeObject* FieldInfo::get_FieldType() { return RuntimeApi::GetTypeObject(FieldClass(m_Field)); }
ManagedTypeObject* FieldInfo::get_DeclaringType() { return RuntimeApi::GetTypeObject(m_Field->m_Parent); }
int32_t FieldInfo::get_Attributes() { return m_Field->m_Flags; }

ManagedObject* FieldInfo::GetValue(ManagedObject* obj) {
  ManagedClass* k = FieldClass(m_Field);
  if (m_Field->m_Flags & kFieldAttrLiteral) {
    const int64_t value = m_Field->m_LiteralValue;  // little-endian: the low bytes first
    return RuntimeApi::Box(k, &value);
  }
  void* address = FieldAddress(m_Field, obj);
  if (!k->m_IsValueType) {
    ManagedObject* reference;
    std::memcpy(&reference, address, sizeof reference);
    return reference;
  }
  return RuntimeApi::Box(k, address);
}

void FieldInfo::SetValue(ManagedObject* obj, ManagedObject* value) {
  if (m_Field->m_Flags & kFieldAttrLiteral)
    RuntimeApi::RaiseException(RuntimeApi::NewExceptionByName(RuntimeApi::GetCorlibImage(), "System",
                                                              "FieldAccessException", "Cannot set a constant field."));
  ManagedClass* k = FieldClass(m_Field);
  const bool fits = !value || (k->m_IsValueType ? value->m_Class == k : RuntimeApi::IsInstance(value, k) != nullptr);
  if (!fits) RuntimeApi::RaiseArgumentException("value", "Object type cannot be converted to target type.");
  void* address = FieldAddress(m_Field, obj);
  if (!k->m_IsValueType) {
    std::memcpy(address, &value, sizeof value);
  } else if (!value) {
    std::memset(address, 0, k->m_ElementSize);
  } else {
    std::memcpy(address, RuntimeApi::Unbox(value), k->m_ElementSize);
  }
}

ManagedArrayOf<ManagedObject*>* FieldInfo::GetCustomAttributes(bool) {
  return AttributeInstances(const_cast<ManagedField*>(m_Field)->m_Attributes);
}

bool FieldInfo::IsDefined(ManagedTypeObject* attributeType, bool) {
  if (!attributeType) RuntimeApi::RaiseArgumentNullException("attributeType");
  return RuntimeApi::HasAttribute(m_Field->m_Attributes, RuntimeApi::TypeObjectGetClass(attributeType));
}

ManagedString* FieldInfo::ToStringBody() {
  return MakeManagedString(RuntimeApi::GetClassFullName(FieldClass(m_Field)) + " " + m_Field->m_Name);
}

// --- PropertyInfo --------------------------------------------------------------------------------
ManagedString* PropertyInfo::get_Name() { return RuntimeApi::NewString(m_Property->m_Name); }
ManagedTypeObject* PropertyInfo::get_PropertyType() {
  if (m_Property->m_Get) return RuntimeApi::GetTypeObject(m_Property->m_Get->m_ReturnType->m_Class);
  const ManagedMethod* set = m_Property->m_Set;
  return set && !set->m_Parameters.empty() ? RuntimeApi::GetTypeObject(set->m_Parameters.back().m_Type->m_Class)
                                           : nullptr;
}
ManagedTypeObject* PropertyInfo::get_DeclaringType() { return RuntimeApi::GetTypeObject(m_Property->m_Parent); }
ManagedMethodInfo* PropertyInfo::GetGetMethod() { return GetMethodInfo(m_Property->m_Get); }
ManagedMethodInfo* PropertyInfo::GetSetMethod() { return GetMethodInfo(m_Property->m_Set); }

ManagedObject* PropertyInfo::GetValue(ManagedObject* obj, ManagedArrayOf<ManagedObject*>* index) {
  if (!m_Property->m_Get) RuntimeApi::RaiseArgumentException(nullptr, "Get Method not found for the property.");
  if (index && index->Length() != 0) RuntimeApi::RaiseArgumentException("index", "Parameter count mismatch.");
  return GetMethodInfo(m_Property->m_Get)->Invoke(obj, ManagedArrayOf<ManagedObject*>::New(0));
}

void PropertyInfo::SetValue(ManagedObject* obj, ManagedObject* value, ManagedArrayOf<ManagedObject*>* index) {
  if (!m_Property->m_Set) RuntimeApi::RaiseArgumentException(nullptr, "Set Method not found for the property.");
  if (index && index->Length() != 0) RuntimeApi::RaiseArgumentException("index", "Parameter count mismatch.");
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
  arguments->Data()[0] = value;
  GetMethodInfo(m_Property->m_Set)->Invoke(obj, arguments);
}

ManagedString* PropertyInfo::ToStringBody() {
  ManagedTypeObject* type = get_PropertyType();
  return MakeManagedString(RuntimeApi::GetClassFullName(RuntimeApi::TypeObjectGetClass(type)) + " " +
                           m_Property->m_Name);
}

// --- ParameterInfo -------------------------------------------------------------------------------
ManagedString* ParameterInfo::get_Name() { return RuntimeApi::NewString(m_Parameter->m_Name); }
ManagedTypeObject* ParameterInfo::get_ParameterType() {
  return RuntimeApi::GetTypeObject(m_Parameter->m_Type ? m_Parameter->m_Type->m_Class : nullptr);
}

}  // namespace System::Reflection

// --- Type and MethodInfo members that hand the objects out ---------------------------------------
using System::Reflection::FieldInfo;
using System::Reflection::PropertyInfo;

FieldInfo* ManagedTypeObject::GetField(ManagedString* name) {
  if (!name) RuntimeApi::RaiseArgumentNullException("name");
  const std::string text = RuntimeApi::StringToUTF8(name);
  return System::Reflection::GetFieldInfo(RuntimeApi::ClassGetFieldFromName(m_Klass, text.c_str()));
}

ManagedArrayOf<FieldInfo*>* ManagedTypeObject::GetFields() {
  RuntimeVector<const ManagedField*> fields;
  for (const ManagedClass* k = m_Klass; k; k = k->m_Parent)
    for (const ManagedField& f : k->m_Fields)
      if ((f.m_Flags & kFieldAttrAccessMask) == kFieldAttrPublic) fields.push_back(&f);
  auto* out = ManagedArrayOf<FieldInfo*>::New(static_cast<int32_t>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) out->Data()[i] = System::Reflection::GetFieldInfo(fields[i]);
  return out;
}

PropertyInfo* ManagedTypeObject::GetProperty(ManagedString* name) {
  if (!name) RuntimeApi::RaiseArgumentNullException("name");
  const std::string text = RuntimeApi::StringToUTF8(name);
  return System::Reflection::GetPropertyInfo(RuntimeApi::ClassGetPropertyFromName(m_Klass, text.c_str()));
}

ManagedArrayOf<PropertyInfo*>* ManagedTypeObject::GetProperties() {
  RuntimeVector<const ManagedProperty*> properties;
  for (const ManagedClass* k = m_Klass; k; k = k->m_Parent)
    for (const ManagedProperty& p : k->m_Properties) properties.push_back(&p);
  auto* out = ManagedArrayOf<PropertyInfo*>::New(static_cast<int32_t>(properties.size()));
  for (size_t i = 0; i < properties.size(); ++i) out->Data()[i] = System::Reflection::GetPropertyInfo(properties[i]);
  return out;
}

ManagedArrayOf<System::Reflection::ParameterInfo*>* ManagedMethodInfo::GetParameters() {
  const int32_t count = m_Method->GetParameterCount();
  auto* out = ManagedArrayOf<System::Reflection::ParameterInfo*>::New(count);
  for (int32_t i = 0; i < count; ++i)
    out->Data()[i] = System::Reflection::ParameterInfo::Make(&m_Method->m_Parameters[static_cast<size_t>(i)], this, i);
  return out;
}
