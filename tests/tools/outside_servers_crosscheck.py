#!/usr/bin/env python3
"""velto-netpeer's outside-server roles against the engine's side on 127.0.0.1: a non-dedicated
server with 3 players and a limit of 8 publishes 4 and 9 to the master server, gets identifier
7, tells its scripts event 3 and withdraws its row when it disconnects; the connection tester
answers a NAT type (1 gives result 7) and reaches a server's port (result 2); the facilitator
reports an unknown punch-through target (69); a server registered with the relay proxy (told -2)
takes a client relayed through it as player 1 and sees it leave.
Usage: outside_servers_crosscheck.py PATH/TO/velto-netpeer"""
import subprocess
import sys


def start(tool, *args):
    server = subprocess.Popen([tool, *args], stdout=subprocess.PIPE, text=True)
    first = server.stdout.readline().split()
    if first[:2] != ["listening", "on"]:
        raise SystemExit("%s did not start: %r" % (args[0], first))
    return server, first[2]


def exchange(tool, role, client, expected, failures):
    """Runs a role and its client; the client must log every expected line."""
    server, port = start(tool, *role)
    done = subprocess.run([tool, client[0], port, *client[1:]], stdout=subprocess.PIPE, text=True, timeout=60)
    got = done.stdout.splitlines()
    for line in expected:
        if line not in got:
            failures.append("%s never logged %r: %r" % (client[0], line, got))
    server.communicate(timeout=60)
    if server.returncode != 0:
        failures.append("%s ended with %d" % (role[0], server.returncode))


def main():
    tool = sys.argv[1]
    failures = []
    exchange(tool, ("tester", "0", "1"), ("test-connection", "1"), ["result 7"], failures)
    exchange(tool, ("tester", "0"), ("test-connection", "2"), ["result 2"], failures)
    exchange(tool, ("facilitator", "0"), ("punch", "77"), ["OnFailedToConnect 69"], failures)
    proxy, proxy_port = start(tool, "proxy", "0", "4000")
    served, server_port = start(tool, "proxied-server", proxy_port)
    client = subprocess.run([tool, "proxied-client", proxy_port, server_port], stdout=subprocess.PIPE, text=True,
                            timeout=60)
    if "player 1 through 127.0.0.1:%s" % proxy_port not in client.stdout.splitlines():
        failures.append("relayed client never joined: %r" % client.stdout.splitlines())
    for process, expected in ((served, ["OnServerInitialized -2", "OnPlayerConnected 1", "OnPlayerDisconnected 1"]),
                              (proxy, ["136 server registration from 127.0.0.1:%s" % server_port])):
        out, _ = process.communicate(timeout=60)
        for line in expected:
            if line not in out.splitlines():
                failures.append("never logged %r: %r" % (line, out.splitlines()))
    master, first_port = start(tool, "master", "0", "7")
    first = ["listening", "on", first_port]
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
