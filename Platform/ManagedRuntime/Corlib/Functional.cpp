/*
 * Registers the delegate types with the managed runtime under their mscorlib names, once for each
 * supported number of type arguments. The generic definitions use GenericArg placeholders, and a
 * few value-type instances are registered beside them.
 */
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace System {

// Not a template, so its names are given here; the generic delegates carry theirs in their own
// class bodies.
VELTO_REGISTER_CLASS(Action, "mscorlib.dll", "System", "Action") { VELTO_DELEGATE_METHODS(); }
VELTO_REGISTER_GENERIC_DEFINITION(ActionOf<GenericArg<0>*>);
VELTO_REGISTER_GENERIC_DEFINITION(ActionOf<GenericArg<0>*, GenericArg<1>*>);
VELTO_REGISTER_GENERIC_DEFINITION(ActionOf<GenericArg<0>*, GenericArg<1>*, GenericArg<2>*>);
VELTO_REGISTER_GENERIC_DEFINITION(ActionOf<GenericArg<0>*, GenericArg<1>*, GenericArg<2>*, GenericArg<3>*>);
// The result is the last argument, so this one is a function without parameters, and the
// five-argument form takes four.
VELTO_REGISTER_GENERIC_DEFINITION(Func<GenericArg<0>*>);
VELTO_REGISTER_GENERIC_DEFINITION(Func<GenericArg<0>*, GenericArg<1>*>);
VELTO_REGISTER_GENERIC_DEFINITION(Func<GenericArg<0>*, GenericArg<1>*, GenericArg<2>*>);
VELTO_REGISTER_GENERIC_DEFINITION(Func<GenericArg<0>*, GenericArg<1>*, GenericArg<2>*, GenericArg<3>*>);
VELTO_REGISTER_GENERIC_DEFINITION(Func<GenericArg<0>*, GenericArg<1>*, GenericArg<2>*, GenericArg<3>*, GenericArg<4>*>);
VELTO_REGISTER_GENERIC_DEFINITION(Predicate<GenericArg<0>*>);
VELTO_REGISTER_GENERIC_DEFINITION(Comparison<GenericArg<0>*>);
// The value-type forms the engine's own code builds.
VELTO_REGISTER_GENERIC_INSTANCE(ActionOf<bool>);
VELTO_REGISTER_GENERIC_INSTANCE(ActionOf<int32_t>);
VELTO_REGISTER_GENERIC_INSTANCE(ActionOf<float>);
VELTO_REGISTER_GENERIC_INSTANCE(Func<bool>);
VELTO_REGISTER_GENERIC_INSTANCE(Func<int32_t>);
VELTO_REGISTER_GENERIC_INSTANCE(Predicate<int32_t>);
VELTO_REGISTER_GENERIC_INSTANCE(Comparison<int32_t>);

}  // namespace System
