#!/usr/bin/env python3
"""velto-netpeer's master server role against its registering game server on 127.0.0.1: a
non-dedicated server with 3 players and a limit of 8 publishes 4 and 9, gets identifier 7 and
tells its scripts event 3, and withdraws its row when it disconnects.
Usage: outside_servers_crosscheck.py PATH/TO/velto-netpeer"""
import subprocess
import sys


def main():
    tool = sys.argv[1]
    failures = []
    master = subprocess.Popen([tool, "master", "0", "7"], stdout=subprocess.PIPE, text=True)
    first = master.stdout.readline().split()
    if first[:2] != ["listening", "on"]:
        raise SystemExit("master did not start: %r" % first)
    host = subprocess.run([tool, "host", first[2], "3", "8"], stdout=subprocess.PIPE, text=True, timeout=60)
    got = host.stdout.splitlines()
    if host.returncode != 0:
        failures.append("host failed: %r" % got)
    for expected in ("OnMasterServerEvent 3", "identifier 7"):
        if expected not in got:
            failures.append("host never logged %r: %r" % (expected, got))
    out, _ = master.communicate(timeout=60)
    logged = out.splitlines()
    for expected in ('81 row update of "shooter"', "Connected players 4", "Player limit 9", "Password protected 0",
                     'Game name "room"', 'Comment "c"', "sent 200 identifier 7", '82 row removal of "shooter" row 7'):
        if expected not in logged:
            failures.append("master never logged %r: %r" % (expected, logged))
    if master.returncode != 0:
        failures.append("master ended with %d" % master.returncode)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
