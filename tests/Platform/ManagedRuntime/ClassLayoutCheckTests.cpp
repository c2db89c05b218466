// Start-up checks of class records written by hand: the registered fields must tile the
// object from the parent's size to the class's size in declaration order, names are unique
// within an image, and a subclass keeps its parent's finalizer.
#include <gtest/gtest.h>

#include "tests/Platform/ManagedRuntime/TestClasses.h"

namespace LayoutTests {

/// Describes T lazily (built on first ClassOf<T>(), not at runtime start) under `name`.
template <class T>
ManagedClass* BuildNamed(const char* name) {
  // The three names must be set before ClassOf<T>(), because the first such call builds the record
  // from them.
  ManagedClassNaming<T>::s_Image = "LayoutTests.dll";
  ManagedClassNaming<T>::s_Namespace = "LayoutTests";
  ManagedClassNaming<T>::s_Name = name;
  return ClassOf<T>();
}

// The object header takes 16 bytes, so first lies at 16, second at 24 and the object ends at 32.
// That end is what the two parent cases below are measured against.
struct Wide : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Wide);
  int64_t first;
  int64_t second;
};

// a fills 16 to 20, b 24 to 32 and c 32 to 40. With b left out of the description, the 8-byte c is
// expected at 20 rounded up to 24, but it lies at 32.
struct MissingMiddle : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(MissingMiddle);
  int32_t a;
  int64_t b;
  int64_t c;
};
struct Reordered : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Reordered);
  int32_t a;
  float b;
};
// Only a is described, ending at 20. Rounding up to 8-byte alignment gives 24, so padding can't
// explain the object's 32 bytes, and the pointer b is what remains.
struct MissingLast : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(MissingLast);
  int32_t a;
  ManagedString* b;
};
struct WrongParent : ManagedObject {  // registered over Wide, whose fields it would overlay
  VELTO_MANAGED_CLASS_BODY(WrongParent);
  int32_t a;
};
struct OmittedParent : Wide {  // registered without its parent: becomes a plain object
  VELTO_MANAGED_CLASS_BODY(OmittedParent);
  int32_t a;
};
// A value type has no header of its own, so y lies at 4 within the struct. The check reports
// offsets as in a boxed value, 16 bytes further on, hence 20 in the message.
struct StructMissingField {
  VELTO_MANAGED_CLASS_BODY(StructMissingField);
  float x;
  float y;
};
// flag ends at 21 and c starts at 24. The three bytes between are plain alignment padding, which
// the check must accept as no gap.
struct Sound : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Sound);
  int32_t a;
  bool flag;
  int64_t c;
};
struct DuplicateA : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(DuplicateA);
};
struct DuplicateB : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(DuplicateB);
};
struct QuietFinalizable : TestGame::Finalizable {  // no finalizer of its own
  VELTO_MANAGED_CLASS_BODY(QuietFinalizable);
};
struct Casing : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Casing);
  struct Inner : ManagedObject {  // a nested class whose fields are registered out of order
    VELTO_MANAGED_CLASS_BODY(Inner);
    int32_t a;
    float b;
  };
};

void Wide::DescribeManagedClass(ManagedClassBuilder<Wide>& builder) {
  VELTO_FIELD(first);
  VELTO_FIELD(second);
}
void MissingMiddle::DescribeManagedClass(ManagedClassBuilder<MissingMiddle>& builder) {
  VELTO_FIELD(a);
  VELTO_FIELD(c);
}
void Reordered::DescribeManagedClass(ManagedClassBuilder<Reordered>& builder) {
  VELTO_FIELD(b);
  VELTO_FIELD(a);
}
void MissingLast::DescribeManagedClass(ManagedClassBuilder<MissingLast>& builder) { VELTO_FIELD(a); }
void WrongParent::DescribeManagedClass(ManagedClassBuilder<WrongParent>& builder) {
  // In C++ the base is ManagedObject, so a lies at 16, while the parent named here ends at 32.
  builder.Parent<Wide>();
  VELTO_FIELD(a);
}
void OmittedParent::DescribeManagedClass(ManagedClassBuilder<OmittedParent>& builder) { VELTO_FIELD(a); }
void StructMissingField::DescribeManagedClass(ManagedClassBuilder<StructMissingField>& builder) { VELTO_FIELD(y); }
void Sound::DescribeManagedClass(ManagedClassBuilder<Sound>& builder) {
  VELTO_FIELD(a);
  VELTO_FIELD(flag);
  VELTO_FIELD(c);
}
void DuplicateA::DescribeManagedClass(ManagedClassBuilder<DuplicateA>&) {}
void DuplicateB::DescribeManagedClass(ManagedClassBuilder<DuplicateB>&) {}
void Casing::DescribeManagedClass(ManagedClassBuilder<Casing>&) {}
void Casing::Inner::DescribeManagedClass(ManagedClassBuilder<Casing::Inner>& builder) {
  // The declaring type puts the outer class into the reported name, which reads
  // LayoutTests.Casing/Inner.
  builder.DeclaringType<Casing>();
  VELTO_FIELD(b);
  VELTO_FIELD(a);
}
void QuietFinalizable::DescribeManagedClass(ManagedClassBuilder<QuietFinalizable>& builder) {
  builder.Parent<TestGame::Finalizable>();
}

}  // namespace LayoutTests

