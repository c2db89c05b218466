#pragma once
// The game screens suites' fixture: the services' fixture (resources and preferences of the
// case's own) with a game root in the scene and the message-box prefab among the resources, and
// the run-wide statics the screens keep forgotten between cases.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/WaitingIndicator.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/WebRequestRunner.h"
#include "Game/Services/GameSettings.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "tests/Game/Services/GameServicesTestSupport.h"

namespace game_screens_tests {
using namespace game_services_tests;
namespace VE = VeltoEngine;

/// A new object named `name` under `parent` (at the scene's root when `parent` is null).
inline VE::GameObject* Under(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
  if (parent) object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

/// The language table of the CSV text alone (no language chosen yet).
inline void LoadTextTable(const std::string& csv) {
  Tarq::Localization::localizationHasBeenSet = false;
  Tarq::Localization::languages = nullptr;
  Tarq::Localization::table->Clear();
  Tarq::Localization::languageIndex = -1;
  Tarq::Localization::currentLanguage = nullptr;
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(csv.size()));
  for (size_t i = 0; i < csv.size(); ++i) (*bytes)[i] = uint8_t(csv[i]);
  Tarq::Localization::LoadCSV(bytes, false);
}

/// The texts of the sheet, as the data folder carries them, in both languages.
inline void LoadSheetTexts() {
  std::ifstream in(std::filesystem::path(VELTO_GAME_DATA_DIR) / "Localisation" / "Localization.csv", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  LoadTextTable(text.str());
}

class GameScreensTest : public GameServicesTest {
 protected:
  void SetUp() override {
    GameServicesTest::SetUp();
    ForgetRunState();
    LoadTexts();
    m_Root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
    m_Root->AddComponentGeneric<Game::GameRoot>();
  }
  void TearDown() override {
    ForgetRunState();
    GameServicesTest::TearDown();
  }
  /// A language table of two languages with the texts the screens show.
  static void LoadTexts() {
    static const char kTable[] =
        "KEY,English,Chinese\n"
        "network_error,Network error.,NE\n"
        "error_generic,Something went wrong.,EG\n"
        "login_refused,Wrong password.,LR\n"
        "close_4002,Removed.,C2\n"
        "close_4004,Elsewhere.,C4\n"
        "close_4005,Blocked.,C5\n"
        "close_4006,Maintenance.,C6\n"
        "close_4007,Update.,C7\n";
    LoadTextTable(kTable);
  }
  static void ForgetRunState() {
    Game::GameRoot::ForgetInstance();
    Game::ScreenStack::ForgetInstance();
    Game::WebRequestRunner::ForgetInstance();
    Game::GameSettings::ForgetRunState();
    Game::SoundPlayer::ForgetRunState();  // the title music's fade, which the sound player keeps
    Game::PrefabPool::Clear();
    Game::WaitingIndicator::ForgetState();
    Game::MessageBox::ForgetRunState();
  }
  /// Ships the message-box prefab: the box with its label, background and two buttons.
  VE::GameObject* ShipMessageBox() {
    VE::GameObject* prefab = RuntimeApi::New<VE::GameObject>(S(game_content::prefabs::kMessageBox));
    prefab->SetActive(false);
    auto child = [prefab](const char* name) {
      VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
      object->get_transform()->SetParent(prefab->get_transform(), false);
      return object;
    };
    Game::MessageBox* box = prefab->AddComponentGeneric<Game::MessageBox>();
    box->label = child("Text")->AddComponentGeneric<Tarq::UILabel>();
    box->background = child("Background")->AddComponentGeneric<Tarq::UISprite>();
    box->confirmButton = child("Confirm");
    box->cancelButton = child("Cancel");
    std::string path = std::string(game_content::resource_folders::kPrefabs) + game_content::prefabs::kMessageBox;
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(prefab->NativePointer()));
    return prefab;
  }
  /// The active message box under the game root, or none.
  Game::MessageBox* ShownBox() const {
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i) {
      VE::GameObject* child = root->GetChild(i)->get_gameObject();
      Game::MessageBox* box = child->GetComponentGeneric<Game::MessageBox>();
      if (VE::Present(box) && child->get_activeSelf()) return box;
    }
    return nullptr;
  }
  VE::GameObject* m_Root = nullptr;
};
}  // namespace game_screens_tests
