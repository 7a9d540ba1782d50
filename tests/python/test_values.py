"""Conversions between Python objects and engine values, and the Value class."""

import datetime

import pytest

import korvane
from korvane import Value


class Indexable:
    def __index__(self):
        return 7


class Floaty:
    def __float__(self):
        return 2.5


ROUND_TRIPS = [
    (None, None),
    (True, True),
    (False, False),
    (42, 42),
    (-(2**63), -(2**63)),
    (1.5, 1.5),
    ("héllo", "héllo"),
    (b"ab", b"ab"),
    (bytearray(b"ab"), [97, 98]),
    ((1, "a"), [1, "a"]),
    ([1, [2, None]], [1, [2, None]]),
    ({"b": 1, "a": {"c": True}}, {"a": {"c": True}, "b": 1}),
    (Indexable(), 7),
    (Floaty(), 2.5),
    (datetime.datetime(1970, 1, 1, 0, 0, 1, 500, tzinfo=datetime.timezone.utc),
     datetime.datetime(1970, 1, 1, 0, 0, 1, 500)),
]


@pytest.mark.parametrize("given, expected", ROUND_TRIPS)
def test_property_values_round_trip(db, given, expected):
    node = db.create_node([], {"v": given})
    stored = db.get_node(node.id)["v"]
    assert stored == expected
    assert type(stored) is type(expected)


def test_map_keys_come_back_in_key_order(db):
    node = db.create_node([], {"v": {"b": 1, "a": 2}})
    assert list(node["v"]) == ["a", "b"]


@pytest.mark.parametrize(
    "value, message",
    [
        ({1, 2}, "Unsupported Python type: set"),
        (object(), "Unsupported Python type: object"),
        (Value.integer(5), "Unsupported Python type: Value"),
        ([1, {3}], "Unsupported Python type: set"),
        ({"a": 1, 2: 3}, "Dict key must be string: "),
    ],
)
def test_unconvertible_values_raise_value_error(db, value, message):
    node = db.create_node([])
    with pytest.raises(ValueError) as info:
        db.set_node_property(node.id, "v", value)
    assert str(info.value).startswith(message)
    assert "v" not in db.get_node(node.id)


def test_datetime_whose_timestamp_fails_is_reported(db):
    class Broken(datetime.datetime):
        def timestamp(self):
            raise OverflowError("too far")

    with pytest.raises(ValueError, match="^Failed to get datetime timestamp: "):
        db.create_node([], {"t": Broken(2020, 1, 1)})


def test_timestamp_zero_is_the_epoch(db):
    epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
    node = db.create_node([], {"t": epoch})
    assert node["t"] == datetime.datetime(1970, 1, 1, 0, 0)


class TestValueClass:
    @pytest.mark.parametrize(
        "value, text",
        [
            (Value.null(), "Null"),
            (Value.boolean(True), "Bool(true)"),
            (Value.integer(5), "Int64(5)"),
            (Value.float(1.5), "Float64(1.5)"),
            (Value.string("a"), 'String("a")'),
        ],
    )
    def test_str_and_repr_use_the_debug_text(self, value, text):
        assert str(value) == text
        assert repr(value) == f"Value({text})"

    def test_accessors(self):
        assert Value.null().is_null()
        assert Value.boolean(v=False).as_bool() is False
        assert Value.integer(-3).as_int() == -3
        assert Value.float(2.0).as_float() == 2.0
        assert Value.string("x").as_str() == "x"

    @pytest.mark.parametrize(
        "method, message",
        [
            ("as_bool", "Value is not a boolean"),
            ("as_int", "Value is not an integer"),
            ("as_float", "Value is not a float"),
            ("as_str", "Value is not a string"),
        ],
    )
    def test_wrong_accessor_raises(self, method, message):
        value = Value.integer(5) if method != "as_int" else Value.float(5.0)
        with pytest.raises(ValueError, match=f"^{message}$"):
            getattr(value, method)()

    def test_constructor_of_wrong_type_raises_type_error(self):
        with pytest.raises(TypeError):
            Value.string(5)
        with pytest.raises(TypeError):
            Value.integer("5")


def test_module_surface():
    assert korvane.__version__ == "0.0.1"
    assert korvane.__doc__ == "Korvane Python module."


from hypothesis import given, settings
from hypothesis import strategies as st

SCALARS = (st.none() | st.booleans() | st.integers(-(2**63), 2**63 - 1)
           | st.floats(allow_nan=False) | st.text() | st.binary())
VALUES = st.recursive(SCALARS, lambda inner: st.lists(inner, max_size=4)
                      | st.dictionaries(st.text(max_size=5), inner, max_size=4), max_leaves=12)


@settings(max_examples=150, deadline=None)
@given(VALUES)
def test_any_python_value_round_trips(value):
    db = korvane.KorvaneDB()
    node = db.create_node([], {"v": value})
    assert db.get_node(node.id)["v"] == value


@settings(max_examples=150, deadline=None)
@given(st.recursive(st.none() | st.integers() | st.text() | st.sets(st.integers(), max_size=2)
                    | st.builds(object), lambda inner: st.lists(inner, max_size=3)
                    | st.dictionaries(st.integers() | st.text(max_size=3), inner, max_size=3),
                    max_leaves=8))
def test_any_python_object_converts_or_raises_value_error(value):
    db = korvane.KorvaneDB()
    node = db.create_node([])
    try:
        db.set_node_property(node.id, "v", value)
    except (ValueError, OverflowError):
        assert "v" not in db.get_node(node.id)
