"""Log-file fuzzer: damages a database's log the ways disks, crashes and people do (bit flips,
truncation, duplicated, dropped and reordered frames, split files, stray copies, forged records
with valid checksums) and reopens it in a child process.

Each case is built from (seed, number, mutation) alone; the cases take the mutations in turn. Outcomes of a reopen: "crash" (the process died),
"error" (a Python exception), or the graph it opened, compared with the state after each prefix
of the committed units.

    python tests/python/log_fuzzer.py --cases 1000
"""

import argparse
import os
import random
import resource
import shutil
import struct
import sys
import tempfile
import textwrap
import time
import zlib

from query_fuzzer import watch_child  # the deadline is per reopened directory

LOG_NAME = "wal_00000000.log"
NEXT_LOG_NAME = "wal_00000001.log"
CHECKPOINT = "checkpoint.meta"
COMMIT_TAG = 6
# A log file starts with a header ("KVWL", version, sequence, CRC); each frame's CRC is seeded
# with the four bytes before it.
HEADER_SIZE = 20
SCAN = 40  # every id the template uses lies below this

MUTATIONS = ["flip", "truncate", "garbage", "duplicate", "drop", "reorder", "split-flip",
             "stray-copy", "checkpoint", "forge", "forge-id"]


def units(db):
    """The template's commit units: yields after each one."""
    a = db.create_node(["A"], {"x": 1, "s": "text", "l": [1, 2]}).id
    yield
    b = db.create_node(["B", "C"]).id
    yield
    c = db.create_node(["A"], {"x": 3}).id
    yield
    db.create_edge(a, b, "R", {"w": 1.5})
    yield
    db.create_edge(b, c, "R")
    yield
    db.set_node_property(b, "y", "late")
    yield
    tx = db.begin_transaction()
    tx.execute("INSERT (:T {i: 1}), (:T {i: 2})")
    tx.execute("INSERT (:T {i: 3, seen: true})")
    tx.commit()
    yield
    db.remove_node_property(a, "s")
    yield
    db.execute("INSERT (:Q {k: 'v'})")
    yield
    db.delete_node(c)
    yield
    db.create_edge(a, a, "SELF")
    yield


STATE_CODE = textwrap.dedent(
    f"""
    def read_state(db):
        nodes, edges = [], []
        for i in range({SCAN}):
            node = db.get_node(i)
            if node is not None:
                nodes.append((i, sorted(node.labels), sorted(node.properties().items())))
            edge = db.get_edge(i)
            if edge is not None:
                edges.append((i, edge.source_id, edge.target_id, edge.edge_type,
                              sorted(edge.properties().items())))
        matched = db.execute("MATCH ()-[r]->() RETURN count(r) AS c").to_list()[0]["c"]
        return repr((nodes, edges, db.node_count, db.edge_count, matched))
    """
)
exec(STATE_CODE)  # the same function here and in the child

CHILD = STATE_CODE + textwrap.dedent(
    """
    import sys
    import korvane

    for number, path in enumerate(sys.argv[1:]):
        print(f"start {number}", flush=True)
        try:
            with korvane.KorvaneDB(path) as db:
                state = read_state(db)
        except Exception as error:  # an error is an answer
            print(f"error {number} {type(error).__name__}: {error!r}"[:300].replace("\\n", " "),
                  flush=True)
            continue
        print(f"state {number} {state}", flush=True)
    print("done", flush=True)
    """
)


def build_template(directory):
    """Writes the template database; returns (log bytes, state after each prefix of units)."""
    import korvane

    db = korvane.KorvaneDB(directory)
    states = [read_state(db)]  # noqa: F821 - defined by exec above
    for _ in units(db):
        states.append(read_state(db))  # noqa: F821
    # Copied before closing, since closing checkpoints and deletes the log; every unit is in
    # the file already, because a call returns only once its unit has reached it.
    shutil.copytree(directory, directory + ".open")
    db.close()
    shutil.rmtree(directory)
    os.rename(directory + ".open", directory)
    with open(os.path.join(directory, "wal", LOG_NAME), "rb") as log:
        data = log.read()
    # The writer reserves space ahead: the zero bytes after the last frame are not the log.
    return data[:frames(data)[-1][1]], states


