#!/usr/bin/python3
"""Headless player runs of the harness: repeatable frames, and a run against the web-API peer.

    player_runs.py repeatable <scratch> <player> <data folder>...
    player_runs.py web-api <scratch> <player> <data maker> <sounds file>
    player_runs.py online <scratch> <player> <data maker> <sounds file>

repeatable: for each data folder, two runs with the fixed frame time and random seed that follow
one --input script capture identical frames (--capture, --capture-every); a run without the two
options still runs. web-api: a test data folder whose configuration URL is the web-API peer's
(https, the test CA) is run headless with the CA in the device profile's trusted certificates:
the peer logs the player's configuration request; without the CA the handshake fails, so the
peer logs nothing: the player's certificate checks stay on.

online: the online showcase's data folder (the data maker's --online-scene with the loopback game
server's URL) is run headless with the test CA: the scene's script logs in, sends a request with
the waiting indicator that the server holds back, and releases it with a later message; the
indicator (a panel fading a tinted box) is faint at frame 2, opaque at frame 6 and gone at the
last frame, each matching its golden within 1 per channel, whose key pixels are worked from the
scene's numbers here.

Every run has a frame limit and a time limit. Prints "ok" or the first failure (exit status 1).
"""
import json
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import loopback_checks as loopback  # noqa: E402

RUN_LIMIT = 240  # seconds a run may take before it counts as hung (the sanitizers are slow)
INPUT = "2 touch 1 began 100 100\n4 touch 1 moved 140 120\n6 touch 1 ended 140 120\n8 resign\n9 active\n" \
        "12 resize 480x320\n"


class Failure(Exception):
    pass


def run_player(player, arguments, log, environment=None):
    with open(log, "w") as out:
        try:
            status = subprocess.run([player, "--headless", *arguments], stdout=out, stderr=subprocess.STDOUT,
                                    timeout=RUN_LIMIT, env=environment).returncode
        except subprocess.TimeoutExpired:
            raise Failure(f"the run {arguments} passed its time limit")
    if status != 0:
        with open(log) as f:
            raise Failure(f"the run {arguments} ended with {status}:\n{f.read()[-3000:]}")


def script_lines(log):
    """The lines a scene's behaviours print ("Name (Object): ..."), in order."""
    with open(log, errors="replace") as f:
        return [line for line in f if re.match(r"^[A-Za-z]+ \([^)]*\): ", line)]


def frames_of(folder):
    return sorted(name for name in os.listdir(folder) if name.endswith(".png"))


def matches_golden(frame, name):
    """The frame against golden/<name>.png within 1 per channel; the golden's own pixels are the
    start-up scene's camera background from the sheet (scaled to 0-255 and rounded), all of it,
    since nothing of the game draws yet. VELTO_WRITE_GOLDENS=1 copies the frame over the golden."""
    golden = os.path.join(HERE, "golden", name + ".png")
    if os.environ.get("VELTO_WRITE_GOLDENS") == "1":
        os.makedirs(os.path.dirname(golden), exist_ok=True)
        shutil.copy(frame, golden)
    got, want = Image.open(frame).convert("RGBA"), Image.open(golden).convert("RGBA")
    if got.size != want.size:
        raise Failure(f"{name}: the frame is {got.size}, the golden {want.size}")
    for i, (a, b) in enumerate(zip(got.getdata(), want.getdata())):
        if any(abs(x - y) > 1 for x, y in zip(a, b)):
            raise Failure(f"{name}: pixel ({i % got.size[0]}, {i // got.size[0]}) is {a}, the golden's {b}")
    scene = loopback.P.sheet["scenes"]["scenes"][0]
    camera = next(o["camera"] for o in scene["objects"] if "camera" in o)
    background = tuple(round(c * 255) for c in camera["background"])
    if set(want.getdata()) != {background}:
        raise Failure(f"{name}: the golden is not the scene's background {background} throughout")


