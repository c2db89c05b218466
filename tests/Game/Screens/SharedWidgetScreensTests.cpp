// The text input dialog (open, confirm, cancel) over the screen stack under the game root; the
// reward cell's items, amounts and framed mode; the unit card's colours, taps, wobble and move;
// the room seat and the size easing; the reward popup's subscriptions and card layout; the
// floating notice's restart and return to the pool, the close-code test and the facades.
//
// Sections: Text input dialogs; Reward cells; Unit cards; Room seats; Reward popups; Floating
// notices; Option sheets; Close codes and the facades.
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/JsonMapping.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/WebSocketConnection.h"
#include "Game/Screens/FloatingNotice.h"
#include "Game/Screens/OptionSheet.h"
#include "Game/Screens/RewardCell.h"
#include "Game/Screens/RewardPopup.h"
#include "Game/Screens/RoomSeatView.h"
#include "Game/Screens/TextInputDialog.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Toolkits/Widgets/Interaction/PlayTriggers.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/YieldDirective.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace game_screens_tests {
namespace {

// --- Text input dialogs --------------------------------------------------------------------------

class TextInputDialogs : public GameScreensTest {
 protected:
  // Builds the dialog's screen by hand under the root, next to the stack. The child carries the
  // kTextInput name because the tests open the dialog with the static Open, pass it no reference,
  // and expect this very instance back.
  void SetUp() override {
    GameScreensTest::SetUp();
    m_Stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    VE::GameObject* screen = Child(m_Root, game_content::screens::kTextInput);
    m_Dialog = screen->AddComponentGeneric<Game::TextInputDialog>();
    m_Dialog->titleLabel = Child(screen, "Title")->AddComponentGeneric<Tarq::UILabel>();
    m_Dialog->messageLabel = Child(screen, "Message")->AddComponentGeneric<Tarq::UILabel>();
    VE::GameObject* field = Child(screen, "Input");
    m_Dialog->input = field->AddComponentGeneric<Tarq::UIInput>();
    m_Dialog->input->label = Child(field, "Label")->AddComponentGeneric<Tarq::UILabel>();
    m_Dialog->confirmButton = Child(screen, "Confirm");
    m_Dialog->cancelButton = Child(screen, "Cancel");
    // Run by hand once each label, the input and both buttons are assigned, so whatever it reads
    // or hooks up is already there.
    m_Dialog->Awake();
    // Leftover text that Open has to replace. It is set after Awake, so only Open can be what
    // removes it before the first test looks.
    m_Dialog->messageLabel->SetText(S("old hint"));
    // Left inactive so that an active dialog later proves that Open switched it on.
    screen->SetActive(false);
  }
  // Passing false to SetParent keeps the child's local transform instead of its world placement.
  static VE::GameObject* Child(VE::GameObject* parent, const char* name) {
    VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
    object->get_transform()->SetParent(parent->get_transform(), false);
    return object;
  }
  // What the listener does for a click on an object with an enabled collider.
  static void Click(VE::GameObject* button) { Tarq::UIEventListener::GetOrAdd(button)->onClick->Invoke(button); }
  Game::ScreenStack* m_Stack = nullptr;
  Game::TextInputDialog* m_Dialog = nullptr;
};

// Open's first two arguments land in the title and in the input, both its value and its visible
// label. The third picks the input type: 1 gives AutoCorrect here, and 2 gives Password in the
// next test.
TEST_F(TextInputDialogs, OpenFillsTheDialogAndConfirmHandsItToTheCallback) {
  int32_t calls = 0;
  std::string typed;
  // The lambda captures locals by reference, so the delegate may only run inside this test body.
  // It is handed the dialog itself and so can read the text at the moment of confirming.
  auto* confirm =
      System::MakeCallableDelegate<System::ActionOf<Game::TextInputDialog*>>([&](Game::TextInputDialog* dialog) {
        ++calls;
        typed = Text(dialog->input->get_value());
      });
  Game::TextInputDialog* dialog = Game::TextInputDialog::Open(S("Rename"), S("Alice"), 1, confirm);
  ASSERT_EQ(dialog, m_Dialog);
  EXPECT_TRUE(dialog->get_gameObject()->get_activeSelf());
  EXPECT_EQ(Text(dialog->titleLabel->GetText()), "Rename");
  EXPECT_EQ(Text(dialog->messageLabel->GetText()), "") << "the old hint is gone";
  EXPECT_EQ(Text(dialog->input->get_value()), "Alice");
  EXPECT_EQ(Text(dialog->input->label->GetText()), "Alice");
  EXPECT_EQ(dialog->input->inputType, Tarq::UIInput::InputType::AutoCorrect);
  // Changed after opening, so the text the callback records shows that it sees the field as it is
  // on confirm and not the text Open was given.
  dialog->input->set_value(S("Bob"));
  Click(dialog->confirmButton);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(typed, "Bob");
  EXPECT_TRUE(Game::ScreenStack::HasOpenScreens()) << "the callback decides whether it closes";
}

// Both the starting text and the callback may be null. Confirm then has nothing to call and leaves
// the screen open, while cancel closes it without touching the callback.
TEST_F(TextInputDialogs, ConfirmWithoutACallbackKeepsItOpenAndCancelClosesIt) {
  Game::TextInputDialog* dialog = Game::TextInputDialog::Open(S("Code"), nullptr, 2, nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->input->inputType, Tarq::UIInput::InputType::Password) << "a secure keyboard when selected";
  Click(dialog->confirmButton);
  EXPECT_TRUE(Game::ScreenStack::HasOpenScreens());
  EXPECT_TRUE(dialog->get_gameObject()->get_activeSelf());
  int32_t calls = 0;
  // Assigned straight to the field because Open was given null. Without a callback in place, the
  // zero count after cancel would prove nothing.
  dialog->onConfirm =
      System::MakeCallableDelegate<System::ActionOf<Game::TextInputDialog*>>([&](Game::TextInputDialog*) { ++calls; });
  Click(dialog->cancelButton);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
}

// --- Reward cells --------------------------------------------------------------------------------

VE::GameObject* NewChild(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
  object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

// Serves both RewardCell and UnitCard, which share these four fields. It does not call Start, so a
// test that needs click handling runs it itself. With withFrame false the frame field is left
// alone, which puts the cell through its frameless path.
template <class Cell>
Cell* NewCell(bool withFrame) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S("Cell"));
  Cell* cell = object->AddComponentGeneric<Cell>();
  cell->itemIcon = NewChild(object, "Icon")->template AddComponentGeneric<Tarq::UISprite>();
  if (withFrame) cell->frame = NewChild(object, "Frame")->template AddComponentGeneric<Tarq::UISprite>();
  cell->amountLabel = NewChild(object, "Amount")->template AddComponentGeneric<Tarq::UILabel>();
  cell->nameLabel = NewChild(object, "Name")->template AddComponentGeneric<Tarq::UILabel>();
  return cell;
}

