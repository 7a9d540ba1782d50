"""A database in a directory: reopening, crashes, damaged log files and the closed state."""

import datetime
import logging
import os
import shutil
import signal
import struct
import subprocess
import sys
import textwrap
import time
import zlib

import pytest

import korvane

LOG_FILE = os.path.join("wal", "wal_00000000.log")
CHECKPOINT = os.path.join("wal", "checkpoint.meta")

# One value of every kind the engine stores, as Python gives them.
EVERY_VALUE_KIND = {
    "null": None,
    "true": True,
    "false": False,
    "int": -(2**63),
    "big": 2**62 + 7,
    "float": -2.5e-300,
    "infinity": float("inf"),
    "text": "Grüße, 世界 🌍",
    "empty": "",
    "bytes": b"\x00\xff\x80binary",
    "when": datetime.datetime(2024, 2, 29, 12, 30, 15, tzinfo=datetime.timezone.utc),
    "list": [1, "two", [3.5, None], {"k": b"v"}],
    "map": {"b": 1, "a": {"nested": [True, False]}},
}


def snapshot(db, node_ids, edge_ids):
    """Everything readable about the given identifiers (None for an absent entity)."""
    nodes = {}
    for i in node_ids:
        node = db.get_node(i)
        nodes[i] = node and (sorted(node.labels), node.properties())
    edges = {}
    for i in edge_ids:
        edge = db.get_edge(i)
        edges[i] = edge and (edge.source_id, edge.target_id, edge.edge_type, edge.properties())
    return nodes, edges


def full_snapshot(db, limit=1000):
    return snapshot(db, range(limit), range(limit))


def stats_tuple(db):
    stats = db.stats()
    return stats.node_count, stats.edge_count, stats.label_count, stats.property_count


def frames(path):
    """(offset, payload) of every whole frame of a log file (zero bytes after the frames are
    space the writer reserved)."""
    data = open(path, "rb").read()
    result, offset = [], HEADER_SIZE if data.startswith(b"KVWL") else 0
    while offset + 4 <= len(data):
        (length,) = struct.unpack_from("<I", data, offset)
        if length == 0 or offset + 8 + length > len(data):
            break
        result.append((offset, data[offset + 4 : offset + 4 + length]))
        offset += 8 + length
    return result


# A log file the writer makes starts with a header ("KVWL", version, sequence, CRC), and each
# frame's CRC is seeded with the four bytes before the frame. Hand-made files without the
# header (the format before it) hold unseeded frames.
HEADER_SIZE = 20


def frame(payload, seed=0):
    return struct.pack("<I", len(payload)) + payload + \
        struct.pack("<I", zlib.crc32(payload, seed))


def create_node_payload(node_id, label):
    """A CreateNode record (tag 0) for an identifier below 251 and one short label."""
    encoded = label.encode()
    return bytes([0, node_id, 1, len(encoded)]) + encoded


def create_node_frame(node_id, label):
    return frame(create_node_payload(node_id, label))


def append_frames(path, *payloads):
    """Appends frames to a log file the writer made, chained as the writer chains them."""
    data = open(path, "rb").read()
    with open(path, "ab") as log:
        for payload in payloads:
            (seed,) = struct.unpack_from("<I", data, len(data) - 4)
            framed = frame(payload, seed)
            log.write(framed)
            data += framed


def build_people(path, count=5):
    """`count` nodes, each its own commit unit, chained by edges; closed cleanly."""
    with korvane.KorvaneDB(str(path)) as db:
        ids = [db.create_node(["Person"], {"n": i}).id for i in range(count)]
        for a, b in zip(ids, ids[1:]):
            db.create_edge(a, b, "NEXT", {"w": a})
    return ids


LOGGED_PEOPLE = textwrap.dedent(
    """
    import os
    import sys
    import korvane

    db = korvane.KorvaneDB(sys.argv[1])
    count = int(sys.argv[2])
    ids = [db.create_node(["Person"], {"n": i}).id for i in range(count)]
    for a, b in zip(ids, ids[1:]):
        db.create_edge(a, b, "NEXT", {"w": a})
    os._exit(0)  # no close, so no checkpoint: everything stays in wal_00000000.log
    """
)