def repeatable(scratch, player, folders):
    script = os.path.join(scratch, "input.txt")
    with open(script, "w") as f:
        f.write(INPUT)
    for index, data in enumerate(folders):
        captures = []
        for run in range(2):
            capture = os.path.join(scratch, f"data{index}-run{run}")
            run_player(player, ["--frames", "24", "--data", data, "--input", script, "--capture", capture,
                                "--capture-every", "3", "--frame-time", "0.25", "--random-seed", "7"],
                       capture + ".log")
            captures.append(capture)
        # The scenes' scripts print what they do each frame: the same lines, the fixed steps included.
        logs = [script_lines(capture + ".log") for capture in captures]
        if logs[0] != logs[1]:
            raise Failure(f"{data}: the scripts' lines differ between two runs:\n{logs[0]}\n{logs[1]}")
        names = frames_of(captures[0])
        if names != [f"frame_{n:06d}.png" for n in range(3, 25, 3)] or names != frames_of(captures[1]):
            raise Failure(f"{data}: captured {names} and {frames_of(captures[1])}")
        for name in names:
            with open(os.path.join(captures[0], name), "rb") as a, open(os.path.join(captures[1], name), "rb") as b:
                if a.read() != b.read():
                    raise Failure(f"{data}: {name} differs between two runs with the fixed frame time and seed")
        if index == 0:
            matches_golden(os.path.join(captures[0], names[-1]), "game_data_frame_000024")
        # Without the two options the run is the one it always was.
        plain = os.path.join(scratch, f"data{index}-plain")
        run_player(player, ["--frames", "6", "--data", data, "--input", script, "--capture", plain], plain + ".log")
        if len(frames_of(plain)) < 6:
            raise Failure(f"{data}: a plain run captured {frames_of(plain)}")


