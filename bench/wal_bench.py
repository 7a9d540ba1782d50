"""Cost of the write-ahead log: ingestion on a directory against in memory, and reopening.

1. Direct-API ingestion, the workload of ingest_bench.py (1,000,000 nodes with two properties,
   then 1,000,000 edges with one property), once in memory and once on a directory, in the same
   run. Goal: the directory run takes at most 1.3 times as long. The directory run includes the
   automatic checkpoints that the growing log starts (at 64 MiB).
2. Reopening a directory whose log holds 1,000,000 records (node and edge creations with their
   property records and commit markers), written by a process that ended without closing, so
   no checkpoint replaced the log. Goal: under 2 seconds; records per second reported.

Optional argv[1]: scale factor for every count (0.1 for a quick run). The directories go under
$KORVANE_BENCH_DIR or the system's temporary directory and are removed afterwards.
"""

import gc
import os
import random
import shutil
import struct
import sys
import tempfile
import time

import korvane

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
NODES = int(1_000_000 * SCALE)
EDGES = int(1_000_000 * SCALE)
REPLAY_RECORDS = int(1_000_000 * SCALE)
INGEST_ROUNDS = 2  # alternating memory and directory runs; the best of each is compared
REOPEN_ROUNDS = 3
INGEST_GOAL = 1.3
REOPEN_GOAL_SECONDS = 2.0


def edge_list(node_count, edge_count):
    rng = random.Random(7)
    return [(rng.randrange(node_count), rng.randrange(node_count)) for _ in range(edge_count)]


def ingest(db, node_count, pairs):
    """(wall, CPU) seconds to create the nodes, then the edges, each call one commit unit.
    CPU time leaves out waiting for the disk, so the two together show where the log's cost is."""
    wall, cpu = time.perf_counter(), time.process_time()
    for i in range(node_count):
        db.create_node(["Person"], {"age": i % 90, "name": "p"})
    for i, (a, b) in enumerate(pairs):
        db.create_edge(a, b, "KNOWS", {"w": i})
    return time.perf_counter() - wall, time.process_time() - cpu


def timed_ingest(path, pairs):
    """(wall, CPU, close) seconds for a database at `path` (None: in memory)."""
    if path:
        shutil.rmtree(path, ignore_errors=True)
    gc.collect()
    db = korvane.KorvaneDB(path)
    wall, cpu = ingest(db, NODES, pairs)
    start = time.perf_counter()
    db.close()
    return wall, cpu, time.perf_counter() - start


def count_log_records(wal_dir):
    """Whole frames in the log files: a frame is a 4-byte length, the payload, a 4-byte CRC.
    A file may start with the 20-byte log header ("KVWL", version, sequence, CRC)."""
    total = 0
    for name in sorted(os.listdir(wal_dir)):
        if not name.endswith(".log"):
            continue
        with open(os.path.join(wal_dir, name), "rb") as f:
            data = f.read()
        offset = 20 if data.startswith(b"KVWL") else 0
        while offset + 4 <= len(data):
            (length,) = struct.unpack_from("<I", data, offset)
            if length == 0:
                break  # zero bytes: space the writer reserved
            offset += 8 + length
            if offset <= len(data):
                total += 1
    return total


def build_replay_directory(path, target_records):
    """A log of about `target_records` records: half from node units, half from edge units.

    A node unit is CreateNode, two SetNodeProperty and TxCommit (4 records); an edge unit is
    CreateEdge, SetEdgeProperty and TxCommit (3 records); closing adds TxCommit and Checkpoint.
    """
    nodes = max(target_records // 8, 1)
    edges = max((target_records - 4 * nodes - 2) // 3, 0)
    pid = os.fork()
    if pid == 0:
        # Never closed, and below the checkpoint threshold: the log keeps every record.
        db = korvane.KorvaneDB(path, checkpoint_threshold=1 << 40)
        ingest(db, nodes, edge_list(nodes, edges))
        os._exit(0)
    os.waitpid(pid, 0)
    return nodes, edges


def time_reopen(path):
    gc.collect()
    start = time.perf_counter()
    # Read-only: a writable close would checkpoint, and later rounds would read the snapshot.
    db = korvane.KorvaneDB.open(path, read_only=True)
    seconds = time.perf_counter() - start
    counts = (db.node_count, db.edge_count)
    db.close()
    return seconds, counts


def verdict(met):
    return "met" if met else "MISSED"


def main():
    root = tempfile.mkdtemp(prefix="korvane_wal_bench_", dir=os.environ.get("KORVANE_BENCH_DIR"))
    try:
        pairs = edge_list(NODES, EDGES)
        ingest_dir = os.path.join(root, "ingest")
        memory_runs, directory_runs = [], []
        for _ in range(INGEST_ROUNDS):
            memory_runs.append(timed_ingest(None, pairs))
            directory_runs.append(timed_ingest(ingest_dir, pairs))
        ingest_records = count_log_records(os.path.join(ingest_dir, "wal"))
        shutil.rmtree(ingest_dir)
        memory, directory = min(memory_runs), min(directory_runs)
        ratio = directory[0] / memory[0]
        units = NODES + EDGES
        print(f"ingest {NODES} nodes (2 properties), {EDGES} edges (1 property), one unit per call,"
              f" best of {INGEST_ROUNDS} alternating rounds")
        for name, (wall, cpu, _), runs in (("in memory", memory, memory_runs),
                                           ("on directory", directory, directory_runs)):
            print(f"  {name:13} {wall:8.2f} s wall {wall / units * 1e6:7.2f} us/call"
                  f"  {cpu:8.2f} s CPU  (rounds: {', '.join(f'{r[0]:.2f}' for r in runs)})")
        print(f"  log           {ingest_records} records, close {directory[2] * 1e3:.1f} ms")
        print(f"  ratio         {ratio:8.2f} wall {directory[1] / memory[1]:13.2f} CPU"
              f"    goal <= {INGEST_GOAL} (wall): {verdict(ratio <= INGEST_GOAL)}")
        # The first memory round runs before the process ever had a second thread, so the C
        # library takes its single-threaded shortcuts (no atomic mutexes, no arena locks in
        # malloc); a directory database always has its sync thread, and every later round, the
        # memory ones included, runs without the shortcuts. Shown apart, not part of the goal.
        later = min(memory_runs[1:]) if len(memory_runs) > 1 else None
        if later:
            print(f"  vs memory rounds after a thread existed ({later[0]:.2f} s wall, "
                  f"{later[1]:.2f} s CPU): {directory[0] / later[0]:.2f} wall "
                  f"{directory[1] / later[1]:.2f} CPU")

        replay_dir = os.path.join(root, "replay")
        nodes, edges = build_replay_directory(replay_dir, REPLAY_RECORDS)
        records = count_log_records(os.path.join(replay_dir, "wal"))
        rounds = [time_reopen(replay_dir) for _ in range(REOPEN_ROUNDS)]
        best = min(seconds for seconds, _ in rounds)
        assert rounds[0][1] == (nodes, edges), "reopen did not restore the graph"
        print(f"reopen of a log of {records} records ({nodes} nodes, {edges} edges),"
              f" best of {REOPEN_ROUNDS}")
        print(f"  time          {best:8.3f} s  goal < {REOPEN_GOAL_SECONDS} s:"
              f" {verdict(best < REOPEN_GOAL_SECONDS)}"
              f"  (rounds: {', '.join(f'{s:.3f}' for s, _ in rounds)})")
        print(f"  replay rate   {records / best:12,.0f} records/s")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
