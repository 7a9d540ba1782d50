"""Damaged log files (see log_fuzzer.py): reopening never crashes, and it either fails with an
error or opens a graph that some prefix of the committed units gives. `make fuzz` runs many
more cases with a fresh seed."""

import os

import pytest

import log_fuzzer

SEED = 20261213
CASES = 40 if os.environ.get("KORVANE_SANITIZED") else 150
TIMEOUT = 600 if os.environ.get("KORVANE_SANITIZED") else 60
# Records whose contents are garbage behind a valid checksum: only the crash rule applies to
# "forge"; "forge-id" runs on its own below.
MUTATIONS = [m for m in log_fuzzer.MUTATIONS if m != "forge-id"]


@pytest.fixture(scope="module")
def fuzzed():
    results, states = log_fuzzer.run_cases(SEED, CASES, MUTATIONS, timeout=TIMEOUT)
    return [(case, log_fuzzer.judge(case, outcome, states)) for case, outcome in results]


def findings_of(fuzzed, kinds, mutations=None):
    return [f"{kind} [{case.description}] log/{SEED}/{case.number}: {text[:200]}"
            for case, findings in fuzzed for kind, text in findings
            if kind in kinds and (mutations is None or case.mutation in mutations)]


def test_reopening_a_damaged_log_never_crashes(fuzzed):
    assert {case.mutation for case, _ in fuzzed} == set(MUTATIONS)
    assert findings_of(fuzzed, {"crash"}) == []


def test_a_torn_tail_gives_the_units_committed_before_it(fuzzed):
    """Cut anywhere, or followed by garbage: the units whose commit lies before the damage."""
    assert findings_of(fuzzed, {"not a prefix", "not strict"}, {"truncate", "garbage"}) == []


def test_a_damaged_log_opens_a_prefix_of_the_units_or_fails(fuzzed):
    """Dropped, repeated and moved frames included: each breaks the checksum chain."""
    assert findings_of(fuzzed, {"not a prefix"}) == []


def test_damage_before_intact_frames_and_stray_files_follow_the_strict_rules(fuzzed):
    assert findings_of(fuzzed, {"not strict"}) == []


def test_a_forged_identifier_fails_to_open_and_never_crashes():
    """In a record whose checksums a writer would have made: an identifier no database holds,
    in any record that names an entity."""
    results, states = log_fuzzer.run_cases(SEED, 12, ["forge-id"], timeout=TIMEOUT)
    findings = [(case.description, kind) for case, outcome in results
                for kind, _ in log_fuzzer.judge(case, outcome, states)]
    assert findings == []
