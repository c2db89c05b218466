"""Line length and wrapping of C++ text for the managed-class generator and the description checker.

The line length is the one of the project's .clang-format, so the descriptions, the headers made
from them and the sources share it. Breaks go only where C++ takes any whitespace: never inside
a string or character literal or a comment, so a wrapped line means what the long one meant.
"""
import pathlib
import re

REPO = pathlib.Path(__file__).resolve().parents[1]


def column_limit():
    text = (REPO / ".clang-format").read_text()
    return int(re.search(r"^ColumnLimit:\s*([0-9]+)", text, re.M).group(1))


LIMIT = column_limit()
OPENING, CLOSING = "([{", ")]}"


def scan(text):
    """Per character of `text`: the number of brackets open before it, or None inside a literal
    or a comment; and the index where a // comment starts (len(text) without one)."""
    depths, depth, quote, i = [], 0, None, 0
    while i < len(text):
        ch = text[i]
        if quote:
            depths.append(None)
            if ch == "\\" and i + 1 < len(text):
                depths.append(None)
                i += 2
                continue
            if ch == quote:
                quote = None
        elif text.startswith("//", i):
            return depths + [None] * (len(text) - i), i
        elif ch in "\"'" and not (ch == "'" and i > 0 and text[i - 1].isdigit()):  # not a digit separator
            quote = ch
            depths.append(None)
        else:
            if ch in CLOSING:
                depth -= 1
            depths.append(depth)
            if ch in OPENING:
                depth += 1
        i += 1
    return depths, len(text)


def open_brackets(text):
    """How many brackets `text` leaves open (negative when it closes more than it opens)."""
    depths, _ = scan(text)
    return sum((ch in OPENING) - (ch in CLOSING) for ch, d in zip(text, depths) if d is not None)


def code_end(text):
    """The end of the code of a line: where its // comment starts (spaces before it dropped)."""
    return len(text[: scan(text)[1]].rstrip())


def wrap_code(line, limit=LIMIT, assignments=True, chains=False):
    """`line` as lines of at most `limit` characters where it can be: broken after a comma, an
    && or || or an = (the outermost first), the next line aligned after the bracket the break is
    in (or four columns in); without `assignments`, never after an =. Where none fits, after a (
    or (with `chains`) before the . or -> of a call chain. A line without such a place stays as it
    is."""
    if len(line) <= limit:
        return [line]
    depths, comment = scan(line)
    indent = len(line) - len(line.lstrip())
    # Opening bracket in effect at each character (its index), for the continuation's column.
    opener, stack = [], []
    for i, ch in enumerate(line):
        d = depths[i]
        if d is not None and ch in CLOSING and stack:
            stack.pop()
        opener.append(stack[-1] if stack else None)
        if d is not None and ch in OPENING:
            stack.append(i)
    # Inside a template's <...> ("Dictionary<string, int>") no break is made: a < right after a
    # name opens one (a comparison is written with spaces around it).
    angle, angles = 0, []
    for i, ch in enumerate(line):
        if depths[i] is not None:
            if ch == "<" and i > 0 and (line[i - 1].isalnum() or line[i - 1] == "_") and line[i + 1:i + 2] != "<":
                angle += 1
            elif ch == ">" and angle and line[i - 1] != "-":
                angle -= 1
        angles.append(angle)
    breaks = [i for i in range(1, comment) if line[i] == " " and depths[i] is not None and
              (line[i - 1] == "," or line[i - 2:i] in ("&&", "||") or assignments and line[i - 2:i] == " =")]
    # Where none of those fits: after an opening parenthesis, or before the . or -> of a call
    # chain (in a description a line starting so would not read as the one before it goes on);
    # the next line starts there.
    fallbacks = [i for i in range(1, comment) if depths[i] is not None and depths[i - 1] is not None and
                 (line[i - 1] == "(" and line[i] not in ") " or
                  chains and line[i - 1] == ")" and (line[i] == "." or line.startswith("->", i)))]
    out, start, column = [], 0, {}  # column: output column of each emitted character
    prefix = ""
    while True:
        room = limit - len(prefix)
        if len(line) - start <= room:
            break
        fitting = [b for b in breaks if start < b <= start + room] or \
            [b for b in fallbacks if start < b <= start + room]
        # A template's arguments break only when nothing else does.
        fitting = [b for b in fitting if not angles[b]] or fitting
        if not fitting:
            later = [b for b in breaks if b > start]
            if not later:
                break
            fitting = [later[0]]
        best = min(depths[b] for b in fitting)
        fitting = [x for x in fitting if depths[x] == best]
        # After an = only where the outermost level has no other place ("x =" then its value).
        fitting = [x for x in fitting if line[x - 2:x] != " ="] or fitting
        b = max(fitting)
        for i in range(start, b):
            column[i] = len(prefix) + i - start
        out.append(prefix + line[start:b].rstrip())
        # Aligned with the first character after the bracket ("{ a," goes on under the "a").
        after = opener[b] + 1 if opener[b] is not None else None
        while after is not None and after < b and line[after] == " ":
            after += 1
        align = column.get(after, -1)
        start = b + 1 if line[b] == " " else b
        # Four columns in where the aligned line's first part would not fit.
        first_part = min([x for x in breaks + fallbacks if x > start] + [len(line)]) - start
        aligned = 0 < align <= limit - 40 and depths[b] and align + first_part <= limit
        prefix = " " * (align if aligned else indent + 4)
    out.append(prefix + line[start:])
    return [part for piece in out for part in split_literal(piece, limit)]


