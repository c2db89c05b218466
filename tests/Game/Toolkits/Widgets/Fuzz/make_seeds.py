#!/usr/bin/env python3
"""Writes the seeds of the key-binding corpus beside this script: accepted forms of every kind
(a key alone, each modifier, joystick buttons by both rules) and refused ones (an unknown
modifier or key, a joystick out of range, an empty key part, stray separators, bytes that are
no UTF-8)."""
import os

SEEDS = [
    b"A", b"Control+A", b"Shift+F12", b"Alt+Keypad5", b"NoModifier+Return", b"AnyModifiers+Space",
    b"JoystickButton19", b"Joystick8Button19", b"Shift+Joystick3Button0", b"Mouse6",
    b"Nothing+A", b"Alt+Nothing", b"Joystick9Button0", b"JoystickButton20", b"Control+", b"+A",
    b"Control+Shift+A", b"", b"\xff\xfe+\x00", b"Joystick01Button1", b"JoystickButton-1",
]

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "key_binding_corpus")
os.makedirs(here, exist_ok=True)
for index, seed in enumerate(SEEDS):
    with open(os.path.join(here, "seed_%02d" % index), "wb") as out:
        out.write(seed)
