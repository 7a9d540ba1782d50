import inspect

import pytest

import korvane


@pytest.fixture
def db():
    database = korvane.KorvaneDB()
    yield database
    database.close()


def text_signature(function, name=None):
    """name(params) as documented: parameter names and defaults, without annotations."""
    signature = inspect.signature(function)
    params = [str(p.replace(annotation=inspect.Parameter.empty))
              for p in signature.parameters.values()]
    return f"{name or function.__name__}({', '.join(params)})"


def documented(text):
    """A documented signature in inspect's spelling of defaults."""
    return text.replace("1e-6", "1e-06").replace('"', "'")
