"""The indicator table of _lib as its C++ definitions state it, for the tools that
write from it (the _lib stub, the indicator reference).

src/lib/indicators.def lists the indicators in registration order, as rows
`INDICATOR(family, name)` that the C++ expands as a macro; this reads every row the
preprocessor sees there (any spacing, a row split over lines, comments anywhere) and
refuses any other text. Each one's `name_def` in src/lib/<family>.cpp is a
`define<...>(class name, result kind, param::<kind>(name[, default])...)` call,
written out or made by a helper of that file whose body is one such call. This reads those calls with a small reader of
that C++ subset (string and number literals, the file's constexpr constants, calls
with template arguments, a helper's parameters) and fails loudly on anything else,
so a new way of writing a definition cannot be misread.
"""
import bisect
import dataclasses
import itertools
import pathlib
import re

LIB = pathlib.Path(__file__).resolve().parent.parent / "src" / "lib"

# The parameter kinds of lib/indicator.hpp's param:: functions.
PARAM_KINDS = {"series", "condition", "length", "optional_length", "factor", "flag", "plain_float"}
# The kinds whose value is a default given in the definition.
DEFAULTED_KINDS = {"length", "factor", "flag"}
RESULT_KINDS = {"Float", "BoolNa", "OptInt", "Int", "Float2", "FloatInt", "Float3"}
AMBIGUOUS = object()


@dataclasses.dataclass(frozen=True)
class Param:
    name: str  # the keyword name, "_4995_length"
    kind: str  # one of PARAM_KINDS
    default: int | float | bool | None  # the value an omitted (or None) argument takes; None if it has none

    @property
    def short(self):
        """The name without its number: "length"."""
        return re.sub(r"^_\d+_", "", self.name)


@dataclasses.dataclass(frozen=True)
class Indicator:
    family: str
    name: str
    class_name: str
    result: str  # one of RESULT_KINDS
    params: tuple[Param, ...]


class TableError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class ResultKind:
    name: str

    def __post_init__(self):
        if self.name not in RESULT_KINDS:
            raise TableError(f"unknown result kind {self.name}")


TOKEN = re.compile(r"""
    (?P<skip>\s+|//[^\n]*|/\*.*?\*/)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<number>\d+\.\d*(?:[eE][-+]?\d+)?|\d+(?:[eE][-+]?\d+)?)
  | (?P<name>[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)
  | (?P<punct>\S)
""", re.X | re.S)


def tokens(text):
    out = []
    for m in TOKEN.finditer(text):
        if m.lastgroup != "skip":
            out.append((m.lastgroup, m.group()))
    return out


def number(text):
    return float(text) if any(c in text for c in ".eE") else int(text)


def literal(kind, text):
    if kind == "number":
        return number(text)
    if kind == "name" and text in ("true", "false"):
        return text == "true"
    return None


def skip_balanced(toks, i, open_, close):
    """The index past the bracket that closes the one at toks[i]."""
    depth = 0
    for j in range(i, len(toks)):
        if toks[j][1] == open_:
            depth += 1
        elif toks[j][1] == close:
            depth -= 1
            if depth == 0:
                return j + 1
    raise TableError(f"unclosed {open_!r}")


