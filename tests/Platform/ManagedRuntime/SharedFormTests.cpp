// Members whose types are generic instances over reference types, and C++ code naming them
// (ClassOf, New, casts), resolve through the generic definition's shared form (no description of
// the instance is compiled where they are named), and C++ classes deriving from or implementing such an instance still
// bind their overrides and interface methods to it.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Platform/ManagedRuntime/SharedFormClasses.h"

using TestGame::Crate;
using TestGame::Depot;
using TestGame::HeavyCrate;
using TestGame::ILabeler;
using TestGame::Parcel;

namespace {

ManagedClass* FieldClass(ManagedClass* owner, const char* name) {
  for (const ManagedField& f : owner->m_Fields)
    if (std::strcmp(f.m_Name, name) == 0) return f.m_Type->m_Class;
  ADD_FAILURE() << "no field " << name;
  return nullptr;
}

}  // namespace

static_assert(managed_detail::IsSharedFormInstance<Crate<Parcel*>>::value);
static_assert(managed_detail::IsSharedFormInstance<System::Collections::Generic::List<Parcel*>>::value);
static_assert(!managed_detail::IsSharedFormInstance<System::Collections::Generic::List<int32_t>>::value,
              "value-type arguments have no shared form");

TEST(SharedForms, MembersNamingReferenceInstancesGetTheInstancesThatCppCodeSees) {
  ManagedClass* depot = ClassOf<Depot>();
  ManagedClass* crate = FieldClass(depot, "crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_TRUE(crate->m_IsInflated);
  EXPECT_EQ(crate, ClassOf<Crate<Parcel*>>());
  EXPECT_EQ(FieldClass(depot, "labeler"), ClassOf<ILabeler<Parcel*>>());
  EXPECT_EQ(FieldClass(depot, "parcels"), ClassOf<System::Collections::Generic::List<Parcel*>>());
  EXPECT_EQ(ClassOf<HeavyCrate>()->m_Parent, crate);
}

TEST(SharedForms, OverridesAndInterfaceMethodsBindToAnInstanceMadeFromTheSharedForm) {
  auto* heavy = RuntimeApi::New<HeavyCrate>();
  auto* parcel = RuntimeApi::New<Parcel>();
  parcel->weight = 3;
  EXPECT_EQ(static_cast<Crate<Parcel*>*>(heavy)->Weigh(parcel), 6) << "the override takes the base's slot";
  EXPECT_EQ(RuntimeApi::New<Crate<Parcel*>>()->Weigh(parcel), 1);
  ManagedString* label = reinterpret_cast<ILabeler<Parcel*>*>(heavy)->Label(parcel);
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(label, "heavy"));
}

TEST(SharedForms, AValueTypeInstanceThatASharedFormNeedsEarlyIsBuiltAheadOfItsTurn) {
  ManagedClass* ledger = FieldClass(ClassOf<Depot>(), "stamps");
  ASSERT_NE(ledger, nullptr);
  EXPECT_EQ(ledger, ClassOf<TestGame::Ledger<TestGame::IStamp*>>());
  using Counts = System::Collections::Generic::Dictionary<TestGame::IStamp*, int32_t>;
  EXPECT_EQ(FieldClass(ledger, "counts"), ClassOf<Counts>()) << "the registered instance, over an interface and int";
}

TEST(SharedForms, CppCodeNamingAReferenceInstanceGetsTheSharedRecordWithoutDescribingIt) {
  // No member, parent or instance line names Crate<Depot*>.
  using DepotCrate = Crate<Depot*>;
  ManagedClass* k = ClassOf<DepotCrate>();
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->m_IsInflated);
  EXPECT_EQ(ManagedClassSlot<DepotCrate>::s_Record, nullptr) << "the instance's own description did not run";
  ManagedClass* definition = ClassOf<HeavyCrate>()->m_Parent->m_GenericDefinition;
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(ManagedClassRegistry::FindGenericInstance(definition, {ClassOf<Depot>()}), k)
      << "the record reflection finds for the same arguments";
  EXPECT_EQ(TypeClass<DepotCrate*>(), k);

  DepotCrate* crate = RuntimeApi::New<DepotCrate>();
  EXPECT_EQ(crate->m_Class, k);
  EXPECT_EQ(ManagedCast<DepotCrate>(crate), crate);
  EXPECT_EQ(ManagedCast<Crate<Parcel*>>(crate), nullptr);
  crate->content = RuntimeApi::New<Depot>();

  // A virtual call (through the method's record) describes the instance where it is written,
  // and the record stays the shared one.
  EXPECT_EQ(crate->Weigh(nullptr), 1);
  const ManagedMethod* weigh = MethodOf<&DepotCrate::WeighBody>();
  ASSERT_NE(weigh, nullptr);
  EXPECT_EQ(weigh->m_Class, k);
  EXPECT_EQ(ClassOf<DepotCrate>(), k);
}

TEST(SharedForms, AnInstanceLineOverReferencesIsMadeFromTheSharedFormAtStart) {
  ManagedClass* definition = ClassOf<HeavyCrate>()->m_Parent->m_GenericDefinition;
  ASSERT_NE(definition, nullptr);
  ManagedClass* listed = ManagedClassRegistry::FindGenericInstance(definition, {ClassOf<TestGame::IStamp>()});
  ASSERT_NE(listed, nullptr) << "reflection finds the listed instance without C++ naming it";
  EXPECT_TRUE(listed->m_IsInflated);
  EXPECT_EQ(ManagedClassSlot<Crate<TestGame::IStamp*>>::s_Record, nullptr) << "its own description did not run";
  EXPECT_EQ(ClassOf<Crate<TestGame::IStamp*>>(), listed);
}
