"""Checkpoints and snapshots of a database in a directory, read-only openings, salvage."""

import os
import random
import subprocess
import sys
import textwrap
import time
import zlib

import pytest

import korvane


def directory_bytes(path):
    return sum(f.stat().st_size for f in path.rglob("*") if f.is_file())


def logged_bytes(path):
    """Bytes of frames in the log files: an open file also holds space reserved ahead, in zeros,
    whose size says nothing about how much of the history is kept."""
    total = 0
    for f in (path / "wal").glob("wal_*.log"):
        try:
            total += len(f.read_bytes().rstrip(b"\0"))
        except FileNotFoundError:  # removed by a checkpoint meanwhile
            pass
    return total


def log_files(path):
    return sorted(p.name for p in (path / "wal").glob("wal_*.log"))


def test_checkpoint_replaces_the_history_with_the_graph(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        ids = [db.create_node(["N"], {"i": i, "s": "x" * 50}).id for i in range(2000)]
        for a, b in zip(ids, ids[1:]):
            db.create_edge(a, b, "NEXT")
        full = directory_bytes(tmp_path)
        for i in ids:
            db.delete_node(i)
        db.checkpoint()
        assert log_files(tmp_path) == ["wal_00000001.log"]
        # The log no longer holds the history: an empty graph takes a few bytes.
        assert directory_bytes(tmp_path) < full / 50
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert (db.node_count, db.edge_count) == (0, 0)
        # Identifiers of deleted entities are never handed out again.
        assert db.create_node(["N"]).id == 2000


def test_reopen_after_checkpoint_and_later_changes(tmp_path):
    db = korvane.KorvaneDB(str(tmp_path))
    a = db.create_node(["A", "B"], {"m": {"k": [1, 2.5, None]}, "t": b"\x00"}).id
    b = db.create_node(["B"]).id
    e = db.create_edge(a, b, "R", {"w": 0.5}).id
    db.checkpoint()
    db.set_node_property(b, "late", True)
    db.remove_node_property(a, "t")
    expected = (db.get_node(a).labels, db.get_node(a).properties(), db.get_node(b).properties(),
                db.get_edge(e).properties())
    db.close()
    with korvane.KorvaneDB.open(str(tmp_path)) as db:
        got = (db.get_node(a).labels, db.get_node(a).properties(), db.get_node(b).properties(),
               db.get_edge(e).properties())
        assert got == expected


def test_reopen_restores_every_edge_list_of_a_multigraph_with_holes(tmp_path):
    rng = random.Random(5)

    def walks(db):
        return [sorted((row["x"], row["e"], row["y"]) for row in db.execute(
                    f"MATCH (a){arrow}(b) RETURN id(a) AS x, id(r) AS e, id(b) AS y").to_list())
                for arrow in ("-[r]->", "<-[r]-")]

    with korvane.KorvaneDB(str(tmp_path)) as db:
        nodes = [db.create_node(["N"]).id for _ in range(300)]
        edges = [db.create_edge(rng.choice(nodes), rng.choice(nodes), "R").id
                 for _ in range(3000)]
        edges += [db.create_edge(n, n, "LOOP").id for n in nodes[:20]]
        for e in rng.sample(edges, 500):
            db.delete_edge(e)
        for n in rng.sample(nodes, 30):
            db.delete_node(n)  # with its edges
        expected = walks(db)
    with korvane.KorvaneDB.open(str(tmp_path)) as db:
        assert walks(db) == expected


def test_the_log_past_its_threshold_is_checkpointed_by_itself(tmp_path):
    with korvane.KorvaneDB(str(tmp_path), checkpoint_threshold=4096) as db:
        node = db.create_node(["N"]).id
        for i in range(3000):
            db.set_node_property(node, "v", i)
        # A week of updates to a small graph stays small on disk: the log of 3,000 updates
        # (about 75 KB) is cut back to what came after the last checkpoint.
        deadline = time.monotonic() + 10
        while logged_bytes(tmp_path) > 8192 and time.monotonic() < deadline:
            time.sleep(0.01)
        assert logged_bytes(tmp_path) <= 8192
        assert list(tmp_path.glob("snapshot_*.kvs"))
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.get_node(node)["v"] == 2999


def test_checkpoint_in_memory_does_nothing():
    db = korvane.KorvaneDB()
    db.create_node(["N"])
    db.checkpoint()
    assert db.node_count == 1


def test_checkpoint_after_close_raises(tmp_path):
    db = korvane.KorvaneDB(str(tmp_path))
    db.close()
    with pytest.raises(RuntimeError, match="^Database is closed$"):
        db.checkpoint()


READER = textwrap.dedent(
    """
    import sys, time, korvane
    db = korvane.KorvaneDB.open(sys.argv[1], read_only=True)
    print(db.node_count, flush=True)
    time.sleep(2)
    """
)


def test_read_only_openings_share_a_directory_and_write_nothing(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        db.create_node(["N"], {"x": 1})
    before = {p: p.read_bytes() for p in tmp_path.rglob("*") if p.is_file()}
    other = subprocess.Popen([sys.executable, "-c", READER, str(tmp_path)],
                             stdout=subprocess.PIPE, env=dict(os.environ))
    try:
        assert other.stdout.readline() == b"1\n"  # another process reads meanwhile
        with korvane.KorvaneDB.open(str(tmp_path), read_only=True) as db:
            assert db.get_node(0)["x"] == 1
            with pytest.raises(RuntimeError, match="^Database is opened read-only"):
                db.create_node(["N"])
            with pytest.raises(RuntimeError, match="read-only"):
                db.execute("INSERT (:M)")
            with pytest.raises(RuntimeError, match="read-only"):
                db.checkpoint()
            with pytest.raises(RuntimeError, match="already open"):
                korvane.KorvaneDB(str(tmp_path))  # no writer while readers read
    finally:
        other.kill()
        other.wait()
    assert {p: p.read_bytes() for p in tmp_path.rglob("*") if p.is_file()} == before


def test_read_only_open_of_a_missing_directory_creates_nothing(tmp_path):
    with pytest.raises(FileNotFoundError):
        korvane.KorvaneDB.open(str(tmp_path / "absent"), read_only=True)
    with pytest.raises(RuntimeError, match="No such file or directory"):
        korvane.KorvaneDB(str(tmp_path / "absent"), read_only=True)
    assert not (tmp_path / "absent").exists()


def test_a_damaged_snapshot_without_its_predecessor_fails_clearly(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        db.create_node(["N"], {"x": 1})
    (snapshot,) = tmp_path.glob("snapshot_*.kvs")
    data = bytearray(snapshot.read_bytes())
    data[len(data) // 2] ^= 0x01
    snapshot.write_bytes(bytes(data))
    with pytest.raises(RuntimeError, match=f'snapshot "{snapshot}" is damaged at offset'):
        korvane.KorvaneDB(str(tmp_path))
    assert snapshot.read_bytes() == bytes(data)  # reported, not removed


def test_a_backup_copy_of_a_log_file_is_not_replayed(tmp_path):
    subprocess.run([sys.executable, "-c", textwrap.dedent("""
        import os, sys, korvane
        db = korvane.KorvaneDB(sys.argv[1])
        a, b = db.create_node(["N"]).id, db.create_node(["N"]).id
        db.create_edge(a, b, "R")
        os._exit(0)
        """), str(tmp_path)], check=True, env=dict(os.environ))
    log = tmp_path / "wal" / "wal_00000000.log"
    (tmp_path / "wal" / "wal_00000000.backup.log").write_bytes(log.read_bytes())
    (tmp_path / "wal" / "wal_00000001.log.bak").write_bytes(log.read_bytes())
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert (db.node_count, db.edge_count) == (2, 1)
        assert len(db.execute("MATCH (a)-[r]->(b) RETURN r").to_list()) == 1


def reseal(data):
    """Rewrites every block checksum of a snapshot, so that damage passes them and only the
    loader's own checks stand between the forged content and the store."""
    data = bytearray(data)
    pos = 12
    while pos + 9 <= len(data):
        length = int.from_bytes(data[pos + 1:pos + 5], "little")
        if length > len(data) - pos - 9:
            break
        crc = zlib.crc32(bytes(data[pos:pos + 5 + length]))
        data[pos + 5 + length:pos + 9 + length] = crc.to_bytes(4, "little")
        pos += 9 + length
    return bytes(data)


def open_inconsistent_snapshot(path):
    """A database whose snapshot passes its checksums but fails to load behind the opening."""
    with korvane.KorvaneDB(str(path)) as db:
        ids = [db.create_node(["N"], {"x": i}).id for i in range(20)]
        for a, b in zip(ids, ids[1:]):
            db.create_edge(a, b, "R", {"w": 1.0})
        db.checkpoint()
    for log in (path / "wal").glob("wal_*.log"):
        log.unlink()
    (snapshot,) = path.glob("snapshot_*.kvs")
    clean = snapshot.read_bytes()
    rng = random.Random(5)
    for _ in range(500):
        forged = bytearray(clean)
        for _ in range(rng.randint(1, 3)):
            forged[rng.randrange(12, len(forged))] = rng.randrange(256)
        snapshot.write_bytes(reseal(forged))
        try:
            db = korvane.KorvaneDB(str(path))
        except korvane.StorageError:
            continue
        try:
            db.execute("MATCH (n) RETURN count(n)")
        except korvane.StorageError:
            return db
        db.close()
    pytest.fail("no forged snapshot opened and then failed to load")


@pytest.mark.parametrize("call", [
    lambda db: db.algorithms.connected_components(),
    lambda db: db.algorithms.pagerank(),
    lambda db: db.as_networkx().connected_components(),
    lambda db: db.as_networkx().to_networkx(),
], ids=["components", "pagerank", "adapter", "export"])
def test_reads_after_a_failed_snapshot_load_raise_rather_than_see_an_empty_graph(tmp_path, call):
    db = open_inconsistent_snapshot(tmp_path)
    try:
        with pytest.raises(korvane.StorageError):
            call(db)
    finally:
        db.close()
