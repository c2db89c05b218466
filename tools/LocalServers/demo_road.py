#!/usr/bin/python3
"""The headless demo's road through the local servers, and its contact sheet.

    demo_road.py script FILE          writes the road's input script (taps by frame) and prints
                                      the player options it is timed for
    demo_road.py sheet DIR OUT.png    one contact sheet of the road's key frames captured in DIR

The road of a new player at 640 x 480 with a frame time of 1/60 s: the title's Start, the login
chooser's Guest, the home page with the first guide (its play button starts the guided battle,
skipped; the second guide's reward, battle and skip; the third guide's reward closed), the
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
FRAMES = 11200
# The taps: (frame, what); the guides' taps come once each step's screen is up.
TAPS = ((10, "Start"), (320, "Guest"), (1010, "Play"), (1300, "Skip"), (1600, "OK"), (1800, "Play"), (2100, "Skip"),
        (2550, "OK"), (3010, "Options"), (3200, "Disconnect"), (3400, "Practice"), (3510, "Choice4"),
        (10260, "Result"), (10450, "Start"))
# The contact sheet's moments: (frame, caption).
KEY_FRAMES = ((300, "login chooser"), (1000, "home: the first guide"), (3000, "home"), (3500, "battle type"),
              (4500, "practice battle"), (9000, "practice battle"), (10250, "the battle lost"), (10400, "title"),
              (11200, "home again"))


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


def places(sheet):
    title = {o["name"]: o for o in sheet["scenes"]["scenes"][0]["objects"]}
    home = prefab_objects(sheet, "HomePage")
    return {"Start": tuple(title["Start"]["position"][:2]), "Practice": tuple(title["Practice"]["position"][:2]),
            "Guest": design_centre(prefab_objects(sheet, "LoginChooserScreen"), "Guest"),
            "Play": design_centre(home, "Play"), "Options": design_centre(home, "Options"),
            "Skip": design_centre(prefab_objects(sheet, "GuideOverlay"), "Action"),
            "OK": design_centre(prefab_objects(sheet, "RewardPopup"), "Close"),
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
