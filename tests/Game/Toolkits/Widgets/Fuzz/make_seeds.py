#!/usr/bin/env python3
"""Writes the seeds of the widget toolkit's fuzz corpora beside this file:
- key_binding_corpus: accepted key-binding forms of every kind (a key alone, each modifier,
  joystick buttons by both rules) and refused ones (an unknown modifier or key, a joystick out of
  range, an empty key part, stray separators, bytes that are no UTF-8);
- markup_corpus and layout_corpus: the text engine's inputs. Layout inputs start with four setting
  bytes: region width + 8, region height + 8, line limit / font size, and the switches (encoding,
  symbol style, alignment, spacing);
- delegate_record_corpus: stored event delegates run on a label (WidgetFuzzEntries.h): byte 0 the
  one-shot flag and the number of argument sources, the method name, then each source's kind
  byte and member name or stored value."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

KEY_BINDINGS = [
    b"A", b"Control+A", b"Shift+F12", b"Alt+Keypad5", b"NoModifier+Return", b"AnyModifiers+Space",
    b"JoystickButton19", b"Joystick8Button19", b"Shift+Joystick3Button0", b"Mouse6",
    b"Nothing+A", b"Alt+Nothing", b"Joystick9Button0", b"JoystickButton20", b"Control+", b"+A",
    b"Control+Shift+A", b"", b"\xff\xfe+\x00", b"Joystick01Button1", b"JoystickButton-1",
]
MARKUP = [
    "[ff0000]red[-] and [80]half",
    "[b][i][u][s][c]styled[/c][/s][/u][/i][/b]",
    "[sub]low[/sub][sup]high[/sup]",
    "[url=http://example.com]link[/url]",
    "[url=never closed",
    "see https://example.com/page and http://x.org now",
    "[ff00zz][8g][ff000080][00ff00]",
    "[[[]]][-][-][-]",
    "\u4e00\u4e01[ff0000]\u4e02",
    "https://",
    "[FF0000][Ff0000][ffffff80]",
    "",
]
LAYOUT = [
    (48, 40, 0, 0x01, "aaa bbb ccc"),
    (28, 24, 1, 0x03, "[ff0000]aaa[-] bbb :) ccc"),
    (8, 8, 0, 0x00, "abc"),
    (255, 255, 2, 0x19, "line one\nline two\n\nthree"),
    (60, 30, 1, 0x21, "one two three four five six"),
    (40, 200, 0, 0x41, "\u4e00\u4e00\u4e00\u4e00\u4e00\u4e00"),
    (100, 100, 3, 0x0D, "[b]bold[/b] [u]under line[/u] [s]strike[/s] [sub]s[/sub]"),
    (12, 100, 0, 0x07, ":):):):) :) :)"),
    (30, 9, 0, 0xC1, "a\tb\rc d  e   f"),
    (70, 70, 0x81, 0x11, "justified text that is long enough to spread"),
    (0, 0, 0, 0x00, "nothing fits"),
    (90, 90, 2, 0x01, "[url=https://a.b/c][u]a.b[/u][/url] end"),
]



def record(method, sources=(), one_shot=False):
    out = bytes([(len(sources) << 1) | int(one_shot)]) + method.encode() + b"\0"
    for kind, value in sources:
        out += bytes([kind]) + (value if isinstance(value, bytes) else value.encode() + b"\0")
    return out


DELEGATE_RECORDS = [
    record("MarkAsChanged"),
    record("MarkAsChanged", one_shot=True),
    record("SetText", [(4, "hello [ff0000]red")]),
    record("SetText", [(2, "text")]),
    record("SetFontSize", [(3, b"\x00\x00\x01\x2c")]),
    record("SetFontSize", [(4, "not a number")]),
    record("SetDimensions", [(3, b"\xff\xff\xff\xfe"), (3, b"\x00\x00\x00\x10")]),
    record("SetDimensions", [(5, b""), (0, b"")]),
    record("SetText", [(1, "name")]),
    record("SetText", [(1, "transform")]),
    record("GetFontSize"),
    record("NoSuchMethod", [(4, "x")]),
    record(""),
    record("SetText", [(2, "no such member")]),
    record("SetSupportEncoding", [(3, b"\x00\x00\x00\x01"), (4, "extra")]),
    b"\x06SetText",
]

for folder, name, seeds in (
        ("delegate_record_corpus", "seed-%03d", DELEGATE_RECORDS),
        ("key_binding_corpus", "seed_%02d", KEY_BINDINGS),
        ("markup_corpus", "seed-%03d", [m.encode() for m in MARKUP]),
        ("layout_corpus", "seed-%03d", [bytes([w, h, l, f]) + t.encode() for w, h, l, f, t in LAYOUT])):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for i, seed in enumerate(seeds):
        with open(os.path.join(path, name % i), "wb") as out:
            out.write(seed)
