/*
 * Builds an interactive layout screen from tinted quads: a scrolling list, a carousel that centres
 * its cards, and two shelves between which cards can be dragged. Start creates everything, parent
 * before child, and asks the list's and the carousel's grids to arrange themselves once their
 * children exist. After that the work is done by callbacks: the carousel reports which card was
 * nearest and which one was centred, the shelf grids report how many cards they arranged, and
 * ShowcaseCard logs the stages of a drag. A file-level flag links the carousel's drag start to its
 * next centring report.
 */
#include "tools/PlayerData/Scripts/LayoutScreens.h"

#include <cstdint>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragScrollView.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Game/Toolkits/Widgets/Interaction/UITable.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
// Set when a drag of the carousel starts; its centring report then names the card nearest at the
// release first.
bool s_CarouselDragged = false;
using Clip = Tarq::UIDrawCall::Clipping;

void LayoutSay(const std::string& line) { VE::Debug::Log(MakeManagedString(line)); }

// An absent object gives the word nothing, so a card let go over empty space logs "released over
// nothing" and no name is read through a null pointer.
std::string LayoutNameOf(VE::GameObject* go) {
  return VE::Present(go) ? RuntimeApi::StringToUTF8(go->get_name()) : std::string("nothing");
}

/// A white 2 x 2 texture, point sampled; widgets tint it.
VE::Texture2D* LayoutWhiteTexture() {
  auto* texture = RuntimeApi::New<VE::Texture2D>(2, 2, VE::TextureFormat::RGBA32, false);
  // Four entries, one for each pixel of the 2 x 2 image; the size must match the texture's.
  auto* pixels = ManagedArrayOf<VE::Color32>::New(4);
  for (size_t i = 0; i < 4; ++i) (*pixels)[i] = VE::Color32{255, 255, 255, 255};
  texture->SetPixels32(pixels);
  texture->set_filterMode(VE::FilterMode::Point);
  // SetPixels32 changes only the copy in memory; Apply uploads it. The first false skips mipmaps,
  // which this texture was created without, and the second keeps the pixels readable.
  texture->Apply(false, false);
  return texture;
}

// Maps byte channels from 0..255 to 0..1 with full alpha: 200 becomes about 0.784. Values outside
// the range are not clamped, so callers have to keep their colour formulas within it.
VE::Color LayoutBytes(int r, int g, int b) {
  return VE::Color{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
}

VE::GameObject* LayoutChild(VE::Transform* parent, const char* name, float x, float y) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  VE::Transform* t = object->get_transform();
  t->SetParent(parent, false);
  t->set_localPosition(VE::Vector3{x, y, 0.0f});
  return object;
}

// Creates a panel whose clip window is centred on its own origin. A list window of 320 x 380 thus
// reaches 160 units to each side and 190 up and down. With Clip::None the size does not cut
// anything.
Tarq::UIPanel* LayoutPanel(VE::Transform* parent, const char* name, float x, float y, int32_t depth, Clip clipping,
                           float w, float h) {
  Tarq::UIPanel* panel = LayoutChild(parent, name, x, y)->AddComponentGeneric<Tarq::UIPanel>();
  panel->SetDepth(depth);
  panel->SetClippingMode(clipping);
  panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, w, h});
  // Zero softness gives the SoftRect windows a hard edge.
  panel->set_softEdge(VE::Vector2{0.0f, 0.0f});
  return panel;
}

/// A tinted widget of w x h on the object, at the depth; with a collider when touched.
Tarq::UITexture* LayoutQuad(VE::GameObject* object, VE::Texture* texture, int32_t w, int32_t h, int32_t depth,
                            VE::Color tint, bool touched) {
  auto* widget = object->AddComponentGeneric<Tarq::UITexture>();
  widget->set_mainTexture(texture);
  widget->SetDimensions(w, h);
  widget->depth = depth;
  widget->SetColor(tint);
  // The collider comes last, when the widget already has its size and depth. Quads that are not
  // touched, such as the backdrop, get none and so do not take part in input.
  if (touched) Tarq::TarqTools::AddWidgetColliderActive(object);
  return widget;
}
}  // namespace