// Show takes a plain object and goes by its runtime type: a boxed int32 is a unit id, a string is
// a reward kind. The tests below use this for the unit cases.
ManagedObject* BoxedId(int32_t id) { return RuntimeApi::Box(ClassOf<int32_t>(), &id); }
std::string Localised(const char* key) { return Text(Tarq::Localization::Get(S(key))); }

using RewardCells = GameScreensTest;

// 2 is the first amount that gets written, as bare digits, so 150 reads "150". A single item needs
// no number, and zero or negative amounts are treated the same way instead of being printed.
TEST_F(RewardCells, AmountsBelowTwoShowNothing) {
  Game::RewardCell* cell = NewCell<Game::RewardCell>(false);
  const std::pair<int32_t, const char*> cases[] = {{1, ""}, {0, ""}, {-3, ""}, {2, "2"}, {150, "150"}};
  for (const auto& [amount, shown] : cases) {
    cell->Show(S(game_content::texts::kRewardCoinsKey), amount, false);
    EXPECT_EQ(Text(cell->amountLabel->GetText()), shown) << amount;
  }
}

// Gems and coins each have two accepted keys that lead to one sprite and one name. A string that
// is no known key clears the picture and the name, whereas a null or a boxed value of another type
// leaves the picture as it was.
TEST_F(RewardCells, KindKeysPickTheirSpriteAndName) {
  namespace gc = game_content;
  Game::RewardCell* cell = NewCell<Game::RewardCell>(false);
  struct Case {
    const char* key;
    const char* sprite;
    const char* nameKey;
  };
  const Case cases[] = {
      {gc::texts::kRewardGemsKey, gc::sprites::kRewardGemsIcon, gc::localisation::kRewardGems},
      {gc::texts::kRewardGemsAltKey, gc::sprites::kRewardGemsIcon, gc::localisation::kRewardGems},
      {gc::texts::kRewardCoinsKey, gc::sprites::kRewardCoinsIcon, gc::localisation::kRewardCoins},
      {gc::texts::kRewardCoinsAltKey, gc::sprites::kRewardCoinsIcon, gc::localisation::kRewardCoins},
      {gc::texts::kRewardXpKey, gc::sprites::kRewardXpIcon, gc::localisation::kRewardXp},
      {gc::texts::kRewardTicketKey, gc::sprites::kRewardTicketIcon, gc::localisation::kRewardTicket},
  };
  for (const Case& c : cases) {
    cell->Show(S(c.key), 5, false);
    EXPECT_EQ(Text(cell->itemIcon->GetSpriteName()), c.sprite) << c.key;
    EXPECT_EQ(Text(cell->nameLabel->GetText()), Localised(c.nameKey)) << c.key;
  }
  cell->Show(S("mystery"), 5, false);
  EXPECT_EQ(Text(cell->itemIcon->GetSpriteName()), "");
  EXPECT_EQ(Text(cell->nameLabel->GetText()), "");
  // Gives the cell a picture again, since the unknown key before it cleared the sprite and there
  // would be nothing for the next two calls to keep.
  cell->Show(S(gc::texts::kRewardXpKey), 5, false);
  cell->Show(nullptr, 5, false);
  cell->Show(RuntimeApi::Box(ClassOf<float>(), std::array<float, 1>{2.0f}.data()), 5, false);
  EXPECT_EQ(Text(cell->itemIcon->GetSpriteName()), gc::sprites::kRewardXpIcon)
      << "none and other values keep the picture";
}

// The sprite name is built from the id, so 7 gives Card_7 even though the catalogue has no such
// unit; only the name depends on the catalogue. A negative id clears the sprite as well.
TEST_F(RewardCells, UnitIdsAndTheFramedMode) {
  Game::RewardCell* cell = NewCell<Game::RewardCell>(true);
  cell->Show(BoxedId(7), 1, false);
  EXPECT_EQ(Text(cell->itemIcon->GetSpriteName()), "Card_7");
  EXPECT_EQ(Text(cell->nameLabel->GetText()), "") << "no catalogue entry";
  EXPECT_EQ(Text(cell->frame->GetSpriteName()), game_content::sprites::kRewardFrame);
  EXPECT_TRUE(cell->itemIcon->get_gameObject()->get_activeSelf());
  cell->Show(BoxedId(-1), 1, false);
  EXPECT_EQ(Text(cell->itemIcon->GetSpriteName()), "");
  EXPECT_EQ(Text(cell->nameLabel->GetText()), "");
  // In framed mode the picture moves to the frame: its sprite is the kind's icon name plus the
  // framed suffix, and the icon object is switched off so the two are not drawn over each other.
  cell->Show(S(game_content::texts::kRewardGemsKey), 3, true);
  EXPECT_FALSE(cell->itemIcon->get_gameObject()->get_activeSelf()) << "only the frame shows";
  EXPECT_TRUE(cell->frame->get_gameObject()->get_activeSelf());
  EXPECT_EQ(Text(cell->frame->GetSpriteName()),
            std::string(game_content::sprites::kRewardGemsIcon) + game_content::texts::kFramedSpriteSuffix);
  // The mode belongs to each Show call and does not stick. A reused cell that was framed before
  // must switch its icon object back on.
  cell->Show(S(game_content::texts::kRewardGemsKey), 3, false);
  EXPECT_TRUE(cell->itemIcon->get_gameObject()->get_activeSelf());
}

// --- Unit cards ----------------------------------------------------------------------------------

using UnitCards = GameScreensTest;

// The arguments of ShowUnitCard are the unit id, the availability and the leader flag.
// Availability 0 tints icon and frame to 0.5, and 1 restores 1.0, so a reused card does not stay
// dimmed. Both values are exact in binary, which is why plain equality works here.
TEST_F(UnitCards, AvailabilityTintsAndTapsReportTheUnit) {
  Game::UnitCard* card = NewCell<Game::UnitCard>(true);
  card->ShowUnitCard(3, 0, false);
  EXPECT_EQ(card->GetUnitId(), 3);
  EXPECT_EQ(Text(card->itemIcon->GetSpriteName()), "Card_3");
  EXPECT_EQ(card->itemIcon->GetColor().r, 0.5f);
  EXPECT_EQ(card->frame->GetColor().g, 0.5f);
  card->ShowUnitCard(4, 1, true);
  EXPECT_EQ(card->itemIcon->GetColor().r, 1.0f);
  EXPECT_FALSE(card->itemIcon->get_gameObject()->get_activeSelf()) << "the leader frame is the framed mode";
  card->Start();
  Tarq::UIEventListener* listener = Tarq::UIEventListener::GetOrAdd(card->get_gameObject());
  listener->onClick->Invoke(card->get_gameObject());  // no callback: ignored
  std::vector<std::pair<VE::GameObject*, int32_t>> taps;
  // Set after Start and after both ShowUnitCard calls, so the handler is looked up on each tap.
  // The tap reports the unit shown last, 4, and not the first one, 3.
  card->SetClickHandler(System::MakeCallableDelegate<System::ActionOf<VE::GameObject*, int32_t>>(
      [&](VE::GameObject* o, int32_t id) { taps.emplace_back(o, id); }));
  listener->onClick->Invoke(card->get_gameObject());
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].first, card->get_gameObject());
  EXPECT_EQ(taps[0].second, 4);
}

