#include "Game/Screens/FloatingNotice.h"

#include "Game/Flow/PrefabPool.h"
#include "Game/Toolkits/Widgets/Interaction/PlayTriggers.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Transform.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
constexpr float kPopSeconds = 0.3f;
constexpr float kDriftSeconds = 1.5f;
constexpr float kDriftX = 350.0f;
constexpr float kFadeDelay = 1.0f;
constexpr float kFadeSeconds = 0.3f;
}  // namespace

void FloatingNotice::Play() {
  if (VE::Present(front)) front->set_alpha(1.0f);
  if (VE::Present(back)) back->set_alpha(1.0f);
  VE::Transform* transform = get_transform();
  transform->set_localScale(VE::Vector3{0.0f, 0.0f, 0.0f});
  Tarq::TweenScale::Begin(get_gameObject(), kPopSeconds, VE::Vector3{1.0f, 1.0f, 1.0f});
  Tarq::TweenPosition::BeginLocal(get_gameObject(), kDriftSeconds,
                                  VE::Vector3{kDriftX, transform->get_localPosition().y, 0.0f});
  if (VE::Present(back)) {
    Tarq::TweenAlpha* fade = Tarq::TweenAlpha::Begin(back->get_gameObject(), kFadeSeconds, 0.0f);
    fade->delay = kFadeDelay;
    fade->SetOnFinishedCallback(
        System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { OnFadeFinished(); }));
  }
  if (VE::Present(front)) Tarq::TweenAlpha::Begin(front->get_gameObject(), kFadeSeconds, 0.0f)->delay = kFadeDelay;
}

void FloatingNotice::OnFadeFinished() { PrefabPool::Release(get_gameObject()); }

void UrlButton::DisableSibling() {
  if (!disableSibling) return;
  if (Tarq::UIPlaySound* sound = get_gameObject()->GetComponentGeneric<Tarq::UIPlaySound>(); VE::Present(sound))
    sound->set_enabled(false);
}

void UrlButton::OpenUrl() {
  if (address && address->GetLength() > 0) VE::Application::OpenURL(address);
}

void ServiceFacadeA::Open() { RuntimeApi::RaiseException(RuntimeApi::New<System::NotImplementedException>()); }
void ServiceFacadeA::Close() { RuntimeApi::RaiseException(RuntimeApi::New<System::NotImplementedException>()); }

}  // namespace Game
