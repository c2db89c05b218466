"""Reading the engine's text tables: one row a line, cells split at white space, blank lines
and lines starting with '#' skipped. Shared by the table generators in this folder."""
import sys


def rows(path):
    """(line number, cells) of every row of the table at `path`."""
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.strip()
        if line and not line.startswith("#"):
            yield number, line.split()


def fail(name, number, text):
    sys.exit(f"{name}:{number}: {text}")
