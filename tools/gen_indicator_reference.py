"""Writes docs/indicators.md: every indicator of `_lib`, the metric functions of `kelvane_core`
and the result members of `Backtest`.

The names, parameters (order, kinds and defaults) and result kinds come from the C++ table
(tools/indicator_table.py) and the built modules; the words come from
tools/indicator_reference_data.py. A class, function or member without words, or words for one
that does not exist, stops the generator. Run it with the interpreter that has the build:
    .venv/bin/python tools/gen_indicator_reference.py
"""
import inspect
import math
import pathlib
import re
import sys

import _lib
import kelvane_core

import indicator_reference_data as data
from indicator_table import read_table

TARGET = pathlib.Path(__file__).resolve().parent.parent / "docs" / "indicators.md"

RESULTS = {
    "Float": "float",
    "BoolNa": "`True`, `False` or `None`",
    "OptInt": "int (0 or negative), or `None`",
    "Int": "int",
    "Float2": "tuple of two floats",
    "FloatInt": "tuple of a float and an int",
    "Float3": "tuple of three floats",
}
TUPLE_SIZES = {"Float2": 2, "FloatInt": 2, "Float3": 3}


class Mismatch(Exception):
    """The words and the build disagree on what exists."""


def signature_names(function):
    """The parameter names of a builtin's text signature, without $self."""
    text = function.__text_signature__.strip("()")
    return [p.split("=")[0].strip() for p in text.split(",") if p.strip() and p.strip() != "$self"]


def checked_definitions():
    """The table's definitions, checked against the classes `_lib` registers."""
    table = read_table()
    registered = [n for n in _lib.__all__ if n.startswith("Incr_fn_")]
    if [d.class_name for d in table] != registered:
        raise Mismatch("the C++ table and _lib list different classes")
    for d in table:
        cls = getattr(_lib, d.class_name)
        for method in (cls.next, cls.collect):
            if signature_names(method) != [p.name for p in d.params]:
                raise Mismatch(f"{d.class_name}.{method.__name__}: the table's parameters differ")
    check_keys("indicator", [d.name for d in table], data.INDICATORS)
    check_keys("family", {d.family for d in table}, data.FAMILIES)
    for d in table:
        words = [p[0] for p in data.INDICATORS[d.name]["params"]]
        if words != [p.short for p in d.params]:
            raise Mismatch(f"{d.name}: words for parameters {words}, the class has {[p.short for p in d.params]}")
        fields = data.INDICATORS[d.name].get("fields")
        if (len(fields) if fields else None) != TUPLE_SIZES.get(d.result):
            raise Mismatch(f"{d.name}: field names {fields} for a result of kind {d.result}")
    return table


def check_keys(what, names, words):
    missing = [n for n in names if n not in words]
    extra = [n for n in words if n not in set(names)]
    if missing or extra:
        raise Mismatch(f"{what} words missing for {missing}, words for unknown {extra}")


def metric_functions():
    names = [n for n in kelvane_core.__all__ if not n.startswith("_") and inspect.isbuiltin(getattr(kelvane_core, n))]
    check_keys("metric", names, data.METRICS)
    return names


def backtest_members():
    members = [n for n, v in vars(kelvane_core.Backtest).items()
               if type(v).__name__ == "getset_descriptor" and n not in data.BACKTEST_NOT_RESULTS]
    members += ["sharpe_ratio", "sortino_ratio"]
    check_keys("Backtest member", members, data.BACKTEST)
    # (name, as shown): a method with its parameters.
    shown = {n: n + "(" + ", ".join(signature_names(getattr(kelvane_core.Backtest, n))) + ")"
             for n in ("sharpe_ratio", "sortino_ratio")}
    return [(n, shown.get(n, n)) for n in data.BACKTEST]


def row(*cells):
    """A table row; a pipe inside a cell is escaped."""
    return "| " + " | ".join(c.replace("|", "\\|") for c in cells) + " |"


def slug(title):
    """The anchor a Markdown renderer gives a heading."""
    return re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")


def shown(value):
    return repr(value)


def omitted(param, words):
    if len(words) > 3:
        return words[3]
    return {
        "series": "NaN",
        "condition": "`None` (na)",
        "plain_float": "NaN (`None` refused)",
        "optional_length": "none",
    }.get(param.kind) or f"`{shown(param.default)}`"