def frames(data):
    """(start, end) of every whole frame."""
    result, offset = [], HEADER_SIZE if data.startswith(b"KVWL") else 0
    while offset + 8 <= len(data):
        (length,) = struct.unpack_from("<I", data, offset)
        if length == 0 or offset + 8 + length > len(data):
            break
        result.append((offset, offset + 8 + length))
        offset += 8 + length
    return result


def frame(payload, seed):
    return struct.pack("<I", len(payload)) + payload + struct.pack("<I", zlib.crc32(payload, seed))


def header(sequence):
    head = b"KVWL" + struct.pack("<IQ", 2, sequence)
    return head + struct.pack("<I", zlib.crc32(head))


def seed_before(data, offset):
    (seed,) = struct.unpack_from("<I", data, offset - 4)
    return seed


def rechain(data, start):
    """The frames from `start` on with checksums chained again, as a writer would make them:
    what a bug that writes a wrong record leaves."""
    data = bytearray(data)
    for begin, end in frames(bytes(data)):
        if begin >= start:
            crc = zlib.crc32(bytes(data[begin + 4:end - 4]), seed_before(data, begin))
            struct.pack_into("<I", data, end - 4, crc)
    return bytes(data)


class Case:
    """One damaged copy of the template's log and what a correct reopen may give."""

    def __init__(self, seed, number, data, mutation):
        self.rng = random.Random(f"log/{seed}/{number}/{mutation}")
        self.mutation = mutation
        self.data = data
        self.spans = frames(data)
        self.files = {LOG_NAME: data}  # name -> bytes in the log folder
        self.checkpoint = None  # new bytes for checkpoint.meta, if damaged
        self.description = self.mutation
        # What a strict recovery must do: "whole" (the full state), "units:N" (the state after
        # the first N units), "error", or None when only the prefix rule applies.
        self.strict = None
        getattr(self, "apply_" + self.mutation.replace("-", "_"))()

    def commits_before(self, offset):
        return sum(1 for start, end in self.spans
                   if end <= offset and self.data[start + 4] == COMMIT_TAG)

    def random_frame(self):
        return self.rng.randrange(len(self.spans))

    def flip_bits(self, data, low, high):
        data = bytearray(data)
        positions = [self.rng.randrange(low, high) for _ in range(self.rng.randint(1, 3))]
        for position in positions:
            data[position] ^= 1 << self.rng.randrange(8)
        return bytes(data), min(positions)

    def damage_expectation(self, first_damaged):
        """A damaged frame followed by an intact one is corruption; at the end, a torn tail."""
        index = next(i for i, (start, end) in enumerate(self.spans) if end > first_damaged)
        self.strict = "error" if index < len(self.spans) - 1 else \
            f"units:{self.commits_before(first_damaged)}"

    def apply_flip(self):
        data, first = self.flip_bits(self.data, 0, len(self.data))
        self.files[LOG_NAME] = data
        self.description += f" from byte {first}"
        self.damage_expectation(first)

    def apply_truncate(self):
        cut = self.rng.randrange(len(self.data))
        self.files[LOG_NAME] = self.data[:cut]
        self.description += f" at byte {cut}"
        self.strict = f"units:{self.commits_before(cut)}"

    def apply_garbage(self):
        tail = bytes(self.rng.randrange(256) for _ in range(self.rng.randint(1, 40)))
        self.files[LOG_NAME] = self.data + tail
        self.strict = "whole"

    def apply_duplicate(self):
        i = self.random_frame()
        j = self.rng.randrange(i, len(self.spans))
        start, end = self.spans[i]
        insert_at = self.spans[j][1]
        self.files[LOG_NAME] = self.data[:insert_at] + self.data[start:end] + self.data[insert_at:]
        self.description += f" frame {i} after frame {j}"

    def apply_drop(self):
        i = self.random_frame()
        start, end = self.spans[i]
        self.files[LOG_NAME] = self.data[:start] + self.data[end:]
        self.description += f" frame {i}"

    def apply_reorder(self):
        i = self.random_frame()
        j = min(i + self.rng.randint(1, 3), len(self.spans) - 1)
        pieces = [self.data[s:e] for s, e in self.spans]
        pieces[i], pieces[j] = pieces[j], pieces[i]
        self.files[LOG_NAME] = self.data[:self.spans[0][0]] + b"".join(pieces) + \
            self.data[self.spans[-1][1]:]
        self.description += f" frames {i} and {j}"

    def apply_split_flip(self):
        """Two log files; damage in the first one is never a torn tail."""
        boundary = self.spans[self.rng.randrange(1, len(self.spans))][0]
        first, first_damaged = self.flip_bits(self.data[:boundary], 0, boundary)
        second = header(1) + self.data[boundary:]
        self.files = {LOG_NAME: first, NEXT_LOG_NAME: rechain(second, HEADER_SIZE)}
        self.description += f" at byte {boundary}, damage from byte {first_damaged}"
        self.strict = "error"

    def apply_stray_copy(self):
        self.files["wal_00000000 (copy).log"] = self.data
        self.strict = "whole"

    def apply_checkpoint(self):
        self.checkpoint = self.rng.choice([b"", b"\x00" * 7, b"garbage", None])
        self.description += f" {self.checkpoint!r}"
        self.strict = "whole"

    def apply_forge(self):
        """A record with a valid checksum and absurd contents (large ids, counts, lengths)."""
        i = self.random_frame()
        start, end = self.spans[i]
        payload = bytearray(self.data[start + 4:end - 4])
        position = self.rng.randrange(1, max(2, len(payload)))
        junk = self.rng.choice([b"\xff" * 9, b"\xfe\xff\xff\xff\xff", b"\x80" * 10,
                                bytes([self.rng.randrange(256)])])
        payload[position:position + len(junk)] = junk
        forged = frame(bytes(payload), seed_before(self.data, start))
        self.files[LOG_NAME] = rechain(self.data[:start] + forged + self.data[end:], start)
        self.description += f" frame {i} at payload byte {position}"

    def apply_forge_id(self):
        """An identifier far beyond any the database holds, in a record with a valid checksum;
        the template's identifiers are single bytes right after the record's tag."""
        i = self.random_frame()
        while self.data[self.spans[i][0] + 4] == COMMIT_TAG:
            i = self.random_frame()
        start, end = self.spans[i]
        payload = self.data[start + 4:end - 4]
        position = self.rng.randint(1, min(3, len(payload) - 1))
        big = self.rng.choice([2**64 - 1, 2**63, 2**40, 2**32 + 1])
        forged = payload[:position] + bytes([253]) + struct.pack("<Q", big) + \
            payload[position + 1:]
        forged = frame(forged, seed_before(self.data, start))
        self.files[LOG_NAME] = rechain(self.data[:start] + forged + self.data[end:], start)
        self.description += f" frame {i} payload byte {position} = {big}"
        self.strict = "error"

    def write(self, template, directory):
        shutil.copytree(template, directory)
        wal = os.path.join(directory, "wal")
        os.unlink(os.path.join(wal, LOG_NAME))
        for name, data in self.files.items():
            with open(os.path.join(wal, name), "wb") as log:
                log.write(data)
        if self.mutation == "checkpoint":
            path = os.path.join(wal, CHECKPOINT)
            if self.checkpoint is None:
                if os.path.exists(path):
                    os.unlink(path)
            else:
                with open(path, "wb") as meta:
                    meta.write(self.checkpoint)


