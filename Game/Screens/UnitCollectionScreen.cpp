// Sections: helpers; set-up and showing; the card grid; choices and swap mode; the server's replies.

#include "Game/Screens/UnitCollectionScreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/ShopCatalog.h"
#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
// --- helpers -------------------------------------------------------------------------------------

namespace {
namespace VE = VeltoEngine;
namespace loc = game_content::localisation;
// Centre of the first column. With the step of 110 the five columns stand at -437.4, -327.4,
// -217.4, -107.4 and 2.6.
constexpr float kRowStartX = -437.4f;
constexpr float kCardStep = 110.0f;
constexpr float kSquadRowHeight = 105.0f;
constexpr float kLeaderRowHeight = 120.0f;
constexpr int32_t kSquadMarkerSize = 96;
constexpr int32_t kLeaderMarkerSize = 130;
constexpr float kHeaderGap = 45.0f;
constexpr float kFirstRowTop = 130.0f;
constexpr float kCardMoveSeconds = 0.2f;
// Each panel's inner scroll layer lies one above its own layer: 3 and 4 for the panel shown, 1 and
// 2 for the one hidden. The gap of two keeps the whole shown panel over the inner layer of the one
// leaving.
constexpr int32_t kShownLayerDepth = 3;
constexpr int32_t kHiddenLayerDepth = 1;
// While the squad is chosen from, the detail panel's top this far beneath the squad's lowest card,
// and at least this much of the panel (its title row and close) in view.
constexpr float kSquadPanelGap = 8.0f;
constexpr float kLoweredPanelInView = 100.0f;

void CollectionSound(const char* name) { GameHelpers::PlayNamedSound(MakeManagedString(name)); }
void RaiseCollectionEvent(int32_t id) {
  GameEventBus::GetInstance()->Dispatch(id, ManagedArrayOf<ManagedObject*>::New(0));
}
// The name carries the unit's id, so a card that is reused for another unit has to be renamed.
ManagedString* CollectionCardName(int32_t id) {
  return MakeManagedString(game_content::texts::kShopKindUnit + std::to_string(id));
}
void ShowCollectionObject(VE::GameObject* object, bool shown) {
  if (VE::Present(object)) object->SetActive(shown);
}
// Moves the object in x and y only, keeping the z that orders it in the layout. The object must
// exist; unlike ShowCollectionObject this does not check.
void PlaceCollectionObject(VE::GameObject* object, float x, float y) {
  VE::Transform* t = object->get_transform();
  const VE::Vector3 at = t->get_localPosition();
  t->set_localPosition(VE::Vector3{x, y, at.z});
}
int32_t CollectionLeaderId() { return PlayerData::GetInstance()->CurrentLeader(); }
// Index of the unit's slot in the player's deck, or -1 when the deck is absent or does not hold
// it.
int32_t CollectionSquadSlot(int32_t id) {
  PlayerData* player = PlayerData::GetInstance();
  for (size_t i = 0; player->deck && i < player->deck->GetLength(); ++i)
    if (player->deck->Data()[i] == id) return int32_t(i);
  return -1;
}
// Searches one section's list only, so a hit also tells which section the unit is in. A null list
// counts as empty.
UnitCard* CollectionCardOf(System::Collections::Generic::List<UnitCard*>* cards, int32_t id) {
  for (int32_t i = 0; cards && i < cards->get_Count(); ++i) {
    UnitCard* card = cards->get_Item(i);
    if (VE::Present(card) && card->unitId == id) return card;
  }
  return nullptr;
}
// Gives a plain null when any link is missing, so callers need only test the pointer.
Tarq::UIPanel* DetailInnerLayer(UnitDetailPanel* panel) {
  if (!VE::Present(panel) || !VE::Present(panel->innerScrollView)) return nullptr;
  Tarq::UIPanel* layer = panel->innerScrollView->get_gameObject()->GetComponentGeneric<Tarq::UIPanel>();
  return VE::Present(layer) ? layer : nullptr;
}
// The card's place in the content's space: its local position, or, while a guide has lifted it
// above its mask (under another parent), its world position seen from the content.
VE::Vector3 CardPlaceIn(VE::GameObject* content, UnitCard* card) {
  if (!card) return VE::Vector3{0.0f, 0.0f, 0.0f};
  VE::Transform* t = card->get_transform();
  if (!VE::Present(content) || t->get_parent() == content->get_transform()) return t->get_localPosition();
  return content->get_transform()->InverseTransformPoint(t->get_position());
}
// Exact comparison serves here because Refresh computes a slot's place by the same steps each
// time, so a card that kept its slot compares equal.
bool SameCardPlace(const VE::Vector3& a, const VE::Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
}  // namespace

// --- set-up and showing --------------------------------------------------------------------------

void UnitCollectionScreen::Prepare() {
  // StartBody, OnShowBody and Refresh each call this first, so the order in which they arrive does
  // not matter; the work is done once.
  if (prepared) return;
  prepared = true;
  // Children of the content that are part of the layout and not cards to recycle. ReturnCards
  // skips them; a fixed object missing from this set would be pooled or destroyed with the cards.
  fixedChildren = RuntimeApi::New<System::Collections::Generic::HashSet<VE::GameObject*>>();
  for (VE::GameObject* kept : {templateCard, topHeader, reserveHeader, lockedHeader,
                               VE::Present(contentSize) ? contentSize->get_gameObject() : nullptr,
                               VE::Present(selectionMarker) ? selectionMarker->get_gameObject() : nullptr})
    if (VE::Present(kept)) fixedChildren->Add(kept);
  firstSectionCards = RuntimeApi::New<System::Collections::Generic::List<UnitCard*>>();
  reserveCards = RuntimeApi::New<System::Collections::Generic::List<UnitCard*>>();
  // These lists are made only when absent, so an existing pair is kept. OnCardClicked fills them
  // with the squad and its places, and OnSwapReply reads them.
  if (!s_SquadBefore) {
    s_SquadBefore = RuntimeApi::New<System::Collections::Generic::List<int32_t>>();
    s_PositionsBefore = RuntimeApi::New<System::Collections::Generic::List<float>>();
  }
  if (VE::Present(templateCard)) {
    templateCardComponent = templateCard->GetComponentGeneric<UnitCard>();
    // A missing component is turned into a plain null, so later code can test the pointer alone.
    // The same is done for the scroll view below.
    if (!VE::Present(templateCardComponent)) templateCardComponent = nullptr;
    cardPool = RuntimeApi::New<PrefabPoolEntry>(templateCard, templateCard->get_name());
  }
  if (VE::Present(content)) {
    scrollView = content->GetComponentGeneric<Tarq::UIScrollView>();
    if (!VE::Present(scrollView)) scrollView = nullptr;
    if (scrollView) scrollView->ResetToContentPivot();
  }
  // One delegate serves all the cards; NewCard attaches it to each card it hands out.
  cardClicked = System::MakeCallableDelegate<System::ActionOf<VE::GameObject*, int32_t>>(
      [this](VE::GameObject* card, int32_t id) { OnCardClicked(card, id); });

  // Two panels take turns; a layout that places one gets the second as a copy.
  if (detailPanels && detailPanels->GetLength() == 1) {
    // The second entry starts out null, and the copying loop below fills it.
    auto* panels = ManagedArrayOf<UnitDetailPanel*>::New(2);
    panels->Data()[0] = detailPanels->Data()[0];
    detailPanels = panels;
  }
  const int32_t panelCount = detailPanels ? int32_t(detailPanels->GetLength()) : 0;
  // A panel and its layer share an index, so the layer array must be at least as long as the panel
  // array. Layers already placed are carried over.
  if (panelCount > 0 && (!panelLayers || int32_t(panelLayers->GetLength()) < panelCount)) {
    auto* layers = ManagedArrayOf<Tarq::UIPanel*>::New(panelCount);
    for (int32_t i = 0; panelLayers && i < int32_t(panelLayers->GetLength()); ++i)
      layers->Data()[i] = panelLayers->Data()[i];
    panelLayers = layers;
  }
  UnitDetailPanel* first = panelCount > 0 && VE::Present(detailPanels->Data()[0]) ? detailPanels->Data()[0] : nullptr;
  // Entry 0 is the source, so the loop starts at 1 and fills only the gaps. Copying comes before
  // the handlers are set, so that the loop after this one wires originals and copies alike.
  for (int32_t i = 1; first && i < panelCount; ++i) {
    if (VE::Present(detailPanels->Data()[i])) continue;
    VE::Transform* from = first->get_transform();
    UnitDetailPanel* copy = GameHelpers::InstantiatePrefabUnder<UnitDetailPanel*>(
        first->get_gameObject(), from->get_parent(), from->get_localPosition());
    if (!copy) continue;
    detailPanels->Data()[i] = copy;
    Tarq::UIPanel* layer = copy->get_gameObject()->GetComponentGeneric<Tarq::UIPanel>();
    if (VE::Present(layer)) {
      panelLayers->Data()[i] = layer;
      layer->SetDepth(kShownLayerDepth + ScreenStack::RaisedDepth(get_gameObject()));
      layer->get_gameObject()->set_name(
          MakeManagedString(game_content::texts::kCollectionLayerWord + std::to_string(i)));
    }
    if (Tarq::UIPanel* inner = DetailInnerLayer(copy))
      inner->SetDepth(kShownLayerDepth + 1 + ScreenStack::RaisedDepth(get_gameObject()));
  }
  for (int32_t i = 0; i < panelCount; ++i) {
    UnitDetailPanel* panel = detailPanels->Data()[i];
    if (!VE::Present(panel)) continue;
    // The hooks do not pair up by name: SetOnHidden leads to OnPanelHidden, SetOnClosed to
    // OnPanelHiding, and the panel's close button to OnPanelClosed.
    panel->SetOnHidden(System::MakeCallableDelegate<System::ActionOf<VE::GameObject*>>(
        [this](VE::GameObject* p) { OnPanelHidden(p); }));
    panel->SetOnClosed(System::MakeCallableDelegate<System::ActionOf<VE::GameObject*>>(
        [this](VE::GameObject* p) { OnPanelHiding(p); }));
    panel->SetOnAction(System::MakeCallableDelegate<System::ActionOf<ManagedString*>>(
        [this](ManagedString* word) { OnPanelAction(word); }));
    panel->SetOnCloseButton(System::MakeCallableDelegate<System::ActionOf<VE::GameObject*>>(
        [this](VE::GameObject* p) { OnPanelClosed(p); }));
    panel->HideImmediately();
  }
  if (VE::Present(topHeader)) {
    // The other two headers are lined up on this x, and the content's height is measured down from
    // this y.
    const VE::Vector3 at = topHeader->get_transform()->get_localPosition();
    headerX = at.x;
    headerY = at.y;
  }
  rowStartX = kRowStartX;
}

// Puts this screen where another panel stands, or returns the one already on that object. The old
// panel is hidden only after the new screen and its component are found, so a null result leaves
// it showing.
UnitCollectionScreen* UnitCollectionScreen::TakePlaceOf(SlidingPanel* place) {
  if (!VE::Present(place)) return nullptr;
  if (auto* own = place->get_gameObject()->GetComponentGeneric<UnitCollectionScreen>(); VE::Present(own)) return own;
  auto* prefab = VE::Resources::LoadGeneric<VE::GameObject>(MakeManagedString(
      std::string(game_content::resource_folders::kPrefabs) + game_content::screens::kUnitCollection));
  if (!VE::Present(prefab)) return nullptr;
  VE::Transform* spot = place->get_transform();
  VE::GameObject* screen = VE::Object::InstantiateGeneric(prefab);
  screen->set_name(MakeManagedString(game_content::screens::kUnitCollection));
  // The new screen goes under the same parent without keeping its world place, and then takes the
  // old panel's local position.
  screen->get_transform()->SetParent(spot->get_parent(), false);
  screen->get_transform()->set_localPosition(spot->get_localPosition());
  UnitCollectionScreen* collection = screen->GetComponentGeneric<UnitCollectionScreen>();
  if (!VE::Present(collection)) return nullptr;
  place->HideImmediately();
  return collection;
}

// OnShowBody only clears the selection and the scroll; the cards come from Refresh. Refresh runs
// last because OnShowBody hides the marker, which Refresh shows again on the current leader's card
// in the leader tab.
void UnitCollectionScreen::StartBody() {
  SlidingPanel::StartBody();
  Tarq::AddClick(closeButton, [this] { OnCloseClicked(); });
  Prepare();
  OnShowBody();
  Refresh(true);
}

void UnitCollectionScreen::OnShowBody() {
  Prepare();
  selectedUnit = -1;
  if (VE::Present(selectionMarker)) selectionMarker->get_gameObject()->SetActive(false);
  if (scrollView) scrollView->ResetToContentPivot();
}

void UnitCollectionScreen::OnHideBody() {
  for (int32_t i = 0; detailPanels && i < int32_t(detailPanels->GetLength()); ++i) {
    UnitDetailPanel* panel = detailPanels->Data()[i];
    if (VE::Present(panel) && panel->IsShown()) panel->Hide();
  }
  // OnCardClicked hides this button while a unit's details are open, so leaving the screen has to
  // bring it back.
  ShowCollectionObject(closeButton, true);
  SetSwapMode(SwapMode::Off);
}

// Does the work of OnHideBody without the slide. It does not ask IsShown, so each panel present is
// put away at once.
void UnitCollectionScreen::OnHideImmediatelyBody() {
  for (int32_t i = 0; detailPanels && i < int32_t(detailPanels->GetLength()); ++i) {
    UnitDetailPanel* panel = detailPanels->Data()[i];
    if (VE::Present(panel)) panel->HideImmediately();
  }
  ShowCollectionObject(closeButton, true);
  SetSwapMode(SwapMode::Off);
}

void UnitCollectionScreen::OnCloseClicked() {
  Hide();
  CollectionSound(game_content::sounds::kClose);
}

// Choosing the current tab again does nothing unless forced; a forced call rebuilds the grid from
// the player's present data.
void UnitCollectionScreen::SetTab(CollectionTab newTab, bool force) {
  if (newTab == tab && !force) return;
  tab = newTab;
  Refresh(true);
}

UnitDetailPanel* UnitCollectionScreen::GetVisibleDetailPanel() {
  for (int32_t i = 0; detailPanels && i < int32_t(detailPanels->GetLength()); ++i) {
    UnitDetailPanel* panel = detailPanels->Data()[i];
    if (VE::Present(panel) && panel->IsShown()) return panel;
  }
  return nullptr;
}

// --- the card grid -------------------------------------------------------------------------------

void UnitCollectionScreen::ReturnCards() {
  if (!VE::Present(content)) return;
  VE::Transform* parent = content->get_transform();
  // Counts down because destroying a child shifts the indices of those after it.
  for (int32_t i = parent->get_childCount() - 1; i >= 0; --i) {
    VE::GameObject* child = parent->GetChild(i)->get_gameObject();
    if (fixedChildren->Contains(child)) continue;
    if (destroyCards) {
      VE::Object::DestroyImmediateKeepAssets(child);
      continue;
    }
    // Pooled cards remain children of the content. Adding one a second time would let the pool
    // hand the same card to two places.
    if (!child->get_activeSelf()) continue;  // already spare
    // A reused card would otherwise bring its old wobble, tilt or unfinished slide to its next
    // place.
    if (UnitCard* card = child->GetComponentGeneric<UnitCard>(); VE::Present(card)) {
      card->StopWobble();
      card->OnMoveFinished();
    }
    child->SetActive(false);
    if (cardPool) cardPool->inactive->Add(child);
  }
}

// Gives a named card at the given place, wired for clicks, or null when the template, the content
// or the card component is missing. The caller still has to call ShowUnitCard, which sets the
// card's unitId.
UnitCard* UnitCollectionScreen::NewCard(float x, float y, int32_t unitId) {
  if (!VE::Present(templateCard) || !VE::Present(content)) return nullptr;
  // The depth is taken from the template, so new cards lie level with it.
  const float z = templateCard->get_transform()->get_localPosition().z;
  VE::GameObject* object = nullptr;
  if (destroyCards || !cardPool) {
    object = VE::Object::InstantiateGeneric(templateCard);
    object->get_transform()->SetParent(content->get_transform(), false);
    object->get_transform()->set_localPosition(VE::Vector3{x, y, z});
    object->SetActive(true);
  } else {
    object = PrefabPool::Take(cardPool, content->get_transform(), VE::Vector3{x, y, z});
  }
  object->set_name(CollectionCardName(unitId));
  UnitCard* card = object->GetComponentGeneric<UnitCard>();
  if (!VE::Present(card)) return nullptr;
  card->SetClickHandler(cardClicked);
  return card;
}

// Rebuilds the whole grid for the current tab. The cursor x, y runs down through the sections: the
// squad, the reserve and the locked units in the squad tab, or the owned and the locked leaders in
// the leader tab. Each section starts where the one before it ended, so the order of the blocks
// matters.
void UnitCollectionScreen::Refresh(bool resetScroll) {
  Prepare();
  PlayerData* player = PlayerData::GetInstance();
  const bool squadTab = tab == CollectionTab::Squad;
  const bool leaderTab = tab == CollectionTab::Leader;
  rowHeight = squadTab ? kSquadRowHeight : kLeaderRowHeight;
  if (VE::Present(selectionMarker)) {
    const int32_t size = squadTab ? kSquadMarkerSize : kLeaderMarkerSize;
    selectionMarker->SetSpriteName(MakeManagedString(squadTab ? game_content::texts::kCollectionSquadMarker
                                                              : game_content::texts::kCollectionLeaderMarker));
    selectionMarker->SetDimensions(size, size);
    // Hidden for now; the leader tab shows it again once it meets the current leader's card.
    selectionMarker->get_gameObject()->SetActive(false);
  }
  // Must come before the first NewCard, so that the old cards are off the grid and ready in the
  // pool.
  ReturnCards();
  ShowCollectionObject(topHeader, true);
  // The first section's caption under its bar: the squad's units, or the leaders the player owns.
  if (VE::Present(topHeader))
    if (Tarq::UILabel* caption = topHeader->GetComponentInChildrenGeneric<Tarq::UILabel>(); VE::Present(caption))
      caption->SetText(LocalText(squadTab ? loc::kCollectionInSquad : loc::kCollectionOwnedLeaders));
  if (VE::Present(titleLabel))
    titleLabel->SetText(LocalText(squadTab ? loc::kCollectionSquadTitle : loc::kCollectionLeaderTitle));

  float x = rowStartX;
  // y is the centre of a row, not its edge. For the squad tab the first row lies at 130 - 52.5 =
  // 77.5.
  float y = kFirstRowTop - rowHeight * 0.5f;
  // Moves the cursor past a placed card: the next column, or the next row after the fifth.
  auto advance = [&](int32_t count) {
    // The count is that of the card just placed, starting at 1: after card 4 the cursor goes one
    // column right, after card 5 it drops a row and returns to the first column.
    if (count % 5 != 0) {
      x += kCardStep;
    } else {
      y -= rowHeight;
      x = rowStartX;
    }
  };
  firstSectionCards->Clear();
  ManagedArrayOf<UnitDefinition*>* units = UnitCatalog::GetUnitRecords();
  const int32_t unitCount = units ? int32_t(units->GetLength()) : 0;
  // Number of the next card in the first section. It stays 1 when the section is empty, which the
  // row arithmetic after the section relies on.
  int32_t c = 1;
  if (squadTab) {
    const int32_t slots = player->deck ? int32_t(player->deck->GetLength()) : 0;
    for (int32_t i = 0; i < slots; ++i) {
      const int32_t id = player->deck->Data()[i];
      // The template itself serves as the first card. It does not come from NewCard, so its
      // handler, place and name are set here.
      UnitCard* card = i == 0 ? templateCardComponent : NewCard(x, y, id);
      if (!card) continue;
      card->SetClickHandler(cardClicked);
      card->ShowUnitCard(id, 1, false);
      PlaceCollectionObject(card->get_gameObject(), x, y);
      advance(i + 1);
      card->get_gameObject()->set_name(CollectionCardName(id));
      firstSectionCards->Add(card);
    }
    c = slots + 1;
  } else if (leaderTab) {
    const int32_t current = CollectionLeaderId();
    for (int32_t i = 0; i < unitCount; ++i) {
      UnitDefinition* definition = units->Data()[i];
      if (!definition || !definition->HasFixedPosition() || !player->OwnsLeader(definition->id)) continue;
      // Leaders are filtered, so the template goes to the first one placed, counted by c, and not
      // to index 0.
      UnitCard* card = c == 1 ? templateCardComponent : NewCard(x, y, definition->id);
      if (!card) continue;
      card->SetClickHandler(cardClicked);
      card->ShowUnitCard(definition->id, 1, true);
      PlaceCollectionObject(card->get_gameObject(), x, y);
      advance(c);
      card->get_gameObject()->set_name(CollectionCardName(definition->id));
      if (definition->id == current && VE::Present(selectionMarker)) {
        selectionMarker->get_gameObject()->SetActive(true);
        // Uses the world position, so it fits whatever parent the marker has.
        selectionMarker->get_transform()->set_position(card->get_transform()->get_position());
      }
      firstSectionCards->Add(card);
      ++c;
    }
  }
  // An empty first section (no squad, no owned leader) leaves no card where the template lies.
  ShowCollectionObject(templateCard, firstSectionCards->get_Count() > 0);
  // Closes a row that is only partly filled, then turns the centre back into an edge. Seven squad
  // cards leave y at -27.5 and c at 8; 8 % 5 is 3, so y drops to -132.5, and adding 52.5 gives
  // -80, which is 130 less two rows of 105. With five cards c is 6, the row is already closed, and
  // y ends at 25.
  if (c % 5 != 1) y -= rowHeight;
  y += rowHeight * 0.5f;

  if (squadTab && VE::Present(reserveHeader)) {
    reserveHeader->SetActive(true);
    PlaceCollectionObject(reserveHeader, headerX, y);
  } else {
    ShowCollectionObject(reserveHeader, false);
  }
  if (squadTab) y -= kHeaderGap;
  reserveCards->Clear();
  if (squadTab) {
    x = rowStartX;
    // From the section's top edge back to the centre of its first row.
    y -= rowHeight * 0.5f;
    int32_t k = 1;
    for (int32_t i = 0; i < unitCount; ++i) {
      UnitDefinition* definition = units->Data()[i];
      // The reserve holds unlocked units that are neither leaders nor already in the squad.
      if (!definition || definition->HasFixedPosition() || !player->HasUnlockedUnit(definition->id) ||
          player->IsInDeck(definition->id))
        continue;
      UnitCard* card = NewCard(x, y, definition->id);
      if (!card) continue;
      card->ShowUnitCard(definition->id, 1, false);
      advance(k);
      reserveCards->Add(card);
      ++k;
    }
    // An incomplete last row is closed once, so the next header and the height follow it.
    if (k % 5 != 1) y -= rowHeight;
    y += rowHeight * 0.5f;
  }

  if (VE::Present(lockedHeader)) {
    lockedHeader->SetActive(true);
    PlaceCollectionObject(lockedHeader, headerX, y);
  }
  // The gap for the header is taken in both tabs, and the first locked row starts half a row below
  // it.
  y -= kHeaderGap;
  x = rowStartX;
  y -= rowHeight * 0.5f;
  // The id of a unit kept out of the locked section; the sections above do not consult it.
  const int32_t excluded =
      int32_t(UnitCatalog::GetTuning(MakeManagedString(game_content::texts::kExcludedUnitTuningKey)));
  int32_t k = 1;
  for (int32_t i = 0; i < unitCount; ++i) {
    UnitDefinition* definition = units->Data()[i];
    if (!definition || definition->id == excluded) continue;
    const bool isLeader = definition->HasFixedPosition();
    // A squad unit is the player's even when the unlocked table misses it.
    if (squadTab && (isLeader || player->HasUnlockedUnit(definition->id) || player->IsInDeck(definition->id))) continue;
    if (leaderTab && (!isLeader || player->OwnsLeader(definition->id))) continue;
    UnitCard* card = NewCard(x, y, definition->id);
    if (!card) continue;
    // Zero marks the card as unavailable, which tints it grey; the leader tab adds the leader
    // frame.
    card->ShowUnitCard(definition->id, 0, leaderTab);
    advance(k);
    ++k;
  }
  if (k % 5 != 1) y -= rowHeight;
  // A header over no card reads as belonging to the section above: with nothing locked it goes.
  if (k == 1) ShowCollectionObject(lockedHeader, false);

  // y now lies half a row below the last row's lower edge, so the height leaves that much room
  // under the last cards. It is rounded up to a whole unit.
  if (VE::Present(contentSize)) contentSize->SetHeight(int32_t(std::ceil(headerY - y)));
  if (resetScroll && scrollView) scrollView->ResetToContentPivot();
}

// --- choices and swap mode -----------------------------------------------------------------------

void UnitCollectionScreen::SetSwapMode(SwapMode mode) {
  if (mode == swapMode) return;
  swapMode = mode;
  for (int32_t i = 0; firstSectionCards && i < firstSectionCards->get_Count(); ++i) {
    UnitCard* card = firstSectionCards->get_Item(i);
    if (!VE::Present(card)) continue;
    if (mode == SwapMode::Choosing)
      card->StartWobble();
    else
      card->StopWobble();
  }
  // The list must be at its top before the panels are lowered, because SquadLowering measures the
  // cards where they stand at that moment.
  if (mode == SwapMode::Choosing && scrollView) scrollView->ResetToContentPivot();
  for (int32_t i = 0; detailPanels && i < int32_t(detailPanels->GetLength()); ++i)
    if (UnitDetailPanel* panel = detailPanels->Data()[i]; VE::Present(panel)) {
      panel->SetSwapMode(mode);
      panel->RestLowered(mode == SwapMode::Choosing ? SquadLowering(panel) : 0.0f);
    }
  // The open panel is filled again after its mode is set. This uses selectedUnit, so callers that
  // change the selection as well do so with that in mind.
  if (UnitDetailPanel* visible = GetVisibleDetailPanel()) visible->ShowUnit(selectedUnit);
}

// How far a panel must drop so that its top clears the squad's cards; 0 when there are none to
// clear.
float UnitCollectionScreen::SquadLowering(UnitDetailPanel* panel) {
  if (!firstSectionCards || firstSectionCards->get_Count() == 0) return 0.0f;
  // In the screen's own space (the panel's parent), with the list back at its top.
  VE::Transform* screen = get_transform();
  float squadBottom = 0.0f;
  bool any = false;
  for (int32_t i = 0; i < firstSectionCards->get_Count(); ++i) {
    UnitCard* card = firstSectionCards->get_Item(i);
    if (!VE::Present(card)) continue;
    const float bottom = Tarq::TarqMath::CalculateRelativeBoundsOf(screen, card->get_transform()).MinCorner().y;
    // Keeps the lowest edge. The first card sets the value outright, as the starting 0 could lie
    // below the real edges.
    squadBottom = any ? std::min(squadBottom, bottom) : bottom;
    any = true;
  }
  if (!any) return 0.0f;
  // The panel's extent about its own origin, and its place beside the list (its slide's end).
  VE::Bounds extent = Tarq::TarqMath::CalculateRelativeBoundsOf(panel->get_transform(), panel->get_transform());
  const float top = extent.MaxCorner().y, height = top - extent.MinCorner().y;
  auto* slide = VE::Present(panel->tween) ? ManagedCast<Tarq::TweenPosition>(panel->tween) : nullptr;
  // Uses the place where the panel comes to rest, not where it is now, since it may be in the
  // middle of a slide.
  const float restY = panel->shownPlaceKept ? panel->shownPlace.y : slide ? slide->to.y : 0.0f;
  // With restY 0, top 200 and squadBottom 50 the drop is 200 - 42 = 158. A panel 400 high may drop
  // up to 300, so 158 stands; one 220 high is held to 120.
  const float lowering = restY + top - (squadBottom - kSquadPanelGap);
  // Its title and close stay in view however long the squad.
  return std::clamp(lowering, 0.0f, std::max(0.0f, height - kLoweredPanelInView));
}

void UnitCollectionScreen::OnCardClicked(VE::GameObject* cardObject, int32_t unitId) {
  // A second tap on the chosen card undoes the choice. Swap mode ends before selectedUnit is
  // cleared, so a panel redrawn by SetSwapMode still gets a real unit.
  if (unitId == selectedUnit) {
    if (swapMode == SwapMode::Choosing) SetSwapMode(SwapMode::Off);
    selectedUnit = -1;
    for (int32_t i = 0; detailPanels && i < int32_t(detailPanels->GetLength()); ++i) {
      UnitDetailPanel* panel = detailPanels->Data()[i];
      if (VE::Present(panel) && panel->IsShown()) panel->Hide();
    }
    CollectionSound(game_content::sounds::kCancel);
    return;
  }
  PlayerData* player = PlayerData::GetInstance();
  // While choosing, a tap on a squad card names the unit to replace. A tap on a card outside the
  // squad falls through: it ends swap mode and becomes the new selection.
  if (swapMode == SwapMode::Choosing && player->IsInDeck(unitId)) {
    auto* request = RuntimeApi::New<UnitSwapRequest>();
    request->movingUnit = selectedUnit;
    UnitCard* tapped = VE::Present(cardObject) ? cardObject->GetComponentGeneric<UnitCard>() : nullptr;
    request->targetUnit = VE::Present(tapped) ? tapped->GetUnitId() : unitId;
    request->screen = this;
    const int32_t slot = CollectionSquadSlot(request->targetUnit);
    // Remembers the squad and its places before the request goes out, since the reply rebuilds the
    // grid. Each unit takes three floats, so the third unit's place is at entries 6, 7 and 8.
    s_SquadBefore->Clear();
    s_PositionsBefore->Clear();
    for (size_t i = 0; player->deck && i < player->deck->GetLength(); ++i) {
      const int32_t id = player->deck->Data()[i];
      const VE::Vector3 at = CardPlaceIn(content, CollectionCardOf(firstSectionCards, id));
      s_SquadBefore->Add(id);
      s_PositionsBefore->Add(at.x);
      s_PositionsBefore->Add(at.y);
      s_PositionsBefore->Add(at.z);
    }
    RaiseCollectionEvent(game_content::events::kSwapSent);
    if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
      client->SetSquadSlot(request->movingUnit, slot,
                           System::MakeCallableDelegate<System::ActionOf<bool>>([request](bool ok) {
                             // The screen may be gone by the time the server answers.
                             if (VE::Present(request->screen)) request->screen->OnSwapReply(ok, request);
                           }));
    CollectionSound(game_content::sounds::kClick);
    return;
  }
  // Comes before the new selection, so a panel still open is redrawn for the unit it was showing
  // and not for the one just tapped.
  SetSwapMode(SwapMode::Off);
  selectedUnit = unitId;
  ShowDetail(unitId);
  ShowCollectionObject(closeButton, false);
  if (tab == CollectionTab::Squad)
    RaiseCollectionEvent(game_content::events::kSquadUnitChosen);
  else if (tab == CollectionTab::Leader)
    RaiseCollectionEvent(game_content::events::kLeaderChosen);
  CollectionSound(game_content::sounds::kClick);
}

// Lets two panels take turns: with panel 0 open, it slides away at the lower depth while panel 1
// opens above it with the new unit, and the next tap reverses the roles. With none open, the first
// one present is used.
void UnitCollectionScreen::ShowDetail(int32_t unitId) {
  bool oneShown = false;
  for (int32_t i = 0; detailPanels && i < int32_t(detailPanels->GetLength()); ++i) {
    UnitDetailPanel* panel = detailPanels->Data()[i];
    if (!VE::Present(panel)) continue;
    Tarq::UIPanel* layer = panelLayers && i < int32_t(panelLayers->GetLength()) && VE::Present(panelLayers->Data()[i])
                               ? panelLayers->Data()[i]
                               : nullptr;
    Tarq::UIPanel* inner = DetailInnerLayer(panel);
    int32_t depth = kHiddenLayerDepth;
    if (panel->IsShown()) {
      panel->Hide();
    } else if (!oneShown) {
      panel->ShowUnit(unitId);
      panel->Show();
      depth = kShownLayerDepth;
      oneShown = true;
    }
    // Depths within the band the screen stack raised the screen to.
    depth += ScreenStack::RaisedDepth(get_gameObject());
    if (layer) layer->SetDepth(depth);
    if (inner) inner->SetDepth(depth + 1);
  }
}

// Handles the panel's main button, whose effect depends on the selected unit: buy or appoint a
// leader, start or end a swap for an unlocked unit, or open the purchase of a locked one.
void UnitCollectionScreen::OnPanelAction(ManagedString* currency) {
  PlayerData* player = PlayerData::GetInstance();
  auto* closed = System::MakeCallableDelegate<System::Action>([this] { OnPurchaseClosed(); });
  // Ids accepted here are treated as leaders. One not owned yet goes to the purchase dialog; an
  // owned one goes to the server, and OnSetLeaderReply then updates the marker.
  if (UnitDefinition::IsLargeCode(selectedUnit)) {
    if (!player->OwnsLeader(selectedUnit)) {
      PurchaseDialog::OpenScreenComponent(selectedUnit, closed, currency);
      return;
    }
    RaiseCollectionEvent(game_content::events::kSetLeaderSent);
    if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
      client->UnlockUnit(selectedUnit, System::MakeCallableDelegate<System::ActionOf<bool>>(
                                           [this](bool ok) { OnSetLeaderReply(ok); }));
    return;
  }
  if (player->HasUnlockedUnit(selectedUnit)) {
    if (swapMode == SwapMode::Choosing) {
      SetSwapMode(SwapMode::Off);
    } else {
      // Swap mode first (the list scrolled back to its top), then the event: what hears it finds
      // the squad cards where the player will see them.
      SetSwapMode(SwapMode::Choosing);
      RaiseCollectionEvent(game_content::events::kSwapModeEntered);
    }
    return;
  }
  // A locked unit with no shop record cannot be bought, and the button then does nothing.
  if (ShopRecord* record = UnitShopRecord(selectedUnit))
    PurchaseDialog::OpenScreenComponent(record->id, closed, currency);
}

// Without this, the next tap on the same card would count as a second tap and cancel, not open the
// panel again.
void UnitCollectionScreen::OnPanelClosed(VE::GameObject*) { selectedUnit = -1; }

void UnitCollectionScreen::OnPanelHidden(VE::GameObject*) {
  // When panels take turns, one finishes hiding while the other is open; the screen's own button
  // must stay away until neither is shown.
  if (!GetVisibleDetailPanel()) ShowCollectionObject(closeButton, true);
}

// Swap mode needs its unit's panel, so it ends when that panel goes.
void UnitCollectionScreen::OnPanelHiding(VE::GameObject*) {
  if (swapMode == SwapMode::Choosing) SetSwapMode(SwapMode::Off);
}

// --- the server's replies ------------------------------------------------------------------------

UnitCard* UnitCollectionScreen::FindCard(int32_t unitId) {
  if (!VE::Present(content)) return nullptr;
  // Looks through the whole content, because the locked cards are kept in no section list.
  ManagedArrayOf<UnitCard*>* cards = content->GetComponentsInChildrenGeneric<UnitCard>(false);
  for (size_t i = 0; cards && i < cards->GetLength(); ++i)
    if (VE::Present(cards->Data()[i]) && cards->Data()[i]->unitId == unitId) return cards->Data()[i];
  return nullptr;
}

// The set of owned leaders has not changed, so the grid is not rebuilt; only the panel, the marker
// and the home badge are brought up to date. A refusal changes nothing.
void UnitCollectionScreen::OnSetLeaderReply(bool ok) {
  if (!ok || !VE::Present(this)) return;
  if (UnitDetailPanel* visible = GetVisibleDetailPanel()) visible->ShowUnit(selectedUnit);
  if (VE::Present(selectionMarker)) {
    selectionMarker->get_gameObject()->SetActive(true);
    if (UnitCard* card = FindCard(selectedUnit))
      selectionMarker->get_transform()->set_position(card->get_transform()->get_position());
  }
  if (HomeScreen* home = HomeScreen::GetInstance()) home->RefreshBadge();
  CollectionSound(game_content::sounds::kUnlock);
}

// Rebuilds the grid after a swap and animates the change from the old places to the new. A refused
// swap returns at once, leaving the selection and swap mode as they were.
void UnitCollectionScreen::OnSwapReply(bool ok, UnitSwapRequest* request) {
  if (!ok || !request || !VE::Present(this)) return;
  UnitCard* moving = CollectionCardOf(reserveCards, request->movingUnit);
  const bool hadMoving = moving != nullptr;
  // Read before Refresh, which pools this card and may hand it out for another unit.
  const VE::Vector3 p0 = hadMoving ? moving->get_transform()->get_localPosition() : VE::Vector3{0.0f, 0.0f, 0.0f};
  // The swap is done: the unit's panel closes, so that the squad's grid shows whole.
  for (int32_t i = 0; detailPanels && i < int32_t(detailPanels->GetLength()); ++i)
    if (UnitDetailPanel* panel = detailPanels->Data()[i]; VE::Present(panel) && panel->IsShown()) panel->Hide();
  selectedUnit = -1;
  SetSwapMode(SwapMode::Off);
  // Refresh lays the squad out from the player's deck, so the deck must already hold the new unit
  // for the lookups below to find the pair. The scroll is kept, as a jump would spoil the slide.
  Refresh(false);
  UnitCard* moved = CollectionCardOf(firstSectionCards, request->movingUnit);
  UnitCard* target = CollectionCardOf(reserveCards, request->targetUnit);
  if (hadMoving && moved) {
    const VE::Vector3 p1 = moved->get_transform()->get_localPosition();
    moved->MoveFromTo(p0, p1, kCardMoveSeconds);
    // The two cards cross: the new unit goes from its reserve place to the slot, and the replaced
    // one from that slot to its new reserve place.
    if (target) target->MoveFromTo(p1, target->get_transform()->get_localPosition(), kCardMoveSeconds);
  }
  PlayerData* player = PlayerData::GetInstance();
  const int32_t slots = player->deck ? int32_t(player->deck->GetLength()) : 0;
  request->squad = ManagedArrayOf<int32_t>::New(slots);
  for (int32_t i = 0; i < slots; ++i) request->squad->Data()[i] = player->deck->Data()[i];
  for (int32_t i = 0; i < s_SquadBefore->get_Count(); ++i) {
    // The replaced unit is no longer in the first section, so it is skipped here. The others slide
    // only if their place changed, for instance when a guide had lifted a card.
    UnitCard* card = CollectionCardOf(firstSectionCards, s_SquadBefore->get_Item(i));
    if (!card) continue;
    const VE::Vector3 before{s_PositionsBefore->get_Item(3 * i), s_PositionsBefore->get_Item(3 * i + 1),
                             s_PositionsBefore->get_Item(3 * i + 2)};
    const VE::Vector3 now = card->get_transform()->get_localPosition();
    if (!SameCardPlace(before, now)) card->MoveFromTo(before, now, kCardMoveSeconds);
  }
}

// Called with no result, so the panel and the grid are refreshed whether or not something was
// bought.
void UnitCollectionScreen::OnPurchaseClosed() {
  if (!VE::Present(this)) return;
  if (UnitDetailPanel* visible = GetVisibleDetailPanel()) visible->ShowUnit(selectedUnit);
  Refresh(true);
}

}  // namespace Game