// The wobble swings the z angle from -5 to 5 degrees and back. Starting it again while it runs
// must keep the same tween, since a second one would fight the first over the same rotation.
// Stopping it without a running tween is allowed.
TEST_F(UnitCards, WobbleKeepsOneTweenAndStopsUpright) {
  Game::UnitCard* card = NewCell<Game::UnitCard>(false);
  card->StopWobble();  // nothing to stop
  card->StartWobble();
  Tarq::TweenRotation* first = card->wobbleTween;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->from.z, -5.0f);
  EXPECT_EQ(first->to.z, 5.0f);
  EXPECT_EQ(first->style, Tarq::UITweenBase::Style::PingPong);
  card->StartWobble();
  EXPECT_EQ(card->wobbleTween, first);
  // Puts the card in mid-swing. A rotation of 4 degrees has w = cos(2 degrees), about 0.9994, so w
  // reaches 1 only if StopWobble really turns the card back upright. Without this line the card
  // could already be upright and the last check would mean little.
  card->get_transform()->set_localRotation(VE::Quaternion::FromEulerDegrees(0.0f, 0.0f, 4.0f));
  card->StopWobble();
  EXPECT_EQ(card->wobbleTween, nullptr);
  EXPECT_FALSE(VE::Present(card->GetComponentGeneric<Tarq::TweenRotation>()));
  EXPECT_EQ(card->get_transform()->get_localRotation().w, 1.0f);
}

// A move places the card at its start point at once, before the tween takes a step, hence x is 10
// straight after the call. While moveTween is set, another call changes neither the position (not
// -99) nor the running target (still 50).
TEST_F(UnitCards, ASecondMoveWhileOneRunsIsDropped) {
  Game::UnitCard* card = NewCell<Game::UnitCard>(false);
  card->MoveFromTo(VE::Vector3{10, 0, 0}, VE::Vector3{50, 0, 0}, 0.2f);
  EXPECT_EQ(card->get_transform()->get_localPosition().x, 10.0f);
  Tarq::TweenPosition* first = card->moveTween;
  ASSERT_NE(first, nullptr);
  card->MoveFromTo(VE::Vector3{-99, 0, 0}, VE::Vector3{0, 0, 0}, 0.2f);
  EXPECT_EQ(card->moveTween, first);
  EXPECT_EQ(card->get_transform()->get_localPosition().x, 10.0f) << "dropped";
  EXPECT_EQ(first->to.x, 50.0f);
  first->RunFinished();  // the run ends: its finished callback destroys it
  EXPECT_EQ(card->moveTween, nullptr);
  EXPECT_FALSE(VE::Present(card->GetComponentGeneric<Tarq::TweenPosition>()));
  // Works only because the finished run cleared moveTween. If the field kept its old value, this
  // and each later move would be dropped like the second one.
  card->MoveFromTo(VE::Vector3{-20, 0, 0}, VE::Vector3{0, 0, 0}, 0.2f);
  EXPECT_EQ(card->get_transform()->get_localPosition().x, -20.0f) << "a new move starts from its position";
}

// Checks the popup in two parts: its alpha goes through the sprite on its own object, and Show
// fills name, description and card from one unit definition.
TEST_F(UnitCards, TheInformationPopupShowsNameStatisticsAndAnAvailableCard) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S("Info"));
  // Sits on the popup's own object, not on a child. SetAlpha and GetAlpha are expected to work
  // through this sprite, so it is added before Start runs.
  Tarq::UISprite* root = object->AddComponentGeneric<Tarq::UISprite>();
  auto* popup = object->AddComponentGeneric<Game::UnitInfoPopup>();
  popup->nameLabel = NewChild(object, "Name")->AddComponentGeneric<Tarq::UILabel>();
  popup->descriptionLabel = NewChild(object, "Text")->AddComponentGeneric<Tarq::UILabel>();
  popup->card = NewCell<Game::UnitCard>(false);
  popup->Start();
  popup->SetAlpha(0.25f);
  EXPECT_FLOAT_EQ(root->get_alpha(), 0.25f);
  EXPECT_FLOAT_EQ(popup->GetAlpha(), 0.25f);
  // Only five fields are set. The others keep the zero that a new managed object starts with, and
  // the expected text below counts on those zeros.
  auto* unit = RuntimeApi::New<Game::UnitDefinition>();
  unit->id = 2;
  unit->bonusC = 30;
  unit->hitPoints = 120;
  unit->targetClass = 1;
  unit->reach = 1.5f;
  popup->Show(unit);
  EXPECT_EQ(Text(popup->nameLabel->GetText()), Localised("unit_2"));
  // The description takes eleven values and their order matters: slot 0 is bonusC (30), slot 3 is
  // hitPoints (120), slot 5 is the localised name of target class 1, and slot 9 is reach (1.5).
  // The remaining slots hold zeros.
  auto* values = ManagedArrayOf<ManagedObject*>::New(11);
  int32_t ints[] = {30, 0, 0, 120, 0};
  for (int32_t i = 0; i < 5; ++i) values->Data()[i] = RuntimeApi::Box(ClassOf<int32_t>(), &ints[i]);
  values->Data()[5] = Tarq::Localization::Get(S("unit_kind_1"));
  // Floats and ints alternate in the upper slots: 6, 9 and 10 are boxed as float, 7 and 8 as
  // int32. The box type is kept the same as the value's kind because formatting can depend on it.
  float floats[] = {0.0f, 1.5f, 0.0f};
  int32_t attacks[] = {0, 0};
  values->Data()[6] = RuntimeApi::Box(ClassOf<float>(), &floats[0]);
  values->Data()[7] = RuntimeApi::Box(ClassOf<int32_t>(), &attacks[0]);
  values->Data()[8] = RuntimeApi::Box(ClassOf<int32_t>(), &attacks[1]);
  values->Data()[9] = RuntimeApi::Box(ClassOf<float>(), &floats[1]);
  values->Data()[10] = RuntimeApi::Box(ClassOf<float>(), &floats[2]);
  // Compared with the formatted pattern instead of a fixed sentence, so the test checks which
  // value goes to which slot and survives a change of wording in the translation.
  EXPECT_EQ(Text(popup->descriptionLabel->GetText()),
            Text(Tarq::Localization::Format(S(game_content::localisation::kUnitDescription), values)));
  EXPECT_EQ(popup->card->GetUnitId(), 2);
  EXPECT_EQ(popup->card->available, 1);
  EXPECT_TRUE(popup->card->itemIcon->get_gameObject()->get_activeSelf()) << "no leader frame";
}

