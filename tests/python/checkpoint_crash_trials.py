"""Kill -9 trials: a child process changes a database in a directory at random (direct changes,
transactions, explicit and automatic checkpoints) and reports each change once the call has
returned; the parent kills it at a random moment, reopens the directory and checks that every
acknowledged change is there whole, that nothing half-done is, and that no identifier a caller
was given names another entity.

Run by tests/python/test_checkpoint_crash_trials.py (a few dozen trials) and by `make crash-trials`
(`python3 tests/python/checkpoint_crash_trials.py [trials] [seed]`, thousands).
"""

import os
import random
import signal
import subprocess
import sys
import textwrap
import time

import korvane

CHILD = textwrap.dedent(
    """
    import random
    import sys
    import korvane

    rng = random.Random(int(sys.argv[2]))
    db = korvane.KorvaneDB(sys.argv[1], checkpoint_threshold=int(sys.argv[3]))
    alive = [row["i"] for row in db.execute("MATCH (n:W) RETURN id(n) AS i").to_list()]

    def say(text):
        sys.stdout.write(text + "\\n")
        sys.stdout.flush()

    step = int(sys.argv[4])  # distinct per trial, so values name the change that wrote them
    while True:
        step += 1
        kind = rng.random()
        if kind < 0.35 or len(alive) < 2:
            say(f"> node {step}")
            n = db.create_node(["W"], {"a": step, "b": step, "c": step}).id
            alive.append(n)
            say(f"ok node {n} {step}")
        elif kind < 0.55:
            s, t = rng.choice(alive), rng.choice(alive)
            say(f"> edge {s} {t}")
            e = db.create_edge(s, t, "R", {"w": step}).id
            say(f"ok edge {e} {s} {t}")
        elif kind < 0.75:
            n = rng.choice(alive)
            say(f"> set {n} {step}")
            db.set_node_property(n, "v", step)
            say(f"ok set {n} {step}")
        elif kind < 0.85:
            n = alive.pop(rng.randrange(len(alive)))
            say(f"> delete {n}")
            db.delete_node(n)
            say(f"ok delete {n}")
        elif kind < 0.97:
            say(f"> tx {step}")
            with db.begin_transaction() as tx:
                tx.execute("INSERT (:T {n: $s, part: 1}), (:T {n: $s, part: 2})", {"s": step})
            say(f"ok tx {step}")
        else:
            say("> checkpoint")
            db.checkpoint()
            say("ok checkpoint")
    """
)


class Model:
    """What the acknowledged changes say the database holds."""

    def __init__(self):
        self.nodes = {}  # id -> properties
        self.edges = {}  # id -> (source, target, w)
        self.deleted = set()
        self.tx_steps = set()
        self.given_ids = set()
        self.in_flight = None

    def apply(self, line):
        words = line.split()
        if words[0] == ">":
            self.in_flight = words[1:]
            return
        self.in_flight = None
        kind, args = words[1], [int(w) for w in words[2:]]
        if kind == "node":
            node, step = args
            assert node not in self.given_ids, f"node id {node} handed out twice"
            self.given_ids.add(node)
            self.nodes[node] = {"a": step, "b": step, "c": step}
        elif kind == "edge":
            edge, source, target = args
            self.edges[edge] = (source, target)
        elif kind == "set":
            self.nodes[args[0]]["v"] = args[1]
        elif kind == "delete":
            self.deleted.add(args[0])
            self.nodes.pop(args[0], None)
            self.edges = {e: st for e, st in self.edges.items() if args[0] not in st}
        elif kind == "tx":
            self.tx_steps.add(args[0])