def log_people(path, count=5):
    """As build_people, but the changes stay in the first log file (the writer never closes)."""
    subprocess.run([sys.executable, "-c", LOGGED_PEOPLE, str(path), str(count)], check=True,
                   env=dict(os.environ))
    return list(range(count))


def newest_log(path):
    return max((path / "wal").glob("wal_*.log"))


def corruption_warnings(caplog):
    return [
        r.getMessage()
        for r in caplog.records
        if r.name == "korvane" and r.levelno == logging.WARNING
        and r.getMessage().startswith("WAL corruption detected in ")
    ]


# --- Reopening ------------------------------------------------------------------------------


@pytest.mark.parametrize("reopen", [korvane.KorvaneDB, korvane.KorvaneDB.open],
                         ids=["constructor", "open"])
def test_reopen_restores_every_entity_with_same_identifiers(tmp_path, reopen):
    db = korvane.KorvaneDB(str(tmp_path))
    kinds = db.create_node(["Kinds", "Every"], EVERY_VALUE_KIND).id
    bare = db.create_node([]).id
    empty_props = db.create_node(["Empty"], {}).id
    one = db.create_node(["Person"], {"name": "Ann"}).id
    db.set_node_property(one, "name", "Anna")  # overwritten after creation
    db.set_node_property(bare, "late", [1, 2])
    loop = db.create_edge(one, one, "SELF", {"w": 0.5}).id
    typed = db.create_edge(kinds, one, "HAS", EVERY_VALUE_KIND).id
    plain = db.create_edge(bare, empty_props, "PLAIN").id
    db.set_edge_property(plain, "since", "2024-01-01")
    node_ids = [kinds, bare, empty_props, one]
    edge_ids = [loop, typed, plain]
    before = full_snapshot(db)
    before_stats = stats_tuple(db)
    db.close()

    db = reopen(str(tmp_path))
    assert full_snapshot(db) == before
    assert stats_tuple(db) == before_stats
    assert db.get_node(kinds)["when"] == datetime.datetime(2024, 2, 29, 12, 30, 15)
    new_node = db.create_node(["New"]).id
    new_edge = db.create_edge(new_node, one, "NEW").id
    assert new_node > max(node_ids)
    assert new_edge > max(edge_ids)
    after_additions = full_snapshot(db)
    db.close()

    # A second reopen replays the first session and the second one.
    with reopen(str(tmp_path)) as db:
        assert full_snapshot(db) == after_additions