using namespace LayoutTests;

TEST(ClassLayoutCheck, FieldsThatTileTheObjectAreAccepted) {
  ManagedClass* k = BuildNamed<Sound>("Sound");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->m_InstanceSize, sizeof(Sound));
}

// The parent's finalizer is first checked to be non-null, since two null pointers would also
// compare equal.
TEST(ClassLayoutCheck, SubclassWithoutFinalizerRunsItsParents) {
  ManagedClass* k = BuildNamed<QuietFinalizable>("QuietFinalizable");
  ASSERT_NE(ClassOf<TestGame::Finalizable>()->m_Finalizer, nullptr);
  EXPECT_EQ(k->m_Finalizer, ClassOf<TestGame::Finalizable>()->m_Finalizer);
}

// Each build runs in a child process that is expected to die, so the records it registers don't
// reach the next case; Wide can therefore be built afresh in two of them. The expected messages
// are regular expressions, in which a dot stands for one character of any kind, such as a bracket
// in the real text.
TEST(ClassLayoutCheckDeathTest, DriftingRecordsStopTheStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    void (*build)();
    const char* message;
  };
  const Case cases[] = {
      {"an omitted field", [] { BuildNamed<MissingMiddle>("MissingMiddle"); },
       "field c lies at offset 32 but follows a ending at 20 .expected 24.: a field is missing or out of order, "
       "or the parent is wrong .LayoutTests.MissingMiddle."},
      {"reordered fields", [] { BuildNamed<Reordered>("Reordered"); },
       "field b lies at offset 20 but follows the parent's fields ending at 16"},
      {"an omitted last field", [] { BuildNamed<MissingLast>("MissingLast"); },
       "the fields end at 20 but the object is 32 bytes: a field after a is not described"},
      {"a wrong parent",
       [] {
         // Wide gets its names first, before the description of WrongParent refers to it as the
         // parent.
         BuildNamed<Wide>("Wide");
         BuildNamed<WrongParent>("WrongParent");
       },
       "field a lies at offset 16 but follows the parent's fields ending at 32"},
      {"an omitted parent",
       [] {
         // Wide is registered here too, yet OmittedParent's description doesn't name it, so its
         // fields are measured from 16 although a lies at 32.
         BuildNamed<Wide>("Wide");
         BuildNamed<OmittedParent>("OmittedParent");
       },
       "field a lies at offset 32 but follows the parent's fields ending at 16"},
      {"a struct's omitted field", [] { BuildNamed<StructMissingField>("StructMissingField"); },
       "field y lies at offset 20 but follows the header ending at 16"},
      {"a duplicate name",
       [] {
         // Two distinct C++ types share one image, namespace and name, so it is the second build
         // that fails.
         BuildNamed<DuplicateA>("Duplicate");
         BuildNamed<DuplicateB>("Duplicate");
       },
       "two classes of one image have this name .LayoutTests.Duplicate."},
      {"a nested class's reordered fields",
       [] {
         BuildNamed<Casing>("Casing");
         BuildNamed<Casing::Inner>("Inner");
       },
       "field b lies at offset 20 but follows the parent's fields ending at 16 .*LayoutTests.Casing/Inner."},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.build(), c.message) << c.what;
}
