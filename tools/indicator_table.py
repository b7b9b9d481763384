"""The indicator table as the C++ sources declare it: src/lib/indicators.def lists every
indicator in registration order with its family file, and each family file defines it with
`define<...>(class name, result kind, param::kind("name", default), ...)`, directly or through
a helper of the same file that calls `define` with its own arguments."""
import dataclasses
import pathlib
import re

LIB = pathlib.Path(__file__).resolve().parent.parent / "src" / "lib"


@dataclasses.dataclass(frozen=True)
class Param:
    name: str  # as Python sees it: "_4995_length"
    kind: str  # series, condition, length, optional_length, factor, flag, plain_float
    default: object = None  # int, float or bool for length, factor and flag; None otherwise

    @property
    def short(self):
        """The name without its number: "length"."""
        return re.sub(r"^_\d+_", "", self.name)


@dataclasses.dataclass(frozen=True)
class Definition:
    family: str
    name: str  # "sma"
    class_name: str  # "Incr_fn_sma_a116cc"
    result: str  # a ResultKind: Float, BoolNa, OptInt, Int, Float2, FloatInt, Float3
    params: tuple


def without_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def split_top_level(args):
    """The comma-separated parts of an argument list, commas inside (), <> or "" left alone."""
    parts, depth, current, quoted = [], 0, [], False
    for ch in args:
        if ch == '"':
            quoted = not quoted
        elif not quoted and ch in "(<":
            depth += 1
        elif not quoted and ch in ")>":
            depth -= 1
        elif not quoted and ch == "," and depth == 0:
            parts.append("".join(current).strip())
            current = []
            continue
        current.append(ch)
    if "".join(current).strip():
        parts.append("".join(current).strip())
    return parts


def call_arguments(expr, opening):
    """The argument list of the call whose "(" is at `opening`, without the parentheses."""
    depth = 0
    for i in range(opening, len(expr)):
        if expr[i] == "(":
            depth += 1
        elif expr[i] == ")":
            depth -= 1
            if depth == 0:
                return expr[opening + 1:i]
    raise ValueError(f"unbalanced call: {expr!r}")


def template_call(expr):
    """(callee, arguments) of an expression `callee<...>(arguments)`."""
    m = re.match(r"\s*(\w+)\s*<", expr)
    if not m:
        raise ValueError(f"not a template call: {expr!r}")
    depth, i = 0, m.end() - 1
    while True:
        depth += {"<": 1, ">": -1}.get(expr[i], 0)
        i += 1
        if depth == 0:
            break
    opening = expr.index("(", i)
    return m.group(1), split_top_level(call_arguments(expr, opening))


def constants(text):
    """The file's `constexpr <type> kName = literal;` constants."""
    return {name: literal(value) for name, value in
            re.findall(r"constexpr\s+(?:int64_t|double|bool)\s+(k\w+)\s*=\s*([^;]+);", text)}


def literal(token, named=None):
    token = token.strip()
    if named and token in named:
        return named[token]
    if token in ("true", "false"):
        return token == "true"
    if re.fullmatch(r"-?\d+", token):
        return int(token)
    return float(token)


def helpers(text):
    """Helpers of the file that return a definition: name -> (parameter names, `define` arguments)."""
    found = {}
    for m in re.finditer(r"constexpr\s+IndicatorDef\s+(\w+)\s*\(([^)]*)\)\s*\{\s*return\s+(.*?);\s*\}", text, re.S):
        names = [p.split()[-1].lstrip("*&") for p in split_top_level(m.group(2))]
        found[m.group(1)] = (names, template_call(m.group(3))[1])
    return found


def param_of(arg, named):
    m = re.fullmatch(r"param::(\w+)\((.*)\)", arg, re.S)
    if not m:
        raise ValueError(f"not a parameter: {arg!r}")
    kind, parts = m.group(1), split_top_level(m.group(2))
    name = parts[0].strip('"')
    default = literal(parts[1], named) if len(parts) > 1 else None
    return Param(name, kind, default)


def definition(family, name, text):
    m = re.search(rf"const\s+IndicatorDef\s+{name}_def\s*=\s*(.*?);", text, re.S)
    if not m:
        raise ValueError(f"src/lib/{family}.cpp does not define {name}_def")
    named = constants(text)
    callee, args = template_call(m.group(1))
    if callee != "define":
        # A helper: its `define` arguments with its parameters replaced by this call's arguments.
        names, body = helpers(text)[callee]
        given = dict(zip(names, args))
        # An identifier that is neither qualified (param::length) nor called stands for an argument.
        args = [re.sub(r"(?<![:\w])\w+\b(?!\s*\()", lambda t: given.get(t.group(0), t.group(0)), a) for a in body]
    class_name = args[0].strip('"')
    result = re.fullmatch(r"ResultKind::(\w+)", args[1]).group(1)
    return Definition(family, name, class_name, result, tuple(param_of(a, named) for a in args[2:]))


def read_table(lib=LIB):
    """Every definition, in registration order."""
    listed = re.findall(r"^INDICATOR\((\w+),\s*(\w+)\)", (lib / "indicators.def").read_text(), re.M)
    texts = {}
    out = []
    for family, name in listed:
        if family not in texts:
            texts[family] = without_comments((lib / f"{family}.cpp").read_text())
        out.append(definition(family, name, texts[family]))
    return out
