#!/usr/bin/env python3
"""Builds the game's data folder from the game content sheet.

    game_data.py --sheet DIR --out DATA --work WORK --maker velto_make_game_data
                 --packer velto_pack_sounds --default-resources FILE

Steps: check the sheet; write the tables (comma-separated, header row of column names) and one
key = value dictionary per language; rasterise every sprite's SVG source with rsvg-convert (the
unit libraries' frames are drawn from a body source and a pose per frame), pack each atlas in
name order and write its PNG and the packer text the sprite toolkit's collection builder reads,
with a contact sheet in WORK for the tests; make the sounds with sox -R -D (repeatable: fixed
seeds) and espeak-ng as 16-bit PCM WAV and pack them with the sound container writer; let the
data maker write the serialized files (with the bitmap fonts it bakes); copy the default
resources; and write "manifest.json" with the tools' versions and the SHA-256 of the fonts and of
every file. The folder is emptied first, inputs are taken in sorted or sheet order and no
timestamp is written, so two builds give the same bytes.
"""

import argparse
import csv
import hashlib
import json
import os
import platform
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GameContent"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game_content  # noqa: E402
import png_rgba  # noqa: E402

CONTACT_COLUMNS = 16
CONTACT_BACKGROUND = (64, 64, 64)
TOOL_ENV = dict(os.environ, LC_ALL="C", TZ="UTC")


class BuildError(Exception):
    pass


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, env=TOOL_ENV, **kwargs)
    if result.returncode != 0:
        raise BuildError(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.strip()}")
    return result


# --- sprites --------------------------------------------------------------------------------------

def library_clips(atlas, library):
    return atlas.get("clip_set", []) if library.get("clips") == "clip_set" else library.get("clips", [])


def svg_inner(text):
    """The drawing inside an SVG source's root element."""
    start = text.index(">", text.index("<svg")) + 1
    return start, text.rindex("</svg>")


def frame_svg(body_text, placeholder, colour, pose, side=None):
    """A frame of a library: the body source's drawing, coloured and posed, in the source's own
    canvas; side is the (placeholder, colour) of the side's parts (none: the body has none)."""
    start, end = svg_inner(body_text)
    inner = body_text[start:end].replace(placeholder, colour)
    if side:
        inner = inner.replace(side[0], side[1])
    attributes = ""
    if pose.get("transform"):
        attributes += f' transform="{pose["transform"]}"'
    if "opacity" in pose:
        attributes += f' opacity="{pose["opacity"]}"'
    return body_text[:start] + f"<g{attributes}>" + inner + "</g>\n" + body_text[end:]


def sprite_sources(sheet, atlas, work):
    """(name, svg path, width, height) of every sprite of the atlas, sorted by name; frame SVGs are written to WORK."""
    folder = sheet["_folder"]
    placeholder = sheet["sprites"]["body_colour_placeholder"]
    sides = sheet["sprites"]["sides"]
    out = [(s["name"], os.path.join(folder, s["source"]), s["size"][0], s["size"][1]) for s in atlas.get("sprites", [])]
    frames = os.path.join(work, "Frames", atlas["name"])
    # Each unit library once per side, its side's parts in the side's colour.
    for side, library in game_content.side_libraries(sheet, atlas):
        with open(os.path.join(folder, library["body"]), encoding="utf-8") as f:
            body = f.read()
        side_parts = (sides["placeholder"], library["side_colour"]) if side else None
        for clip in library_clips(atlas, library):
            for i, pose in enumerate(clip["poses"]):
                name = game_content.frame_name(library, clip, i)
                os.makedirs(frames, exist_ok=True)
                path = os.path.join(frames, name + ".svg")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(frame_svg(body, placeholder, library["colour"], pose, side_parts))
                out.append((name, path, library["size"][0], library["size"][1]))
    # Card pictures: a unit library's body in its colour, unposed, at the atlas's icon size, its
    # side's parts in the card colour (a card belongs to no side).
    for name, library in game_content.unit_icons(sheet, atlas):
        with open(os.path.join(folder, library["body"]), encoding="utf-8") as f:
            body = f.read()
        os.makedirs(frames, exist_ok=True)
        path = os.path.join(frames, name + ".svg")
        with open(path, "w", encoding="utf-8") as f:
            f.write(frame_svg(body, placeholder, library["colour"], {}, (sides["placeholder"], sides["card"])))
        out.append((name, path, atlas["unit_icons"]["size"][0], atlas["unit_icons"]["size"][1]))
    # Framed card pictures: the frame's source with the card picture's body inside it at the
    # place's offset and scale.
    for name, library in game_content.framed_unit_icons(sheet, atlas):
        path = os.path.join(frames, name + ".svg")
        with open(path, "w", encoding="utf-8") as f:
            f.write(framed_picture_svg(sheet, atlas["unit_icons"]["framed"], library))
        out.append((name, path, atlas["unit_icons"]["size"][0], atlas["unit_icons"]["size"][1]))
    return sorted(out)


