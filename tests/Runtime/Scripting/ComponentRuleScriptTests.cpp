// Component rules that script classes state with attributes: the attribute helper's answers,
// required scripts added first, single-instance scripts, and tags from managed code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Engine/AttributeHelperEngine.h"
#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "tests/Runtime/Scripting/ComponentRuleScripts.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ObjectTeardown.h"

namespace {

using namespace RuleScripts;
using VeltoEngine::AttributeHelperEngine;

// The runtime's type object is the managed Type itself, so a cast is enough and the results can be
// compared by pointer.
ManagedTypeObject* TypeOfClass(ScriptingClassPtr klass) {
  return reinterpret_cast<ManagedTypeObject*>(ScriptingClass::GetTypeObject(klass));
}
ScriptingClass* Opaque(ScriptingClassPtr klass) { return reinterpret_cast<ScriptingClass*>(klass); }

// Lists the class names in array order. A null array gives an empty list while a null entry gives
// "null", so a test that must see a null array compares the pointer instead.
std::vector<std::string> TypeNames(ManagedArrayOf<ManagedTypeObject*>* types) {
  std::vector<std::string> names;
  for (int32_t i = 0; types && i < types->Length(); ++i) {
    ManagedTypeObject* type = (*types)[size_t(i)];
    names.push_back(type ? ScriptingClass::GetName(RuntimeApi::TypeObjectGetClass(type)) : "null");
  }
  return names;
}

class ComponentRuleScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterScriptingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
  }
  // Game objects go first and take their components with them, then whatever objects remain, and
  // the object model they depend on goes last.
  void TearDown() override {
    DestroyRootGameObjects();
    DestroyEveryObject();
    CleanupObjectModel();
  }
  // Returns the script classes in the order in which they were attached. Native components such as
  // the Transform are passed over, and a behaviour without a class shows as "?".
  static std::vector<std::string> ScriptNames(GameObject& gameObject) {
    std::vector<std::string> names;
    for (const ComponentPair& entry : gameObject.GetComponentList()) {
      if (entry.classID != kGameBehaviourClassID) continue;
      ScriptingClassPtr klass = static_cast<GameBehaviour*>(entry.component)->GetScriptClass();
      names.push_back(klass ? ScriptingClass::GetName(klass) : "?");
    }
    return names;
  }
  // Scripts share one native class ID, so the managed class passed beside it decides which script
  // is made. A refusal returns null and puts the reason in the error string, if one is given.
  Component* AddScript(GameObject& gameObject, ScriptingClassPtr klass, CoreString* error) {
    return AddComponentWithRequirements(gameObject, kGameBehaviourClassID, Opaque(klass), error);
  }
};

TEST_F(ComponentRuleScripts, TheAttributeHelperWalksTheDeclaredAttributesUpToTheScriptBase) {
  EXPECT_EQ(TypeNames(AttributeHelperEngine::GetRequiredComponents(TypeOfClass(ClassOf<NeedsHelper>()))),
            (std::vector<std::string>{"Helper", "null", "null"}))
      << "one attribute right below the script base: its three types as they stand";
  // Unlike the single attribute above, these two answers carry no empty slots, so a caller has to
  // cope with null entries as well as with shorter arrays.
  EXPECT_EQ(TypeNames(AttributeHelperEngine::GetRequiredComponents(TypeOfClass(ClassOf<NeedsTwo>()))),
            (std::vector<std::string>{"Helper", "Other"}));
  EXPECT_EQ(TypeNames(AttributeHelperEngine::GetRequiredComponents(TypeOfClass(ClassOf<NeedsMore>()))),
            (std::vector<std::string>{"Other", "Helper"}));
  EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(TypeOfClass(ClassOf<Plain>())), nullptr);
  EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(nullptr), nullptr);

  // The answer is the ancestor that carries the rule, not the class that was asked about.
  EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOfClass(ClassOf<SingleChild>())),
            TypeOfClass(ClassOf<Single>()));
  EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOfClass(ClassOf<Plain>())), nullptr);
  EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(nullptr), nullptr);

  EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(TypeOfClass(ClassOf<EditModeChild>())));
  EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(TypeOfClass(ClassOf<Plain>())));
  EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(nullptr));
}

TEST_F(ComponentRuleScripts, RequiredScriptsAreAddedFirstWhenTheyHaveAScript) {
  // A required script is added only if a GameScript exists for its class, so the test has to make
  // one for Helper.
  CreateGameScript(ClassOf<Helper>());
  CreateGameScript(ClassOf<NeedsHelper>());
  GameObject* gameObject = MakeGameObjectWithComponents("G", "Transform", nullptr);
  CoreString error;
  Component* added = AddScript(*gameObject, ClassOf<NeedsHelper>(), &error);
  ASSERT_NE(added, nullptr) << error.c_str();
  EXPECT_EQ(ScriptNames(*gameObject), (std::vector<std::string>{"Helper", "NeedsHelper"}));
  // The call returns the script that was asked for, although Helper was attached before it.
  EXPECT_EQ(static_cast<GameBehaviour*>(added)->GetScriptClass(), ClassOf<NeedsHelper>());
  // Satisfied now: a second one adds no second Helper.
  AddScript(*gameObject, ClassOf<NeedsHelper>(), &error);
  EXPECT_EQ(ScriptNames(*gameObject), (std::vector<std::string>{"Helper", "NeedsHelper", "NeedsHelper"}));

  // A required script class without a GameScript is skipped.
  GameObject* other = MakeGameObjectWithComponents("H", "Transform", nullptr);
  // NeedsTwo asks for Helper and Other. Only Helper has a GameScript in this test, so Other is
  // left out and the add still succeeds.
  ASSERT_NE(AddScript(*other, ClassOf<NeedsTwo>(), &error), nullptr);
  EXPECT_EQ(ScriptNames(*other), (std::vector<std::string>{"Helper", "NeedsTwo"}));
}

