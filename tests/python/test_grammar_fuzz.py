"""Fuzzed queries and parameters: every call answers or raises a Python exception; none crashes
or hangs the process. Cases run in child processes (see query_fuzzer.py); `make fuzz` runs many
more with a fresh seed."""

import os

import pytest

import query_fuzzer

# A fixed seed, so that a failure here is a reproducible case, not a flaky run.
SEED = 20261213
SANITIZED = bool(os.environ.get("KORVANE_SANITIZED"))
CASES = 40 if SANITIZED else 150
TIMEOUT = 600 if SANITIZED else 120


def shapes(names, known_crashes):
    """One parameter per shape; the shapes that crash today are expected to fail."""
    return [pytest.param(name, id=name.replace(" ", "-"), marks=[
        pytest.mark.xfail(reason=known_crashes[name], strict=False)
    ] if name in known_crashes else []) for name in names]


def assert_answers(family, cases=1):
    failures = query_fuzzer.fuzz([family], SEED, cases, timeout=TIMEOUT)
    assert not failures, "\n".join(failures)


@pytest.mark.parametrize("family", query_fuzzer.FAMILIES)
def test_fuzzed_queries_answer_or_raise(family):
    assert_answers(family, CASES)


@pytest.mark.parametrize("shape", shapes(query_fuzzer.EXTREME_SHAPES,
                                         query_fuzzer.KNOWN_CRASHES))
def test_largest_query_of_each_shape_answers_or_raises(shape):
    assert_answers("shape:" + shape)


@pytest.mark.skipif(SANITIZED, reason="sanitizers make stack frames several times larger")
@pytest.mark.parametrize("shape", shapes(query_fuzzer.EXTREME_SHAPES,
                                         query_fuzzer.KNOWN_SMALL_STACK_CRASHES))
def test_moderate_query_of_each_shape_runs_on_a_small_thread_stack(shape):
    assert_answers("thread:" + shape)


@pytest.mark.parametrize("shape", shapes(query_fuzzer.VALUE_SHAPES,
                                         query_fuzzer.KNOWN_VALUE_CRASHES))
def test_parameter_of_each_shape_answers_or_raises(shape):
    assert_answers("value:" + shape)