// --- Room seats ----------------------------------------------------------------------------------

using RoomSeats = GameScreensTest;

// One seat goes through taken, free, taken again and no record, so each step also checks what is
// left over from the one before. The frame changes size along with its sprite: 86 by 80 when
// taken, 90 by 90 when free.
TEST_F(RoomSeats, FreeAndTakenSeatsAndNoRecord) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S("Seat"));
  auto* seat = object->AddComponentGeneric<Game::RoomSeatView>();
  seat->portrait = NewChild(object, "Portrait")->AddComponentGeneric<Tarq::UISprite>();
  seat->seatFrame = NewChild(object, "Frame")->AddComponentGeneric<Tarq::UISprite>();
  seat->nameLabel = NewChild(object, "Name")->AddComponentGeneric<Tarq::UILabel>();
  auto* slot = RuntimeApi::New<Game::RoomMemberSlot>();
  slot->memberId = S("p7");
  // The name starts with a colour code. GetText gives the brackets back as they were set, so the
  // supportEncoding check is what tells that the label will not turn them into a colour.
  slot->displayName = S("[ff0000]Red");
  slot->leaderUnitId = 1002;
  seat->Show(slot);
  EXPECT_EQ(Text(seat->nameLabel->GetText()), "[ff0000]Red");
  EXPECT_FALSE(seat->nameLabel->supportEncoding) << "another player's markup is shown, not applied";
  EXPECT_EQ(Text(seat->portrait->GetSpriteName()), "avatar_1002");
  EXPECT_EQ(Text(seat->seatFrame->GetSpriteName()), game_content::sprites::kSeatTakenFrame);
  EXPECT_EQ(seat->seatFrame->GetWidth(), 86);
  EXPECT_EQ(seat->seatFrame->GetHeight(), 80);
  // The slot's leaderUnitId is still 1002 at this point. The portrait must therefore follow
  // whether the seat is taken, and not the unit id alone.
  slot->memberId = S("");
  slot->displayName = S("");
  seat->Show(slot);
  EXPECT_EQ(Text(seat->portrait->GetSpriteName()), "");
  EXPECT_EQ(Text(seat->seatFrame->GetSpriteName()), game_content::sprites::kSeatFreeFrame);
  EXPECT_EQ(seat->seatFrame->GetWidth(), 90);
  EXPECT_EQ(seat->seatFrame->GetHeight(), 90);
  // Takes the seat again before the null record, so there is a portrait and a width of 86 to keep.
  // A null record clears the name only; coming from the free state, the width would have been 90.
  slot->memberId = S("p8");
  slot->displayName = S("Ann");
  seat->Show(slot);
  seat->Show(nullptr);
  EXPECT_EQ(Text(seat->nameLabel->GetText()), "");
  EXPECT_EQ(Text(seat->portrait->GetSpriteName()), "avatar_1002") << "the rest is kept";
  EXPECT_EQ(seat->seatFrame->GetWidth(), 86);
}

// Starts once above and once below the target. Closing a fifth of the gap per update fits both
// first steps: 100 - 32/5 = 93.6 and 40 + 28/5 = 45.6, which show as 93 and 45 once the fraction
// is cut off. The widget holds whole numbers while the easing keeps its own float.
TEST_F(RoomSeats, SizeEasingSettlesOn68WithoutPassingIt) {
  for (const auto& [start, afterOne] : {std::pair<float, int32_t>{100.0f, 93}, {40.0f, 45}}) {
    VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S("Badge"));
    Tarq::UISprite* widget = object->AddComponentGeneric<Tarq::UISprite>();
    auto* easing = object->AddComponentGeneric<Game::SizeEasing>();
    easing->Awake();
    easing->size = start;
    easing->Update();
    EXPECT_EQ(widget->GetWidth(), afterOne) << start;
    EXPECT_EQ(widget->GetHeight(), afterOne) << start;
    for (int32_t frame = 0; frame < 200; ++frame) {
      easing->Update();
      // Checked on each frame and not just at the end, because an overshoot that swings back would
      // still settle on 68.
      if (start > 68.0f)
        EXPECT_GE(easing->size, 68.0f);
      else
        EXPECT_LE(easing->size, 68.0f);
    }
    EXPECT_NEAR(easing->size, 68.0f, 1e-3f);
  }
}

// --- Reward popups -------------------------------------------------------------------------------

