// Bodies of the generic property setters described in UIHelpers.managed, included by its header.

namespace VeltoEngine::UI {
namespace property_detail {
template <class T>
concept HasEqualsOf = requires(T a, T b) {
  { a.Equals(b) } -> std::convertible_to<bool>;
};
template <class T>
bool ValuesEqual(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>)
    return a == b || (std::isnan(a) && std::isnan(b));
  else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
    return a == b;
  else if constexpr (HasEqualsOf<T>)
    return const_cast<T&>(a).Equals(b);
  else
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace property_detail
template <class T>
bool UIPropertySetter::SetValue(T& currentValue, T newValue) {
  if (property_detail::ValuesEqual(currentValue, newValue)) return false;
  currentValue = newValue;
  return true;
}
template <class T>
bool UIPropertySetter::SetReference(T& currentValue, T newValue) {
  if ((!currentValue && !newValue) || (currentValue && ObjectEquals(currentValue, newValue))) return false;
  currentValue = newValue;
  return true;
}
}  // namespace VeltoEngine::UI
