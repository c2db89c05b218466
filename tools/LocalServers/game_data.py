#!/usr/bin/python3
"""A game data folder that reaches the given servers, and a device profile that trusts their CA.

    game_data.py --maker PROGRAM --data DIR --sheet DIR --out DIR --configuration URL
                 [--remote URL] [--ca FILE]

Writes OUT/Data: the built game data folder remade by the data builder over a copy of the
content sheet whose title scene posts its server configuration to URL (with the login chooser
in use) and whose settings fetch the remote configuration from the remote address. A folder made
for the same addresses, builder and sheet is reused as it is. With --ca, OUT/profile.json is a
device profile that trusts that CA (copied beside it). Prints the data folder's path.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys


def digest_of(paths):
    """A digest of the files' contents (the builder and the sheet's files), so a rebuilt builder
    or a changed sheet makes the folder afresh."""
    h = hashlib.sha256()
    for path in paths:
        for root, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                with open(os.path.join(root, name), "rb") as f:
                    h.update(name.encode() + b"\0" + hashlib.sha256(f.read()).digest())
        if os.path.isfile(path):
            with open(path, "rb") as f:
                h.update(hashlib.sha256(f.read()).digest())
    return h.hexdigest()


def patch_scenes(scenes, configuration, remote):
    root = next(o for o in scenes["scenes"][0]["objects"] if "Game.WebRequestRunner" in o["components"])
    root.setdefault("fields", {})["Game.WebRequestRunner"] = {"configurationUrl": configuration, "deviceLoginOnly": False}
    if remote:
        scenes["settings_asset"].setdefault("fields", {})["remoteConfigAddress"] = remote


def remade(maker, data, sheet, out, patch, patch_prefabs=None, options=()):
    """OUT/Data: the data folder remade by the data builder (with its `options`) over OUT/sheet, a
    copy of the sheet whose scenes file `patch` changed (and whose prefabs file `patch_prefabs`
    changed, when given); the builder's output goes to OUT/maker.log. False when the builder failed."""
    app = os.path.join(out, "Data")
    shutil.copytree(data, app)
    sheet_copy = os.path.join(out, "sheet")
    shutil.copytree(sheet, sheet_copy)
    for name, change in (("scenes.json", patch), ("prefabs.json", patch_prefabs)):
        if not change:
            continue
        path = os.path.join(sheet_copy, name)
        with open(path, encoding="utf-8") as f:
            content = json.load(f)
        change(content)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(content, f)
    with open(os.path.join(out, "maker.log"), "w") as log:
        return subprocess.run([maker, app, sheet_copy, *options], stdout=log, stderr=subprocess.STDOUT).returncode == 0


def make(maker, data, sheet, out, configuration, remote):
    app = os.path.join(out, "Data")
    stamp_path = os.path.join(out, "made-for.json")
    stamp = {"configuration": configuration, "remote": remote or "", "inputs": digest_of([maker, data, sheet])}
    try:
        with open(stamp_path, encoding="utf-8") as f:
            if json.load(f) == stamp and os.path.isdir(app):
                return app
    except (OSError, ValueError):
        pass
    for folder in (app, os.path.join(out, "sheet")):
        shutil.rmtree(folder, ignore_errors=True)
    if os.path.exists(stamp_path):
        os.remove(stamp_path)
    if not remade(maker, data, sheet, out, lambda scenes: patch_scenes(scenes, configuration, remote)):
        sys.exit(f"game_data.py: the data builder failed; see {os.path.join(out, 'maker.log')}")
    with open(stamp_path, "w", encoding="utf-8") as f:
        json.dump(stamp, f)
    return app


def write_profile(out, ca):
    shutil.copyfile(ca, os.path.join(out, "ca.pem"))
    with open(os.path.join(out, "profile.json"), "w", encoding="utf-8") as f:
        json.dump({"model": "iPhone8,1", "trustedCertificates": "ca.pem"}, f)


def main():
    parser = argparse.ArgumentParser(description="A game data folder that reaches the given servers.")
    for name in ("--maker", "--data", "--sheet", "--out", "--configuration"):
        parser.add_argument(name, required=True)
    parser.add_argument("--remote")
    parser.add_argument("--ca")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    app = make(options.maker, options.data, options.sheet, options.out, options.configuration, options.remote)
    if options.ca:
        write_profile(options.out, options.ca)
    print(app)
    return 0


if __name__ == "__main__":
    sys.exit(main())