class RewardPopups : public GameScreensTest {
 protected:
  // The popup's subscription count is static and outlives a test, so it is reset here and again in
  // TearDown. The popup is built by hand, with its fields assigned before Start runs.
  void SetUp() override {
    GameScreensTest::SetUp();
    Game::RewardPopup::ForgetState();
    m_Root->AddComponentGeneric<Game::ScreenStack>();
    VE::GameObject* screen = NewChild(m_Root, game_content::screens::kRewardPopup);
    m_Popup = screen->AddComponentGeneric<Game::RewardPopup>();
    m_Popup->closeButton = NewChild(screen, "Close")->AddComponentGeneric<Tarq::UIButton>();
    m_Popup->cardGrid = NewChild(screen, "Grid");
    // The template is itself a child of the grid. It therefore counts in Cards(), and it serves as
    // the first card instead of being only a pattern for copies.
    VE::GameObject* templateObject = NewChild(m_Popup->cardGrid, "Card");
    templateObject->AddComponentGeneric<Tarq::UISprite>();
    m_Popup->cardTemplate = templateObject->AddComponentGeneric<Game::RewardCell>();
    m_Popup->cardTemplate->itemIcon = NewChild(templateObject, "Icon")->AddComponentGeneric<Tarq::UISprite>();
    m_Popup->cardTemplate->amountLabel = NewChild(templateObject, "Amount")->AddComponentGeneric<Tarq::UILabel>();
    m_Popup->Start();
    // Starts hidden, so an active popup shows that the rewards event opened it.
    screen->SetActive(false);
  }
  void TearDown() override {
    Game::RewardPopup::ForgetState();
    GameScreensTest::TearDown();
  }
  // The event carries one flat array of item and count in turn, with counts 10, 11, 12 and so on.
  // RaiseRewards(2, 1) sends five entries: coins, 10, coins, 11, and an xp key without a count.
  // Only one slot past the pairs is ever filled, so extra should be 0 or 1.
  static void RaiseRewards(int32_t pairs, int32_t extra = 0) {
    auto* arguments = ManagedArrayOf<ManagedObject*>::New(size_t(pairs * 2 + extra));
    for (int32_t i = 0; i < pairs; ++i) {
      arguments->Data()[2 * i] = S(game_content::texts::kRewardCoinsKey);
      int32_t count = 10 + i;
      arguments->Data()[2 * i + 1] = RuntimeApi::Box(ClassOf<int32_t>(), &count);
    }
    if (extra) arguments->Data()[pairs * 2] = S(game_content::texts::kRewardXpKey);
    Game::GameEventBus::GetInstance()->Dispatch(game_content::events::kRewards, arguments);
  }
  struct Card {
    float x, y, delay;
  };
  // Reads back each child of the grid, active or not, template included. Cards left from an
  // earlier event would show up in the count. A delay of -1 marks a child without a scale tween.
  std::vector<Card> Cards() {
    std::vector<Card> cards;
    VE::Transform* grid = m_Popup->cardGrid->get_transform();
    for (int32_t i = 0; i < grid->get_childCount(); ++i) {
      VE::GameObject* card = grid->GetChild(i)->get_gameObject();
      VE::Vector3 at = card->get_transform()->get_localPosition();
      Tarq::TweenScale* scale = card->GetComponentGeneric<Tarq::TweenScale>();
      cards.push_back({at.x, at.y, VE::Present(scale) ? scale->delay : -1.0f});
    }
    return cards;
  }
  // Reads the cards right after raising the event, so the popup has to lay them out within the
  // dispatch itself. A failed ASSERT here leaves only this helper, and the calling test goes on.
  void ExpectLayout(int32_t pairs, const std::vector<Card>& expected) {
    RaiseRewards(pairs);
    std::vector<Card> cards = Cards();
    ASSERT_EQ(cards.size(), expected.size()) << pairs << " pairs";
    for (size_t i = 0; i < cards.size(); ++i) {
      EXPECT_FLOAT_EQ(cards[i].x, expected[i].x) << pairs << " pairs, card " << i;
      EXPECT_FLOAT_EQ(cards[i].y, expected[i].y) << pairs << " pairs, card " << i;
      EXPECT_NEAR(cards[i].delay, expected[i].delay, 1e-5f) << pairs << " pairs, card " << i;
    }
  }
  Game::RewardPopup* m_Popup = nullptr;
};

// Columns are 116 apart, and a second row lies 116 below the first (140 and 24). With four columns
// the row starts at -184, so column 3 is at -184 + 3 * 116 = 164. Card i waits 0.3 + 0.2 * i
// seconds: card 6 gets 1.5. The popup is not closed in between, so each layout must also replace
// the one before.
TEST_F(RewardPopups, RowsOfThreeOrFourWithStaggeredDelays) {
  Game::RewardPopup::AcquireListener();
  ExpectLayout(3, {{-116, 76, 0.3f}, {0, 76, 0.5f}, {116, 76, 0.7f}});
  ExpectLayout(4, {{-184, 76, 0.3f}, {-68, 76, 0.5f}, {48, 76, 0.7f}, {164, 76, 0.9f}});
  ExpectLayout(6,
               {{-116, 140, 0.3f}, {0, 140, 0.5f}, {116, 140, 0.7f}, {-116, 24, 0.9f}, {0, 24, 1.1f}, {116, 24, 1.3f}});
  ExpectLayout(7, {{-184, 140, 0.3f},
                   {-68, 140, 0.5f},
                   {48, 140, 0.7f},
                   {164, 140, 0.9f},
                   {-184, 24, 1.1f},
                   {-68, 24, 1.3f},
                   {48, 24, 1.5f}});
  Game::RewardCell* first = m_Popup->cardTemplate;
  EXPECT_EQ(Text(first->amountLabel->GetText()), "10");
  EXPECT_FLOAT_EQ(first->GetComponentGeneric<Tarq::UISprite>()->get_alpha(), 0.01f)
      << "shows when its alpha tween starts";
  // Each card shrinks from three times its size in 0.3 s, while the next one starts 0.2 s later,
  // so neighbours overlap: card 0 runs from 0.3 to 0.6 and card 1 begins at 0.5.
  Tarq::TweenScale* scale = first->GetComponentGeneric<Tarq::TweenScale>();
  EXPECT_EQ(scale->from.x, 3.0f);
  EXPECT_EQ(scale->to.x, 1.0f);
  EXPECT_EQ(scale->duration, 0.3f);
  EXPECT_EQ(first->GetComponentGeneric<Tarq::TweenAlpha>()->duration, 0.01f);
  EXPECT_TRUE(m_Popup->get_gameObject()->get_activeSelf());
}

// Five arguments make two cards, since an item without a count is no pair. An event without
// arguments removes the copies but must spare the template, because later events build their cards
// from it.
TEST_F(RewardPopups, NoArgumentsOnlyClearTheGridAndAnOddLastArgumentIsIgnored) {
  Game::RewardPopup::AcquireListener();
  RaiseRewards(2, 1);
  EXPECT_EQ(Cards().size(), 2u);
  RaiseRewards(0);
  ASSERT_EQ(Cards().size(), 1u) << "the template stays";
  m_Popup->keepSet = nullptr;  // as before the popup's start-up
  RaiseRewards(2);
  RaiseRewards(0);
  ASSERT_EQ(Cards().size(), 1u) << "the template stays before the start-up too";
  // A count of one could also be a surviving copy, so the remaining child is compared with the
  // template itself.
  EXPECT_EQ(m_Popup->cardGrid->get_transform()->GetChild(0)->get_gameObject(), m_Popup->cardTemplate->get_gameObject());
}

// The bad count sits in the second pair on purpose. The first card is already laid out by then and
// must stay with its amount, and the dispatch must return normally.
TEST_F(RewardPopups, ACountThatIsNoIntegerStopsTheLayout) {
  Game::RewardPopup::AcquireListener();
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(4);
  int32_t count = 2;
  arguments->Data()[0] = S("coins");
  arguments->Data()[1] = RuntimeApi::Box(ClassOf<int32_t>(), &count);
  arguments->Data()[2] = S("gems");
  arguments->Data()[3] = S("many");
  Game::GameEventBus::GetInstance()->Dispatch(game_content::events::kRewards, arguments);
  EXPECT_EQ(Cards().size(), 1u) << "the second card is never made";
  EXPECT_EQ(Text(m_Popup->cardTemplate->amountLabel->GetText()), "2");
}

