#!/usr/bin/env python3
"""Writes the seeds of the text engine's fuzz corpora (markup_corpus, layout_corpus) beside
this file. Layout inputs start with four setting bytes: region width + 8, region height + 8,
line limit / font size, and the switches (encoding, symbol style, alignment, spacing)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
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
for folder, seeds in (("markup_corpus", [m.encode() for m in MARKUP]),
                      ("layout_corpus", [bytes([w, h, l, f]) + t.encode() for w, h, l, f, t in LAYOUT])):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for i, seed in enumerate(seeds):
        with open(os.path.join(path, "seed-%03d" % i), "wb") as out:
            out.write(seed)
