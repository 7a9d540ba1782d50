"""Temporal values through Python: query results, parameters, stored properties (in memory and
on disk), and the korvane temporal classes."""

import datetime
import zoneinfo

import pytest

import korvane
from korvane import Date, DateTime, Duration, LocalDateTime, LocalTime, Time

UTC = datetime.timezone.utc
PLUS_2 = datetime.timezone(datetime.timedelta(hours=2))
STOCKHOLM = zoneinfo.ZoneInfo("Europe/Stockholm")


def scalar(db, query, **params):
    rows = db.execute(query, params or None).to_list()
    assert len(rows) == 1
    (value,) = rows[0].values()
    return value


# Each query's value, its Python type, and its text as the query language prints it.
RESULTS = [
    ("date('2024-02-29')", Date, "2024-02-29"),
    ("localtime('12:31:14.645876123')", LocalTime, "12:31:14.645876123"),
    ("time('12:31+01:00')", Time, "12:31+01:00"),
    ("localdatetime('2024-02-29T12:31:14.5')", LocalDateTime, "2024-02-29T12:31:14.500"),
    ("datetime('2024-07-01T12:00[Europe/Stockholm]')", DateTime,
     "2024-07-01T12:00+02:00[Europe/Stockholm]"),
    ("datetime('2024-07-01T12:00-03:30')", DateTime, "2024-07-01T12:00-03:30"),
    ("duration('P1Y2M3DT4H5M6.007S')", Duration, "P1Y2M3DT4H5M6.007S"),
    ("duration({minutes: -1, seconds: -0.5})", Duration, "PT-1M-0.5S"),
]


@pytest.mark.parametrize("expression, kind, text", RESULTS)
def test_results_are_python_temporal_objects_printing_the_query_text(db, expression, kind, text):
    value = scalar(db, f"RETURN {expression} AS v")
    assert type(value) is kind
    assert str(value) == text
    assert scalar(db, f"RETURN toString({expression}) AS v") == text


def test_results_are_the_datetime_modules_values(db):
    when = scalar(db, "RETURN datetime('2024-07-01T12:00:00.000001[Europe/Stockholm]') AS v")
    assert isinstance(when, datetime.datetime)
    assert when == datetime.datetime(2024, 7, 1, 10, 0, 0, 1, tzinfo=UTC)
    assert when.tzinfo == STOCKHOLM
    local = scalar(db, "RETURN localtime('08:00:00.123456789') AS v")
    assert isinstance(local, datetime.time)
    assert (local.microsecond, local.nanosecond) == (123456, 123456789)
    assert scalar(db, "RETURN date('2000-01-01') AS v") == datetime.date(2000, 1, 1)


# A Python value as a parameter, the query's view of it, and the value read back.
PARAMETERS = [
    (datetime.date(2024, 2, 29), "2024-02-29", datetime.date(2024, 2, 29)),
    (datetime.time(7, 5, 9, 250000), "07:05:09.250", datetime.time(7, 5, 9, 250000)),
    (datetime.time(7, 5, tzinfo=PLUS_2), "07:05+02:00", datetime.time(7, 5, tzinfo=PLUS_2)),
    (datetime.timedelta(days=-1, seconds=5), "P-1DT5S", Duration(0, -1, 5)),
    (Duration(months=14, nanoseconds=-1), "P1Y2MT-0.000000001S", Duration(14, 0, -1, 999999999)),
    (LocalDateTime(2024, 1, 2, 3, 4, 5, nanosecond=6), "2024-01-02T03:04:05.000000006",
     LocalDateTime(2024, 1, 2, 3, 4, 5, nanosecond=6)),
    (DateTime.from_datetime(datetime.datetime(2024, 7, 1, 12, tzinfo=STOCKHOLM)),
     "2024-07-01T12:00+02:00[Europe/Stockholm]",
     datetime.datetime(2024, 7, 1, 12, tzinfo=STOCKHOLM)),
]


@pytest.mark.parametrize("given, text, back", PARAMETERS)
def test_parameters_become_temporal_values(db, given, text, back):
    assert scalar(db, "RETURN toString($p) AS v", p=given) == text
    value = scalar(db, "RETURN $p AS v", p=given)
    assert value == back
    assert str(value) == text