void ShowcaseCard::Say(const char* what) {
  LayoutSay("ShowcaseCard (" + LayoutNameOf(get_gameObject()) + "): " + what);
}

void ShowcaseCard::OnDragDropStartBody() {
  Say("drag started");
  Tarq::UIDragAndDropItem::OnDragDropStartBody();
}

void ShowcaseCard::OnDragDropReleaseBody(VE::GameObject* surface) {
  // Logged before the base class handles the drop, so this line precedes whatever the drop itself
  // triggers.
  Say(("released over " + LayoutNameOf(surface)).c_str());
  Tarq::UIDragAndDropItem::OnDragDropReleaseBody(surface);
}

void ShowcaseCard::OnDragDropEndBody(VE::GameObject* surface) {
  // The base class runs first because it may still change the card's parent; the lines after it
  // report the parent the card ends up with.
  Tarq::UIDragAndDropItem::OnDragDropEndBody(surface);
  VE::Transform* parent = get_transform()->get_parent();
  // Names the grandparent and the parent. For a card in the slots of the first shelf the text is
  // "drag ended under Shelf A's Slots".
  Say(("drag ended under " + LayoutNameOf(parent->get_parent()->get_gameObject()) + "'s " +
       LayoutNameOf(parent->get_gameObject()))
          .c_str());
}

