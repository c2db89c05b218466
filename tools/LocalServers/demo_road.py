#!/usr/bin/python3
"""The headless demo's road through the local servers, and its contact sheet.

    demo_road.py script FILE          writes the road's input script (taps by frame) and prints
                                      the player options it is timed for
    demo_road.py sheet DIR OUT.png    one contact sheet of the road's key frames captured in DIR

The road of a new player at 640 x 480 with a frame time of 1/60 s: the title's Start, the login
chooser's Guest, the home page's name entry (a typed name, confirmed) and day 1's daily reward
(claimed, its reward popup closed), the home page with the first guide (its play button starts the guided battle,
skipped; the second guide's reward, battle and skip; the third guide's reward closed; the squad
guide's collection, where the reserve unit it points at goes into a squad slot the player taps), the
options' Disconnect back to the title, its Practice button and a practice battle played to its
end (random seed 7: the same battle, which the player loses, every time), the result button back
to the title, Start again (the saved guest) and the home page. Every tap's place is worked from
the content sheet's prefabs and scene.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from protocol_sheet import Protocol  # noqa: E402

SIZE = (640, 480)
FRAME_TIME = "0.0166667"
# Each frame waits for the answers the road asked for, so every tap finds its screen up however
# slow the machine is.
AWAIT = "--await-answers"
CAPTURE_EVERY = 50
RANDOM_SEED = 7  # the practice battle is the same in every demo
# A new account's first visit comes before the guides: the home page asks for a name (typed, so
# the random generator the practice battle draws on stays as it was, and confirmed) and then shows
# day 1's daily reward (claimed, its reward popup closed).
DEMO_NAME = "Demo"
FIRST_VISIT = ((400, "NameInput"), (450, "NameConfirm"), (550, "DailyClaim"), (650, "OK"))
SHIFT = 400  # the frames the first visit takes before the first guide
FRAMES = 11600 + SHIFT
# The taps: (frame, what); the guides' taps come once each step's screen is up.
TAPS = ((10, "Start"), (320, "Guest")) + FIRST_VISIT + tuple((frame + SHIFT, what) for frame, what in (
    (1010, "Play"), (1300, "Skip"), (1600, "OK"), (1800, "Play"), (2100, "Skip"), (2550, "OK"), (2750, "TeamTab"),
    (2850, "ReserveCard"), (2950, "Use"), (3050, "SquadSlot"), (3200, "DetailClose"), (3260, "CollectionClose"),
    (3410, "Options"), (3600, "Disconnect"), (3800, "Practice"), (3910, "Choice4"), (10660, "Result"), (10850, "Start")))
# The contact sheet's moments: (frame, caption).
KEY_FRAMES = ((300, "login chooser"), (500, "the daily reward of day 1"), (1000 + SHIFT, "home: the first guide"),
              (3000 + SHIFT, "the squad guide's swap"), (3400 + SHIFT, "home"), (3900 + SHIFT, "battle type"),
              (4900 + SHIFT, "practice battle"), (10650 + SHIFT, "the battle lost"), (11600 + SHIFT, "home again"))
FIRST_GUIDE = 1000 + SHIFT  # the home page under the first guide's first step


def prefab_objects(sheet, name):
    prefab = next(p for p in sheet["prefabs"]["prefabs"] if p["name"] == name)
    return {o["name"]: o for o in prefab["objects"]}


def design_centre(objects, name):
    """An object's design position under the prefab's root (the sum of the local positions)."""
    x = y = 0.0
    while name in objects:
        p = objects[name].get("position", [0, 0])
        x, y = x + p[0], y + p[1]
        name = objects[name].get("parent")
    return x, y


def new_account_reserve(sheet):
    """The new account's reserve in the unit table's order: its owned units outside the squad and
    not leaders."""
    decks = {d["role"]: d["units"] for d in sheet["decks"]["decks"]}
    units = next(t for t in sheet["tables"]["tables"] if t["name"] == "Units")
    columns = [c["name"] for c in units["columns"]]
    normal = [r[columns.index("id")] for r in units["rows"] if r[columns.index("placement")] != 1]
    return [u for u in normal if u in decks["owned"] and u not in decks["squad"]]


def squad_guide_layout(sheet):
    """The squad guide's choices on the new account's collection (the decks' squad and owned
    units), as the prefab's numbers and the list's row rule place the cards: five a row 110 apart
    from x -437.4 under the list, rows 105 apart from 77.5, the reserve heading's band (45) under
    the squad's closed last row and the reserve's first row half a row under it; a card is 96
    high. The guide points at the last reserve card the list's window shows together with the
    squad's first row (scrolled the least way that shows it whole); after Use the list is back at
    its top with the detail panel gone down beneath the squad, so every squad card shows: the
    player takes the first row's last, which the panel covers beside the list. Returns the
    reserve index and the squad slot, each card's design centre, and the scroll."""
    screen = prefab_objects(sheet, "UnitCollectionScreen")
    decks = {d["role"]: d["units"] for d in sheet["decks"]["decks"]}
    reserve = new_account_reserve(sheet)
    content_x = screen["Content"]["position"][0]
    clip = screen["Content"]["fields"]["Tarq.UIPanel"]["baseClipRegion"]
    half = screen["CardFrame"]["fields"]["Tarq.UISprite"]["height"] / 2

    def card(index, first_row_y):
        return content_x - 437.4 + 110 * (index % 5), first_row_y - 105 * (index // 5)
    squad_rows = (len(decks["squad"]) + 4) // 5
    reserve_y = 77.5 - 105 * squad_rows + 52.5 - 45 - 52.5
    top = 77.5 + half
    chosen = max(i for i in range(len(reserve)) if top - (card(i, reserve_y)[1] - half) <= clip["w"])
    x, y = card(chosen, reserve_y)
    scroll = max(0.0, (clip["y"] - clip["w"] / 2) - (y - half))  # the window's bottom to the card's
    panel = screen["Detail"]["fields"]["Tarq.TweenPosition"]["to"]["x"]
    slot = min(4, len(decks["squad"]) - 1)
    return {"reserve": chosen, "slot": slot, "reserve_card": (x, y + scroll), "squad_card": card(slot, 77.5),
            "scroll": scroll, "panel_x": panel, "content_x": content_x, "content_y": screen["Content"].get("position", [0, 0])[1],
            "reserve_y": reserve_y}


def squad_guide_swap(sheet):
    """The new account's squad once the squad guide's swap is kept."""
    lay = squad_guide_layout(sheet)
    squad = list(next(d["units"] for d in sheet["decks"]["decks"] if d["role"] == "squad"))
    squad[lay["slot"]] = new_account_reserve(sheet)[lay["reserve"]]
    return squad


def squad_guide_places(sheet):
    """The squad guide's taps on the new account's collection: the reserve card it points at, the
    detail panel's Use, the squad card the player swaps it for, the detail panel's close and the
    collection's Close."""
    screen = prefab_objects(sheet, "UnitCollectionScreen")
    lay = squad_guide_layout(sheet)
    use, close = screen["ChooseButton"]["position"], screen["DetailClose"]["position"]
    return {"ReserveCard": lay["reserve_card"], "Use": (lay["panel_x"] + use[0], use[1]), "SquadSlot": lay["squad_card"],
            "DetailClose": (lay["panel_x"] + close[0], close[1]), "CollectionClose": design_centre(screen, "Close")}


def places(sheet):
    title = {o["name"]: o for o in sheet["scenes"]["scenes"][0]["objects"]}
    home = prefab_objects(sheet, "HomePage")
    return {"Start": tuple(title["Start"]["position"][:2]), "Practice": tuple(title["Practice"]["position"][:2]),
            "Guest": design_centre(prefab_objects(sheet, "LoginChooserScreen"), "Guest"),
            "Play": design_centre(home, "Play"), "TeamTab": design_centre(home, "TeamTab"),
            **squad_guide_places(sheet), "Options": design_centre(home, "Options"),
            "Skip": design_centre(prefab_objects(sheet, "GuideOverlay"), "Action"),
            "OK": design_centre(prefab_objects(sheet, "RewardPopup"), "Close"),
            "NameInput": design_centre(prefab_objects(sheet, "NameEntryScreen"), "NameInput"),
            "NameConfirm": design_centre(prefab_objects(sheet, "NameEntryScreen"), "NameConfirm"),
            "DailyClaim": design_centre(prefab_objects(sheet, "DailyRewardScreen"), "DailyClaim"),
            "Disconnect": design_centre(prefab_objects(sheet, "OptionsScreen"), "Disconnect"),
            "Choice4": design_centre(prefab_objects(sheet, "BattleTypeDialog"), "Choice4"),
            "Result": design_centre(prefab_objects(sheet, "BattleScreen"), "Result")}


def script_text(sheet):
    """A tap at design (x, y) is a touch at (320 + x, 240 - y), ended two frames later."""
    at = places(sheet)
    lines = []
    for frame, what in TAPS:
        x, y = at[what]
        lines += [f"{frame} touch 1 began {320 + x:g} {240 - y:g}", f"{frame + 2} touch 1 ended {320 + x:g} {240 - y:g}"]
        if what == "NameInput":  # the field's editor takes the name
            lines += [f'{frame + 10} text "{DEMO_NAME}"', f"{frame + 12} text done"]
    return "\n".join(lines) + "\n"


def contact_sheet(folder, out):
    """The key frames in rows of three, each under its caption; a frame not captured is left out."""
    from PIL import Image, ImageDraw
    shots = [(Image.open(path).convert("RGB"), f"{frame}: {caption}") for frame, caption in KEY_FRAMES
             for path in [os.path.join(folder, f"frame_{frame:06d}.png")] if os.path.exists(path)]
    if not shots:
        sys.exit(f"demo_road.py: no key frame in {folder}")
    w, h = SIZE[0] // 2, SIZE[1] // 2
    caption = 18
    columns = 3
    rows = (len(shots) + columns - 1) // columns
    sheet = Image.new("RGB", (columns * w, rows * (h + caption)), (24, 24, 24))
    draw = ImageDraw.Draw(sheet)
    for i, (image, text) in enumerate(shots):
        x, y = (i % columns) * w, (i // columns) * (h + caption)
        sheet.paste(image.resize((w, h)), (x, y + caption))
        draw.text((x + 4, y + 3), text, fill=(230, 230, 230))
    sheet.save(out)
    return len(shots)


def main(argv):
    if len(argv) == 3 and argv[1] == "script":
        with open(argv[2], "w") as f:
            f.write(script_text(Protocol().sheet))
        # Its frames keep no wall time (a fixed frame time), so they run as fast as they can.
        print(f"--frames {FRAMES} --capture-every {CAPTURE_EVERY} --draw-captures-only --frame-time {FRAME_TIME} "
              f"--frame-pace 0 {AWAIT} --random-seed {RANDOM_SEED} --battle-trace")
        return 0
    if len(argv) == 4 and argv[1] == "sheet":
        print(f"the contact sheet of {contact_sheet(argv[2], argv[3])} key frames: {argv[3]}")
        return 0
    print(__doc__.strip().splitlines()[2:4], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