def check(db, model):
    """Raises AssertionError naming the first difference."""
    flight = model.in_flight or [""]
    touched = set()
    if flight[0] in ("set", "delete"):
        touched.add(int(flight[1]))
    for node, props in model.nodes.items():
        found = db.get_node(node)
        if node in touched and flight[0] == "delete":
            continue
        assert found is not None, f"acknowledged node {node} lost"
        got = found.properties()
        if node in touched:
            got.pop("v", None)
            props = {k: v for k, v in props.items() if k != "v"}
        assert got == props, f"node {node}: {got} != {props}"
    for edge, (source, target) in model.edges.items():
        if touched & {source, target} and flight[0] == "delete":
            continue
        found = db.get_edge(edge)
        assert found is not None, f"acknowledged edge {edge} lost"
        assert (found.source_id, found.target_id) == (source, target), f"edge {edge} changed"
    walkers = db.execute("MATCH (n:W) RETURN id(n) AS i, n.a AS a, n.b AS b, n.c AS c").to_list()
    for row in walkers:
        assert row["a"] == row["b"] == row["c"], f"node {row['i']} half created"
        extra = row["i"] not in model.nodes
        assert not extra or flight[0] == "node", f"node {row['i']} was never acknowledged"
    steps = {}
    for row in db.execute("MATCH (t:T) RETURN t.n AS s, count(t) AS parts").to_list():
        steps[row["s"]] = row["parts"]
    assert set(steps.values()) <= {2}, f"half a transaction: {steps}"
    missing = model.tx_steps - set(steps)
    assert not missing, f"committed transactions lost: {sorted(missing)[:5]}"
    # A fresh identifier never names an entity a caller was given before.
    fresh = db.create_node(["Probe"]).id
    assert fresh not in model.given_ids, f"node id {fresh} handed out again"
    db.delete_node(fresh)


def run_trial(path, rng, threshold, first_step):
    """One kill; returns the child's lines."""
    seed = rng.randrange(1 << 30)
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, str(path), str(seed), str(threshold), str(first_step)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=dict(os.environ))
    try:
        time.sleep(rng.random() * rng.choice([0.05, 0.3, 0.8]))
        child.send_signal(signal.SIGKILL)
        output = child.stdout.read().decode()
    finally:
        child.wait()
    return output.splitlines()


def run_trials(path, trials, seed=1, threshold=16384):
    """Repeated trials on one directory, each reopening what the previous kill left."""
    rng = random.Random(seed)
    model = Model()
    acknowledged = 0
    for trial in range(trials):
        lines = run_trial(path, rng, threshold, trial * 10_000_000)
        for line in lines:
            if line.startswith(("> ", "ok ")):
                model.apply(line)
                acknowledged += line.startswith("ok ")
        with korvane.KorvaneDB(str(path)) as db:
            try:
                check(db, model)
            except AssertionError as failure:
                raise AssertionError(f"trial {trial} (seed {seed}): {failure}") from None
            # What the in-flight change did is now settled: take the database's word for it.
            model = settle(db, model)
    return acknowledged


def settle(db, model):
    """After a check, the in-flight change either happened or did not; read which."""
    flight = model.in_flight
    if flight:
        if flight[0] == "node":
            for row in db.execute("MATCH (n:W) RETURN id(n) AS i, n.a AS a").to_list():
                if row["i"] not in model.nodes and row["i"] not in model.deleted:
                    model.given_ids.add(row["i"])
                    model.nodes[row["i"]] = {"a": row["a"], "b": row["a"], "c": row["a"]}
        elif flight[0] == "set":
            node = int(flight[1])
            found = db.get_node(node)
            if found is not None and node in model.nodes:
                model.nodes[node] = found.properties()
        elif flight[0] == "delete":
            node = int(flight[1])
            if db.get_node(node) is None:
                model.nodes.pop(node, None)
                model.deleted.add(node)
        elif flight[0] == "edge":
            pass  # an unacknowledged edge may exist; edges are only checked when acknowledged
        elif flight[0] == "tx":
            for row in db.execute("MATCH (t:T) RETURN DISTINCT t.n AS s").to_list():
                model.tx_steps.add(row["s"])
        model.in_flight = None
    # Nodes whose deletion came with edges: drop edges of nodes that are gone.
    model.edges = {e: st for e, st in model.edges.items()
                   if db.get_edge(e) is not None or not (set(st) - set(model.nodes))}
    return model


if __name__ == "__main__":
    import shutil
    import tempfile

    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    root = tempfile.mkdtemp(prefix="korvane_crash_")
    started = time.perf_counter()
    done = 0
    try:
        # Fresh directories now and then, so that both young and long histories are killed.
        while done < trials:
            batch = min(100, trials - done)
            path = os.path.join(root, f"db{done}")
            acked = run_trials(path, batch, seed + done)
            done += batch
            print(f"{done} trials, {acked} changes acknowledged in the last batch,"
                  f" {time.perf_counter() - started:.0f} s", flush=True)
            shutil.rmtree(path)
        print(f"{done} passed, 0 failed")
    finally:
        shutil.rmtree(root, ignore_errors=True)
