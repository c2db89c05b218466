/*
 * Shows the notices joined into one scrolling text and leads on to the home page when closed.
 * ShowNotices activates and centres the window, fills the label and resets the scroll view, in
 * that order. Close only deactivates the window, so the kept instance can be shown again.
 */
#include "Game/Screens/NoticeWindow.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/RootScreens.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
}  // namespace

NoticeWindow* NoticeWindow::GetInstance() {
  if (!VE::Present(s_Instance)) s_Instance = FindOrMakeRootScreen<NoticeWindow>(game_content::screens::kNoticeWindow);
  return s_Instance;
}

ManagedString* NoticeWindow::JoinNotices(System::Collections::Generic::List<ManagedString*>* notices) {
  ManagedString* joined = MakeManagedString("");
  if (!notices) return joined;
  ManagedString* separator = MakeManagedString(game_content::texts::kNoticeSeparator);
  for (int32_t i = 0; i < notices->get_Count(); ++i) {
    // The separator goes in only when there is text before it, so the result never starts with
    // one: A and B give A, separator, B.
    if (joined->GetLength() > 0) joined = ManagedStrings::Concat(joined, separator);
    ManagedString* notice = notices->get_Item(i);
    if (notice) joined = ManagedStrings::Concat(joined, notice);
  }
  return joined;
}

void NoticeWindow::ShowNotices(System::Collections::Generic::List<ManagedString*>* notices) {
  get_gameObject()->SetActive(true);
  get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
  if (VE::Present(textLabel)) {
    // The server's texts are shown as they are: its brackets are not read as label markup.
    textLabel->supportEncoding = false;
    textLabel->SetText(JoinNotices(notices));
    // The collider is fitted after the text is set, as it would otherwise keep the size of the
    // text before.
    textLabel->ResizeCollider();
  }
  // The scroll view is reset last, once the label holds its new text, so that reading does not
  // begin where an earlier text was left.
  if (Tarq::UIScrollView* scroll = get_gameObject()->GetComponentInChildrenGeneric<Tarq::UIScrollView>();
      VE::Present(scroll))
    scroll->ResetToContentPivot();
  shownThisRun = true;
}

void NoticeWindow::Awake() {
  Tarq::AddClick(closeButton, [this] { Close(); });
}

void NoticeWindow::Close() {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  get_gameObject()->SetActive(false);
  if (GameRoot* root = GameRoot::GetInstance()) root->ShowHomePage();
}

}  // namespace Game