# Address space of a reopening child: a forged record may ask for any amount of memory, and
# the machine is shared. ASan reserves terabytes of address space, so no limit under it.
CHILD_MEMORY = 4 << 30


def limit_memory():
    if not os.environ.get("KORVANE_SANITIZED"):
        resource.setrlimit(resource.RLIMIT_AS, (CHILD_MEMORY, CHILD_MEMORY))


def reopen_all(paths, timeout):
    """Outcome of reopening each path: ("crash", text), ("error", text) or ("state", repr);
    each reopening has `timeout` seconds."""
    outcomes = {}
    begin = 0
    while begin < len(paths):
        command = [sys.executable, "-c", CHILD] + paths[begin:]
        output, stderr, outcome = watch_child(command, timeout, preexec_fn=limit_memory)
        failure = f"{outcome or 'no end of batch'}: {stderr[-600:]}"
        last = begin - 1
        for line in output.splitlines():
            word, _, rest = line.partition(" ")
            if word in ("error", "state"):
                number, _, text = rest.partition(" ")
                outcomes[begin + int(number)] = (word, text)
                last = begin + int(number)
            elif word == "start":
                last = begin + int(rest)
        if output.endswith("done\n"):
            break
        outcomes[last] = ("crash", failure)
        begin = last + 1
    return outcomes


