#!/usr/bin/env python3
"""Two velto-netpeer processes on 127.0.0.1: a client joins a server and reads its 129, a client
with the wrong password is refused with 23, and a client's network view follows the Transform
that the server's view moves. Usage: netpeer_crosscheck.py PATH/TO/velto-netpeer"""
import subprocess
import sys


VIEW_STEPS = 40


def serve(tool, password, role="server"):
    server = subprocess.Popen([tool, role, "0", password], stdout=subprocess.PIPE, text=True)
    first = server.stdout.readline().split()
    if first[:2] != ["listening", "on"]:
        raise SystemExit("server did not start: %r" % first)
    return server, first[2]


def run(tool, *args):
    return subprocess.run([tool, *args], stdout=subprocess.PIPE, text=True, timeout=60)


def main():
    tool = sys.argv[1]
    failures = []

    server, port = serve(tool, "secret")
    client = run(tool, "client", port, "secret")
    lines = client.stdout.splitlines()
    if client.returncode != 0 or not lines[0].startswith("14 connection accepted"):
        failures.append("client was not accepted: %r" % lines)
    if "129 version 1 server 0 player 1 batch size 50 batches 0 1" not in lines:
        failures.append("client's 129 was %r" % lines)
    out, _ = server.communicate(timeout=60)
    got = out.splitlines()
    for expected in ("17 new incoming connection", "131 client init version 1", "sent 129 player 1 batches 2",
                     "19 player left"):
        if not any(line.startswith(expected) for line in got):
            failures.append("server never logged %r: %r" % (expected, got))

    server, port = serve(tool, "secret")
    refused = run(tool, "client", port, "guess")
    if refused.returncode != 1 or not refused.stdout.startswith("23 wrong password"):
        failures.append("wrong password gave %r" % refused.stdout)
    server.kill()
    server.wait()

    # The client's Transform goes through the server's steps in order and ends on the last one.
    server, port = serve(tool, "", "view-server")
    follower = run(tool, "view-client", port)
    positions = [line.split()[1:] for line in follower.stdout.splitlines() if line.startswith("position ")]
    expected = [[str(k), str(2 * k), "0.5"] for k in range(1, VIEW_STEPS + 1)]
    if follower.returncode != 0 or not positions or positions[-1] != expected[-1]:
        failures.append("the view client did not reach the last step: %r" % follower.stdout)
    elif any(position not in expected for position in positions) or positions != sorted(positions, key=expected.index):
        failures.append("the view client left the server's path: %r" % positions)
    if "player id 1" not in follower.stdout.splitlines():
        failures.append("the view client was not player 1: %r" % follower.stdout)
    out, _ = server.communicate(timeout=60)
    moved = [line.split()[2:] for line in out.splitlines() if line.startswith("moved to ")]
    if server.returncode != 0 or moved != expected or "player left" not in out.splitlines():
        failures.append("the view server's run was %r" % out)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