def framed_picture_svg(sheet, framed, library):
    """A framed card picture: the frame's source with the library's body, in its colour and its
    side's parts in the card colour, drawn inside it at the place's offset and scale."""
    folder = sheet["_folder"]
    with open(os.path.join(folder, framed["frame"]), encoding="utf-8") as f:
        frame = f.read()
    with open(os.path.join(folder, library["body"]), encoding="utf-8") as f:
        body = f.read()
    sides = sheet["sprites"]["sides"]
    start, end = svg_inner(body)
    inner = body[start:end].strip().replace(sheet["sprites"]["body_colour_placeholder"], library["colour"])
    inner = inner.replace(sides["placeholder"], sides["card"])
    x, y, scale = framed["place"]
    at = svg_inner(frame)[1]
    return frame[:at] + f'<g transform="translate({x:g},{y:g}) scale({scale:g})">' + inner + "</g>\n" + frame[at:]


def rasterise(svg, width, height, out):
    run(["rsvg-convert", "--format=png", f"--width={width}", f"--height={height}", "--output", out, svg])
    return png_rgba.read(out)


def pack(sizes, padding):
    """Shelf packing of (name, w, h) in the given order: the smallest power-of-two texture (by area, then the squarer)."""
    best = None
    for width in (64, 128, 256, 512, 1024, 2048):
        x = y = shelf = 0
        places = {}
        fits = True
        for name, w, h in sizes:
            if w + 2 * padding > width:
                fits = False
                break
            if x + w + 2 * padding > width:
                x, y, shelf = 0, y + shelf, 0
            places[name] = (x + padding, y + padding)
            x += w + 2 * padding
            shelf = max(shelf, h + 2 * padding)
        if not fits:
            continue
        height = 1
        while height < y + shelf:
            height *= 2
        if best is None or (width * height, max(width, height)) < (best[0] * best[1], max(best[0], best[1])):
            best = (width, height, places)
    return best


