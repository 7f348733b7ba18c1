"""The note store's SQL texts, read at run time from the store's own header, so that the
benchmarks run what the store runs rather than copies of it.

native/src/database/statements_sql.h names each text as `inline constexpr std::string_view
kNameSql = ...;`, the value being adjacent C++ string literals (plain ones with the simple
escapes, or raw ones) and macros that the header defines as such literals. This reads the header
the way the compiler joins those literals. A declaration holding anything else, an escape it does
not know, or a name asked for that the header does not hold stops the run with a message saying
which.
"""
import pathlib
import re

from perf_common import BenchError

HEADER = pathlib.Path(__file__).resolve().parents[1] / "src/database/statements_sql.h"

TOKEN = re.compile(r"""
      (?P<space>\s+)
    | (?P<comment>//[^\n]*|/\*.*?\*/)
    | (?P<directive>\#(?:\\\n|[^\n])*)
    | (?P<raw>R"(?P<delimiter>[^()\\\s"]{0,16})\((?P<body>.*?)\)(?P=delimiter)")
    | (?P<string>"(?:[^"\\\n]|\\.)*")
    | (?P<char>'(?:[^'\\\n]|\\.)*')
    | (?P<word>[A-Za-z_]\w*)
    | (?P<number>\d[\w.']*)
    | (?P<punctuation>::|[^\s\w])
""", re.S | re.X)

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'"}
DECLARATION = ["constexpr", "std", "::", "string_view"]

_read = {}


def tokens(text, where):
    at = 0
    while at < len(text):
        match = TOKEN.match(text, at)
        if match is None:
            raise BenchError(f"{where}: cannot read the text at {text[at:at + 40]!r}")
        at = match.end()
        if match.lastgroup not in ("space", "comment"):
            yield match.lastgroup, match


def literal(kind, match, where):
    """The text of a string literal token."""
    if kind == "raw":
        return match.group("body")
    out, body, at = [], match.group()[1:-1], 0
    while at < len(body):
        if body[at] != "\\":
            out.append(body[at])
            at += 1
            continue
        escape = body[at + 1]
        if escape not in ESCAPES:
            raise BenchError(f"{where}: an escape this reader does not know: \\{escape}")
        out.append(ESCAPES[escape])
        at += 2
    return "".join(out)


def parse(text, where):
    """Every `constexpr std::string_view` of the header, by name, with its joined text."""
    macros, named = {}, {}
    found = list(tokens(text, where))
    found.append(("end", re.match("", "")))  # a declaration cut short stops at this
    at = 0
    while at < len(found):
        kind, match = found[at]
        if kind == "directive":
            words = match.group().replace("\\\n", " ").split(None, 2)
            if words[0] == "#define" and len(words) == 3:
                body = list(tokens(words[2], f"{where}: #define {words[1]}"))
                if not body or any(k not in ("string", "raw") for k, _ in body):
                    raise BenchError(f"{where}: #define {words[1]} is not a row of string literals")
                macros[words[1]] = "".join(literal(k, m, where) for k, m in body)
            elif words[0] == "#undef" and len(words) >= 2:
                macros.pop(words[1], None)
            at += 1
            continue
        head = [m.group() for _, m in found[at:at + len(DECLARATION)]]
        if head != DECLARATION:
            at += 1
            continue
        at += len(DECLARATION)
        name = found[at][1].group()
        if found[at][0] != "word" or found[at + 1][0] == "end" or found[at + 1][1].group() != "=":
            raise BenchError(f"{where}: a string_view declaration this reader cannot read: {name}")
        at += 2
        parts = []
        while found[at][1].group() != ";":
            kind, match = found[at]
            if kind == "end":
                raise BenchError(f"{where}: {name} has no end")
            if kind in ("string", "raw"):
                parts.append(literal(kind, match, f"{where}: {name}"))
            elif kind == "word" and match.group() in macros:
                parts.append(macros[match.group()])
            else:
                raise BenchError(f"{where}: {name} holds {match.group()!r}, which is not a string "
                                 "literal nor a macro of them")
            at += 1
        if not parts or name in named:
            raise BenchError(f"{where}: {name} is empty or named twice")
        named[name] = "".join(parts)
        at += 1
    return named


def statement(name, header=HEADER):
    """The text of the store's statement `name` (such as "kSearchPagesSql")."""
    if header not in _read:
        try:
            text = header.read_text()
        except OSError as error:
            raise BenchError(f"cannot read the store's statements: {error}")
        _read[header] = parse(text, header.name)
    named = _read[header]
    if name not in named:
        raise BenchError(f"{header.name} names no statement {name} (it names "
                         f"{', '.join(sorted(named))})")
    return named[name]
