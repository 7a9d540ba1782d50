"""Crash trials: a child process writes to a database directory and is killed at a random point
(while recovering, during direct writes, transactions or queries); a second child reads what
reopening gives, and the parent checks it against everything the writers were told.

The writer reports each acknowledged change on stdout as one JSON line before doing the next,
so after the kill the parent knows every change a caller was given. Checks after each reopen:
- transactions: every acknowledged one is there whole; none is there in part;
- direct changes (acknowledged means handed to the operating system): every acknowledged one
  survives a process kill;
- identifiers: an id a caller was given never names another entity.

    python tests/python/crash_trials.py --trials 2000
"""

import argparse
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import textwrap
import time

WRITER = textwrap.dedent(
    """
    import json, random, sys
    import korvane

    path, seed, round_ = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    db = korvane.KorvaneDB(path)
    def ack(**fields):
        sys.stdout.write(json.dumps(fields) + "\\n")
        sys.stdout.flush()
    ack(kind="opened")
    nodes = []  # ids created in this session and not deleted
    seq = 0
    while True:
        seq += 1
        tag = f"{round_}.{seq}"
        roll = rng.random()
        if roll < 0.35 or len(nodes) < 2:
            node = db.create_node(["D"], {"tag": tag})
            nodes.append(node.id)
            ack(kind="node", id=node.id, tag=tag)
        elif roll < 0.55:
            a, b = rng.choice(nodes), rng.choice(nodes)
            edge = db.create_edge(a, b, "E", {"tag": tag})
            ack(kind="edge", id=edge.id, tag=tag, source=a, target=b)
        elif roll < 0.6:
            victim = nodes.pop(rng.randrange(len(nodes)))
            # Said before the call: a kill between its return and the acknowledgement
            # leaves the node rightly gone though no deletion was acknowledged.
            ack(kind="deleting", id=victim)
            db.delete_node(victim)
            ack(kind="delete", id=victim)
        elif roll < 0.9:
            size = rng.randint(1, 4)
            tx = db.begin_transaction()
            ids = []
            for i in range(size):
                rows = tx.execute(
                    "INSERT (n:X {tx: $tx, i: $i, size: $size})",
                    {"tx": tag, "i": i, "size": size}).to_list()
                ids.append(rows[0]["n"])
            tx.commit()
            ack(kind="tx", tag=tag, size=size, ids=ids)
        else:
            db.execute("MATCH (n:X) WHERE n.size > 2 RETURN count(n) AS c").to_list()
    """
)

READER = textwrap.dedent(
    """
    import json, sys
    import korvane

    with korvane.KorvaneDB(sys.argv[1]) as db:
        nodes = {}
        for row in db.execute("MATCH (n) RETURN n").to_list():
            node = db.get_node(row["n"])
            nodes[node.id] = node.properties()
        edges = {}
        for row in db.execute("MATCH ()-[r]->() RETURN r").to_list():
            edge = db.get_edge(row["r"])
            edges[edge.id] = [edge.source_id, edge.target_id, edge.properties()]
    print(json.dumps({"nodes": nodes, "edges": edges}))
    """
)


class History:
    """Everything writers were told, over every round on one directory."""

    def __init__(self):
        self.node_tags = {}  # id -> tag of the node a caller was given
        self.edge_tags = {}
        self.deleted = set()  # node ids whose deletion was acknowledged
        self.deleting = set()  # node ids a writer set out to delete; gone or not is fine
        self.transactions = {}  # tag -> size

    def record(self, ack):
        kind = ack["kind"]
        if kind == "node":
            self.node_tags[ack["id"]] = ack["tag"]
        elif kind == "edge":
            self.edge_tags[ack["id"]] = ack["tag"]
        elif kind == "deleting":
            self.deleting.add(ack["id"])
        elif kind == "delete":
            self.deleted.add(ack["id"])
        elif kind == "tx":
            self.transactions[ack["tag"]] = ack["size"]
            for i in ack["ids"]:
                self.node_tags[i] = ack["tag"]


def node_tag(props):
    return props.get("tag", props.get("tx"))