def contact_sheet(atlas_image, regions):
    """Every sprite cut from the atlas by its region, in name order, over an opaque grey."""
    cell_w = max(w for _, _, _, w, _ in regions) + 2
    cell_h = max(h for _, _, _, _, h in regions) + 2
    rows = (len(regions) + CONTACT_COLUMNS - 1) // CONTACT_COLUMNS
    sheet = png_rgba.Image(cell_w * CONTACT_COLUMNS, cell_h * rows)
    sheet.pixels[:] = bytes(CONTACT_BACKGROUND + (255,)) * (sheet.width * sheet.height)
    for i, (_, x, y, w, h) in enumerate(regions):
        sprite = atlas_image.crop(x, y, w, h)
        composite(sheet, sprite, (i % CONTACT_COLUMNS) * cell_w + 1, (i // CONTACT_COLUMNS) * cell_h + 1)
    return sheet


def composite(target, sprite, ox, oy):
    """The sprite over the target's opaque pixels (straight alpha, rounded to the nearest value): a
    clear pixel leaves the target's, an opaque one is copied."""
    source, out = sprite.pixels, target.pixels
    row = sprite.width * 4
    for y in range(sprite.height):
        s = y * row
        alpha = source[s + 3:s + row:4]
        if not alpha.strip(b"\x00"):
            continue
        d = ((oy + y) * target.width + ox) * 4
        for x, a in enumerate(alpha):
            if a == 0:
                continue
            i, j = s + x * 4, d + x * 4
            if a == 255:
                out[j:j + 4] = source[i:i + 4]
                continue
            for c in range(3):
                out[j + c] = (source[i + c] * a + out[j + c] * (255 - a) + 127) // 255
            out[j + 3] = 255


def build_atlases(sheet, data, work):
    atlases, libraries = game_content.folder(sheet, "atlases"), game_content.folder(sheet, "libraries")
    os.makedirs(os.path.join(data, atlases), exist_ok=True)
    os.makedirs(os.path.join(data, libraries), exist_ok=True)
    os.makedirs(os.path.join(work, "ContactSheets"), exist_ok=True)
    for atlas in sheet["sprites"]["atlases"]:
        name = atlas["name"]
        raster = os.path.join(work, "Raster", name)
        os.makedirs(raster, exist_ok=True)
        sources = sprite_sources(sheet, atlas, work)
        images = {}
        rendered = {}  # (SVG text, width, height) -> the image drawn of it: frames alike are drawn once
        for n, svg, w, h in sources:
            with open(svg, "rb") as f:
                key = (f.read(), w, h)
            out = os.path.join(raster, n + ".png")
            if key in rendered:
                shutil.copyfile(rendered[key][0], out)
            else:
                rendered[key] = (out, rasterise(svg, w, h, out))
            images[n] = rendered[key][1]
        width, height, places = pack([(n, w, h) for n, _, w, h in sources], atlas.get("padding", 2))
        image = png_rgba.Image(width, height)
        regions = []
        text = f"w {width}\nh {height}\n~\n"
        for n, _, w, h in sources:
            x, y = places[n]
            image.blit(images[n], x, y)
            regions.append((n, x, y, w, h))
            text += f"n {n}\ns {x} {y} {w} {h}\n~\n"
        png_rgba.write(os.path.join(data, atlases, name + ".png"), image)
        with open(os.path.join(data, atlases, name + ".txt"), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        png_rgba.write(os.path.join(work, "ContactSheets", name + ".png"), contact_sheet(image, regions))
        for _, library in game_content.side_libraries(sheet, atlas):
            lines = [f"atlas {name}"]
            for clip in library_clips(atlas, library):
                frames = " ".join(game_content.frame_name(library, clip, i) for i in range(len(clip["poses"])))
                lines.append(f"clip {clip['name']} {clip['fps']} {'loop' if clip['loop'] else 'once'} {frames}")
            with open(os.path.join(data, libraries, library["name"] + ".txt"), "w", encoding="utf-8", newline="") as f:
                f.write("\n".join(lines) + "\n")


# --- sounds, texts --------------------------------------------------------------------------------

def make_sound(sound, out, work):
    rate, channels = str(sound["rate"]), str(sound.get("channels", 1))
    if sound["kind"] == "speech":
        spoken = os.path.join(work, sound["name"] + ".speech.wav")
        run(["espeak-ng", "-v", sound.get("voice", "en"), "-w", spoken, sound["text"]])
        run(["sox", "-R", "-D", spoken, "-r", rate, "-c", channels, "-b", "16", "-e", "signed-integer", out])
    else:
        run(["sox", "-R", "-D", "-n", "-r", rate, "-c", channels, "-b", "16", "-e", "signed-integer", out] + sound["synth"])


def build_sounds(sheet, data, work, packer):
    folder = os.path.join(work, "Sounds")
    os.makedirs(folder, exist_ok=True)
    wavs = []
    for sound in sheet["sounds"]["sounds"]:
        path = os.path.join(folder, sound["name"] + ".wav")
        make_sound(sound, path, folder)
        wavs.append(path)
    run([packer, os.path.join(data, sheet["sounds"]["container"])] + wavs)


def build_localisation(sheet, data):
    folder = os.path.join(data, game_content.folder(sheet, "localisation"))
    os.makedirs(folder, exist_ok=True)
    prefix = game_content.pattern_texts(sheet)["dictionary_comment_prefix"]
    for language in sheet["localisation"]["languages"]:
        lines = [f"{prefix} {language}"] + [f"{t['key']} = {t[language]}" for t in sheet["localisation"]["texts"]]
        with open(os.path.join(folder, language + ".txt"), "w", encoding="utf-8", newline="") as f:
            f.write("\n".join(lines) + "\n")
    # The language table the widget toolkit's localisation loads at start-up: a key column, then
    # one column per language (its first record names them); every field quoted (the reader turns
    # the "\\n" escape into a line break itself).
    table = game_content.pattern_texts(sheet)["language_table_resource"]
    languages = sheet["localisation"]["languages"]
    with open(os.path.join(folder, table + ".csv"), "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator="\n")
        writer.writerow(["KEY"] + languages)
        for t in sheet["localisation"]["texts"]:
            writer.writerow([t["key"]] + [t[language] for language in languages])


# --- manifest -------------------------------------------------------------------------------------

def first_line(command):
    try:
        result = subprocess.run(command, capture_output=True, text=True, env=TOOL_ENV)
    except OSError:
        return "missing"
    return ((result.stdout or result.stderr).strip().splitlines() or ["unknown"])[0].strip()


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(65536), b""):
            digest.update(chunk)
    return digest.hexdigest()


def write_manifest(data, fonts):
    here = os.path.dirname(os.path.abspath(__file__))
    tools = {
        "rsvg-convert": first_line(["rsvg-convert", "--version"]),
        "sox": first_line(["sox", "--version"]),
        "espeak-ng": first_line(["espeak-ng", "--version"]),
        "python3": platform.python_version(),
        "game_content.py": sha256(os.path.join(here, "..", "GameContent", "game_content.py")),
        "game_data.py": sha256(os.path.join(here, "game_data.py")),
        "png_rgba.py": sha256(os.path.join(here, "png_rgba.py")),
    }
    for font in fonts:
        tools[font["file"]] = sha256(font["file"])
    files = []
    for root, dirs, names in os.walk(data):
        dirs.sort()
        for n in sorted(names):
            path = os.path.join(root, n)
            rel = os.path.relpath(path, data).replace(os.sep, "/")
            if rel != "manifest.json":
                files.append({"path": rel, "bytes": os.path.getsize(path), "sha256": sha256(path)})
    files.sort(key=lambda f: f["path"])
    with open(os.path.join(data, "manifest.json"), "w", encoding="utf-8", newline="") as f:
        f.write(json.dumps({"tools": tools, "files": files}, indent=1, sort_keys=True) + "\n")


def build_textures(sheet, data, work):
    """The loose textures as PNGs at their resource paths in the data folder (the maker lists them)."""
    paths = game_content.pattern_texts(sheet)
    raster = os.path.join(work, "Raster", "Textures")
    os.makedirs(raster, exist_ok=True)
    for texture in sheet["sprites"].get("textures", []):
        out = os.path.join(data, paths[texture["role"]] + ".png")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        width, height = texture["size"]
        image = rasterise(os.path.join(sheet["_folder"], texture["source"]), width, height,
                          os.path.join(raster, texture["role"] + ".png"))
        png_rgba.write(out, image)


def build(args):
    sheet = game_content.check(args.sheet)
    for folder in (args.out, args.work):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    game_content.write_tables(sheet, os.path.join(args.out, game_content.folder(sheet, "tables")))
    build_localisation(sheet, args.out)
    build_atlases(sheet, args.out, args.work)
    build_textures(sheet, args.out, args.work)
    build_sounds(sheet, args.out, args.work, args.packer)
    maker = run([args.maker, args.out, args.sheet])
    # The maker's own lines (the skipped components and prefabs); the runtime's start-up chatter
    # stays out of the build's output.
    for line in maker.stdout.splitlines():
        if line.startswith(os.path.basename(args.maker) + ":"):
            print(line)
    shutil.copyfile(args.default_resources, os.path.join(args.out, "velto default resources"))
    write_manifest(args.out, sheet["sprites"]["fonts"])


def main():
    parser = argparse.ArgumentParser(description="Builds the game's data folder from the game content sheet.")
    for option in ("--sheet", "--out", "--work", "--maker", "--packer", "--default-resources"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    try:
        build(args)
    except game_content.SheetError as e:
        for line in str(e).splitlines():
            print(f"game content: {line}", file=sys.stderr)
        return 1
    except (BuildError, OSError, ValueError) as e:
        print(f"game data: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