void LayoutScreens::Start() {
  VE::Camera* camera = get_gameObject()->GetComponentGeneric<VE::Camera>();
  camera->set_orthographicSize(kDesignHalfHeight);
  get_gameObject()->AddComponentGeneric<Tarq::UICamera>();
  // One texture serves all quads on the screen; only their tints differ.
  VE::Texture2D* white = LayoutWhiteTexture();
  VE::Transform* ui = RuntimeApi::New<VE::GameObject>(MakeManagedString("UI"))->get_transform();
  Tarq::UIPanel* root = LayoutPanel(ui, "Screen", 0, 0, 0, Clip::None, 300, 200);
  // Depth 0 in the lowest panel puts the backdrop behind everything. The later panels use depths
  // 1, 4, 6 and 8, so a dragged card under the Drag Root is drawn over both shelves.
  LayoutQuad(LayoutChild(root->get_transform(), "Backdrop", 0, 0), white, 960, 640, 0, LayoutBytes(36, 44, 64), false);

  // The list: a 320 x 380 window over a table of six 300 x 50 rows and a grid of icons.
  Tarq::UIPanel* view = LayoutPanel(root->get_transform(), "List", -260, 90, 1, Clip::SoftRect, 320, 380);
  auto* scroll = view->get_gameObject()->AddComponentGeneric<Tarq::UIScrollView>();
  scroll->movement = Tarq::UIScrollView::Movement::Vertical;
  scroll->dragEffect = Tarq::UIScrollView::DragEffect::MomentumAndSpring;
  // The window reaches from -160 to 160 and from -190 to 190, so this origin lies 10 units inside
  // its left and top edges.
  VE::GameObject* content = LayoutChild(view->get_transform(), "Content", -150, 180);
  auto* table = content->AddComponentGeneric<Tarq::UITable>();
  table->columns = 1;
  table->cellMargin = VE::Vector2{0.0f, 5.0f};
  for (int32_t i = 0; i < 6; ++i) {
    const std::string name = "Row " + std::to_string(i + 1);
    VE::GameObject* row = LayoutChild(content->get_transform(), name.c_str(), 0, 0);
    // The row's tint alternates: even indices get the lighter blue and odd ones the darker. The
    // collider is needed because the drag component below works from touches on the row.
    LayoutQuad(row, white, 300, 50, 2, i % 2 ? LayoutBytes(70, 110, 170) : LayoutBytes(90, 140, 200), true);
    row->AddComponentGeneric<Tarq::UIDragScrollView>();
  }
  VE::GameObject* icons = LayoutChild(content->get_transform(), "Row 7 Icons", 0, 0);
  auto* iconGrid = icons->AddComponentGeneric<Tarq::UIGrid>();
  // Eight icons at four per line make two lines. Four cells of 75 are 300 wide, the same as a row,
  // and a 64-wide icon leaves 11 units between neighbours.
  iconGrid->maxPerLine = 4;
  iconGrid->cellWidth = 75.0f;
  iconGrid->cellHeight = 75.0f;
  for (int32_t i = 0; i < 8; ++i) {
    const std::string name = "Icon " + std::to_string(i + 1);
    VE::GameObject* icon = LayoutChild(icons->get_transform(), name.c_str(), 0, 0);
    // The formula stays inside the byte range: the last icon, i = 7, gets red 95 and green 190.
    LayoutQuad(icon, white, 64, 64, 3, LayoutBytes(200 - 15 * i, 120 + 10 * i, 80), true);
    icon->AddComponentGeneric<Tarq::UIDragScrollView>();
  }
  // The inner grid is arranged before the table, because the table spaces its children by their
  // extents and the icons would otherwise still lie on top of each other.
  iconGrid->Reposition();
  table->Reposition();

  // The carousel: a 300 x 120 window over five 90-wide cards, one every 100, the middle one
  // centred.
  Tarq::UIPanel* carousel = LayoutPanel(root->get_transform(), "Carousel", -260, -220, 4, Clip::SoftRect, 300, 120);
  auto* strip = carousel->get_gameObject()->AddComponentGeneric<Tarq::UIScrollView>();
  strip->movement = Tarq::UIScrollView::Movement::Horizontal;
  // The centring takes the place of the restriction to the window.
  strip->restrictWithinPanel = false;
  VE::GameObject* cards = LayoutChild(carousel->get_transform(), "Cards", 0, 0);
  auto* cardGrid = cards->AddComponentGeneric<Tarq::UIGrid>();
  cardGrid->cellWidth = 100.0f;
  // With a centre pivot the five cards stand at x = -200, -100, 0, 100 and 200. The window reaches
  // 150 to each side, so cards 2 to 4 are fully visible (card 4 ends at 145) and cards 1 and 5
  // start outside it.
  cardGrid->pivot = Tarq::UIWidget::Pivot::Center;
  for (int32_t i = 0; i < 5; ++i) {
    const std::string name = "Card " + std::to_string(i + 1);
    VE::GameObject* card = LayoutChild(cards->get_transform(), name.c_str(), 0, 0);
    LayoutQuad(card, white, 90, 100, 5, LayoutBytes(220, 90 + 30 * i, 60), true);
    card->AddComponentGeneric<Tarq::UIDragScrollView>();
  }
  cardGrid->Reposition();
  // The card nearest the window's centre when a drag ends, before the centring looks ahead: the
  // view hands a drag's end to the centring, whose report comes before the spring moves.
  VE::Transform* cardsTransform = cards->get_transform();
  // Only a real drag sets the flag, so a centring that happens without one reports the centred
  // card alone.
  strip->onDragStarted =
      System::MakeCallableDelegate<Tarq::UIScrollView::DragNotification>([] { s_CarouselDragged = true; });
  auto* centring = cards->AddComponentGeneric<Tarq::UICenterScrollViewOnChild>();
  centring->nextPageThreshold = 50.0f;
  centring->onCenter = System::MakeCallableDelegate<Tarq::UICenterScrollViewOnChild::OnCenterCallback>(
      [carousel, cardsTransform](VE::GameObject* go) {
        if (s_CarouselDragged) {
          // Cleared at once, so one drag yields one "released nearest" line even if further
          // centring reports follow.
          s_CarouselDragged = false;
          ManagedArrayOf<VE::Vector3>* corners = carousel->GetWorldCorners();
          // Corners 0 and 2 are diagonally opposite, so the point halfway between them is the
          // window's centre in world space, the same space as the cards' positions.
          const VE::Vector3 centre = VE::Vector3::Lerp((*corners)[0], (*corners)[2], 0.5f);
          VE::GameObject* nearest = nullptr;
          float best = 0.0f;
          for (int32_t i = 0; i < cardsTransform->get_childCount(); ++i) {
            VE::Transform* t = cardsTransform->GetChild(i);
            // Squared distances order the cards just as true distances would, without a square
            // root.
            const float d = VE::Vector3::SquaredLengthOf(VE::Vector3::Subtract(t->get_position(), centre));
            // The first card is taken unconditionally, so the starting value of best does not
            // matter. The strict comparison keeps the earlier child when two are equally near.
            if (!nearest || d < best) nearest = t->get_gameObject(), best = d;
          }
          LayoutSay("LayoutScreens (Carousel): released nearest " + LayoutNameOf(nearest));
        }
        LayoutSay("LayoutScreens (Carousel): centred " + LayoutNameOf(go));
      });

  // The shelves: two containers with a grid each, three cards above and one below.
  Tarq::UIPanel* shelves = LayoutPanel(root->get_transform(), "Shelves", 0, 0, 6, Clip::None, 300, 200);
  // A separate panel for cards in flight: the drag-and-drop root makes it their temporary parent,
  // away from the shelves' grids.
  auto* dragRoot = LayoutPanel(root->get_transform(), "Drag Root", 0, 0, 8, Clip::None, 300, 200)->get_gameObject();
  dragRoot->AddComponentGeneric<Tarq::UIDragAndDropRoot>();
  const char* shelfNames[] = {"Shelf A", "Shelf B"};
  const float shelfY[] = {160.0f, -140.0f};
  int32_t cardNumber = 1;
  for (int32_t s = 0; s < 2; ++s) {
    VE::GameObject* shelf = LayoutChild(shelves->get_transform(), shelfNames[s], 230, shelfY[s]);
    // The shelf's own collider makes its whole 320 x 220 area a drop target, not just the cards on
    // it.
    LayoutQuad(shelf, white, 320, 220, 7, s == 0 ? LayoutBytes(60, 80, 60) : LayoutBytes(80, 60, 60), true);
    shelf->AddComponentGeneric<Tarq::UIDragAndDropContainer>();
    // Counted from the shelf's centre, three cells of 100 put the cards at x = -100, 0 and 100. A
    // card of 80 then ends at 140, inside the shelf's half width of 160.
    VE::GameObject* slots = LayoutChild(shelf->get_transform(), "Slots", -100, 50);
    auto* grid = slots->AddComponentGeneric<Tarq::UIGrid>();
    grid->cellWidth = 100.0f;
    grid->cellHeight = 100.0f;
    grid->maxPerLine = 3;
    const std::string shelfName = shelfNames[s];
    // The callback runs after this loop is over, so it captures the grid pointer and the name by
    // value instead of referring to loop variables.
    grid->onReposition = System::MakeCallableDelegate<Tarq::UIGrid::OnReposition>([grid, shelfName] {
      LayoutSay("LayoutScreens (" + shelfName + "): arranged " +
                std::to_string(grid->get_transform()->get_childCount()) + " cards");
    });
    // Dropped cards go under the slots object rather than the shelf itself; only there does the
    // grid arrange and count them.
    shelf->GetComponentGeneric<Tarq::UIDragAndDropContainer>()->reparentTarget = slots->get_transform();
    // The card number runs on across the shelves while c restarts: the first shelf holds Token 1
    // to 3 and the second Token 4. The tint follows c, so Token 4 has the colour of Token 1.
    for (int32_t c = 0; c < (s == 0 ? 3 : 1); ++c, ++cardNumber) {
      const std::string name = "Token " + std::to_string(cardNumber);
      VE::GameObject* card = LayoutChild(slots->get_transform(), name.c_str(), 0, 0);
      LayoutQuad(card, white, 80, 80, 9, LayoutBytes(240, 200, 60 + 40 * c), true);
      card->AddComponentGeneric<ShowcaseCard>();
    }
  }
  LayoutSay("LayoutScreens: built the layout screen");
}

}  // namespace Battle
