#!/usr/bin/env python3
"""Builds the JSON codec's cross-check table from python3's json module.

For every text of READ_CASES, python's reading of it is turned into a canonical text (the
same canonical form the C++ test writes from the codec's reading); the codec's own result
is expected to be the same, except where the codec is specified to differ (its expected
result is then given with the reason). For every value of WRITE_CASES, python's
json.dumps(..., ensure_ascii=False, separators=(",", ":")) is the text the codec must write.

Run:  python3 tools/json_crosscheck.py > tests/Managed/Engine/JsonCrossCheckTable.inc
"""
import json
import sys

ERROR = "ERROR"

# (text, codec result when it differs from python's, reason)
READ_CASES = [
    ("{}", None, ""),
    ("[]", None, ""),
    ("0", None, ""),
    ("-0", None, ""),
    ("12", None, ""),
    ("-12", None, ""),
    ("1.5", None, ""),
    ("1E3", None, ""),
    ("1e-7", None, ""),
    ("-0.0", None, ""),
    ("[1.0, 2.50, 1e5]", None, ""),
    ("1.7976931348623157e308", None, ""),
    ("2.2250738585072014e-308", None, ""),
    ("9223372036854775807", None, ""),
    ("-9223372036854775808", None, ""),
    ("9223372036854775808", ERROR, "integers are read as 64-bit; a larger one fails the read"),
    ("123456789012345678901234567890", ERROR, "integers are read as 64-bit"),
    ("1e400", ERROR, "a double out of range fails the read"),
    ("NaN", ERROR, "only JSON's own keywords are read"),
    ("Infinity", ERROR, "only JSON's own keywords are read"),
    ("null", None, ""),
    ("true", None, ""),
    ("false", None, ""),
    (" [true , false , null] ", None, ""),
    ('"abc"', None, ""),
    ('"a\\/b"', None, ""),
    ('"\\b\\f\\n\\r\\t\\"\\\\"', None, ""),
    ('"\\u0041\\u00e9\\u4e2d"', None, ""),
    ('"\\ud83d\\ude00"', None, ""),
    ('"\u00e9\u4e2d\U0001F642"', None, ""),
    ('"\\ud800"', ERROR, "a lone high-surrogate escape fails the read"),
    ('"\\ud800x"', ERROR, "a high surrogate must be followed by a low-surrogate escape"),
    ('"\\udc00"', ERROR, "a lone low-surrogate escape fails (the Try reader reports it)"),
    ('"\\u004"', None, ""),
    ('"\\q"', '""', "an unknown escape is dropped with its backslash"),
    ('"tab\there"', '"tab\\u0009here"', "control characters inside strings are kept"),
    ('"unterminated', None, ""),
    ("[1,2]", None, ""),
    ("[1 2]", "[1,2]", "members need no comma between them"),
    ("[,1,,2,]", "[1,2]", "commas are ignored wherever they stand"),
    ('{"a":1,"a":2}', None, ""),
    ('{"a":1 "b":2}', '{"a":1,"b":2}', "members need no comma between them"),
    ('{"a" 1}', None, ""),
    ('{"a":}', None, ""),
    ('{"k":[1,{"x":null}],"e":{}}', None, ""),
    ("[1] trailing", "[1]", "text after the first complete value is ignored"),
    ("01", "1", "the number text is read as a whole"),
    ("", None, ""),
    ("   ", None, ""),
    ("nul", None, ""),
    ("-", None, ""),
    ("+1", None, ""),
    ("1-2", None, ""),
    ("]", None, ""),
    ("[" * 500 + "]" * 500, None, ""),
    ('{"a":' * 300 + "1" + "}" * 300, None, ""),
    ("[" * 100000 + "]" * 100000, None, ""),
]

WRITE_CASES = [
    "plain",
    'quote" back\\slash /',
    "\b\f\n\r\t",
    "\x00\x01\x0b\x1f\x7f",
    "\u00e9\u4e2d\U0001F642",
    [1, 2.5, True, False, None, "x"],
    {"a": [], "b": {}},
    [-9223372036854775808, 0.1, 1e-7, 1e21],
]


def units(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]


def canonical(value):
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return "%.17g" % value
    if isinstance(value, str):
        out = '"'
        for u in units(value):
            if u == 0x22:
                out += '\\"'
            elif u == 0x5C:
                out += "\\\\"
            elif 0x20 <= u < 0x7F:
                out += chr(u)
            else:
                out += "\\u%04x" % u
        return out + '"'
    if isinstance(value, list):
        return "[" + ",".join(canonical(v) for v in value) + "]"
    if isinstance(value, dict):
        keys = sorted(value, key=units)
        return "{" + ",".join(canonical(k) + ":" + canonical(value[k]) for k in keys) + "}"
    raise TypeError(value)


def python_reading(text):
    try:
        value = json.loads(text)
    except (ValueError, RecursionError):
        return ERROR
    return canonical(value)


def c_literal(text):
    data = text.encode("utf-8", "surrogatepass")
    out = '"'
    for b in data:
        c = chr(b)
        if c == '"':
            out += '\\"'
        elif c == "\\":
            out += "\\\\"
        elif 0x20 <= b < 0x7F and c != "?":
            out += c
        else:
            out += "\\%03o" % b
    return out + '"'


def literal_or_repeat(text):
    # Long nestings are built by the test from a count instead of being spelled out.
    for opener, closer in (("[", "]"),):
        n = len(text) // 2
        if len(text) > 1000 and text == opener * n + closer * n:
            return "nullptr", n
    return c_literal(text), 0


def main():
    # The canonical form recurses two frames per nesting level.
    sys.setrecursionlimit(5000)
    out = sys.stdout
    out.write("// Generated by tools/json_crosscheck.py from python3's json module; do not edit.\n")
    out.write("// Reading: {text or nullptr, nesting depth when the text is built, python's canonical\n")
    out.write("// reading, the codec's when it differs (nullptr: the same), why}.\n")
    out.write("// Writing: {value as JSON, what python writes}.\n")
    out.write("struct JsonReadCase {\n  const char* text;\n  int nesting;\n  const char* python;\n"
              "  const char* codec;\n  const char* why;\n};\n")
    out.write("static const JsonReadCase kJsonReadCases[] = {\n")
    for text, codec, why in READ_CASES:
        literal, nesting = literal_or_repeat(text)
        expected = python_reading(text)
        codec_text = "nullptr" if codec is None else c_literal(codec)
        out.write("    {%s, %d, %s, %s, %s},\n" % (literal, nesting, c_literal(expected), codec_text, c_literal(why)))
    out.write("};\n")
    out.write("struct JsonWriteCase {\n  const char* value;\n  const char* python;\n};\n")
    out.write("static const JsonWriteCase kJsonWriteCases[] = {\n")
    for value in WRITE_CASES:
        source = json.dumps(value, ensure_ascii=True)
        written = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
        out.write("    {%s, %s},\n" % (c_literal(source), c_literal(written)))
    out.write("};\n")


if __name__ == "__main__":
    main()
