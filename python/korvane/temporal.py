"""Temporal values of queries, on the Python side.

Query results give dates, times and date-times as instances of the `datetime` module's types,
through subclasses that keep the engine's nanoseconds and print as the query language does:

    Date           a datetime.date
    LocalTime      a naive datetime.time
    Time           a datetime.time with a fixed-offset tzinfo
    LocalDateTime  a naive datetime.datetime
    DateTime       an aware datetime.datetime (tzinfo a zoneinfo.ZoneInfo for a named zone)

and durations as `Duration`. As parameters and property values, datetime.date and
datetime.time objects become dates and times (a time with a tzinfo keeps its offset),
datetime.timedelta objects and `Duration` become durations, and these classes become the
temporal type they name. A plain datetime.datetime stays a timestamp (microseconds since the
epoch, read back as a naive UTC datetime); wrap it as `DateTime.from_datetime(dt)` or
`LocalDateTime.from_datetime(dt)` to store a date-time.

Python's datetime types cover the years 1 to 9999: reading a value outside them raises
ValueError rather than giving a wrong date.
"""

from __future__ import annotations

import datetime as _dt
from typing import Any, Optional

__all__ = ["Duration", "Date", "LocalTime", "Time", "LocalDateTime", "DateTime"]

# The engine's temporal types, in its order.
_DATE, _LOCAL_TIME, _TIME, _LOCAL_DATE_TIME, _DATE_TIME, _DURATION = range(6)
_EPOCH_ORDINAL = _dt.date(1970, 1, 1).toordinal()
_NANOS_PER_SECOND = 1_000_000_000
_NANOS_PER_DAY = 86_400 * _NANOS_PER_SECOND


