#pragma once
// What the two halves of the Game Center bridge share: the GameKit loading, the managed records
// written field by field, texture helpers and platform strings.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Scripting/ScriptingTypes.h"

/// Runs the bundle load once; false when GameKit is absent.
bool LoadGameKit();
/// The class lookup of the kit's table (loads GameKit while it is still empty).
bool GameKitClass(const char* name);

/// A managed value record of one class, written field by field in declaration order, either
/// in a buffer of its own (an argument) or in place (an array element).
class GameCenterRecord {
 public:
  explicit GameCenterRecord(ScriptingClassPtr klass, void* inPlace = nullptr);
  void SetText(int32_t field, const OptionalText& text);
  void SetInt(int32_t field, int32_t value);
  void SetInt64(int32_t field, int64_t value);
  void SetDouble(int32_t field, double value);
  void SetObject(int32_t field, ScriptingObjectPtr object);
  void* Data() { return m_Data; }

 private:
  void* FieldAddress(int32_t field);
  ScriptingClassPtr m_Class;
  std::vector<int32_t> m_Offsets;
  alignas(8) uint8_t m_Buffer[64] = {};
  void* m_Data;
};

/// A static method of GameCenterPlatform with a value record (its data) and an int.
void InvokeGameCenterRecordMethod(const char* method, void* record, int32_t value);
/// The managed classes the bridge fills (null when the engine assembly lacks them).
ScriptingClassPtr GameCenterPlatformClass();
ScriptingClassPtr GcUserProfileDataClass();
ScriptingClassPtr GcAchievementDataClass();
ScriptingClassPtr GcAchievementDescriptionDataClass();
ScriptingClassPtr GcScoreDataClass();
ScriptingClassPtr BoxedInt32Class();
/// The managed domain the completion handlers attach to.
ScriptingDomainPtr GameCenterDomain();

ScriptingObjectPtr CreateBlankUserTexture();
ScriptingObjectPtr TextureFromUIImage(const GKImageRef& image);
ScriptingObjectPtr TextureFromPhoto(const GKImageRef& photo, const GKErrorRef& error);
/// Each managed string as UTF-8, in order (null elements as empty texts).
std::vector<std::string> StringArrayToNSArray(ScriptingArrayPtr ids);

/// Sends the engine's application-focus notification (the Game Center views).
void SetGameCenterFocus(bool focused);
void PresentGameCenterView(ViewController* controller);
void DismissGameCenterView(ViewController* controller);