// A claim answer paying what no card can show (a currency of no kind, a unit the catalogue lacks),
// or more kinds than the popup's two rows hold: the cards show the known kinds up to ten, and one
// line tells what was left out; with nothing to show, no card of an earlier popup stays.
TEST_F(RewardPopups, OnlyKindsACardShowsUpToTheTwoRowsRoomAreShownWithOneLine) {
  Game::RewardPopup::AcquireListener();
  // The numbers behind the log line: 1000 unknown kinds and one unknown unit make 1001 rewards no
  // card can show, and 12 known ones against room for 10 leave 2 over. In all that is 1013 pairs,
  // or 2026 array entries.
  const int32_t unknownKinds = 1000, known = 12;
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(size_t(2 * (unknownKinds + known + 1)));
  size_t at = 0;
  auto add = [&](ManagedObject* item, int32_t count) {
    arguments->Data()[at++] = item;
    arguments->Data()[at++] = RuntimeApi::Box(ClassOf<int32_t>(), &count);
  };
  int32_t noUnit = 987654;
  // The rewards that cannot be shown come first. If they used up card places, none of the ten
  // would be left for the known kinds, and the first card could not show 10 coins.
  add(RuntimeApi::Box(ClassOf<int32_t>(), &noUnit), 1);
  for (int32_t i = 0; i < unknownKinds; ++i) add(S("kind" + std::to_string(i)), 5);
  for (int32_t i = 0; i < known; ++i)
    add(S(i % 2 ? game_content::texts::kRewardGemsKey : game_content::texts::kRewardCoinsKey), 10 + i);
  // Has to exist before the dispatch to catch its output. A single line is expected however many
  // rewards are left out, so a large answer cannot flood the log.
  LogCapture log;
  Game::GameEventBus::GetInstance()->Dispatch(game_content::events::kRewards, arguments);
  const std::vector<Card> cards = Cards();
  ASSERT_EQ(cards.size(), size_t(Game::RewardPopup::kMostCards));
  // Five columns 116 apart and centred on 0 reach from -232 to 232. A sixth column would go past
  // that limit.
  for (const Card& card : cards) EXPECT_LE(std::fabs(card.x), 232.0f) << "two rows of five";
  EXPECT_EQ(Text(m_Popup->cardTemplate->amountLabel->GetText()), "10") << "the first known kind first";
  EXPECT_EQ(Text(m_Popup->cardTemplate->itemIcon->GetSpriteName()), game_content::sprites::kRewardCoinsIcon);
  EXPECT_EQ(log.Count("RewardPopup:"), 1u) << log.Text();
  EXPECT_TRUE(log.Contains("1001 rewards of no kind a card shows and 2 beyond the popup's 10 cards")) << log.Text();
  Game::ScreenStack::CloseScreen(S(""));
  // A second event with nothing but an unknown kind. The template still holds the 10 coins of the
  // event before, so it has to be switched off, or the player would see an old reward as a new
  // one.
  auto* strange = ManagedArrayOf<ManagedObject*>::New(2);
  int32_t five = 5;
  strange->Data()[0] = S("rubies");
  strange->Data()[1] = RuntimeApi::Box(ClassOf<int32_t>(), &five);
  Game::GameEventBus::GetInstance()->Dispatch(game_content::events::kRewards, strange);
  EXPECT_FALSE(m_Popup->cardTemplate->get_gameObject()->get_activeSelf()) << "no card, not the earlier one";
  // The template must come back on with the next reward that can be shown. Left off after the
  // empty event, it would keep the first card hidden from then on.
  RaiseRewards(1);
  EXPECT_TRUE(m_Popup->cardTemplate->get_gameObject()->get_activeSelf());
}

// Subscriptions are counted: two acquired and one released leave one, so the event still opens the
// popup. At zero the popup no longer reacts. The count stops at zero, because at -1 the next
// acquire would only bring it back to 0.
TEST_F(RewardPopups, TheHandlerListensWhileASubscriptionIsHeld) {
  Game::RewardPopup::AcquireListener();
  Game::RewardPopup::AcquireListener();
  Game::RewardPopup::ReleaseListener();
  RaiseRewards(1);
  EXPECT_TRUE(m_Popup->get_gameObject()->get_activeSelf()) << "one subscription is still held";
  // Closed between the two halves, so that the inactive popup at the end shows that the last event
  // was not heard.
  Game::ScreenStack::CloseScreen(S(""));
  EXPECT_FALSE(m_Popup->get_gameObject()->get_activeSelf());
  Game::RewardPopup::ReleaseListener();
  Game::RewardPopup::ReleaseListener();  // one too many changes nothing
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 0);
  RaiseRewards(1);
  EXPECT_FALSE(m_Popup->get_gameObject()->get_activeSelf());
}

// This test never acquires the listener itself. Applying the record has to take a subscription
// through the hook, raise the event and give the subscription back, all within one call, which is
// why the popup is open while the count is 0 again.
TEST_F(RewardPopups, ThePlayersRecordAnnouncesItsRewardsThroughThePopupWithoutASubscription) {
  ASSERT_NE(Game::OnlineHooks::acquireRewardListener, nullptr) << "the game root connects the player data";
  auto* record = static_cast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>*>(
      Game::JsonMapping::Parse(S(R"({"rewards": {"coins": 40, "xp": 1}})")));
  Game::PlayerData::GetInstance()->ApplyServerRecord(record);
  EXPECT_TRUE(m_Popup->get_gameObject()->get_activeSelf());
  ASSERT_EQ(Cards().size(), 2u);
  // Relies on the rewards keeping their order from the JSON text: coins are named first, so they
  // land on the template, which is the first card.
  EXPECT_EQ(Text(m_Popup->cardTemplate->amountLabel->GetText()), "40");
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 0) << "released after the announcement";
  Game::OnlineHooks::Reset();
}

// Both listeners write to one list, so the order of the two events is checked along with their
// arrival. The fixture adds nothing to the close button's onClick; the handler that runs there is
// the popup's own.
TEST_F(RewardPopups, CloseRaisesTheGuideRequestAndThenTheClosedEvent) {
  std::vector<int32_t> heard;
  auto* bus = Game::GameEventBus::GetInstance();
  for (int32_t id : {game_content::events::kGuideRequest, game_content::events::kRewardPopupClosed})
    bus->AddListener(id, System::MakeCallableDelegate<Game::EventListener>(
                             [&heard](Game::GameEvent* e) { heard.push_back(e->GetId()); }));
  Game::RewardPopup::AcquireListener();
  RaiseRewards(1);
  Tarq::EventDelegate::ExecuteList(m_Popup->closeButton->onClick);
  EXPECT_FALSE(Game::ScreenStack::HasOpenScreens());
  EXPECT_EQ(heard,
            (std::vector<int32_t>{game_content::events::kGuideRequest, game_content::events::kRewardPopupClosed}));
  // The bus is shared and outlives this test, while the listeners hold a reference to the local
  // list. They are removed before that list goes away.
  bus->RemoveAllListeners(game_content::events::kGuideRequest);
  bus->RemoveAllListeners(game_content::events::kRewardPopupClosed);
}