def web_api(scratch, player, maker, sounds):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    peer = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json")
    remote = loopback.P.remote_config["service"]["address"]
    path = loopback.urllib.parse.urlsplit(remote).path
    try:
        data = os.path.join(scratch, "app", "Data")
        os.makedirs(data)
        shutil.copy(sounds, os.path.join(data, "sharedassets0.resource"))
        base = f"https://127.0.0.1:{peer.port}"
        with open(os.path.join(scratch, "maker.log"), "w") as out:
            if subprocess.run([maker, data, "--analytics", base + path, base + "/collector"], stdout=out,
                              stderr=subprocess.STDOUT, timeout=RUN_LIMIT).returncode != 0:
                raise Failure("the data maker failed")
        script = os.path.join(scratch, "input.txt")
        with open(script, "w") as f:
            f.write(INPUT)
        for trusted in (False, True):
            profile = os.path.join(scratch, f"profile-{trusted}.json")
            with open(profile, "w") as f:
                json.dump({"model": "iPhone8,1", **({"trustedCertificates": "ca.pem"} if trusted else {})}, f)
            documents = os.path.join(scratch, f"documents-{trusted}")
            os.makedirs(documents)
            capture = os.path.join(scratch, f"capture-{trusted}")
            run_player(player, ["--frames", "3000", "--data", data, "--device-profile", profile, "--input", script,
                                "--capture", capture, "--capture-every", "100", "-null-gfx-device"],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
            requests = [line for line in peer.lines() if line.get("path", "").startswith(path)]
            if trusted and not requests:
                with open(capture + ".log") as f:
                    raise Failure(f"the configuration request never reached the web-API peer:\n{f.read()[-3000:]}")
            if not trusted and requests:
                raise Failure("a player run without the test CA got through to the peer")
    finally:
        peer.stop()


# The online showcase's numbers: the clear colour, the backdrop's and the box's colours and sizes
# in design pixels (the screen is 640 design pixels high), and the fade target's two alphas.
ONLINE_CLEAR = (20, 24, 36)
ONLINE_BACKGROUND = (48, 64, 96)
ONLINE_BACKDROP_SIZE = (880, 560)
ONLINE_BOX = (255, 160, 40)
ONLINE_BOX_SIZE = (240, 120)
ONLINE_FRAMES = {2: 0.01, 6: 1.0, 40: None}  # frame: the box's alpha (None: no indicator)


def online_key_pixels(frame, alpha, name):
    """The frame's centre and points just inside the box's corners show the box over the backdrop
    at the fade's alpha; points just outside the box show the backdrop, and points outside the
    backdrop the clear colour."""
    image = Image.open(frame).convert("RGB")
    width, height = image.size
    scale = height / 640
    def at(x, y):
        return image.getpixel((int(width / 2 + x * scale), int(height / 2 - y * scale)))
    half_w, half_h = ONLINE_BOX_SIZE[0] / 2, ONLINE_BOX_SIZE[1] / 2
    inside = [(0, 0), (half_w - 4, half_h - 4), (-half_w + 4, -half_h + 4)]
    outside = [(half_w + 4, 0), (0, half_h + 4), (-half_w - 4, -half_h - 4)]
    shown = alpha if alpha is not None else 0.0
    want_inside = tuple(round(b * shown + c * (1 - shown)) for b, c in zip(ONLINE_BOX, ONLINE_BACKGROUND))
    beyond = [(ONLINE_BACKDROP_SIZE[0] / 2 + 8, 0), (0, -ONLINE_BACKDROP_SIZE[1] / 2 - 8)]
    for points, want in ((inside, want_inside), (outside, ONLINE_BACKGROUND), (beyond, ONLINE_CLEAR)):
        for x, y in points:
            got = at(x, y)
            if any(abs(g - w) > 1 for g, w in zip(got, want)):
                raise Failure(f"{name}: the pixel at design ({x}, {y}) is {got}, the scene gives {want}")


def matches_golden_exactly(frame, name):
    """The frame against golden/<name>.png within 1 per channel (VELTO_WRITE_GOLDENS=1 writes it)."""
    golden = os.path.join(HERE, "golden", name + ".png")
    if os.environ.get("VELTO_WRITE_GOLDENS") == "1":
        shutil.copy(frame, golden)
    got, want = Image.open(frame).convert("RGBA"), Image.open(golden).convert("RGBA")
    if got.size != want.size:
        raise Failure(f"{name}: the frame is {got.size}, the golden {want.size}")
    for i, (a, b) in enumerate(zip(got.getdata(), want.getdata())):
        if any(abs(x - y) > 1 for x, y in zip(a, b)):
            raise Failure(f"{name}: pixel ({i % got.size[0]}, {i // got.size[0]}) is {a}, the golden's {b}")


def online(scratch, player, maker, sounds):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    peer = loopback.PeerProcess(scratch, "ws_peer.py", "game", "game_late_answer.json", ["--role", "game"])
    try:
        data = os.path.join(scratch, "app", "Data")
        os.makedirs(data)
        shutil.copy(sounds, os.path.join(data, "sharedassets0.resource"))
        # The widgets' shaders come with the player's default resource file beside the sounds.
        shutil.copy(os.path.join(os.path.dirname(sounds), "velto default resources"), data)
        with open(os.path.join(scratch, "maker.log"), "w") as out:
            if subprocess.run([maker, data, "--online-scene", f"wss://127.0.0.1:{peer.port}/game"], stdout=out,
                              stderr=subprocess.STDOUT, timeout=RUN_LIMIT).returncode != 0:
                raise Failure("the data maker failed")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "trustedCertificates": "ca.pem"}, f)
        capture = os.path.join(scratch, "capture")
        last = max(ONLINE_FRAMES)
        run_player(player, ["--frames", str(last), "--size", "960x640", "--data", data, "--device-profile", profile,
                            "--capture", capture, "--frame-time", "0.25", "--random-seed", "7"], capture + ".log",
                   dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "documents")))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        for line in ("OnlineShowcase: answered true",):
            if line not in log:
                raise Failure(f"the run never logged {line!r}:\n{log[-3000:]}")
        types = [line["got"]["type"] for line in peer.lines() if "got" in line]
        if types != [104, 141]:
            raise Failure(f"the game server received {types}, not the request and its release")
        for number, alpha in ONLINE_FRAMES.items():
            frame = os.path.join(capture, f"frame_{number:06d}.png")
            name = f"online_waiting_frame_{number:06d}"
            online_key_pixels(frame, alpha, name)
            matches_golden_exactly(frame, name)
            online_key_pixels(os.path.join(HERE, "golden", name + ".png"), alpha, name + " (golden)")
    finally:
        peer.stop()


def main():
    check, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    try:
        if check == "repeatable":
            repeatable(scratch, sys.argv[3], sys.argv[4:])
        elif check == "web-api":
            web_api(scratch, *sys.argv[3:6])
        elif check == "online":
            online(scratch, *sys.argv[3:6])
        else:
            raise Failure(f"no check {check}")
    except (Failure, loopback.Failure) as failure:
        print(f"{check}: {failure}")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
