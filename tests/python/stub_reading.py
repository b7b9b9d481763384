"""The stubs of both modules read as data, for the tests that hold the modules' values to their annotations."""
import ast
import datetime
import importlib
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORE_STUB = ROOT / "python" / "kelvane_core-stubs" / "__init__.pyi"
LIB_STUB = ROOT / "python" / "_lib-stubs" / "__init__.pyi"

PLAIN = {
    "float": lambda v: type(v) is float,
    "int": lambda v: type(v) is int,
    "bool": lambda v: type(v) is bool,
    "str": lambda v: type(v) is str,
    "datetime": lambda v: type(v) is datetime.datetime,
    "timedelta": lambda v: type(v) is datetime.timedelta,
}


def decorators(node):
    return {d.id if isinstance(d, ast.Name) else ast.unparse(d) for d in node.decorator_list}


class Stub:
    def __init__(self, path):
        self.tree = ast.parse(path.read_text(encoding="utf-8"))
        self.classes = {n.name: n for n in self.tree.body if isinstance(n, ast.ClassDef)}
        self.functions = {n.name: n for n in self.tree.body if isinstance(n, ast.FunctionDef)}

    def typed_dict_fields(self, name):
        cls = self.classes.get(name)
        if cls is None or not any(isinstance(b, ast.Name) and b.id == "TypedDict" for b in cls.bases):
            return None
        return {n.target.id: n.annotation for n in cls.body if isinstance(n, ast.AnnAssign)}

    def values(self, class_name):
        """(name, annotation) of each property and attribute of a class."""
        for node in self.classes[class_name].body:
            if isinstance(node, ast.AnnAssign) and not ast.unparse(node.annotation).startswith("ClassVar"):
                yield node.target.id, node.annotation
            elif isinstance(node, ast.FunctionDef) and "property" in decorators(node):
                yield node.name, node.returns

    def no_argument_calls(self, class_name):
        """(name, is static, return annotation) of each method that takes no argument and returns a value."""
        for node in self.classes[class_name].body:
            if not isinstance(node, ast.FunctionDef) or node.name.startswith("_") or "property" in decorators(node):
                continue
            static = "staticmethod" in decorators(node)
            if len(node.args.args) == (0 if static else 1) and ast.unparse(node.returns) != "None":
                yield node.name, static, node.returns

    def conforms(self, value, annotation):
        """Whether a value is of the annotation's type; an annotation of a shape not known here is an error."""
        match annotation:
            case ast.Constant(value=None):
                return value is None
            case ast.BinOp(op=ast.BitOr()):
                return self.conforms(value, annotation.left) or self.conforms(value, annotation.right)
            case ast.Name(id="Any"):
                return True
            case ast.Name(id=name) if name in PLAIN:
                return PLAIN[name](value)
            case ast.Name(id=name) if self.typed_dict_fields(name) is not None:
                fields = self.typed_dict_fields(name)
                return (type(value) is dict and list(value) == list(fields)
                        and all(self.conforms(value[k], a) for k, a in fields.items()))
            case ast.Name(id=name) if name in self.classes:
                return type(value).__module__ == "kelvane_core" and type(value).__name__ == name
            case ast.Attribute(value=ast.Name(id=module), attr=name):
                # Another package's class, such as pandas.DataFrame.
                return type(value) is getattr(importlib.import_module(module), name)
            case ast.Subscript(value=ast.Name(id="list"), slice=item):
                return type(value) is list and all(self.conforms(v, item) for v in value)
            case ast.Subscript(value=ast.Name(id="tuple"), slice=ast.Tuple(elts=items)):
                return (type(value) is tuple and len(value) == len(items)
                        and all(self.conforms(v, a) for v, a in zip(value, items)))
        raise NotImplementedError(f"no check for the annotation {ast.unparse(annotation)}")


def core_stub():
    return Stub(CORE_STUB)


def lib_stub():
    return Stub(LIB_STUB)