def call_values(definition, entry):
    """Parameter values of the call the first value is given for: defaults, then the entry's example."""
    values = {p.short: p.default for p in definition.params}
    values.update(entry.get("example", {}))
    return values


def evaluate(expression, values):
    """An expression of the words (a bar, or a set of bars) for the given parameter values."""
    # The values are globals, so that a comprehension in the expression sees them too.
    names = {"__builtins__": {}, "max": max, "isqrt": math.isqrt, "range": range, "set": set}
    return eval(expression, {**names, **values})


def first_value_line(definition, entry):
    values = call_values(definition, entry)
    expression = entry["first"]
    bar = evaluate(expression, values)
    example = entry.get("example")
    where = ("with " + ", ".join(f"`{k}={shown(v)}`" for k, v in example.items())) if example else "with the defaults"
    lead = "at the latest bar" if entry.get("bounded") else "bar"
    text = f"{lead} {bar}" if expression.strip().isdigit() else f"{lead} `{expression}` ({bar} {where})"
    return text + (". " + entry["first_note"] if entry.get("first_note") else ".")


def result_line(definition, entry):
    text = RESULTS[definition.result]
    if entry.get("fields"):
        text += " `(" + ", ".join(entry["fields"]) + ")`"
    return text + (". " + entry["result"] if entry.get("result") else ".")


def indicator_section(definition):
    entry = data.INDICATORS[definition.name]
    lines = [f"### {definition.name}", "", f"**{entry['title']}**: `_lib.{definition.class_name}(ctx)`", "",
             entry["what"], ""]
    if definition.params:
        lines += ["| parameter | name | meaning | omitted or `None` |", "|---|---|---|---|"]
        for param, words in zip(definition.params, entry["params"]):
            lines.append(row(f"`{param.name}`", words[1], words[2], omitted(param, words)))
    else:
        lines.append("No parameters: it reads the bars.")
    lines += ["", f"- **Result:** {result_line(definition, entry)}",
              f"- **First value:** {first_value_line(definition, entry)}",
              f"- **NaN inputs:** {entry['nan']}"]
    if entry.get("flat"):
        lines.append(f"- **Flat source:** {entry['flat']}")
    if entry.get("deviation"):
        kind, remark = entry["deviation"]
        lines.append(f"- **Deviation:** {kind}, {remark}.")
    return lines + [""]


def metric_line(name):
    formula, remark, examples = data.METRICS[name]
    params = ", ".join(signature_names(getattr(kelvane_core, name)))
    shown_examples = "; ".join(f"`{name}({', '.join(map(shown, args))})` = {expected}" for args, expected in examples)
    remark = f"{remark}; e.g. {shown_examples}" if remark else f"e.g. {shown_examples}"
    return row(f"`{name}({params})`", formula, remark)


def render():
    table = checked_definitions()
    out = ["# Indicator and metric reference", "",
           "<!-- Generated by tools/gen_indicator_reference.py from src/lib and "
           "tools/indicator_reference_data.py: edit those, then run it. -->", "",
           data.INTRO, "```python", data.EXAMPLE.rstrip("\n"), "```", "", "## Families", ""]
    families = [f for f in data.FAMILIES if any(d.family == f for d in table)]
    for family in families:
        names = ", ".join(f"[{d.name}](#{slug(d.name)})" for d in table if d.family == family)
        out.append(f"- [{data.FAMILIES[family]}](#{slug(data.FAMILIES[family])}): {names}")
    out.append("")
    for family in families:
        out += [f"## {data.FAMILIES[family]}", ""]
        for d in table:
            if d.family == family:
                out += indicator_section(d)
    out += ["## Metric functions", "", data.METRICS_INTRO, "| function | formula | remark |", "|---|---|---|"]
    out += [metric_line(n) for n in metric_functions()]
    out += ["", "## Backtest results", "", data.BACKTEST_INTRO, "| member | gives |", "|---|---|"]
    out += [row(f"`{member}`", data.BACKTEST[name]) for name, member in backtest_members()]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    try:
        text = render()
    except Mismatch as e:
        sys.exit(f"gen_indicator_reference: {e}")
    TARGET.parent.mkdir(exist_ok=True)
    TARGET.write_text(text, encoding="utf-8")
    print(f"{TARGET}: {text.count(chr(10))} lines")