def expected_state(case, states, rule):
    if rule == "whole":
        return states[-1]
    if rule and rule.startswith("units:"):
        return states[min(int(rule[6:]), len(states) - 1)]
    return None


def run_cases(seed, count, mutations=MUTATIONS, timeout=60):
    """[(case, outcome)] for `count` cases whose mutation is among `mutations`."""
    with tempfile.TemporaryDirectory(prefix="korvane-logfuzz-") as root:
        template = os.path.join(root, "template")
        data, states = build_template(template)
        cases, paths = [], []
        for number in range(count):  # every mutation in turn
            case = Case(seed, number, data, mutations[number % len(mutations)])
            case.number = number
            path = os.path.join(root, f"case{number}")
            case.write(template, path)
            cases.append(case)
            paths.append(path)
        outcomes = reopen_all(paths, timeout)
    return [(case, outcomes.get(i, ("crash", "no outcome"))) for i, case in enumerate(cases)], \
        states


def judge(case, outcome, states):
    """Findings for one case: "crash", "not a prefix", "not strict" (damage before intact
    frames is an error, a torn tail is cut back, no record is trusted)."""
    kind, text = outcome
    findings = []
    if kind == "crash":
        return [("crash", text)]
    if kind == "state" and text not in states and case.mutation != "forge":
        findings.append(("not a prefix", text[:300]))
    strict = expected_state(case, states, case.strict)
    if case.strict == "error" and kind != "error":
        findings.append(("not strict", "opened instead of failing"))
    elif strict is not None and text != strict:
        findings.append(("not strict", f"{kind}: {text[:300]}"))
    return findings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cases", type=int, default=500)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--mutations", nargs="*", default=MUTATIONS)
    args = parser.parse_args()
    began = time.monotonic()
    results, states = run_cases(args.seed, args.cases, args.mutations)
    counts = {}
    for case, outcome in results:
        for finding, text in judge(case, outcome, states):
            key = (finding, case.mutation)
            counts[key] = counts.get(key, 0) + 1
            if counts[key] <= 2:
                print(f"{finding} [{case.description}] case {args.seed}/{case.number}: "
                      f"{text[:300]}")
    for (finding, mutation), n in sorted(counts.items()):
        print(f"  {finding:13} {mutation:11} {n}")
    print(f"log fuzzer: seed {args.seed}, {len(results)} cases, "
          f"{sum(counts.values())} findings, {time.monotonic() - began:.0f} s")
    crashes = sum(n for (finding, _), n in counts.items() if finding == "crash")
    return 1 if crashes else 0


if __name__ == "__main__":
    sys.exit(main())
