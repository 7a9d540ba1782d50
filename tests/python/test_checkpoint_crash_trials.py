"""Kill -9 at random points during direct changes, transactions, checkpoints and recovery:
every acknowledged change survives whole and no identifier is handed out twice. More trials:
`make crash-trials`."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))

import checkpoint_crash_trials  # noqa: E402


def test_kill_trials_keep_every_acknowledged_change(tmp_path):
    assert checkpoint_crash_trials.run_trials(tmp_path / "db", trials=80, seed=11) > 0
