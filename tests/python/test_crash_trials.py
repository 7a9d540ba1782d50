"""Processes killed at random points while recovering, writing directly, committing
transactions and querying (see crash_trials.py): after each reopen every committed transaction
is whole, none is partial, and no id a caller was given names another entity. `make
crash-trials` runs thousands of kills."""

import os

import pytest

import crash_trials

SEED = 20261213
TRIALS = 8 if os.environ.get("KORVANE_SANITIZED") else 30


@pytest.fixture(scope="module")
def violations():
    found, stats = crash_trials.trials(TRIALS, SEED)
    assert stats["trials"] == TRIALS and stats["acknowledged"] > 0
    return found


def of_kinds(violations, *kinds):
    return [text for kind, text in violations if kind in kinds]


def test_committed_transactions_are_whole_and_nothing_is_partial(violations):
    assert of_kinds(violations, "partial", "lost transaction") == []


def test_acknowledged_direct_changes_survive_and_ids_are_never_reused(violations):
    """Each unit is in the file's shared mapping before its call returns."""
    assert of_kinds(violations, "lost change", "reused id") == []


# The checker itself: each kind of fault in a made-up reopened state is reported.
ACKS = [
    {"kind": "node", "id": 0, "tag": "0.1"},
    {"kind": "node", "id": 1, "tag": "0.2"},
    {"kind": "delete", "id": 1},
    {"kind": "tx", "tag": "0.3", "size": 2, "ids": [2, 3]},
]
WHOLE = {0: {"tag": "0.1"}, 2: {"tx": "0.3", "i": 0, "size": 2},
         3: {"tx": "0.3", "i": 1, "size": 2}}


@pytest.mark.parametrize("nodes, expected", [
    (WHOLE, []),
    ({0: WHOLE[0], 2: WHOLE[2]}, ["partial"]),
    ({0: WHOLE[0]}, ["lost transaction"]),
    ({0: WHOLE[0], 2: WHOLE[2], 3: WHOLE[3], 4: {"tx": "1.1", "i": 1, "size": 2}},
     ["partial"]),
    ({2: WHOLE[2], 3: WHOLE[3]}, ["lost change"]),
    ({**WHOLE, 1: {"tag": "0.2"}}, ["lost change"]),
    ({**WHOLE, 1: {"tag": "1.5"}}, ["reused id"]),
    ({0: {"tag": "1.1"}, 2: WHOLE[2], 3: WHOLE[3]}, ["reused id"]),
], ids=["whole", "half-transaction", "lost-transaction", "partial-unacknowledged", "lost-node", "lost-delete",
        "reused-deleted-id", "reused-id"])
def test_checker_reports_each_kind_of_fault(nodes, expected):
    history = crash_trials.History()
    for ack in ACKS:
        history.record(ack)
    state = {"nodes": {str(i): props for i, props in nodes.items()}, "edges": {}}
    assert sorted(kind for kind, _ in crash_trials.check(history, state)) == sorted(expected)
