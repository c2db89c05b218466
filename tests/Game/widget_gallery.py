"""The widget gallery: one scene over the game's prefabs with one of each shared screen widget,
written into a copy of the content sheet as its first scene, so the game data maker builds it
into a data folder of its own.

At design size 640 x 480 (fit to height; at 1136 x 640 the visible design width is 852): a
reward cell, a unit card, a taken and a free room seat in the top row, the reward popup (shrunk to
a third) at the top right, a tab bar of three with a floating notice drifting right beside it, the
text input dialog and a sliding panel at the right with its two buttons. The gallery's driver
(`Battle.WidgetGalleryDriver`) fills at start what only a server record fills in the game: the
seats' member records and the popup's rewards."""
import copy
import json
import os

CELL = (-360, 170)
CARD = (-250, 170)
TAKEN_SEAT = (-140, 162)
FREE_SEAT = (-30, 162)
# The taken seat's member leads unit 1001; the popup shows these (kind, count) pairs.
TAKEN_LEADER = 1001
TAKEN_NAME = "Ada"
REWARDS = (("coins", 250), ("gems", 30), ("xp", 1))
POPUP = (300, 165)
POPUP_SCALE = 1 / 3
NOTICE = (110, 40)
TABS = (-160, 64)
TAB_DX = 130
DIALOG = (-120, -110)
PANEL_FROM, PANEL_TO = 640, 300
PANEL_SIZE = (200, 180)
OPEN_BUTTON = (300, -200)
CLOSE_BUTTON = (170, -200)
BUTTON_SIZE = (110, 44)
BACKGROUND = [0.06, 0.08, 0.12, 1.0]


def sprite(name, width, height, depth, sprite_name="panel"):
    return {"Tarq.UISprite": {"atlas": "@UI Atlas:Tarq.UIAtlas", "spriteName": sprite_name, "width": width,
                              "height": height, "depth": depth, "pivot": 4}}


def label(width, height, depth, size=18, **extra):
    fields = {"bitmapFont": "@UI Font:Tarq.UIFont", "fontSize": size, "width": width, "height": height, "depth": depth, "pivot": 4}
    fields.update(extra)
    return {"Tarq.UILabel": fields}


def from_prefab(prefabs, name, root_name, parent, position, prefix):
    """The prefab's objects under the gallery, its names prefixed (references follow), its root
    renamed and placed. A modal box's screen-wide tap catcher is left out: the gallery shows its
    dialogs as specimens side by side, each open over nothing, and the taps go to the others too."""
    prefab = next(p for p in prefabs["prefabs"] if p["name"] == name)
    objects = [o for o in copy.deepcopy(prefab["objects"]) if o["name"] != "Blocker"]
    own = {o["name"] for o in objects}

    def rename(n):
        return root_name if n == prefab["objects"][0]["name"] else prefix + n

    def fix(value):
        if isinstance(value, list):
            return [fix(v) for v in value]
        if isinstance(value, dict):
            return {k: fix(v) for k, v in value.items()}
        if isinstance(value, str) and value.startswith("@"):
            target, _, klass = value[1:].partition(":")
            if target in own:
                return "@" + rename(target) + (":" + klass if klass else "")
        return value
    for o in objects:
        o["name"] = rename(o["name"])
        if "parent" in o:
            o["parent"] = rename(o["parent"])
        else:
            o["parent"] = parent
            o["position"] = list(position)
        if "fields" in o:
            o["fields"] = fix(o["fields"])
    return objects