// --- Floating notices ----------------------------------------------------------------------------

class FloatingNotices : public GameScreensTest {
 protected:
  // The object is switched off before the component is added, since the notice plays from its
  // enable callback and would otherwise start before its label and sprite are assigned. The y of
  // 12 lets a test tell a kept height from a reset to 0.
  void SetUp() override {
    GameScreensTest::SetUp();
    m_Object = RuntimeApi::New<VE::GameObject>(S("Notice"));
    m_Object->SetActive(false);
    m_Notice = m_Object->AddComponentGeneric<Game::FloatingNotice>();
    m_Notice->front = NewChild(m_Object, "Front")->AddComponentGeneric<Tarq::UILabel>();
    m_Notice->back = NewChild(m_Object, "Back")->AddComponentGeneric<Tarq::UISprite>();
    m_Object->get_transform()->set_localPosition(VE::Vector3{-40.0f, 12.0f, 0.0f});
  }
  Tarq::TweenAlpha* BackFade() { return m_Notice->back->get_gameObject()->GetComponentGeneric<Tarq::TweenAlpha>(); }
  VE::GameObject* m_Object = nullptr;
  Game::FloatingNotice* m_Notice = nullptr;
};

// Enabling the object is the spawn. The first round ends with alpha 0.4 and scale 0.6 left behind,
// as when a notice is cut short, and the second round must begin from alpha 1 and scale 0 all the
// same. A tween starting from the current scale would show 0.6 in from.
TEST_F(FloatingNotices, ASecondSpawnRestartsFromScaleZeroAndAlphaOne) {
  for (int32_t spawn = 0; spawn < 2; ++spawn) {
    m_Object->SetActive(true);  // its enable callback plays it
    EXPECT_FLOAT_EQ(m_Notice->front->get_alpha(), 1.0f) << spawn;
    EXPECT_FLOAT_EQ(m_Notice->back->get_alpha(), 1.0f) << spawn;
    Tarq::TweenScale* scale = m_Object->GetComponentGeneric<Tarq::TweenScale>();
    ASSERT_TRUE(VE::Present(scale));
    EXPECT_EQ(scale->from.x, 0.0f) << spawn;
    EXPECT_EQ(scale->to.x, 1.0f);
    EXPECT_EQ(scale->duration, 0.3f);
    Tarq::TweenPosition* drift = m_Object->GetComponentGeneric<Tarq::TweenPosition>();
    // The drift ends at a fixed x of 350 but keeps the notice's own height, the 12 given in SetUp.
    EXPECT_EQ(drift->to.x, 350.0f);
    EXPECT_EQ(drift->to.y, 12.0f);
    EXPECT_EQ(drift->duration, 1.5f);
    EXPECT_EQ(BackFade()->delay, 1.0f);
    EXPECT_EQ(BackFade()->to, 0.0f);
    EXPECT_EQ(m_Notice->front->get_gameObject()->GetComponentGeneric<Tarq::TweenAlpha>()->delay, 1.0f);
    // Half-way through: faded and grown a little.
    m_Notice->front->set_alpha(0.4f);
    m_Notice->back->set_alpha(0.4f);
    m_Object->get_transform()->set_localScale(VE::Vector3{0.6f, 0.6f, 0.6f});
    m_Object->SetActive(false);
  }
}

// Drives only the sprite's fade, by hand: a delay of 1 s and then 0.3 s of fading, so it ends at
// 1.3 s. The label's fade is not advanced, which shows that the return to the pool hangs on the
// sprite's fade alone.
TEST_F(FloatingNotices, TheBackFadeEndsAfterOnePointThreeSecondsAndPoolsTheNotice) {
  m_Object->SetActive(true);
  Tarq::TweenAlpha* fade = BackFade();
  fade->started = false;  // on the test's clock from 0
  fade->Advance(0.0f, 0.0f);
  // Advance takes the step and then the running time. 0.999 is still within the delay, 1.0 begins
  // the fade, 1.29 is 0.29 s into it, and 1.3 completes it.
  fade->Advance(0.999f, 0.999f);
  fade->Advance(0.001f, 1.0f);
  fade->Advance(0.29f, 1.29f);
  EXPECT_TRUE(m_Object->get_activeSelf()) << "still fading at 1.29 s";
  fade->Advance(0.01f, 1.3f);
  EXPECT_FALSE(m_Object->get_activeSelf());
  // The pool files objects by name, so the notice is found under "Notice" although this test made
  // it directly and not through the pool. A count of one means that it was released exactly once.
  Game::PrefabPoolEntry* entry = Game::PrefabPool::FindEntry(S("Notice"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->inactive->get_Count(), 1);
}

TEST_F(FloatingNotices, TheUrlButtonSwitchesOffItsClickSoundOnlyWhenAsked) {
  for (bool flag : {true, false}) {
    VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S("Link"));
    auto* sound = object->AddComponentGeneric<Tarq::UIPlaySound>();
    auto* button = object->AddComponentGeneric<Game::UrlButton>();
    EXPECT_TRUE(button->disableSibling) << "on from construction";
    // Set before Start, which is where the flag is read. When it is true, Start switches off the
    // sound component on the same object.
    button->disableSibling = flag;
    button->Start();
    EXPECT_EQ(sound->get_enabled(), !flag);
  }
}

// --- Option sheets -------------------------------------------------------------------------------

class OptionSheets : public GameScreensTest {
 protected:
  /// A screen (the sheet hides one screen height down) and the sheet's prefab: the sheet with
  /// its three option buttons.
  void SetUp() override {
    GameScreensTest::SetUp();
    // The sheet travels by the height of the screen, so a screen must exist before any of these
    // tests asks for it.
    CreateScreenManager();
    VE::GameObject* prefab = RuntimeApi::New<VE::GameObject>(S(game_content::prefabs::kOptionSheet));
    prefab->SetActive(false);
    auto* sheet = prefab->AddComponentGeneric<Game::OptionSheet>();
    sheet->optionA = NewChild(prefab, "A");
    sheet->optionB = NewChild(prefab, "B");
    sheet->optionC = NewChild(prefab, "C");
    std::string path = std::string(game_content::resource_folders::kPrefabs) + game_content::prefabs::kOptionSheet;
    // Resources are registered here under a lower-case path, folder name included. The cast to
    // unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(prefab->NativePointer()));
  }
  // Undoes SetUp in reverse: the screen manager was created after the base set-up and goes before
  // the base tear-down.
  void TearDown() override {
    ReleaseScreenManager();
    GameScreensTest::TearDown();
  }
  static VE::Vector3 Below() { return VE::Vector3{0.0f, -float(VE::Screen::get_height()), 0.0f}; }
  /// The sheet's position tween starts at `from`, ends at `to` in 0.2 s, linear.
  static void ExpectSlide(Game::OptionSheet* sheet, VE::Vector3 from, VE::Vector3 to) {
    Tarq::TweenPosition* slide = sheet->get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>();
    ASSERT_TRUE(VE::Present(slide));
    EXPECT_EQ(slide->from.y, from.y);
    EXPECT_EQ(slide->to.x, to.x);
    EXPECT_EQ(slide->to.y, to.y);
    EXPECT_FLOAT_EQ(slide->duration, 0.2f);
    EXPECT_EQ(slide->easing, Tarq::UITweenBase::Easing::Linear);
  }
  static void Click(VE::GameObject* button) { Tarq::UIEventListener::GetOrAdd(button)->onClick->Invoke(button); }
};

