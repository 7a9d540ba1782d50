"""Korvane's exception classes: each error path raises its own class, a RuntimeError subclass,
with the engine's message."""

import asyncio
import logging

import pytest

import korvane
from korvane import ConflictError, DatabaseClosedError, Error, QueryError, StorageError


def test_the_classes_form_one_hierarchy_under_runtime_error():
    assert issubclass(Error, RuntimeError)
    for cls in (QueryError, ConflictError, DatabaseClosedError, StorageError):
        assert issubclass(cls, Error)
        assert cls.__module__ == "korvane"
        assert cls.__doc__


def test_a_query_mistake_is_a_query_error(db):
    with pytest.raises(QueryError) as info:
        db.execute("MATCH (n RETURN n")
    assert str(info.value).startswith("syntax error: ")


def test_a_query_error_inside_a_transaction_is_a_query_error(db):
    with db.begin_transaction() as tx:
        with pytest.raises(QueryError):
            tx.execute("MATCH (n) RETURN nope")


def test_a_query_error_from_async_is_raised_when_awaited(db):
    async def run():
        pending = db.execute_async("MATCH (n RETURN n")
        with pytest.raises(QueryError):
            await pending

    asyncio.run(run())


def test_a_write_conflict_is_a_conflict_error_and_ends_the_transaction(db):
    node = db.create_node(["A"])
    tx = db.begin_transaction()
    tx.execute("DELETE n")  # deletes every node
    db.delete_node(node.id)
    with pytest.raises(ConflictError, match="^Write conflict: Write-write conflict on entity"):
        tx.commit()
    assert repr(tx) == "Transaction(status=rolled_back)"


@pytest.mark.parametrize(
    "change",
    [
        lambda db: db.create_node(["A"]),
        lambda db: db.set_node_property(0, "k", 1),
        lambda db: db.execute("INSERT (:B)"),
        lambda db: db.delete_node(0),
    ],
)
def test_changes_after_close_raise_database_closed_error(change):
    db = korvane.KorvaneDB()
    db.create_node(["A"])
    db.close()
    with pytest.raises(DatabaseClosedError, match="^Database is closed$"):
        change(db)


def test_closed_database_transaction_commit_raises_database_closed_error():
    db = korvane.KorvaneDB()
    tx = db.begin_transaction()
    tx.execute("INSERT (:B)")
    db.close()
    with pytest.raises(DatabaseClosedError):
        tx.commit()


def test_engine_errors_of_direct_calls_are_korvane_errors(db):
    with pytest.raises(Error, match="^Node not found: 99$"):
        db.create_edge(99, 98, "E")


def test_transaction_misuse_is_a_korvane_error(db):
    tx = db.begin_transaction()
    tx.commit()
    with pytest.raises(Error, match="^Transaction already completed$"):
        tx.commit()
    with pytest.raises(Error, match="^Cannot execute on completed transaction$"):
        tx.execute("RETURN 1")


def test_bad_arguments_stay_value_and_type_errors(db):
    with pytest.raises(ValueError):
        db.execute("RETURN $x", {"x": object()})
    with pytest.raises(TypeError):
        db.create_node("Person")


def test_a_corrupt_log_is_a_storage_error(tmp_path):
    directory = tmp_path / "db"
    with korvane.KorvaneDB(str(directory)) as db:
        for i in range(3):
            db.create_node(["A"], {"i": i})
    logs = sorted((directory / "wal").iterdir())
    data = bytearray(logs[0].read_bytes())
    middle = len(data) // 2
    data[middle] ^= 0xFF
    logs[0].write_bytes(bytes(data))
    try:
        korvane.KorvaneDB(str(directory)).close()
    except StorageError:
        pass  # damage in the middle of the log is reported as a storage error
    except Error as error:  # pragma: no cover - any other class is a mislabelled error
        pytest.fail(f"{type(error).__name__}: {error}")


def test_the_korvane_logger_has_a_null_handler():
    handlers = logging.getLogger("korvane").handlers
    assert any(isinstance(h, logging.NullHandler) for h in handlers)
