"""Python signatures for the extension's functions.

nanobind functions carry their signature as text (``__nb_signature__``) but not in a form that
``inspect.signature`` reads, so help(), IDEs and Sphinx would see ``(*args, **kwargs)``. Each
native method is replaced on its class by a plain Python function with the same parameters,
defaults and docstring that forwards to it, the way dataclasses writes its generated methods.
"""

from __future__ import annotations

import ast
import re
from typing import Any, Callable

_PLACEHOLDER = re.compile(r"\\(\d+)")


def _native_kind(value: Any) -> str | None:
    name = type(value).__name__
    return name if name in ("nb_func", "nb_method") else None


def _parse(native: Any) -> tuple[ast.FunctionDef, str, str | None, tuple[Any, ...]] | None:
    """The parsed signature, its text, the docstring and the default values, or None."""
    overloads: tuple[Any, ...] = getattr(native, "__nb_signature__", ())
    if len(overloads) != 1:
        return None
    text, doc, defaults = overloads[0]
    text = _PLACEHOLDER.sub(lambda m: f"__default{m.group(1)}", text)
    try:
        tree = ast.parse(text + ": pass")
    except SyntaxError:
        return None
    function = tree.body[0]
    if not isinstance(function, ast.FunctionDef):
        return None
    return function, text, doc, tuple(defaults or ())


def _default_value(node: ast.expr, defaults: tuple[Any, ...]) -> Any:
    if isinstance(node, ast.Name) and node.id.startswith("__default"):
        return defaults[int(node.id[len("__default"):])]
    return ast.literal_eval(node)


def _forwarder(native: Any, name: str, owner: str) -> Callable[..., Any] | None:
    parsed = _parse(native)
    if parsed is None:
        return None
    function, text, doc, default_values = parsed
    args = function.args
    if args.vararg or args.kwarg:
        return None
    positional = args.posonlyargs + args.args
    first_default = len(positional) - len(args.defaults)
    namespace: dict[str, Any] = {"__native": native}
    params, call, annotations = [], [], {}
    for index, arg in enumerate(positional):
        param = arg.arg
        if index >= first_default:
            key = f"__d{index}"
            namespace[key] = _default_value(args.defaults[index - first_default], default_values)
            param += f"={key}"
        params.append(param)
        call.append(arg.arg)
        if index + 1 == len(args.posonlyargs):
            params.append("/")
        if arg.annotation is not None:
            annotations[arg.arg] = ast.get_source_segment(text, arg.annotation)
    if args.kwonlyargs:
        params.append("*")
        for arg, default in zip(args.kwonlyargs, args.kw_defaults):
            param = arg.arg
            if default is not None:
                key = f"__k{arg.arg}"
                namespace[key] = _default_value(default, default_values)
                param += f"={key}"
            params.append(param)
            call.append(f"{arg.arg}={arg.arg}")
    if function.returns is not None:
        annotations["return"] = ast.get_source_segment(text, function.returns)
    source = f"def {name}({', '.join(params)}):\n    return __native({', '.join(call)})\n"
    # The text is built from the extension's own signatures, never from user input.
    exec(compile(source, f"<korvane {owner}.{name}>", "exec"), namespace)  # noqa: S102
    forward = namespace[name]
    forward.__doc__ = doc
    forward.__qualname__ = f"{owner}.{name}"
    forward.__module__ = "korvane"
    forward.__annotations__ = {k: v for k, v in annotations.items() if v is not None}
    forward.__wrapped_native__ = native
    return forward


def add_signatures(cls: type) -> None:
    """Replaces every native method and static method of `cls` by a forwarding function."""
    for name, value in list(vars(cls).items()):
        if name.startswith("_") and not (name.startswith("__") and name.endswith("__")):
            continue
        kind = _native_kind(value)
        if kind is None:
            continue
        forward = _forwarder(value, name, cls.__name__)
        if forward is None:
            continue
        setattr(cls, name, forward if kind == "nb_method" else staticmethod(forward))