def _fraction_text(nanos: int) -> str:
    if nanos == 0:
        return ""
    if nanos % 1_000_000 == 0:
        return ".%03d" % (nanos // 1_000_000)
    if nanos % 1000 == 0:
        return ".%06d" % (nanos // 1000)
    return ".%09d" % nanos


def _time_text(hour: int, minute: int, second: int, nanos: int) -> str:
    text = "%02d:%02d" % (hour, minute)
    if second or nanos:
        text += ":%02d" % second + _fraction_text(nanos)
    return text


def _offset_text(offset: Optional[_dt.timedelta]) -> str:
    seconds = int(offset.total_seconds()) if offset is not None else 0
    if seconds == 0:
        return "Z"
    sign = "-" if seconds < 0 else "+"
    seconds = abs(seconds)
    text = "%s%02d:%02d" % (sign, seconds // 3600, seconds // 60 % 60)
    return text + (":%02d" % (seconds % 60) if seconds % 60 else "")


class _Nanoseconds:
    """The nanosecond of the second, beside datetime's microsecond."""

    __slots__ = ()

    def __new__(cls, *args: Any, nanosecond: Optional[int] = None, **kwargs: Any) -> Any:
        self = super().__new__(cls, *args, **kwargs)  # type: ignore[call-arg]
        self._check_zone()
        _init_nanosecond(self, nanosecond)
        return self

    def _check_zone(self) -> None:
        """Raises ValueError when the tzinfo does not suit the type."""

    @property
    def nanosecond(self) -> int:
        """Nanoseconds of the second, 0 to 999,999,999."""
        # Objects the datetime module makes itself (replace(), arithmetic) have microseconds only.
        nanosecond = getattr(self, "_nanosecond", None)
        micro = int(getattr(self, "microsecond"))
        return int(nanosecond) if nanosecond is not None else micro * 1000


def _init_nanosecond(value: Any, nanosecond: Optional[int]) -> None:
    micro = value.microsecond
    if nanosecond is None:
        nanosecond = micro * 1000
    elif nanosecond // 1000 != micro:
        raise ValueError("nanosecond must agree with microsecond")
    value._nanosecond = nanosecond


class Date(_dt.date):
    """A date of a query result; str() gives the query language's text ("1984-10-11")."""

    __slots__ = ()

    def __str__(self) -> str:
        return self.isoformat()

    def __repr__(self) -> str:
        return "korvane.Date('%s')" % self

    @classmethod
    def from_date(cls, value: _dt.date) -> "Date":
        return cls(value.year, value.month, value.day)


class LocalTime(_Nanoseconds, _dt.time):
    """A time of day without a zone; keeps nanoseconds (`nanosecond`)."""

    __slots__ = ("_nanosecond",)

    def __str__(self) -> str:
        return _time_text(self.hour, self.minute, self.second, self.nanosecond)

    def __repr__(self) -> str:
        return "korvane.LocalTime('%s')" % self


class Time(_Nanoseconds, _dt.time):
    """A time of day with an offset from UTC (a datetime.timezone tzinfo); keeps nanoseconds."""

    __slots__ = ("_nanosecond",)

    def __str__(self) -> str:
        return (_time_text(self.hour, self.minute, self.second, self.nanosecond)
                + _offset_text(self.utcoffset()))

    def __repr__(self) -> str:
        return "korvane.Time('%s')" % self


class LocalDateTime(_Nanoseconds, _dt.datetime):
    """A date and time without a zone; keeps nanoseconds (`nanosecond`)."""

    __slots__ = ("_nanosecond",)

    def _check_zone(self) -> None:
        if self.tzinfo is not None:
            raise ValueError("A LocalDateTime has no tzinfo")

    @classmethod
    def from_datetime(cls, value: _dt.datetime) -> "LocalDateTime":
        """The naive datetime's fields as a LocalDateTime."""
        if value.tzinfo is not None:
            raise ValueError("A LocalDateTime is made from a naive datetime")
        return cls(value.year, value.month, value.day, value.hour, value.minute, value.second,
                   value.microsecond)

    def __str__(self) -> str:
        return (self.date().isoformat() + "T"
                + _time_text(self.hour, self.minute, self.second, self.nanosecond))

    def __repr__(self) -> str:
        return "korvane.LocalDateTime('%s')" % self


class DateTime(_Nanoseconds, _dt.datetime):
    """A date and time in a zone: an aware datetime whose tzinfo is a fixed offset or a
    zoneinfo.ZoneInfo; keeps nanoseconds (`nanosecond`)."""

    __slots__ = ("_nanosecond",)

    def _check_zone(self) -> None:
        if self.utcoffset() is None:
            raise ValueError("A DateTime needs a tzinfo")

    @classmethod
    def from_datetime(cls, value: _dt.datetime) -> "DateTime":
        """The aware datetime as a DateTime in the same zone."""
        return cls(value.year, value.month, value.day, value.hour, value.minute, value.second,
                   value.microsecond, tzinfo=value.tzinfo, fold=value.fold)

    def __str__(self) -> str:
        text = (self.date().isoformat() + "T"
                + _time_text(self.hour, self.minute, self.second, self.nanosecond)
                + _offset_text(self.utcoffset()))
        key = getattr(self.tzinfo, "key", None)
        return text + ("[%s]" % key if key else "")

    def __repr__(self) -> str:
        return "korvane.DateTime('%s')" % self


class Duration:
    """A duration as the query language counts it: months, days, seconds and nanoseconds,
    kept apart because a month and a day have no fixed length. Seconds and nanoseconds are
    normalized so that 0 <= nanoseconds < 1,000,000,000; str() gives the ISO 8601 text the
    query language prints ("P1Y2M3DT4H5M6.5S")."""

    __slots__ = ("_months", "_days", "_seconds", "_nanoseconds")

    def __init__(self, months: int = 0, days: int = 0, seconds: int = 0,
                 nanoseconds: int = 0) -> None:
        for name, amount in (("months", months), ("days", days), ("seconds", seconds),
                             ("nanoseconds", nanoseconds)):
            if not isinstance(amount, int) or isinstance(amount, bool):
                raise TypeError("Duration %s must be an int" % name)
        extra, nanos = divmod(nanoseconds, _NANOS_PER_SECOND)
        self._months = months
        self._days = days
        self._seconds = seconds + extra
        self._nanoseconds = nanos

    @property
    def months(self) -> int:
        """Whole months (a year is 12)."""
        return self._months

    @property
    def days(self) -> int:
        """Whole days, apart from the months."""
        return self._days

    @property
    def seconds(self) -> int:
        """Seconds, apart from the months and days (the floor when nanoseconds are set)."""
        return self._seconds

    @property
    def nanoseconds(self) -> int:
        """Nanoseconds of the second, 0 to 999,999,999."""
        return self._nanoseconds

    @classmethod
    def from_timedelta(cls, value: _dt.timedelta) -> "Duration":
        return cls(0, value.days, value.seconds, value.microseconds * 1000)

    def to_timedelta(self) -> _dt.timedelta:
        """The duration as a timedelta; ValueError when it has months (of no fixed length)
        or nanoseconds below a microsecond."""
        if self._months:
            raise ValueError("A duration with months has no fixed length")
        if self._nanoseconds % 1000:
            raise ValueError("A timedelta cannot hold nanoseconds")
        return _dt.timedelta(days=self._days, seconds=self._seconds,
                             microseconds=self._nanoseconds // 1000)

    def _key(self) -> tuple[int, int, int, int]:
        return (self._months, self._days, self._seconds, self._nanoseconds)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Duration):
            return NotImplemented
        return self._key() == other._key()

    def __hash__(self) -> int:
        return hash(self._key())

    def __repr__(self) -> str:
        return "korvane.Duration(months=%d, days=%d, seconds=%d, nanoseconds=%d)" % self._key()

    def __str__(self) -> str:
        text = "P"
        years = (abs(self._months) // 12) * (-1 if self._months < 0 else 1)
        months = self._months - 12 * years
        for amount, unit in ((years, "Y"), (months, "M"), (self._days, "D")):
            if amount:
                text += "%d%s" % (amount, unit)
        total = self._seconds * _NANOS_PER_SECOND + self._nanoseconds
        if total:
            sign = "-" if total < 0 else ""
            magnitude = abs(total)
            hours, rest = divmod(magnitude, 3600 * _NANOS_PER_SECOND)
            minutes, rest = divmod(rest, 60 * _NANOS_PER_SECOND)
            text += "T"
            if hours:
                text += "%s%dH" % (sign, hours)
            if minutes:
                text += "%s%dM" % (sign, minutes)
            if rest:
                whole, fraction = divmod(rest, _NANOS_PER_SECOND)
                digits = ("%09d" % fraction).rstrip("0")
                text += "%s%d%sS" % (sign, whole, "." + digits if digits else "")
        return "PT0S" if text == "P" else text


# ---- the binding's side of the conversion ---------------------------------------------------

def _nanos_of_day(value: Any) -> int:
    nanos = int(getattr(value, "nanosecond", value.microsecond * 1000))
    seconds = (int(value.hour) * 60 + int(value.minute)) * 60 + int(value.second)
    return seconds * _NANOS_PER_SECOND + nanos


def _zone_name(tzinfo: Optional[_dt.tzinfo]) -> str:
    key = getattr(tzinfo, "key", None)
    return key if isinstance(key, str) else ""


def _to_engine(value: Any) -> Optional[tuple[int, int, int, int, int, int, str]]:
    """(type, days, nanoseconds, months, seconds, offset seconds, zone) for the engine, or None
    when the object is a plain datetime.datetime (a timestamp)."""
    if isinstance(value, Duration):
        return (_DURATION, value.days, value.nanoseconds, value.months, value.seconds, 0, "")
    if isinstance(value, _dt.timedelta):
        return (_DURATION, value.days, value.microseconds * 1000, 0, value.seconds, 0, "")
    if isinstance(value, _dt.datetime):
        days = value.toordinal() - _EPOCH_ORDINAL
        if isinstance(value, DateTime):
            offset = int(value.utcoffset().total_seconds())  # type: ignore[union-attr]
            return (_DATE_TIME, days, _nanos_of_day(value), 0, 0, offset,
                    _zone_name(value.tzinfo))
        if isinstance(value, LocalDateTime):
            return (_LOCAL_DATE_TIME, days, _nanos_of_day(value), 0, 0, 0, "")
        return None
    if isinstance(value, _dt.date):
        return (_DATE, value.toordinal() - _EPOCH_ORDINAL, 0, 0, 0, 0, "")
    if isinstance(value, _dt.time):
        time_offset = value.utcoffset()
        if time_offset is None and value.tzinfo is not None:
            raise ValueError("A time in a named zone has no fixed offset: give it a fixed one")
        if time_offset is None:
            return (_LOCAL_TIME, 0, _nanos_of_day(value), 0, 0, 0, "")
        return (_TIME, 0, _nanos_of_day(value), 0, 0, int(time_offset.total_seconds()), "")
    return None


def _tzinfo(offset: int, zone: str) -> _dt.tzinfo:
    if zone:
        try:
            import zoneinfo
            return zoneinfo.ZoneInfo(zone)
        except Exception:  # an unknown zone here keeps the offset the engine computed
            pass
    return _dt.timezone(_dt.timedelta(seconds=offset))


def _from_engine(kind: int, days: int, nanos: int, months: int, seconds: int, offset: int,
                 zone: str, text: str) -> Any:
    """The Python object of an engine value (see the module's docstring)."""
    if kind == _DURATION:
        return Duration(months, days, seconds, nanos)
    second_of_day, nanosecond = divmod(nanos, _NANOS_PER_SECOND)
    hour, minute, second = second_of_day // 3600, second_of_day // 60 % 60, second_of_day % 60
    micro = nanosecond // 1000
    if kind in (_LOCAL_TIME, _TIME):
        if kind == _LOCAL_TIME:
            return LocalTime(hour, minute, second, micro, nanosecond=nanosecond)
        return Time(hour, minute, second, micro, tzinfo=_tzinfo(offset, ""),
                    nanosecond=nanosecond)
    try:
        date = _dt.date.fromordinal(days + _EPOCH_ORDINAL)
    except (ValueError, OverflowError):
        raise ValueError("%s is outside the years 1 to 9999 of Python's datetime" % text) from None
    if kind == _DATE:
        return Date(date.year, date.month, date.day)
    fields = (date.year, date.month, date.day, hour, minute, second, micro)
    if kind == _LOCAL_DATE_TIME:
        return LocalDateTime(*fields, nanosecond=nanosecond)
    tzinfo = _tzinfo(offset, zone)
    result = DateTime(*fields, tzinfo=tzinfo, nanosecond=nanosecond)
    if int(result.utcoffset().total_seconds()) != offset:  # type: ignore[union-attr]
        # The second of two equal local times (a clock set back).
        result = DateTime(*fields, tzinfo=tzinfo, fold=1, nanosecond=nanosecond)
    return result
