"""Database paths the operating system would misread or cannot hold a database are refused
before anything is created."""

import pytest

import korvane


def listing(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*"))


@pytest.mark.parametrize("opener", [korvane.KorvaneDB, korvane.KorvaneDB.open],
                         ids=["constructor", "open"])
@pytest.mark.parametrize("name, error, message", [
    ("", ValueError, "Database path is empty"),
    ("db\x00x", ValueError, "NUL character"),
    ("db\x00", ValueError, "NUL character"),
    ("file", RuntimeError, "not a directory"),
    ("file/db", RuntimeError, "Not a directory"),
], ids=["empty", "nul-inside", "nul-at-end", "a-file", "below-a-file"])
def test_refused_path_creates_nothing(tmp_path, monkeypatch, opener, name, error, message):
    monkeypatch.chdir(tmp_path)  # so that a path cut at the NUL would land here
    (tmp_path / "file").write_bytes(b"keep")
    if opener is korvane.KorvaneDB.open and name == "file/db":
        # Opening never creates, so a path that cannot exist is simply missing.
        error, message = FileNotFoundError, "No such database directory"
    before = listing(tmp_path)
    with pytest.raises(error, match=message):
        opener(name)
    assert listing(tmp_path) == before
    assert (tmp_path / "file").read_bytes() == b"keep"


def test_directory_path_still_opens(tmp_path):
    with korvane.KorvaneDB(str(tmp_path / "db")) as db:
        node = db.create_node(["N"]).id
    with korvane.KorvaneDB(str(tmp_path / "db")) as db:
        assert db.get_node(node).labels == ["N"]