def test_identifiers_continue_above_deleted_largest(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        ids = [db.create_node(["N"]).id for _ in range(4)]
        edge = db.create_edge(ids[0], ids[3], "T").id
        db.delete_node(ids[3])
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.get_node(ids[3]) is None
        assert db.create_node(["N"]).id > ids[3]
        assert db.create_edge(ids[0], ids[1], "T").id > edge


def test_deletions_and_removals_survive_reopen(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        a, b, c = (db.create_node(["N"], {"x": 1, "y": 2}).id for _ in range(3))
        ab = db.create_edge(a, b, "T").id
        bc = db.create_edge(b, c, "T").id
        bb = db.create_edge(b, b, "T").id
        ca = db.create_edge(c, a, "T", {"w": 1, "v": 2}).id
        ac = db.create_edge(a, c, "T").id
        assert db.delete_node(b)
        assert db.delete_edge(ac)
        assert db.remove_node_property(a, "x")
        assert db.remove_edge_property(ca, "w")
        expected = snapshot(db, [a, b, c], [ab, bc, bb, ca, ac])
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert snapshot(db, [a, b, c], [ab, bc, bb, ca, ac]) == expected
        assert expected[0][b] is None
        assert [expected[1][e] for e in (ab, bc, bb, ac)] == [None] * 4
        assert db.get_node(a).properties() == {"y": 2}
        assert db.get_edge(ca).properties() == {"v": 2}
        assert (db.node_count, db.edge_count) == (2, 1)


def test_reopen_reports_checkpoint(tmp_path, caplog):
    build_people(tmp_path)
    caplog.set_level(logging.INFO, logger="korvane")
    with korvane.KorvaneDB(str(tmp_path)):
        pass
    messages = [r.getMessage() for r in caplog.records if r.name == "korvane"]
    assert any(m.startswith("Recovering from checkpoint at epoch EpochId(") for m in messages)
    assert corruption_warnings(caplog) == []


def test_new_directory_layout(tmp_path):
    path = tmp_path / "a" / "b"
    with korvane.KorvaneDB(str(path)) as db:
        db.create_node(["N"])
        assert (path / LOG_FILE).is_file()
    # Closing wrote a snapshot of the graph and dropped the log file it covers.
    assert (path / "snapshot_00000000.kvs").is_file()
    assert not (path / LOG_FILE).exists()
    assert (path / "wal" / "wal_00000001.log").is_file()
    assert (path / CHECKPOINT).is_file()
    assert not (path / "spill").exists()


# --- Crashes --------------------------------------------------------------------------------

CHILD_WRITER = textwrap.dedent(
    """
    import sys
    import korvane

    db = korvane.KorvaneDB(sys.argv[1])
    previous = db.create_node(["Walker"], {"a": 0, "b": 0, "c": 0}).id
    i = 0
    while True:
        i += 1
        node = db.create_node(["Walker"], {"a": i, "b": i, "c": i}).id
        db.create_edge(previous, node, "STEP", {"i": i})
        if i % 7 == 0:
            db.delete_node(previous)  # also deletes its edges
        db.set_node_property(node, "d", i)
        previous = node
        if i == 3000:
            print("ready", flush=True)
    """
)


def run_and_kill(path, seconds_after_ready):
    child = subprocess.Popen([sys.executable, "-c", CHILD_WRITER, str(path)],
                             stdout=subprocess.PIPE, env=dict(os.environ))
    try:
        assert child.stdout.readline() == b"ready\n"
        time.sleep(seconds_after_ready)  # lets the kill land somewhere else in the stream
        child.send_signal(signal.SIGKILL)
    finally:
        child.wait()
    assert child.returncode == -signal.SIGKILL


def check_walker_invariants(nodes, edges):
    alive = {i for i, node in nodes.items() if node is not None}
    for i in alive:
        labels, props = nodes[i]
        if labels == ["Walker"]:
            # Created with a, b, c in one call: all three or the node is absent.
            assert {"a", "b", "c"} <= props.keys()
            assert props["a"] == props["b"] == props["c"]
    for edge in edges.values():
        if edge is not None:
            source, target, _, _ = edge
            assert source in alive and target in alive


@pytest.mark.parametrize("seconds_after_ready", [0, 0.05])
def test_sigkill_leaves_openable_consistent_directory(tmp_path, caplog, seconds_after_ready):
    baseline = build_people(tmp_path)
    with korvane.KorvaneDB(str(tmp_path)) as db:
        committed = snapshot(db, baseline, range(len(baseline) - 1))

    run_and_kill(tmp_path, seconds_after_ready)

    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert snapshot(db, baseline, range(len(baseline) - 1)) == committed
        # New identifiers lie above every restored one, so they bound the scan.
        extra = db.create_node(["After"], {"z": 1}).id
        extra_edge = db.create_edge(extra, extra, "AFTER").id
        node_ids, edge_ids = range(extra + 1), range(extra_edge + 1)
        recovered = snapshot(db, node_ids, edge_ids)
        check_walker_invariants(*recovered)
        assert any(n and n[0] == ["Walker"] for n in recovered[0].values())

    # The crash's unfinished tail stays unconfirmed by what was appended after it, and the
    # damaged tail was cut back, so this opening reads the log without complaint.
    caplog.clear()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert snapshot(db, node_ids, edge_ids) == recovered
    assert corruption_warnings(caplog) == []


def test_log_cut_anywhere_restores_whole_units(tmp_path, caplog):
    """A crash may leave any prefix of the log: recovery yields the state after the units
    whose TxCommit lies inside it, never a part of the next one."""
    source = tmp_path / "source"
    node_ids, edge_ids = range(3), range(3)
    calls = [
        lambda db: db.create_node(["A"], {"x": 1, "y": 2, "z": 3}),
        lambda db: db.create_node(["B"], {"x": 4}),
        lambda db: db.create_edge(0, 1, "AB", {"w": 1, "v": 2}),
        lambda db: db.create_edge(1, 0, "BA"),
        lambda db: db.set_edge_property(1, "late", True),
        lambda db: db.delete_node(0),  # one unit: both edges, then the node
    ]
    db = korvane.KorvaneDB()
    states = [snapshot(db, node_ids, edge_ids)]
    for call in calls:
        call(db)
        states.append(snapshot(db, node_ids, edge_ids))
    subprocess.run([sys.executable, "-c", textwrap.dedent("""
        import os, sys, korvane
        db = korvane.KorvaneDB(sys.argv[1])
        db.create_node(["A"], {"x": 1, "y": 2, "z": 3})
        db.create_node(["B"], {"x": 4})
        db.create_edge(0, 1, "AB", {"w": 1, "v": 2})
        db.create_edge(1, 0, "BA")
        db.set_edge_property(1, "late", True)
        db.delete_node(0)
        os._exit(0)
        """), str(source)], check=True, env=dict(os.environ))
    frame_ends = [offset + 8 + len(payload) for offset, payload in frames(source / LOG_FILE)]
    data = (source / LOG_FILE).read_bytes()[:frame_ends[-1]]
    commit_ends = [offset + 8 + len(payload) for offset, payload in frames(source / LOG_FILE)
                   if payload[0] == 6]

    # Every frame boundary, stray bytes after it, and cuts inside the next frame.
    cuts = sorted({start + d for start in [0] + frame_ends for d in (0, 2, 5)})
    for cut in (c for c in cuts if c <= len(data)):
        copy = tmp_path / f"cut{cut}"
        shutil.copytree(source / "wal", copy / "wal")
        (copy / CHECKPOINT).unlink(missing_ok=True)
        (copy / LOG_FILE).write_bytes(data[:cut])
        caplog.clear()
        with korvane.KorvaneDB(str(copy)) as db:
            units = min(sum(end <= cut for end in commit_ends), len(calls))
            assert snapshot(db, node_ids, edge_ids) == states[units], f"cut at byte {cut}"
        last_frame_end = max([0] + [end for end in frame_ends if end <= cut])
        expected_warnings = 0 if cut - last_frame_end < 4 else 1
        assert len(corruption_warnings(caplog)) == expected_warnings, f"cut at byte {cut}"
        shutil.rmtree(copy)


def test_unconfirmed_records_are_never_confirmed_later(tmp_path, caplog):
    build_people(tmp_path, count=2)
    # A unit whose TxCommit never came.
    append_frames(newest_log(tmp_path), create_node_payload(100, "Ghost"))
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.get_node(100) is None
        kept = db.create_node(["Kept"]).id
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.get_node(100) is None
        assert db.get_node(kept).labels == ["Kept"]
        assert db.node_count == 3
    assert corruption_warnings(caplog) == []


# --- Damaged files --------------------------------------------------------------------------


def flip_payload_byte(path, frame_index):
    offset, payload = frames(path)[frame_index]
    with open(path, "r+b") as log:
        log.seek(offset + 4 + len(payload) // 2)
        byte = log.read(1)
        log.seek(-1, os.SEEK_CUR)
        log.write(bytes([byte[0] ^ 0x5A]))


def cut_mid_frame(path, frame_index):
    offset, payload = frames(path)[frame_index]
    os.truncate(path, offset + 4 + len(payload) // 2)


def frame_of_unit(path, unit):
    """Index of the first frame of the `unit`-th commit unit (TxCommit has tag 6)."""
    commits = [i for i, (_, payload) in enumerate(frames(path)) if payload[0] == 6]
    return commits[unit - 1] + 1


def test_damage_followed_by_intact_records_refuses_to_open(tmp_path, caplog):
    ids = log_people(tmp_path, count=5)
    log_path = tmp_path / LOG_FILE
    # Units: five node creations, then four edge creations; damage the third node's unit.
    flip_payload_byte(log_path, frame_of_unit(log_path, 2))
    offset = frames(log_path)[frame_of_unit(log_path, 2)][0]
    before = {p.name: p.read_bytes() for p in (tmp_path / "wal").iterdir()}

    with pytest.raises(RuntimeError, match=(
            f'^Storage error: Storage corruption: log file "{log_path}" is damaged at offset '
            f'{offset} .*intact records follow. Open with salvage')):
        korvane.KorvaneDB(str(tmp_path))
    assert {p.name: p.read_bytes() for p in (tmp_path / "wal").iterdir()} == before

    caplog.set_level(logging.WARNING, logger="korvane")
    with korvane.KorvaneDB(str(tmp_path), salvage=True) as db:
        assert [db.get_node(i) is not None for i in ids] == [True, True, False, False, False]
        assert db.edge_count == 0
        survivor = db.create_node(["After"]).id
    said = [r.getMessage() for r in caplog.records if r.getMessage().startswith("Salvage: ")]
    assert len(said) == 1 and f"offset {offset}" in said[0]
    assert (tmp_path / "wal" / "wal_00000000.log.damaged").read_bytes() == before[LOG_FILE[4:]]

    # Salvage made its prefix the snapshot: plain openings read it from now on.
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.get_node(survivor).labels == ["After"]
        assert db.node_count == 3


def test_torn_tail_keeps_units_before_it(tmp_path, caplog):
    ids = log_people(tmp_path, count=5)
    log_path = tmp_path / LOG_FILE
    cut_mid_frame(log_path, frame_of_unit(log_path, 2))

    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert [db.get_node(i) is not None for i in ids] == [True, True, False, False, False]
        survivor = db.create_node(["After"]).id
    warnings = corruption_warnings(caplog)
    assert len(warnings) == 1
    assert warnings[0].startswith(f'WAL corruption detected in "{log_path}": I/O error')

    caplog.clear()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.get_node(survivor).labels == ["After"]
        assert db.node_count == 3
    assert corruption_warnings(caplog) == []


@pytest.mark.parametrize("stray", [b"\x00", b"\x00\x00", b"\x01\x02\x03"])
def test_stray_trailing_bytes_change_nothing(tmp_path, caplog, stray):
    ids = build_people(tmp_path, count=3)
    with open(newest_log(tmp_path), "ab") as log:
        log.write(stray)
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert all(db.get_node(i) is not None for i in ids)
        added = db.create_node(["After"]).id
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.get_node(added) is not None
        assert db.node_count == 4
    assert corruption_warnings(caplog) == []


@pytest.mark.parametrize(
    "garbage",
    [
        b"\xff\xff\xff\xff" + b"x" * 16,  # length far beyond the file
        b"\xf0\xff\xff\x7f",  # a bare huge length
        bytes(range(256)) * 4,
        # Frames with valid checksums around payloads that do not decode:
        ("frame", bytes([13, 1])),  # an unknown record tag
        ("frame", bytes([4, 1, 1, ord("k"), 99])),  # an unknown value tag
        ("frame", bytes([0, 1, 1, 2, 0xC3, 0x28])),  # a label that is not UTF-8
        ("frame", bytes([0, 254])),  # an invalid number prefix
    ],
    ids=["long length", "huge length", "noise", "tag 13", "value tag", "utf-8", "prefix"],
)
def test_garbage_log_gives_warning_and_opens(tmp_path, caplog, garbage):
    ids = build_people(tmp_path, count=2)
    if isinstance(garbage, tuple):
        append_frames(newest_log(tmp_path), garbage[1])
    else:
        with open(newest_log(tmp_path), "ab") as log:
            log.write(garbage)
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert all(db.get_node(i) is not None for i in ids)
    warnings = corruption_warnings(caplog)
    assert len(warnings) == 1
    if isinstance(garbage, tuple):
        assert "checksum" not in warnings[0]


def test_later_files_never_replay_over_damage_in_an_earlier_one(tmp_path):
    log_people(tmp_path, count=2)
    with open(tmp_path / "wal" / "wal_00000001.log", "wb") as log:
        # CreateNode 50 then TxCommit 9: a unit confirmed in a later file.
        log.write(create_node_frame(50, "Later") + frame(bytes([6, 9])))
    flip_payload_byte(tmp_path / LOG_FILE, 0)
    first = frames(tmp_path / LOG_FILE)[0][0]
    with pytest.raises(RuntimeError, match=f'log file "{tmp_path / LOG_FILE}" is damaged at '
                                           f"offset {first} "):
        korvane.KorvaneDB(str(tmp_path))
    with korvane.KorvaneDB(str(tmp_path), salvage=True) as db:
        assert db.node_count == 0 and db.get_node(50) is None


@pytest.mark.parametrize(
    "content",
    [b"", b"\x00\x01", b"\xff\x00\x00\x00", None],  # None: a directory in place of the file
    ids=["empty", "short", "bad prefix", "directory"],
)
def test_damaged_checkpoint_metadata_is_rebuilt(tmp_path, content):
    ids = build_people(tmp_path, count=2)
    meta = tmp_path / CHECKPOINT
    meta.unlink()
    if content is None:
        meta.mkdir()
    else:
        meta.write_bytes(content)
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert all(db.get_node(i) is not None for i in ids)
    if content is not None:
        assert len(meta.read_bytes()) >= 4


def test_checkpoint_metadata_with_extra_bytes_opens(tmp_path):
    ids = build_people(tmp_path, count=2)
    (tmp_path / CHECKPOINT).write_bytes(bytes([0, 1, 0, 2, 7, 7, 7]))
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert all(db.get_node(i) is not None for i in ids)


def test_path_that_cannot_be_created_raises_io_error(tmp_path):
    blocker = tmp_path / "plain_file"
    blocker.write_text("not a directory")
    target = blocker / "db"
    with pytest.raises(korvane.StorageError, match=r"^I/O error: .*plain_file"):
        korvane.KorvaneDB(str(target))
    # Opening never creates: the path does not exist.
    with pytest.raises(FileNotFoundError):
        korvane.KorvaneDB.open(str(target))


@pytest.mark.parametrize("below", [("new", "x" * 300, "db"), ("new", "inner", "y" * 5000)],
                         ids=["long name in the middle", "long last name"])
def test_a_path_refused_part_way_leaves_no_directory_behind(tmp_path, below):
    with pytest.raises(korvane.StorageError, match="File name too long"):
        korvane.KorvaneDB(str(tmp_path.joinpath(*below)))
    assert list(tmp_path.iterdir()) == []


def test_open_of_a_missing_directory_creates_nothing(tmp_path):
    with pytest.raises(FileNotFoundError):
        korvane.KorvaneDB.open(str(tmp_path / "absent"))
    assert not (tmp_path / "absent").exists()


def test_log_directory_that_is_a_file_raises_io_error(tmp_path):
    (tmp_path / "wal").write_text("not a directory")
    with pytest.raises(korvane.StorageError, match=r"^I/O error"):
        korvane.KorvaneDB(str(tmp_path))


# --- Closing --------------------------------------------------------------------------------

CHANGES = [
    lambda db, n, e: db.create_node(["N"]),
    lambda db, n, e: db.create_node(["N"], {"a": 1}),
    lambda db, n, e: db.create_edge(n, n, "T"),
    lambda db, n, e: db.delete_node(n),
    lambda db, n, e: db.delete_edge(e),
    lambda db, n, e: db.set_node_property(n, "k", 1),
    lambda db, n, e: db.set_edge_property(e, "k", 1),
    lambda db, n, e: db.remove_node_property(n, "a"),
    lambda db, n, e: db.remove_edge_property(e, "w"),
]


@pytest.mark.parametrize("in_directory", [False, True], ids=["memory", "directory"])
def test_closed_database_refuses_changes(tmp_path, in_directory):
    db = korvane.KorvaneDB(str(tmp_path) if in_directory else None)
    node = db.create_node(["N"], {"a": 1}).id
    edge = db.create_edge(node, node, "T", {"w": 2}).id
    before = full_snapshot(db, 4)
    db.close()
    for change in CHANGES:
        with pytest.raises(RuntimeError, match="^Database is closed$"):
            change(db, node, edge)
    db.close()  # closing twice is harmless
    assert full_snapshot(db, 4) == before
    assert (db.node_count, db.edge_count) == (1, 1)
    if in_directory:
        with korvane.KorvaneDB(str(tmp_path)) as reopened:
            assert full_snapshot(reopened, 4) == before


def test_context_manager_closes(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        node = db.create_node(["N"]).id
    with pytest.raises(RuntimeError, match="Database is closed"):
        db.create_node(["N"])

    with pytest.raises(KeyError):
        with korvane.KorvaneDB(str(tmp_path)) as db:
            db.set_node_property(node, "k", "v")
            raise KeyError("inside")
    with pytest.raises(RuntimeError, match="Database is closed"):
        db.set_node_property(node, "k", "w")
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.get_node(node)["k"] == "v"


CHILD_TRANSACTIONS = textwrap.dedent(
    """
    import sys
    import korvane

    db = korvane.KorvaneDB(sys.argv[1])
    i = 0
    while True:
        i += 1
        tx = db.begin_transaction()
        tx.execute("INSERT (:Batch {n: $i, part: 1}), (:Batch {n: $i, part: 2})", {"i": i})
        tx.commit()
        # Committed and forced to disk: the parent may count on it from here on.
        print(i, flush=True)
    """
)


def test_committed_transactions_survive_sigkill(tmp_path):
    child = subprocess.Popen([sys.executable, "-c", CHILD_TRANSACTIONS, str(tmp_path)],
                             stdout=subprocess.PIPE, env=dict(os.environ))
    try:
        confirmed = 0
        while confirmed < 200:
            confirmed = int(child.stdout.readline())
        child.send_signal(signal.SIGKILL)
    finally:
        child.wait()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        rows = db.execute("MATCH (b:Batch) RETURN b.n, count(b) AS parts").to_list()
    parts = {row["b.n"]: row["parts"] for row in rows}
    assert all(parts.get(i) == 2 for i in range(1, confirmed + 1))
    assert set(parts.values()) == {2}  # never half a transaction


def test_query_changes_are_logged(tmp_path):
    with korvane.KorvaneDB(str(tmp_path)) as db:
        db.execute("INSERT (:Q {x: 1}), (:Q {x: 2}), (:Gone)")
        with db.begin_transaction() as tx:
            tx.execute("INSERT (:Q {x: 3})")
        rolled_back = db.begin_transaction()
        rolled_back.execute("INSERT (:Q {x: 4})")
        rolled_back.rollback()
    with korvane.KorvaneDB(str(tmp_path)) as db:
        xs = sorted(r["n.x"] for r in db.execute("MATCH (n:Q) RETURN n.x").to_list())
        assert xs == [1, 2, 3]
        db.execute("DELETE n")
    with korvane.KorvaneDB(str(tmp_path)) as db:
        assert db.node_count == 0


def test_a_directory_is_open_in_one_database_at_a_time(tmp_path):
    first = korvane.KorvaneDB(str(tmp_path))
    first.create_node(["A"])
    with pytest.raises(RuntimeError, match="^I/O error: Database directory is already open"):
        korvane.KorvaneDB.open(str(tmp_path))
    first.close()
    with korvane.KorvaneDB.open(str(tmp_path)) as second:
        assert second.node_count == 1


@pytest.mark.parametrize("node_id", [2**64 - 1, 2**40], ids=["2^64-1", "2^40"])
def test_an_absurd_identifier_is_a_storage_error_not_a_crash(tmp_path, node_id):
    (tmp_path / "wal").mkdir()
    good = create_node_frame(0, "A") + frame(bytes([6, 1]))
    absurd = frame(bytes([0, 253]) + struct.pack("<Q", node_id) + bytes([0])) + frame(bytes([6, 1]))
    (tmp_path / LOG_FILE).write_bytes(good + absurd)
    with pytest.raises(RuntimeError, match=(
            f"^Storage error: Storage corruption: node id {node_id} is beyond what this "
            f'database can hold \\(record in "{tmp_path / LOG_FILE}" at offset {len(good)}\\)$')):
        korvane.KorvaneDB(str(tmp_path))
