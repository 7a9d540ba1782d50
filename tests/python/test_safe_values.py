"""Awkward Python values: each is stored by a documented conversion or refused with a clear
error, and none can crash the process."""

import datetime
import decimal
import enum
import math
import pathlib

import numpy as np
import pytest


class Level(enum.IntEnum):
    HIGH = 3


class Name(str):
    pass


UTC_PLUS_2 = datetime.timezone(datetime.timedelta(hours=2))

CONVERSIONS = [
    # (given, what comes back)
    (2**63 - 1, 2**63 - 1),
    (-(2**63), -(2**63)),
    (Level.HIGH, 3),
    (True, True),
    (Name("x"), "x"),
    (np.int64(7), 7),
    (np.uint8(255), 255),
    (np.float32(0.5), 0.5),
    (np.float64(2.25), 2.25),
    (np.bool_(True), True),
    (np.bool_(False), False),
    (decimal.Decimal("2.5"), 2.5),
    (float("inf"), float("inf")),
    ((1, (2, 3)), [1, [2, 3]]),
    (bytearray(b"\x01\x02"), [1, 2]),
    (memoryview(b"\x01\x02"), [1, 2]),
    # An aware datetime is the same instant, read back as naive UTC.
    (datetime.datetime(2024, 1, 1, 12, 0, tzinfo=UTC_PLUS_2), datetime.datetime(2024, 1, 1, 10, 0)),
    ([[[]]], [[[]]]),
]


@pytest.mark.parametrize("given, expected", CONVERSIONS)
def test_awkward_values_convert_as_documented(db, given, expected):
    node = db.create_node([], {"v": given})
    stored = db.get_node(node.id)["v"]
    assert stored == expected
    assert type(stored) is type(expected)


def test_nan_is_stored_as_nan(db):
    node = db.create_node([], {"v": float("nan")})
    assert math.isnan(db.get_node(node.id)["v"])


def self_list():
    items = [1]
    items.append(items)
    return items


def self_dict():
    d = {}
    d["me"] = d
    return d


def indirect_cycle():
    a = []
    b = {"a": a}
    a.append(b)
    return a


def nested(depth):
    value = 0
    for _ in range(depth):
        value = [value]
    return value


def nested_dicts(depth):
    value = 0
    for _ in range(depth):
        value = {"k": value}
    return value


REFUSED = [
    # (given, exception, message start)
    (2**63, OverflowError, "Integer outside the signed 64-bit range"),
    (-(2**63) - 1, OverflowError, "Integer outside the signed 64-bit range"),
    (2**200, OverflowError, "Integer outside the signed 64-bit range"),
    ([1, 2**64], OverflowError, "Integer outside the signed 64-bit range"),
    (np.uint64(2**64 - 1), OverflowError, "Integer outside the signed 64-bit range"),
    (self_list(), ValueError, "Cannot convert a list that contains itself"),
    (self_dict(), ValueError, "Cannot convert a dict that contains itself"),
    (indirect_cycle(), ValueError, "Cannot convert a "),
    (nested(30_000), ValueError, "Value nested deeper than 256 levels"),
    (nested(257), ValueError, "Value nested deeper than 256 levels"),
    (nested_dicts(30_000), ValueError, "Value nested deeper than 256 levels"),
    ({1, 2}, ValueError, "Unsupported Python type: set"),
    (frozenset(), ValueError, "Unsupported Python type: frozenset"),
    (complex(1, 2), ValueError, "Unsupported Python type: complex"),
]


@pytest.mark.parametrize("given, error, message", REFUSED)
def test_refused_values_raise_clear_errors_and_change_nothing(db, given, error, message):
    node = db.create_node([])
    with pytest.raises(error) as info:
        db.set_node_property(node.id, "v", given)
    assert str(info.value).startswith(message)
    with pytest.raises(error):
        db.create_node(["X"], {"v": given})
    with pytest.raises(error):
        db.execute("RETURN $v", {"v": given})
    assert db.node_count == 1
    assert "v" not in db.get_node(node.id)


def test_nesting_up_to_the_limit_is_stored(db):
    node = db.create_node([], {"v": nested(256)})
    value = db.get_node(node.id)["v"]
    depth = 0
    while isinstance(value, list):
        value, depth = value[0], depth + 1
    assert depth == 256


def test_shared_but_acyclic_references_are_fine(db):
    shared = [1, 2]
    node = db.create_node([], {"v": [shared, shared, {"a": shared}]})
    assert db.get_node(node.id)["v"] == [[1, 2], [1, 2], {"a": [1, 2]}]


@pytest.mark.parametrize("opener", ["constructor", "open"])
def test_a_pathlib_path_opens_a_database(tmp_path, opener):
    import korvane

    directory = pathlib.Path(tmp_path) / "graph"
    with korvane.KorvaneDB(directory) as db:
        db.create_node(["A"])
    reopen = korvane.KorvaneDB.open if opener == "open" else korvane.KorvaneDB
    with reopen(directory) as db:
        assert db.node_count == 1