class FamilyFile:
    """One family file: its constants, its helpers and its definitions, each unevaluated."""

    def __init__(self, path):
        self.path = path
        self.toks = tokens(path.read_text(encoding="utf-8"))
        self.constants = {}
        self.helpers = {}  # name -> (parameter names, first token of the returned expression)
        self.definitions = {}  # "sma_def" -> first token of its expression
        t = self.toks
        for i in range(len(t) - 5):
            if t[i][1] == "constexpr" and t[i + 3][1] == "=" and t[i + 5][1] == ";" and t[i + 2][0] == "name":
                value = literal(*t[i + 4])
                if value is not None:
                    # A name two places define differently is refused where it is used.
                    known = self.constants.setdefault(t[i + 2][1], value)
                    if known != value:
                        self.constants[t[i + 2][1]] = AMBIGUOUS
            if t[i][1] == "const" and t[i + 1][1] == "IndicatorDef" and t[i + 3][1] == "=":
                self.definitions[t[i + 2][1]] = i + 4
            if t[i][1] == "constexpr" and t[i + 1][1] == "IndicatorDef" and t[i + 3][1] == "(":
                self._read_helper(i + 2)

    def _read_helper(self, at):
        t = self.toks
        end = skip_balanced(t, at + 1, "(", ")")
        # Each parameter's name is the last name before its comma.
        names, last = [], None
        for kind, text in t[at + 2:end]:
            if text in (",", ")"):
                names.append(last)
            elif kind == "name":
                last = text
        if t[end][1] != "{" or t[end + 1][1] != "return":
            raise TableError(f"{self.path.name}: helper {t[at][1]} is not one return statement")
        self.helpers[t[at][1]] = (names, end + 2)

    def evaluate(self, i, scope):
        """The value of the expression at token i, and the index past it."""
        kind, text = self.toks[i]
        if kind == "string":
            return text[1:-1], i + 1
        if text == "-" and self.toks[i + 1][0] == "number":
            return -number(self.toks[i + 1][1]), i + 2
        value = literal(kind, text)
        if value is not None:
            return value, i + 1
        if kind != "name":
            raise TableError(f"{self.path.name}: unexpected {text!r}")
        j = i + 1
        if self.toks[j][1] == "<":
            j = skip_balanced(self.toks, j, "<", ">")
        if self.toks[j][1] == "(":
            args, j = self._arguments(j, scope)
            return self._call(text, args), j
        if text in scope:
            return scope[text], j
        if text in self.constants:
            if self.constants[text] is AMBIGUOUS:
                raise TableError(f"{self.path.name}: {text} has more than one value")
            return self.constants[text], j
        if text.startswith("ResultKind::"):
            return ResultKind(text.removeprefix("ResultKind::")), j
        raise TableError(f"{self.path.name}: unknown name {text}")

    def _arguments(self, i, scope):
        args = []
        i += 1
        while self.toks[i][1] != ")":
            value, i = self.evaluate(i, scope)
            args.append(value)
            if self.toks[i][1] == ",":
                i += 1
            elif self.toks[i][1] != ")":
                raise TableError(f"{self.path.name}: unexpected {self.toks[i][1]!r} in an argument list")
        return args, i + 1

    def _call(self, callee, args):
        if callee.startswith("param::"):
            kind = callee.removeprefix("param::")
            if kind not in PARAM_KINDS or len(args) != (2 if kind in DEFAULTED_KINDS else 1):
                raise TableError(f"{self.path.name}: {callee} with {len(args)} arguments")
            return Param(args[0], kind, args[1] if kind in DEFAULTED_KINDS else None)
        if callee == "define":
            class_name, result, *params = args
            if not isinstance(result, ResultKind) or not all(isinstance(p, Param) for p in params):
                raise TableError(f"{self.path.name}: define of {class_name} is not (name, kind, params...)")
            return class_name, result.name, tuple(params)
        if callee in self.helpers:
            names, body = self.helpers[callee]
            if len(names) != len(args):
                raise TableError(f"{self.path.name}: {callee} takes {len(names)} arguments")
            value, _ = self.evaluate(body, dict(zip(names, args)))
            return value
        raise TableError(f"{self.path.name}: unknown function {callee}")


IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
# The tokens of one row; each argument is a plain identifier, as the expansion `&family::name##_def` needs.
ROW = ("INDICATOR", "(", IDENTIFIER, ",", IDENTIFIER, ")")


def read_list(path):
    """The (family, name) of every row of an indicator list, in order. Comments and blank space are
    skipped wherever the preprocessor skips them; any other text is an error naming its line."""
    source = path.read_text(encoding="utf-8")
    # The preprocessor joins a line ending in a backslash (g++ also when spaces follow it) to the next
    # before it reads anything; each join is kept, so that an error names the line of the file.
    pieces = re.split(r"\\[ \t]*\n", source)
    joins = list(itertools.accumulate(len(piece) for piece in pieces[:-1]))
    text = "".join(pieces)

    def line_at(position):
        return text.count("\n", 0, position) + bisect.bisect_right(joins, position) + 1

    toks = [(m.group(), m.start()) for m in TOKEN.finditer(text) if m.lastgroup != "skip"]
    rows = []
    for start in range(0, len(toks), len(ROW)):
        row = toks[start:start + len(ROW)]
        # A row cut short by the end of the file is named by its last token.
        for expected, (token, position) in itertools.zip_longest(ROW, row, fillvalue=(None, row[-1][1])):
            if token is None or not (expected.fullmatch(token) if isinstance(expected, re.Pattern)
                                     else expected == token):
                line = line_at(position)
                raise TableError(f"{path.name}:{line}: not a row INDICATOR(family, name): "
                                 f"{source.splitlines()[line - 1].strip()!r}")
        rows.append((row[2][0], row[4][0]))
    return rows


def read_table(lib=LIB):
    """Every indicator of the list, in registration order."""
    entries = read_list(lib / "indicators.def")
    files = {}
    table = []
    for family, name in entries:
        if family not in files:
            files[family] = FamilyFile(lib / f"{family}.cpp")
        source = files[family]
        if f"{name}_def" not in source.definitions:
            raise TableError(f"{family}.cpp defines no {name}_def")
        (class_name, result, params), _ = source.evaluate(source.definitions[f"{name}_def"], {})
        table.append(Indicator(family, name, class_name, result, params))
    return table
