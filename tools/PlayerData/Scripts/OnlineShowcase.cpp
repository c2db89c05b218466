/*
 * Builds a small scene in code, connects it to a game server and then runs a waiting overlay
 * through a fixed sequence of frames. Start creates the panels, textures and clients, then blocks
 * until the ready handler sets the shared flag or 30 seconds pass. Update is idle until that flag
 * is set; after that it counts frames and, at set counts, releases the overlay to the pool and
 * sends two requests.
 */
#include "tools/PlayerData/Scripts/OnlineShowcase.h"

#include <chrono>
#include <string>
#include <thread>

#include "Game/Flow/PrefabPool.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextAsset.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
VE::GameObject* OnlineChild(VE::Transform* parent, const char* name) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->SetParent(parent, false);
  object->get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
  return object;
}

// Gives the text of the first text asset found under the expected name. A null search result, no
// match and a matching asset with empty text all give an empty string, which Start treats as no
// server.
std::string ServerUrl() {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(VE::Object::TypeObjectOf<VE::TextAsset>());
  for (size_t i = 0; found && i < found->GetLength(); ++i)
    if (VE::Present((*found)[i]) && RuntimeApi::StringToUTF8((*found)[i]->get_name()) == OnlineShowcase::kServerUrlName)
      return RuntimeApi::StringToUTF8(static_cast<VE::TextAsset*>((*found)[i])->get_text());
  return std::string();
}

void Say(const std::string& line) { VE::Debug::Log(MakeManagedString("OnlineShowcase: " + line)); }
}  // namespace

void OnlineShowcase::Start() {
  get_gameObject()->GetComponentGeneric<VE::Camera>()->set_orthographicSize(kDesignHalfHeight);
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  Tarq::UIPanel* screen = OnlineChild(ui, "Screen")->AddComponentGeneric<Tarq::UIPanel>();
  screen->SetClippingMode(Tarq::UIDrawCall::Clipping::None);
  screen->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 960.0f, 640.0f});
  // A backdrop of 880 x 560 in (48, 64, 96), and a white texture the box tints.
  auto* white = RuntimeApi::New<VE::Texture2D>(2, 2, VE::TextureFormat::RGBA32, false);
  auto* pixels = ManagedArrayOf<VE::Color32>::New(4);
  for (size_t i = 0; i < 4; ++i) (*pixels)[i] = VE::Color32{255, 255, 255, 255};
  white->SetPixels32(pixels);
  white->set_filterMode(VE::FilterMode::Point);
  white->Apply(false, false);
  Tarq::UITexture* backdrop = OnlineChild(screen->get_transform(), "Backdrop")->AddComponentGeneric<Tarq::UITexture>();
  backdrop->set_mainTexture(white);
  backdrop->SetDimensions(kBackdropWidth, kBackdropHeight);
  // Colour channels run from 0 to 1, so the byte values are divided by 255: 48 gives about 0.19,
  // 64 about 0.25 and 96 about 0.38.
  backdrop->SetColor(VE::Color{48.0f / 255.0f, 64.0f / 255.0f, 96.0f / 255.0f, 1.0f});
  // The game's root object: the two clients, and the parent of the overlays.
  VE::GameObject* root = OnlineChild(screen->get_transform(), "Root");
  gameServer = root->AddComponentGeneric<Game::GameServerClient>();
  root->AddComponentGeneric<Game::MatchServerClient>();
  Game::WaitingIndicator::root = root->get_transform();
  // The indicator as the game root's scene holds it: handed to the pool in the first frame, once
  // its widgets have started.
  overlay = OnlineChild(root->get_transform(), "WaitingIndicator");
  Tarq::UIPanel* fade = overlay->AddComponentGeneric<Tarq::UIPanel>();
  fade->SetDepth(1);
  fade->SetClippingMode(Tarq::UIDrawCall::Clipping::None);
  fade->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 960.0f, 640.0f});
  Tarq::UITexture* box = OnlineChild(overlay->get_transform(), "Box")->AddComponentGeneric<Tarq::UITexture>();
  box->set_mainTexture(white);
  box->SetDimensions(kBoxWidth, kBoxHeight);
  box->SetColor(VE::Color{1.0f, 160.0f / 255.0f, 40.0f / 255.0f, 1.0f});
  auto* indicator = overlay->AddComponentGeneric<Game::WaitingIndicator>();
  indicator->label = OnlineChild(overlay->get_transform(), "Label")->AddComponentGeneric<Tarq::UILabel>();
  indicator->fadeTarget = fade;

  // Registered before the connection is opened, so a ready report that arrives during the connect
  // call is not missed. The handler captures this object, which must outlive it.
  gameServer->AddReadyHandler(System::MakeCallableDelegate<System::Action>([this] { ready = true; }));
  const std::string url = ServerUrl();
  if (url.empty()) {
    Say("the scene names no game server");
    return;
  }
  gameServer->ConnectWithParams(MakeManagedString(url), MakeManagedString("A1"), MakeManagedString("secret"),
                                MakeManagedString("dev-1"), MakeManagedString("en"), MakeManagedString(""));
  // The frames that follow are the showcase's: they start once the server is ready, so that
  // each captured frame shows the same state in every run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Start has not returned yet, so the client is stepped by hand to let its ready report arrive.
  // The steady clock keeps the limit independent of changes to the system time, and the sleep is
  // skipped once the flag is set.
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    gameServer->Update();
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After a timeout Update stays idle, but the handler is still registered, so a later ready
  // report would start the frame count.
  if (!ready) {
    Say("the game server did not get ready");
    return;
  }
  Say("ready");
}

void OnlineShowcase::Update() {
  if (!ready) return;
  // Counting begins with the first update after the server is ready, so the time spent connecting
  // does not shift the frames tested below.
  ++frame;
  if (frame == kPoolFrame) Game::PrefabPool::Release(overlay);
  if (frame == kRequestFrame)
    gameServer->Send104(System::MakeCallableDelegate<System::ActionOf<bool>>(
        [](bool result) { Say(std::string("answered ") + (result ? "true" : "false")); }));
  if (frame == kReleaseFrame) gameServer->Send141(nullptr);
}

}  // namespace Battle