def split_literal(line, limit):
    """A line whose string literal runs past `limit`, the literal as adjacent ones (the same
    text) over lines, each next one under the first; broken after a space, a comma, a ( or a .
    within the text."""
    if len(line) <= limit:
        return [line]
    depths, comment = scan(line)
    for start in range(comment):
        if line[start] == '"' and depths[start] is None and (start == 0 or depths[start - 1] is not None):
            end = start + 1
            while end < comment and depths[end] is None:
                end += 1
            if start < limit - 20 and end > limit and not line[start - 1:start].isalnum():  # not a prefixed literal
                cut = max(line.rfind(ch, start + 1, limit - 1) for ch in " ,(.")
                if cut > start + 1:
                    rest = " " * start + '"' + line[cut + 1:]
                    return [line[: cut + 1] + '"'] + split_literal(rest, limit)
    return [line]


BLOCK_HEADS = (")", "else", "do", "try", "const", "noexcept", "override", "mutable")


def blocks(text, member=False):
    """(start, end) of each { ... } block at the top level of a statement: a brace after a ),
    else, do or the like (a braced initializer, after a name or =, is no block); of a member,
    its first brace opens its inline body."""
    depths, comment = scan(text)
    found, start = [], None
    for i in range(comment):
        if depths[i] is None:
            continue
        if text[i] == "{" and depths[i] == 0 and (text[:i].rstrip().endswith(BLOCK_HEADS) or member and not found):
            start = i
        elif text[i] == "}" and depths[i] == 0 and start is not None:
            found.append((start, i))
            start = None
    return found


def statements(body):
    """The statements of a block's inside, each ending with its ; or its closing brace."""
    depths, _ = scan(body)
    out, start = [], 0
    for i, ch in enumerate(body):
        if depths[i] != 0:
            continue
        if ch == ";" or (ch == "}" and not body[i + 1:].lstrip().startswith(("else", "while", ";", ",", ")"))):
            out.append(body[start:i + 1].strip())
            start = i + 1
    if body[start:].strip():
        out.append(body[start:].strip())
    return out


def expand(lead, text, inner="", member=False, chains=False):
    """Lines for one statement (or a member with its inline body) after `lead` (the indentation
    and a cpp: line's cpp:), at `inner`: each block over several lines when it does not fit;
    `chains` as for wrap_code."""
    if len(lead + inner + text) <= LIMIT:
        return [lead + inner + text]
    control = None if member else re.match(r"(if|for|while)\s*\(", text)
    if control:
        # A controlled statement without braces goes on the next line, two columns in.
        depths, _ = scan(text)
        close = next((i for i in range(control.end(), len(text)) if text[i] == ")" and depths[i] == 0), None)
        rest = text[close + 1:].strip() if close is not None else ""
        if rest and not rest.startswith("{"):
            return (wrap(lead, inner + text[: close + 1], chains=chains) +
                    expand(lead, rest, inner + "  ", chains=chains))
    found = blocks(text, member)
    # A member's line goes on after a comma, not after the = that names its C++ function.
    if not found:
        return wrap(lead, inner + text, not member, chains)
    out, at = [], 0
    for start, end in found:
        head = text[at:start].strip()
        if not out:
            out += wrap(lead, f"{inner}{head} {{", not member, chains)
        else:  # "} else {"
            out[-1] += f" {head} {{" if head else " {"
        for statement in statements(text[start + 1:end]):
            out += expand(lead, statement, inner + "  ", chains=chains)
        out.append(f"{lead}{inner}}}")
        at = end + 1
    tail = text[at:].strip()
    if tail:
        out[-1] += tail if tail.startswith((";", ")", ",")) else " " + tail
    return out


def wrap(lead, code, assignments=True, chains=False):
    """wrap_code of `code` after `lead`, each next line after it too (the continuation of a
    line in a description's cpp: line is a cpp: line)."""
    return [lead + part for part in wrap_code(code, LIMIT - len(lead), assignments, chains)]


def wrap_comment(line, limit=LIMIT):
    """A // (or ///) comment line as lines of at most `limit` characters, broken between words."""
    text = line.lstrip()
    lead = line[: len(line) - len(text)] + text[: len(text) - len(text.lstrip("/"))] + " "
    words, out = text.lstrip("/").split(), []
    current = ""
    for word in words:
        if current and len(lead) + len(current) + 1 + len(word) > limit:
            out.append(lead + current)
            current = word
        else:
            current = f"{current} {word}" if current else word
    out.append(lead + current if current else line)
    return out if len(line) > limit else [line]
