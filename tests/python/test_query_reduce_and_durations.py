"""reduce(), durations written in the date-time form, and sum and avg over durations."""

import pytest

import korvane


def scalar(db, query, **params):
    return db.execute(query, params).to_list()[0]["v"]


REDUCE_CASES = [
    ("RETURN reduce(acc = 0, x IN [1, 2, 3] | acc + x) AS v", 6),
    ("RETURN reduce(s = '', x IN ['a', 'b', 'c'] | s + x) AS v", "abc"),
    ("RETURN reduce(acc = 10, x IN [] | acc + x) AS v", 10),
    ("RETURN reduce(acc = 0, x IN null | acc + x) AS v", None),
    ("RETURN reduce(acc = [], x IN [1, 2] | [x] + acc) AS v", [2, 1]),
    # the step reads the row's variables and nests
    ("WITH 10 AS k RETURN reduce(acc = k, x IN [1, 2] | acc * x + k) AS v", 50),
    ("RETURN reduce(a = 0, x IN [[1, 2], [3]] | a + reduce(b = 0, y IN x | b + y)) AS v", 6),
    # the accumulator and the element are local: an outer variable of the same name is untouched
    ("WITH 5 AS acc RETURN reduce(acc = 0, x IN [1] | acc + x) + acc AS v", 6),
]


@pytest.mark.parametrize("query, expected", REDUCE_CASES)
def test_reduce(db, query, expected):
    assert scalar(db, query) == expected


def test_reduce_over_rows_and_nodes(db):
    db.execute("CREATE (:N {v: 1}), (:N {v: 2}), (:N {v: 4})")
    assert scalar(db, "MATCH (n:N) WITH collect(n) AS ns "
                      "RETURN reduce(t = 0, n IN ns | t + n.v) AS v") == 7
    got = db.execute("UNWIND [[1, 2], [3, 4, 5]] AS l "
                     "RETURN reduce(t = 0, x IN l | t + x) AS v ORDER BY v").to_list()
    assert [r["v"] for r in got] == [3, 12]


def test_reduce_step_errors_are_reported(db):
    with pytest.raises(korvane.Error, match="Type mismatch"):
        db.execute("RETURN reduce(acc = 0, x IN [1, 'a'] | acc + x * 2) AS v")


DURATION_TEXT_CASES = [
    ("P2012-02-02T14:37:21.545", "P2012Y2M2DT14H37M21.545S"),
    ("P0001-00-00T00:00:01", "P1YT1S"),
    ("P2012-02-02", "P2012Y2M2D"),
    ("-P0000-00-01", "P-1D"),
]


@pytest.mark.parametrize("text, expected", DURATION_TEXT_CASES)
def test_duration_in_date_time_form(db, text, expected):
    assert scalar(db, "RETURN toString(duration($t)) AS v", t=text) == expected


@pytest.mark.parametrize("text", ["P2012-02", "P2012-02-02T14:37", "P2012-02-02T14:37:21x",
                                  "P2012-13"])
def test_malformed_date_time_durations_are_errors(db, text):
    with pytest.raises(korvane.Error):
        db.execute("RETURN duration($t) AS v", {"t": text})


DURATION_AGGREGATE_CASES = [
    ("UNWIND [duration('P1D'), duration('PT12H'), null] AS d RETURN toString(sum(d)) AS v",
     "P1DT12H"),
    ("UNWIND [duration('P1D'), duration('PT12H')] AS d RETURN toString(avg(d)) AS v", "PT18H"),
    ("UNWIND [duration('P1M'), duration('P1M')] AS d RETURN toString(sum(DISTINCT d)) AS v", "P1M"),
    ("UNWIND [1, 2] AS x RETURN avg(x) AS v", 1.5),
    ("UNWIND [] AS d RETURN avg(d) AS v", None),
]


@pytest.mark.parametrize("query, expected", DURATION_AGGREGATE_CASES)
def test_sum_and_avg_of_durations(db, query, expected):
    assert scalar(db, query) == expected


@pytest.mark.parametrize("query", [
    "UNWIND [duration('P1D'), 1] AS d RETURN sum(d) AS v",
    "UNWIND [1, duration('P1D')] AS d RETURN avg(d) AS v",
    "UNWIND [date('2020-01-01')] AS d RETURN sum(d) AS v",
])
def test_durations_do_not_mix_with_numbers_or_other_temporals(db, query):
    with pytest.raises(korvane.Error):
        db.execute(query)