def gallery_objects(prefabs):
    objects = [
        {"name": "UI Rig", "components": ["Transform"], "position": [0, 100]},
        {"name": "Main Camera", "parent": "UI Rig", "components": ["Transform", "Camera", "Tarq.UICamera"],
         "camera": {"orthographic": True, "size": 1, "background": BACKGROUND, "z": -10}},
        {"name": "Gallery", "components": ["Transform", "Tarq.UIRoot", "Tarq.UIPanel"], "position": [0, 100],
         "fields": {"Tarq.UIRoot": {"scaleMode": 1, "designWidth": 640, "designHeight": 480, "fitToHeight": True}}},
    ]
    objects += from_prefab(prefabs, "RewardCell", "Cell", "Gallery", CELL, "Cell")
    objects += from_prefab(prefabs, "UnitCard", "Card", "Gallery", CARD, "Card")
    # The room's first two seats as the custom room screen builds them; the driver takes the first
    # and frees the second.
    room = next(p for p in prefabs["prefabs"] if p["name"] == "CustomRoomScreen")
    for seat, position in (("Seat0", TAKEN_SEAT), ("Seat1", FREE_SEAT)):
        for o in copy.deepcopy(room["objects"]):
            if o["name"] == seat:
                o["parent"], o["position"] = "Gallery", list(position)
                objects.append(o)
            elif o.get("parent") == seat:
                objects.append(o)
    objects += from_prefab(prefabs, "RewardPopup", "Popup", "Gallery", POPUP, "Popup")
    objects.append({"name": "Gallery Driver", "parent": "Gallery", "components": ["Transform", "Battle.WidgetGalleryDriver"],
                    "fields": {"Battle.WidgetGalleryDriver": {"takenSeat": "@Seat0:Game.RoomSeatView", "freeSeat": "@Seat1:Game.RoomSeatView",
                                                              "popup": "@Popup:Game.RewardPopup", "popupScale": POPUP_SCALE,
                                                              "takenName": TAKEN_NAME, "takenLeader": TAKEN_LEADER,
                                                              "rewardKinds": [k for k, _ in REWARDS], "rewardCounts": [c for _, c in REWARDS]}}})
    objects += [
        {"name": "Notice", "parent": "Gallery", "components": ["Transform", "Game.FloatingNotice"], "position": list(NOTICE),
         "fields": {"Game.FloatingNotice": {"front": "@NoticeText:Tarq.UILabel", "back": "@NoticeBack:Tarq.UISprite"}}},
        {"name": "NoticeBack", "parent": "Notice", "components": ["Transform", "Tarq.UISprite"], "fields": sprite("panel", 140, 40, 60, "button")},
        {"name": "NoticeText", "parent": "NoticeBack", "components": ["Transform", "Tarq.UILabel", "Tarq.UILocalize"],
         "fields": {**label(130, 30, 61), "Tarq.UILocalize": {"key": "confirm"}}},
        {"name": "Tabs", "parent": "Gallery", "components": ["Transform", "Game.StyledTabBar"], "position": list(TABS),
         "fields": {"Game.StyledTabBar": {"tabs": [f"@Tab{i}:Tarq.UISprite" for i in range(3)],
                                          "labels": [f"@Tab{i}Label:Tarq.UILabel" for i in range(3)]}}},
    ]
    for i in range(3):
        objects += [
            {"name": f"Tab{i}", "parent": "Tabs", "components": ["Transform", "Tarq.UISprite", "BoxCollider"], "position": [(i - 1) * TAB_DX, 0],
             "collider": {"size": [120, 44, 1]}, "fields": sprite("panel", 120, 44, 23)},
            {"name": f"Tab{i}Label", "parent": f"Tab{i}", "components": ["Transform", "Tarq.UILabel", "Tarq.UILocalize"],
             "fields": {**label(110, 24, 26, 18, applyGradient=True), "Tarq.UILocalize": {"key": f"ranking_tab_{i + 1}"}}},
        ]
    objects += from_prefab(prefabs, "TextInputDialog", "Dialog", "Gallery", DIALOG, "Dialog")
    objects += [
        {"name": "Panel", "parent": "Gallery", "components": ["Transform", "Game.SlidingPanel", "Tarq.TweenPosition"],
         "position": [PANEL_FROM, 0],
         "fields": {"Game.SlidingPanel": {"tween": "@Panel:Tarq.TweenPosition"},
                    "Tarq.TweenPosition": {"from": {"x": PANEL_FROM, "y": 0, "z": 0}, "to": {"x": PANEL_TO, "y": 0, "z": 0}, "duration": 0.2}}},
        {"name": "PanelBackground", "parent": "Panel", "components": ["Transform", "Tarq.UISprite"], "fields": sprite("panel", *PANEL_SIZE, 30)},
        {"name": "PanelTitle", "parent": "Panel", "components": ["Transform", "Tarq.UILabel", "Tarq.UILocalize"], "position": [0, 60],
         "fields": {**label(180, 28, 31, 20), "Tarq.UILocalize": {"key": "chat_title"}}},
    ]
    # A panel in a scene starts hidden (its tween's first run ends with the panel not shown). Open
    # activates it, then sends it Show (the button's scripts hear the click in component order);
    # Close sends Hide, which slides it back out.
    for name, position, scripts in (
            ("Open", OPEN_BUTTON, {"Tarq.UIButtonActivate": {"target": "@Panel", "activate": True},
                                   "Tarq.UIButtonMessage": {"target": "@Panel", "messageName": "Show"}}),
            ("Close", CLOSE_BUTTON, {"Tarq.UIButtonMessage": {"target": "@Panel", "messageName": "Hide"}})):
        objects += [
            {"name": name, "parent": "Gallery", "components": ["Transform", "Tarq.UISprite", "BoxCollider", "Tarq.UIButton", *scripts],
             "position": list(position), "collider": {"size": [*BUTTON_SIZE, 1]},
             "fields": {**sprite("button", *BUTTON_SIZE, 13, "button"), **scripts}},
            {"name": name + "Label", "parent": name, "components": ["Transform", "Tarq.UILabel", "Tarq.UILocalize"],
             "fields": {**label(100, 30, 14), "Tarq.UILocalize": {"key": "confirm" if name == "Open" else "cancel"}}},
        ]
    return objects


def write_gallery_sheet(sheet, out):
    """A copy of the sheet at `out` whose first scene is the gallery."""
    import shutil
    shutil.copytree(sheet, out)
    with open(os.path.join(out, "prefabs.json"), encoding="utf-8") as f:
        prefabs = json.load(f)
    path = os.path.join(out, "scenes.json")
    with open(path, encoding="utf-8") as f:
        scenes = json.load(f)
    first = scenes["scenes"][0]
    scenes["scenes"][0] = {"path": first["path"], "roles": first.get("roles", []), "objects": gallery_objects(prefabs)}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenes, f)