def test_plain_datetime_stays_a_timestamp_that_temporal_functions_take(db):
    aware = datetime.datetime(2024, 1, 1, 12, 0, 0, 5, tzinfo=PLUS_2)
    node = db.create_node([], {"t": aware})
    assert db.get_node(node.id)["t"] == datetime.datetime(2024, 1, 1, 10, 0, 0, 5)
    assert str(scalar(db, "RETURN datetime($t) AS v", t=aware)) == "2024-01-01T10:00:00.000005Z"
    assert str(scalar(db, "MATCH (n) RETURN date(n.t) AS v")) == "2024-01-01"


def test_parameters_meet_query_values(db):
    assert scalar(db, "RETURN $d = date('2024-02-29') AS v", d=datetime.date(2024, 2, 29))
    assert scalar(db, "RETURN $d + duration('P1D') AS v",
                  d=datetime.date(2024, 2, 28)) == datetime.date(2024, 2, 29)
    assert scalar(db, "RETURN $d.dayOfWeek AS v", d=datetime.date(2024, 2, 29)) == 4


def every_temporal_kind():
    return {
        "date": datetime.date(1984, 10, 11),
        "local_time": LocalTime(12, 31, 14, 645876, nanosecond=645876123),
        "time": Time(12, 31, tzinfo=PLUS_2),
        "local_date_time": LocalDateTime(1984, 10, 11, 12, 31, 14, nanosecond=1),
        "date_time": DateTime(1984, 10, 11, 12, tzinfo=STOCKHOLM),
        "duration": Duration(13, -2, 3, 4),
        "list": [datetime.date(2000, 1, 1), Duration(days=1)],
    }


def properties_as_text(props):
    return {k: [str(x) for x in v] if isinstance(v, list) else str(v) for k, v in props.items()}


def test_properties_hold_temporal_values_and_queries_read_them(db):
    props = every_temporal_kind()
    node = db.create_node(["Event"], props)
    stored = db.get_node(node.id).properties()
    assert properties_as_text(stored) == properties_as_text(props)
    assert scalar(db, "MATCH (e:Event) RETURN e.date.year AS v") == 1984
    assert scalar(db, "MATCH (e:Event) WHERE e.date < date('1990-01-01') RETURN count(*) AS v") == 1
    db.execute("MATCH (e:Event) SET e.later = e.date_time + duration('P1M')")
    assert str(db.get_node(node.id)["later"]) == "1984-11-11T12:00+01:00[Europe/Stockholm]"


@pytest.mark.parametrize("with_checkpoint", [False, True], ids=["log", "checkpoint"])
def test_temporal_properties_survive_reopening(tmp_path, with_checkpoint):
    props = every_temporal_kind()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        node = db.create_node([], props).id
        if with_checkpoint:
            db.checkpoint()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert properties_as_text(db.get_node(node).properties()) == properties_as_text(props)


def test_group_and_order_by_temporal_values(db):
    db.execute("UNWIND [datetime('2024-01-01T12:00+01:00'), datetime('2024-01-01T11:00Z'),"
               " datetime('2023-12-31T00:00Z')] AS t CREATE (:T {t: t})")
    rows = db.execute("MATCH (n:T) RETURN n.t AS t, count(*) AS c ORDER BY t").to_list()
    assert [(str(r["t"]), r["c"]) for r in rows] == [("2023-12-31T00:00Z", 1),
                                                     ("2024-01-01T12:00+01:00", 2)]


@pytest.mark.parametrize("query, message", [
    ("RETURN date('2023-02-29') AS v", "Text cannot be parsed to a Date"),
    ("RETURN date({year: 2023, month: 13}) AS v", "Invalid value for month: 13"),
    ("RETURN datetime('2024-01-01T00:00[Mars/Olympus]') AS v", "Invalid time zone"),
    ("RETURN date('2024-01-01') + 1 AS v", ""),
    ("RETURN duration('P1D') < duration('P2D') AS v", None),
])
def test_bad_temporal_input_is_an_error(db, query, message):
    if message is None:  # durations do not order: the comparison is null, not an error
        assert scalar(db, query) is None
        return
    with pytest.raises(korvane.Error) as info:
        db.execute(query).to_list()
    assert message in str(info.value)


