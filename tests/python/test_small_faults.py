"""Column names, statistics and logging details that users trip over."""

import asyncio

import pytest

import korvane


@pytest.mark.parametrize("spelling", ["COUNT", "count", "Count"])
def test_function_columns_are_named_in_lower_case(db, spelling):
    db.create_node(["A"])
    assert db.execute(f"MATCH (n) RETURN {spelling}(n)").columns == ["count(...)"]


def test_a_statement_refused_after_close_adds_no_label():
    db = korvane.KorvaneDB()
    db.create_node(["Person"])
    db.close()
    with pytest.raises(korvane.DatabaseClosedError):
        db.execute("INSERT (:Ghost)")
    assert db.stats().label_count == 1


def test_a_rolled_back_transaction_adds_no_label(db):
    with pytest.raises(ZeroDivisionError):
        with db.begin_transaction() as tx:
            tx.execute("INSERT (:Ghost)")
            1 / 0
    db.create_node(["Person", "Person"])
    assert db.stats().label_count == 1


def test_labels_survive_reopening_in_the_count(tmp_path):
    with korvane.KorvaneDB(str(tmp_path / "db")) as db:
        db.create_node(["A", "B"])
        db.execute("INSERT (:C)")
    with korvane.KorvaneDB(str(tmp_path / "db")) as db:
        assert db.stats().label_count == 3


def test_result_entities_are_read_on_the_query_snapshot(db):
    node = db.create_node(["A"], {"v": 1})
    tx = db.begin_transaction()
    db.set_node_property(node.id, "v", 2)  # committed after the transaction's snapshot
    result = tx.execute("MATCH (n:A) RETURN n")
    assert [n["v"] for n in result.nodes()] == [1]
    tx.rollback()


def test_the_async_result_has_the_whole_result_api(db):
    a = db.create_node(["P"], {"name": "a"})
    b = db.create_node(["P"], {"name": "b"})
    db.create_edge(a.id, b.id, "KNOWS")

    async def run():
        return await db.execute_async("MATCH (x)-[e:KNOWS]->(y) RETURN x, e, y.name AS name")

    result = asyncio.run(run())
    assert isinstance(result, korvane.QueryResult)
    assert result.columns == ["x", "e", "name"]
    assert [n.id for n in result.nodes()] == [a.id]
    assert [e.edge_type for e in result.edges()] == ["KNOWS"]
    assert result[0]["name"] == "b"
    assert result.to_list() == [{"x": a.id, "e": 0, "name": "b"}]
    assert list(result) == [[a.id, 0, "b"]]  # async iteration yields lists, as before
    assert result.rows() == [[a.id, 0, "b"]]
    assert result.to_df()["name"].tolist() == ["b"]
