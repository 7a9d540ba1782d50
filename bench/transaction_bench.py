"""Write throughput against Kùzu, in one run: autocommit INSERT statements and small
transactions (two INSERTs and a commit), in memory and on a directory.
"""

import shutil
import sys
import tempfile
import time

import kuzu

import korvane

SCALE = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
STATEMENTS = int(5_000 * SCALE)
TRANSACTIONS = int(1_000 * SCALE)


def korvane_autocommit(db):
    start = time.perf_counter()
    for i in range(STATEMENTS):
        db.execute("INSERT (:P {x: $x})", {"x": i})
    return STATEMENTS / (time.perf_counter() - start)


def korvane_transactions(db):
    start = time.perf_counter()
    for i in range(TRANSACTIONS):
        tx = db.begin_transaction()
        tx.execute("INSERT (:P {x: $x})", {"x": i})
        tx.execute("INSERT (:P {x: $x})", {"x": -i})
        tx.commit()
    return TRANSACTIONS / (time.perf_counter() - start)


def kuzu_connection(path):
    conn = kuzu.Connection(kuzu.Database(path) if path else kuzu.Database())
    conn.execute("CREATE NODE TABLE P(id SERIAL, x INT64, PRIMARY KEY (id))")
    return conn


def kuzu_autocommit(conn):
    start = time.perf_counter()
    for i in range(STATEMENTS):
        conn.execute("CREATE (:P {x: $x})", {"x": i})
    return STATEMENTS / (time.perf_counter() - start)


def kuzu_transactions(conn):
    start = time.perf_counter()
    for i in range(TRANSACTIONS):
        conn.execute("BEGIN TRANSACTION")
        conn.execute("CREATE (:P {x: $x})", {"x": i})
        conn.execute("CREATE (:P {x: $x})", {"x": -i})
        conn.execute("COMMIT")
    return TRANSACTIONS / (time.perf_counter() - start)


def main():
    workdir = tempfile.mkdtemp()
    try:
        print(f"{'workload':34}{'korvane/s':>12}{'kuzu/s':>12}{'ratio':>8}")
        for where in ("memory", "directory"):
            path = f"{workdir}/{where}" if where == "directory" else None
            ours = korvane.KorvaneDB(path + "-korvane" if path else None)
            theirs = kuzu_connection(path + "-kuzu" if path else None)
            for name, mine, peer in (("autocommit INSERT", korvane_autocommit, kuzu_autocommit),
                                     ("2-INSERT transaction", korvane_transactions,
                                      kuzu_transactions)):
                k, z = mine(ours), peer(theirs)
                print(f"{name + ' (' + where + ')':34}{k:12.0f}{z:12.0f}{k / z:8.2f}")
            ours.close()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