def check(history, state):
    """Violations by kind: 'partial', 'lost transaction', 'lost change', 'reused id'."""
    nodes = {int(i): props for i, props in state["nodes"].items()}
    edges = {int(i): value for i, value in state["edges"].items()}
    found = {}
    violations = []
    for props in nodes.values():
        if "tx" in props:
            found.setdefault(props["tx"], set()).add(props["i"])
    for tag, members in found.items():
        size = next(p["size"] for p in nodes.values() if p.get("tx") == tag)
        if members != set(range(size)):
            violations.append(("partial", f"transaction {tag}: {sorted(members)} of {size}"))
    for tag in history.transactions:
        if tag not in found:
            violations.append(("lost transaction", f"transaction {tag}"))
    for i, tag in history.node_tags.items():
        if i in nodes and node_tag(nodes[i]) != tag:
            violations.append(("reused id", f"node {i} was {tag}, now {nodes[i]}"))
        elif (i not in nodes and i not in history.deleted | history.deleting
              and tag not in history.transactions):
            violations.append(("lost change", f"node {i} ({tag}) is missing"))
    for i in history.deleted & nodes.keys():
        if node_tag(nodes[i]) == history.node_tags.get(i):
            violations.append(("lost change", f"deleted node {i} is back"))
    for i, tag in history.edge_tags.items():
        if i in edges and edges[i][2].get("tag") != tag:
            violations.append(("reused id", f"edge {i} was {tag}, now {edges[i]}"))
    return violations


def read_state(path, timeout):
    reader = subprocess.run([sys.executable, "-c", READER, path], capture_output=True,
                            text=True, timeout=timeout)
    if reader.returncode != 0:
        raise AssertionError(f"reopening failed (exit {reader.returncode}): "
                             f"{reader.stderr[-1500:]}")
    return json.loads(reader.stdout)


def run_writer(path, seed, round_, kill_after, after_opening):
    """Starts a writer and kills it `kill_after` seconds after its start or, with
    `after_opening`, after it has opened the database; returns its acknowledgements."""
    writer = subprocess.Popen([sys.executable, "-c", WRITER, path, str(seed), str(round_)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    first = writer.stdout.readline() if after_opening else ""
    time.sleep(kill_after)
    writer.send_signal(signal.SIGKILL)
    output, stderr = writer.communicate()
    output = first + output
    if writer.returncode != -signal.SIGKILL:
        raise AssertionError(f"writer ended by itself (exit {writer.returncode}): "
                             f"{stderr[-1500:]}")
    acks = []
    for line in output.splitlines():
        try:
            acks.append(json.loads(line))
        except ValueError:
            break  # the kill cut the last line
    return acks


def trials(count, seed, rounds_per_directory=5, timeout=120):
    """Runs `count` kills; returns (violations, statistics)."""
    rng = random.Random(seed)
    violations, seen = [], set()
    stats = {"trials": 0, "acknowledged": 0, "killed before opening": 0}
    while stats["trials"] < count:
        with tempfile.TemporaryDirectory(prefix="korvane-crash-") as directory:
            history = History()
            for round_ in range(rounds_per_directory):
                if stats["trials"] >= count:
                    break
                # A quarter of the kills land in startup and recovery, the rest in the writes.
                after_opening = rng.random() < 0.75
                kill_after = rng.uniform(0.0, 0.5)
                acks = run_writer(directory, rng.randrange(2**32), round_, kill_after,
                                  after_opening)
                stats["trials"] += 1
                stats["acknowledged"] += len(acks)
                if not acks:
                    stats["killed before opening"] += 1
                for ack in acks:
                    history.record(ack)
                state = read_state(directory, timeout)
                for kind, text in check(history, state):
                    if (kind, text) not in seen:  # a lost change stays lost in later trials
                        seen.add((kind, text))
                        violations.append((kind, f"trial {stats['trials']}: {text}"))
    return violations, stats


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trials", type=int, default=200)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    began = time.monotonic()
    violations, stats = trials(args.trials, args.seed)
    by_kind = {}
    for kind, text in violations:
        by_kind.setdefault(kind, []).append(text)
    for kind, texts in sorted(by_kind.items()):
        print(f"{kind}: {len(texts)}, e.g. {texts[:3]}")
    print(f"crash trials: seed {args.seed}, {stats}, {len(violations)} violations, "
          f"{time.monotonic() - began:.0f} s")
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main())