TEST_F(ComponentRuleScripts, AComponentAScriptRequiresCanStillBeDestroyed) {
  CreateGameScript(ClassOf<Helper>());
  GameObject* gameObject = MakeGameObjectWithComponents("G", "Transform", nullptr);
  CoreString error;
  ASSERT_NE(AddScript(*gameObject, ClassOf<NeedsHelper>(), &error), nullptr) << error.c_str();
  // The Transform sits at index 0 and the required Helper was attached before NeedsHelper, which
  // puts it at index 1.
  Component& helper = gameObject->GetComponentAtIndex(1);
  ASSERT_EQ(ScriptNames(*gameObject), (std::vector<std::string>{"Helper", "NeedsHelper"}));
  EXPECT_TRUE(CanRemoveComponent(helper, &error)) << "only the engine's own table is checked";
  auto* wrapper = reinterpret_cast<VeltoEngine::Object*>(ScriptingWrapperOf(&helper));
  // Goes through the managed wrapper, as a script would, and takes effect before it returns, so
  // the list can be checked at once.
  VeltoEngine::Object::DestroyImmediate(wrapper, false);
  EXPECT_EQ(ScriptNames(*gameObject), (std::vector<std::string>{"NeedsHelper"}));
}

TEST_F(ComponentRuleScripts, AnAbstractRequiredEngineClassNamesItsConcreteSubclasses) {
  GameObject* gameObject = MakeGameObjectWithComponents("G", "Transform", nullptr);
  CoreString error;
  // NeedsCollider requires a class that can't be instantiated, so nothing can be added on the
  // user's behalf. The error offers the concrete choices instead.
  EXPECT_EQ(AddScript(*gameObject, ClassOf<NeedsCollider>(), &error), nullptr);
  EXPECT_EQ(std::string(error.c_str()),
            "Adding component failed. Add required component of type 'MeshCollider' or 'BoxCollider' or "
            "'SphereCollider' or 'CapsuleCollider' or 'CharacterController' to the game object 'G' first.");
  // The one component left is the Transform.
  EXPECT_EQ(gameObject->GetComponentCount(), 1) << "nothing is attached when the check fails";
}

TEST_F(ComponentRuleScripts, ASingleInstanceScriptIsRefusedOnceOneOfItsKindIsThere) {
  GameObject* gameObject = MakeGameObjectWithComponents("G", "Transform", nullptr);
  CoreString error;
  ASSERT_NE(AddScript(*gameObject, ClassOf<Single>(), &error), nullptr);
  EXPECT_EQ(AddScript(*gameObject, ClassOf<Single>(), &error), nullptr);
  EXPECT_EQ(std::string(error.c_str()),
            "Can't add 'Single' to G because a 'Single' is already added to the game object!");
  // The rule covers derived classes: a SingleChild is refused because of the Single already there.
  EXPECT_EQ(AddScript(*gameObject, ClassOf<SingleChild>(), &error), nullptr);
  EXPECT_EQ(std::string(error.c_str()),
            "Can't add 'SingleChild' to G because a 'Single' is already added to the game object!");

  GameObject* other = MakeGameObjectWithComponents("H", "Transform", nullptr);
  ASSERT_NE(AddScript(*other, ClassOf<SingleChild>(), &error), nullptr);
  // The order is reversed here. The script in the way is a SingleChild, so the message adds a
  // second sentence naming Single, the class that the limit belongs to.
  EXPECT_EQ(AddScript(*other, ClassOf<Single>(), &error), nullptr);
  EXPECT_EQ(std::string(error.c_str()),
            "Can't add 'Single' to H because a 'SingleChild' is already added to the game object!\nA GameObject can "
            "only contain one 'Single' component.");
  // A script without the rule can still join an object that holds a single-instance one.
  EXPECT_NE(AddScript(*other, ClassOf<Plain>(), &error), nullptr);
}

TEST_F(ComponentRuleScripts, ScriptComponentsAreDescribedAndFoundByTheirClass) {
  GameObject* gameObject = MakeGameObjectWithComponents("G", "Transform", nullptr);
  Component* helper = AddScript(*gameObject, ClassOf<Helper>(), nullptr);
  ASSERT_NE(helper, nullptr);
  // The text holds the game object's name and the script's full class name, not the native class.
  EXPECT_EQ(std::string(DescribeObjectForScript(helper).c_str()), "G (RuleScripts.Helper)");
  EXPECT_EQ(QueryComponentOrScript(*gameObject, kGameBehaviourClassID, Opaque(ClassOf<Helper>())), helper);
  // The native class ID matches here too, so the null shows that the script class is compared as
  // well.
  EXPECT_EQ(QueryComponentOrScript(*gameObject, kGameBehaviourClassID, Opaque(ClassOf<Other>())), nullptr);
  EXPECT_EQ(CastToGameBehaviour(helper), helper);
}

TEST_F(ComponentRuleScripts, TagNamesFromManagedCodeRaiseForNullAndUnknownNames) {
  // A null name and an unknown one raise different exception types, and the second message quotes
  // the name.
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([] { ScriptingTagNameToTag(nullptr); }),
            "Tag: tag name is null.");
  EXPECT_EQ(RaisedManagedMessage<VeltoEngine::VeltoException>(
                [] { ScriptingTagNameToTag(CreateScriptingString("NoSuchTag")); }),
            "Tag: NoSuchTag is not defined.");
}

}  // namespace
