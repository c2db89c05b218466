"""The buttons the game's code can disable, found in its sources, so that the sheet check can refuse
a prefab button the code disables that has no disabled look.

A button is disabled through its `set_isEnabled`: the check reads every call of it in the game's C++
sources (Game/, without the widget toolkit that defines it) and follows what the call is made on
back to a managed field of a screen's class (its `.managed` description): the field itself
(`sendCodeButton->set_isEnabled(false)`), a local copy or a component of one (`button =
removeButton`, `button->GetComponentGeneric<...>()`), or the parameter of a helper, followed to each
call of the helper in the same source and from there on. A call whose argument is `true` enables
only and is passed over; a call the check cannot follow to a field is itself an error, so a new way
of disabling a button cannot slip by.

    disabled_fields(game_dir) -> ({(class, field): "file:line"}, [errors])
"""

import os
import re

# Buttons whose code draws their disabled look itself (class, field): the reason.
OWN_DISABLED_LOOK = {("BattleCard", "button"): "the card greys its unit's icon as it disables its button"}

CALL = re.compile(r"(\w+)\s*->\s*set_isEnabled\(\s*([^;]*?)\)\s*;")
# A function definition opening at the start of a line: its qualified name and its parameters.
DEFINITION = re.compile(r"^[A-Za-z_][\w:<>,*&\s]*?\b(?:(\w+)::)?(\w+)\(([^;{}]*)\)\s*(?:const\s*)?\{", re.M)
FIELD = re.compile(r"^\s+(?:\[[^\]]*\]\s*)*(?:private\s+|static\s+)*([\w.]+(?:\[\])?)\s+(\w+)\s*$")


def managed_fields(game_dir):
    """Every managed class of the game's descriptions: class name -> its field names."""
    classes = {}
    for folder, _, files in os.walk(game_dir):
        for name in files:
            if not name.endswith(".managed"):
                continue
            current = None
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for line in f:
                    opened = re.match(r"^(?:abstract\s+|sealed\s+)*class\s+(\w+)", line)
                    if opened:
                        current = classes.setdefault(opened.group(1), set())
                    elif line.startswith("end"):
                        current = None
                    elif current is not None and "(" not in line:
                        field = FIELD.match(line)
                        if field:
                            current.add(field.group(2))
    return classes


def sources(game_dir):
    skip = os.path.join(game_dir, "Toolkits")
    for folder, _, files in os.walk(game_dir):
        if folder.startswith(skip):
            continue
        for name in sorted(files):
            if name.endswith(".cpp"):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    yield os.path.relpath(path, os.path.dirname(game_dir)), f.read()


class Source:
    """One C++ source: its function definitions (where each opens and its body begins, its class,
    name and parameter names)."""

    def __init__(self, path, text):
        self.path, self.text = path, text
        self.functions = []
        for m in DEFINITION.finditer(text):
            params = [re.sub(r"\s*=.*$", "", p).strip() for p in m.group(3).split(",") if p.strip()]
            names = [re.findall(r"\w+", p)[-1] for p in params]
            self.functions.append({"start": m.start(), "body": m.end(), "class": m.group(1), "name": m.group(2),
                                   "params": names})

    def line(self, at):
        return self.text.count("\n", 0, at) + 1

    def enclosing(self, at):
        """The function whose definition opens last before `at`."""
        found = None
        for function in self.functions:
            if function["start"] <= at:
                found = function
        return found

    def calls_of(self, function):
        """The places that call the function (not its own definition)."""
        for m in re.finditer(r"(?<![\w.>])" + function["name"] + r"\(", self.text):
            if not function["start"] <= m.start() < function["body"]:
                yield m


def disabled_fields(game_dir):
    """The (class, field) pairs of the buttons the code can disable, each with the first place that
    does, and the calls it could not follow."""
    classes = managed_fields(game_dir)
    found, errors = {}, []

    def follow(unit, name, at, where, depth=0):
        """Whether `name`, used at `at`, leads to fields (recorded in `found`)."""
        function = unit.enclosing(at)
        if function is None or depth > 8:
            return False
        if function["class"] and name in classes.get(function["class"], ()):
            found.setdefault((function["class"], name), where)
            return True
        # A local copy of a field, or a component of another object: follow what it was made of.
        bound = list(re.finditer(r"\b" + name + r"\s*=\s*(\w+)\b", unit.text[function["body"]:at]))
        if bound:
            return follow(unit, bound[-1].group(1), function["body"] + bound[-1].start(), where, depth + 1)
        if name not in function["params"]:
            return False
        # A helper's parameter: what each of its callers hands it there.
        index, followed = function["params"].index(name), False
        for call in unit.calls_of(function):
            arguments = split_arguments(unit.text, call.end())
            leading = re.match(r"\s*(\w+)", arguments[index]) if arguments and index < len(arguments) else None
            if leading and follow(unit, leading.group(1), call.start(), where, depth + 1):
                followed = True
        return followed

    for path, text in sources(game_dir):
        unit = Source(path, text)
        for call in CALL.finditer(text):
            if call.group(2).strip() == "true":
                continue
            where = f"{path}:{unit.line(call.start())}"
            if not follow(unit, call.group(1), call.start(), where):
                errors.append(f"{where}: sets a button's enabled state on \"{call.group(1)}\", which the check cannot "
                              "follow to a screen's field")
    return found, errors


def split_arguments(text, start):
    """The top-level arguments of the call whose "(" ends just before `start`, or None."""
    depth, current, arguments = 0, "", []
    for i in range(start, min(len(text), start + 400)):
        c = text[i]
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            if depth == 0:
                return arguments + [current] if current.strip() or arguments else arguments
            depth -= 1
        elif c == "," and depth == 0:
            arguments.append(current)
            current = ""
            continue
        current += c
    return None
