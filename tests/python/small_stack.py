"""Running a piece of work on a thread with a small stack, as a Python thread may have."""

import threading

SMALL_STACK = 1 << 20


def on_small_stack(work):
    """work() run on a thread with a 1 MiB stack; its result, or its exception re-raised."""
    outcome = {}

    def run():
        try:
            outcome["value"] = work()
        except BaseException as error:  # noqa: BLE001 - handed back to the caller
            outcome["error"] = error

    previous = threading.stack_size(SMALL_STACK)
    try:
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]
