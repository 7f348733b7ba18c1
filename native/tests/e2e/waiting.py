"""Waiting for the state a test needs, never for a fixed time: each wait looks again and again
until its condition holds, and fails, saying what it waited for, at a deadline far past what a
slow machine takes."""
import time


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}")


def wait_for_value(read, expected, timeout=20.0, what="value"):
    """Waits until read() gives `expected`; on the deadline, fails with the value last read."""
    last = []

    def settled():
        last[:] = [read()]
        return last[0] == expected
    try:
        wait_for(settled, timeout=timeout, what=what)
    except AssertionError:
        raise AssertionError(f"timed out waiting for {what}: {last[0]!r} != {expected!r}") from None
