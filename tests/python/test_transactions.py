"""Transactions: snapshot isolation, rollback, conflicts, lifecycle messages; async queries."""

import asyncio
import gc
import random
import threading

import pytest

import korvane


def count(runner, label="P"):
    return runner.execute(f"MATCH (n:{label}) RETURN count(n)").scalar()


@pytest.fixture
def people(db):
    for i in range(3):
        db.create_node(["P"], {"x": i})
    return db


class TestIsolation:
    def test_uncommitted_inserts_are_private_until_commit(self, people):
        tx = people.begin_transaction()
        tx.execute("INSERT (:P {x: 10})")
        assert count(tx) == 4
        assert count(people) == 3
        assert people.node_count == 3
        tx.commit()
        assert count(people) == 4
        assert people.node_count == 4

    def test_transaction_reads_its_snapshot(self, people):
        tx = people.begin_transaction()
        people.create_node(["P"])
        people.set_node_property(0, "x", 99)
        people.delete_node(1)
        assert count(tx) == 3
        values = sorted(r["n.x"] for r in tx.execute("MATCH (n:P) RETURN n.x").to_list())
        assert values == [0, 1, 2]
        tx.rollback()

    def test_rollback_restores_everything(self, people):
        edge = people.create_edge(0, 1, "T")
        tx = people.begin_transaction()
        tx.execute("INSERT (:P)")
        tx.execute("DELETE n")
        assert count(tx) == 0
        tx.rollback()
        assert count(people) == 3
        assert people.get_edge(edge.id) is not None
        assert people.get_node(0)["x"] == 0

    def test_failed_autocommit_statement_changes_nothing(self, people):
        with pytest.raises(RuntimeError):
            people.execute("INSERT (:P {x: $missing})", {})
        assert count(people) == 3


class TestConflicts:
    def test_first_committer_wins(self, people):
        first = people.begin_transaction()
        second = people.begin_transaction()
        first.execute("DELETE n")
        second.execute("DELETE n")
        first.commit()
        with pytest.raises(RuntimeError, match=r"^Write conflict: Write-write conflict on entity Node\(NodeId\(\d\)\)$"):
            second.commit()
        assert not second.is_active
        assert repr(second) == "Transaction(status=rolled_back)"
        assert people.node_count == 0

    def test_direct_mutation_counts_as_a_committed_writer(self, people):
        tx = people.begin_transaction()
        tx.execute("DELETE n")
        people.set_node_property(2, "x", 5)
        with pytest.raises(RuntimeError, match="Write conflict"):
            tx.commit()
        assert people.get_node(2)["x"] == 5

    def test_creations_never_conflict(self, people):
        a, b = people.begin_transaction(), people.begin_transaction()
        a.execute("INSERT (:P)")
        b.execute("INSERT (:P)")
        a.commit()
        b.commit()
        assert count(people) == 5


class TestLifecycle:
    def test_messages_after_completion(self, db):
        tx = db.begin_transaction()
        assert repr(tx) == "Transaction(status=active)" and tx.is_active
        tx.commit()
        assert repr(tx) == "Transaction(status=committed)"
        for call, message in ((tx.commit, "Transaction already completed"),
                              (tx.rollback, "Transaction already completed"),
                              (lambda: tx.execute("MATCH (n) RETURN n"),
                               "Cannot execute on completed transaction")):
            with pytest.raises(RuntimeError, match=f"^{message}$"):
                call()

    def test_context_manager_commits_or_rolls_back(self, db):
        with db.begin_transaction() as tx:
            tx.execute("INSERT (:P)")
        assert repr(tx) == "Transaction(status=committed)"
        with pytest.raises(ZeroDivisionError):
            with db.begin_transaction() as tx:
                tx.execute("INSERT (:P)")
                1 / 0
        assert repr(tx) == "Transaction(status=rolled_back)"
        assert count(db) == 1

    def test_dropped_active_transaction_is_rolled_back(self, db):
        tx = db.begin_transaction()
        tx.execute("INSERT (:P)")
        del tx
        gc.collect()
        assert count(db) == 0
        db.create_node(["P"])
        assert count(db) == 1


class TestAsync:
    def test_execute_async_gives_rows(self, people):
        async def main():
            return await people.execute_async("MATCH (n:P) RETURN n.x ORDER BY n.x")

        result = asyncio.run(main())
        assert len(result) == 3
        assert result.rows() == [[0], [1], [2]]
        assert [row for row in result] == [[0], [1], [2]]
        assert repr(result) == 'AsyncQueryResult(columns=["n.x"], rows=3)'

    def test_errors_surface_when_awaited(self, db):
        async def main():
            awaitable = db.execute_async("MATCH (n RETURN n")
            with pytest.raises(RuntimeError):
                await awaitable

        asyncio.run(main())

    def test_call_errors_surface_at_once(self, db):
        with pytest.raises(RuntimeError):
            db.execute_async("MATCH (n) RETURN n")  # no running loop
        with pytest.raises(TypeError):
            db.execute_async(5)

    def test_cancelled_query_does_not_break_the_loop(self, people):
        async def main():
            task = asyncio.ensure_future(people.execute_async("MATCH (n) RETURN n"))
            task.cancel()
            with pytest.raises(asyncio.CancelledError):
                await task
            return await people.execute_async("MATCH (n:P) RETURN count(n)")

        assert asyncio.run(main()).rows() == [[3]]


def test_threads_and_tasks_never_lose_a_committed_insert(db):
    committed = [0] * 4
    direct = []

    def worker(i):
        rng = random.Random(i)
        for _ in range(40):
            with db.begin_transaction() as tx:
                tx.execute(f"INSERT (:T{i}), (:T{i})")
                if rng.random() < 0.5:
                    tx.rollback()
                    continue
            committed[i] += 2

    def direct_writer():
        for _ in range(100):
            direct.append(db.create_node(["D"]).id)

    async def readers():
        results = await asyncio.gather(
            *(db.execute_async("MATCH (n) RETURN count(n)") for _ in range(20)))
        return [r.rows()[0][0] for r in results]

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(4)]
    threads.append(threading.Thread(target=direct_writer))
    for t in threads:
        t.start()
    seen = asyncio.run(readers())
    for t in threads:
        t.join()
    assert all(n >= 0 for n in seen)
    for i in range(4):
        assert count(db, f"T{i}") == committed[i]
    assert count(db, "D") == 100