def test_values_outside_pythons_years_raise_instead_of_wrapping(db):
    with pytest.raises(ValueError, match="outside the years 1 to 9999"):
        db.execute("RETURN date('+10000-01-01') AS v").to_list()
    assert scalar(db, "RETURN toString(date('+10000-01-01')) AS v") == "+10000-01-01"


def test_duration_class():
    d = Duration(months=1, days=2, seconds=-1, nanoseconds=500_000_000)
    assert (d.months, d.days, d.seconds, d.nanoseconds) == (1, 2, -1, 500_000_000)
    assert str(d) == "P1M2DT-0.5S"
    assert d == Duration(1, 2, 0, -500_000_000) and hash(d) == hash(Duration(1, 2, 0, -500_000_000))
    assert Duration(days=1, seconds=1).to_timedelta() == datetime.timedelta(days=1, seconds=1)
    with pytest.raises(ValueError):
        d.to_timedelta()
    assert str(Duration()) == "PT0S"


@pytest.mark.parametrize("value", [
    "date('2024-02-29')",
    "duration('P1D')",
    "[1, 2]",
])
def test_an_indexed_property_still_finds_values_the_index_does_not_hold(db, value):
    db.execute(f"CREATE (:P {{k: {value}}}), (:P {{k: 1}})")
    db.execute("CREATE INDEX FOR (n:P) ON (n.k)")
    assert scalar(db, f"MATCH (n:P) WHERE n.k = {value} RETURN count(*) AS v") == 1
    assert scalar(db, f"MATCH (n:P) WHERE n.k IN [{value}, 5] RETURN count(*) AS v") == 1


def test_clock_functions_read_one_moment_per_statement(db):
    row = db.execute("UNWIND range(1, 500) AS i WITH localdatetime() AS a, datetime.statement() AS b"
                     " RETURN count(DISTINCT a) AS a, count(DISTINCT b) AS b").to_list()[0]
    assert row == {"a": 1, "b": 1}
    before = datetime.datetime.now(UTC)
    now = scalar(db, "RETURN datetime() AS v")
    assert before - datetime.timedelta(seconds=5) <= now <= datetime.datetime.now(UTC)
    assert scalar(db, "RETURN date({timezone: '+14:00'}) >= date({timezone: '-12:00'}) AS v")


@pytest.mark.parametrize("query, expected", [
    ("RETURN date.truncate('month', date('2024-02-29')) AS v", "2024-02-01"),
    ("RETURN datetime.fromEpochMillis(0) AS v", "1970-01-01T00:00Z"),
    ("RETURN duration.between(date('2024-01-31'), date('2024-03-01')) AS v", "P1M1D"),
    ("RETURN DURATION.INDAYS(date('2024-01-01'), date('2024-03-01')) AS v", "P60D"),
    # A dotted name without a call is still a property of a value.
    ("WITH {truncate: 7} AS date RETURN date.truncate AS v", 7),
])
def test_dotted_function_names(db, query, expected):
    value = scalar(db, query)
    assert (str(value) if not isinstance(value, int) else value) == expected


def test_unknown_dotted_function_is_a_compile_error(db):
    with pytest.raises(korvane.QueryError, match="date.nothing"):
        db.execute("RETURN date.nothing(1) AS v")


@pytest.mark.parametrize("query, message", [
    ("RETURN date('2024-01-01') - date('2023-01-01') AS v", "found Date and Date"),
    ("RETURN duration('P1D') * duration('P1D') AS v", "found Duration and Duration"),
    ("RETURN toUpper(localtime('10:00')) AS v", "LocalTime"),
    ("RETURN duration({days: 1e300}) AS v", "Duration out of range"),
    ("RETURN duration({fortnights: 1}) AS v", "Unknown duration field: fortnights"),
    ("RETURN date('+999999999-12-31') + duration('P1D') AS v", "out of range"),
])
def test_type_and_range_errors_name_the_temporal_type(db, query, message):
    with pytest.raises(korvane.Error, match=message):
        db.execute(query).to_list()


def test_a_time_in_a_named_zone_is_refused_rather_than_made_local(db):
    node = db.create_node([])
    with pytest.raises(ValueError, match="no fixed offset"):
        db.set_node_property(node.id, "t", datetime.time(10, tzinfo=STOCKHOLM))
    assert "t" not in db.get_node(node.id)