TEST_F(OptionSheets, ShowSlidesTheSheetUpFromBelowTheScreenUnderTheGameRoot) {
  // With a height of 0 the hidden place and the resting place would be the same point, and the
  // slide checks could not tell them apart.
  ASSERT_GT(VE::Screen::get_height(), 0);
  Game::OptionSheet* sheet = Game::OptionSheet::Show();
  ASSERT_TRUE(VE::Present(sheet));
  EXPECT_EQ(sheet->get_transform()->get_parent(), m_Root->get_transform());
  EXPECT_TRUE(sheet->get_gameObject()->get_activeSelf());
  EXPECT_EQ(sheet->get_transform()->get_localPosition().y, Below().y) << "placed one screen height down";
  ExpectSlide(sheet, Below(), VE::Vector3{0.0f, 0.0f, 0.0f});
}

// Each pass presses a different button on the same pooled sheet and follows it through slide down,
// release and next show. That way it also covers whatever state a used sheet carries into its next
// opening.
TEST_F(OptionSheets, EachOptionClosesTheSheetOnceAndItGoesBackToThePoolForTheNextShow) {
  for (int32_t option = 0; option < 3; ++option) {
    Game::OptionSheet* sheet = Game::OptionSheet::Show();
    ASSERT_TRUE(VE::Present(sheet)) << option;
    sheet->Start();
    sheet->get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});  // the slide up ended
    VE::GameObject* buttons[] = {sheet->optionA, sheet->optionB, sheet->optionC};
    Click(buttons[option]);
    EXPECT_TRUE(sheet->closing) << option;
    ExpectSlide(sheet, VE::Vector3{0.0f, 0.0f, 0.0f}, Below());
    // A second tap during the slide down changes nothing.
    sheet->get_transform()->set_localPosition(VE::Vector3{0.0f, -40.0f, 0.0f});
    // The sheet was just moved to -40, as if part-way down. If this tap started a second close
    // from there, the tween's from would read -40 instead of 0. For option 2 the other button is
    // (2 + 1) % 3 = 0.
    Click(buttons[(option + 1) % 3]);
    ExpectSlide(sheet, VE::Vector3{0.0f, 0.0f, 0.0f}, Below());
    EXPECT_TRUE(sheet->get_gameObject()->get_activeSelf()) << "still sliding";
    // The release 0.3 s after the close.
    System::Collections::IEnumerator* release = sheet->ReleaseAfterClose();
    // The coroutine is stepped by hand. The first step hands out a wait of 0.3 s, longer than the
    // 0.2 s slide, so the sheet is out of view before it is released; the second step does the
    // release and ends.
    ASSERT_TRUE(release->MoveNext());
    auto* wait = ManagedCast<VE::WaitForSeconds>(release->get_Current());
    ASSERT_NE(wait, nullptr);
    EXPECT_FLOAT_EQ(wait->seconds, 0.3f);
    EXPECT_FALSE(release->MoveNext());
    EXPECT_FALSE(sheet->get_gameObject()->get_activeSelf()) << option;
    Game::PrefabPoolEntry* entry = Game::PrefabPool::FindEntry(sheet->get_gameObject()->get_name());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->inactive->get_Count(), 1) << "one sheet, reused by each show";
    Game::OptionSheet* again = Game::OptionSheet::Show();
    EXPECT_EQ(again, sheet) << option;
    // The flag that made the second tap do nothing must be cleared on each show, or a sheet from
    // the pool would ignore its buttons.
    EXPECT_FALSE(again->closing) << "a shown sheet takes clicks again";
    EXPECT_EQ(again->get_transform()->get_localPosition().y, Below().y);
    // Gives the sheet back so that the next pass again begins with one waiting in the pool.
    Game::PrefabPool::Release(again->get_gameObject());
  }
}

// The sheet hangs under the game root, so without one Show returns null instead of failing. The
// remembered instance has to be forgotten too, or Show could still be led to the destroyed root.
TEST_F(OptionSheets, WithoutAGameRootNothingShows) {
  VE::Object::DestroyImmediateKeepAssets(m_Root);
  m_Root = nullptr;
  Game::GameRoot::ForgetInstance();
  EXPECT_EQ(Game::OptionSheet::Show(), nullptr);
}

// --- Close codes and the facades -----------------------------------------------------------------

TEST(CloseCodes, OnlyTheGameServersOwnCodesAreApplicationCodes) {
  // The line runs between 3999 and 4000, so the protocol's own codes such as 1000 (normal) and
  // 1006 (abnormal) stay out. There is no upper end at 4999, as 65535 counts too. -1 also counts,
  // which fits a comparison on the unsigned value.
  const std::pair<int32_t, bool> cases[] = {{4000, true},  {4007, true},  {65535, true}, {3999, false},
                                            {1000, false}, {1006, false}, {0, false},    {-1, true}};
  for (const auto& [code, expected] : cases)
    EXPECT_EQ(Game::MessageBox::IsApplicationCloseCode(code), expected) << code;
}

// Borrows this fixture for its ready object. Facade A takes Initialize and Refresh quietly but
// throws on Open and Close, while the calls made on facade B all return.
TEST_F(FloatingNotices, TheFacadesAnswerAndStartNothing) {
  auto* a = m_Object->AddComponentGeneric<Game::ServiceFacadeA>();
  a->Initialize();
  a->Refresh();
  EXPECT_TRUE(RaisesManaged<System::NotImplementedException>([&] { a->Open(); }));
  EXPECT_TRUE(RaisesManaged<System::NotImplementedException>([&] { a->Close(); }));
  auto* b = m_Object->AddComponentGeneric<Game::ServiceFacadeB>();
  b->Initialize();
  b->Refresh();
  Game::ServiceFacadeB::RequestA(0);
  Game::ServiceFacadeB::RequestA(1);
  Game::ServiceFacadeB::RequestB(0);
  // The two children are the Front and Back made in SetUp, so a count of 2 means that no facade
  // call added anything under the object.
  EXPECT_EQ(m_Object->get_transform()->get_childCount(), 2) << "nothing made";
}

}  // namespace
}  // namespace game_screens_tests
