"""Signatures, docstrings and type stubs: what help(), IDEs, Sphinx and type checkers see."""

import inspect
import os
import subprocess
import sys
from pathlib import Path

import pytest

import korvane
from korvane import _korvane

CLASSES = [korvane.KorvaneDB, korvane.Node, korvane.Edge, korvane.QueryResult,
           korvane.AsyncQueryResult, korvane.AsyncQueryResultIter, korvane.Value,
           korvane.Algorithms, korvane.NetworkXAdapter, korvane.OmbrixAdapter,
           _korvane.DbStats, _korvane.Transaction, _korvane.QueryBuilder]

PUBLIC = [(cls, name) for cls in CLASSES for name, member in vars(cls).items()
          if not name.startswith("_") and callable(member) or name == "__init__" and cls in
          (korvane.KorvaneDB, _korvane.QueryBuilder)]


@pytest.mark.parametrize("cls, name", PUBLIC, ids=[f"{c.__name__}.{n}" for c, n in PUBLIC])
def test_every_public_method_has_a_signature_and_a_summary(cls, name):
    member = getattr(cls, name)
    inspect.signature(member)
    if name != "__init__":
        assert member.__doc__ and member.__doc__.strip().splitlines()[0].strip()


DOCUMENTED = [
    (korvane.KorvaneDB, "(path=None)", "Python wrapper for KorvaneDB."),
    (korvane.KorvaneDB.execute, "(self, query, params=None)", "Execute a GQL query."),
    (korvane.KorvaneDB.create_node, "(self, labels, properties=None)", "Create a node."),
    (korvane.KorvaneDB.create_edge, "(self, source_id, target_id, edge_type, properties=None)",
     "Create an edge between two nodes."),
    (korvane.KorvaneDB.open, "(path)", "Open an existing database."),
    (korvane.KorvaneDB.execute_async, "(self, query, params=None)",
     "Execute a GQL query asynchronously."),
    (korvane.Algorithms.pagerank, "(self, damping=0.85, max_iterations=100, tolerance=1e-06)",
     "Compute PageRank scores."),
    (korvane.Algorithms.dijkstra, "(self, source, target=None, weight=None)",
     "Dijkstra's shortest path algorithm."),
    (korvane.Value.integer, "(v)", "Create an integer value."),
    (_korvane.Transaction.execute, "(self, query, params=None)",
     "Execute a query within this transaction."),
    (_korvane.QueryBuilder, "(query)", "Query builder for fluent API."),
]


@pytest.mark.parametrize("target, signature, summary", DOCUMENTED)
def test_documented_names_defaults_and_summaries(target, signature, summary):
    # Options added after the documented parameters are keyword-only, so calls stay valid.
    params = [p for p in inspect.signature(target).parameters.values()
              if p.kind is not inspect.Parameter.KEYWORD_ONLY]
    plain = "(" + ", ".join(str(p.replace(annotation=inspect.Parameter.empty)) for p in params) + ")"
    assert plain == signature
    assert target.__doc__.splitlines()[0] == summary
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params)


def test_forwarders_keep_argument_errors_and_keywords(db):
    with pytest.raises(TypeError, match="query"):
        db.execute()
    assert db.execute(query="MATCH (n) RETURN count(n) AS c", params=None).scalar() == 0
    assert db.algorithms.pagerank(max_iterations=0) == {}


def _run(args, cwd):
    package_root = Path(korvane.__file__).resolve().parent.parent
    env = dict(os.environ, PYTHONPATH=str(package_root), MYPYPATH=str(package_root))
    return subprocess.run([sys.executable, "-m", *args], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=600)


REPO = Path(__file__).resolve().parents[2]


def test_stubs_match_the_module():
    pytest.importorskip("mypy")
    done = _run(["mypy.stubtest", "korvane", "--allowlist",
                 str(REPO / "tests/python/stubtest_allowlist.txt")],
                cwd=Path(korvane.__file__).resolve().parent.parent)
    assert done.returncode == 0, done.stdout + done.stderr


def test_examples_type_check_strictly():
    pytest.importorskip("mypy")
    done = _run(["mypy", "--strict", str(REPO / "examples")], cwd=REPO)
    assert done.returncode == 0, done.stdout + done.stderr
