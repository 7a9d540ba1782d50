"""Fuzzed queries and parameters: every call answers or raises a Python exception; none crashes
or hangs the process. Cases run in child processes (see query_fuzzer.py); `make fuzz` runs many
more with a fresh seed."""

import os

import pytest

import query_fuzzer

# Fixed seeds, so that a failure here is a reproducible case, not a flaky run.
SEED = 20261213
SANITIZED = bool(os.environ.get("KORVANE_SANITIZED"))
CASES = 40 if SANITIZED else 150
TIMEOUT = 600 if SANITIZED else 120


@pytest.mark.parametrize("family", query_fuzzer.FAMILIES)
def test_fuzzed_queries_answer_or_raise(family):
    failures = query_fuzzer.fuzz([family], SEED, CASES, timeout=TIMEOUT)
    assert not failures, "\n".join(failures)


def shape_param(name):
    marks = []
    if name in query_fuzzer.KNOWN_CRASHES:
        marks.append(pytest.mark.xfail(reason=query_fuzzer.KNOWN_CRASHES[name], strict=False))
    return pytest.param(name, marks=marks, id=name.replace(" ", "-"))


@pytest.mark.parametrize("shape", [shape_param(n) for n in query_fuzzer.EXTREME_SHAPES])
def test_largest_query_of_each_shape_answers_or_raises(shape):
    failures = query_fuzzer.fuzz(["shape:" + shape], SEED, 1, timeout=TIMEOUT)
    assert not failures, "\n".join(failures)


def value_param(name):
    marks = []
    if name in query_fuzzer.KNOWN_VALUE_CRASHES:
        marks.append(pytest.mark.xfail(reason=query_fuzzer.KNOWN_VALUE_CRASHES[name],
                                       strict=False))
    return pytest.param(name, marks=marks, id=name.replace(" ", "-"))


@pytest.mark.parametrize("shape", [value_param(n) for n in query_fuzzer.VALUE_SHAPES])
def test_parameter_of_each_shape_answers_or_raises(shape):
    failures = query_fuzzer.fuzz(["value:" + shape], SEED, 1, timeout=TIMEOUT)
    assert not failures, "\n".join(failures)
