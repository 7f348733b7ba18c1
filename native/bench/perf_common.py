"""What the parts of perf_table.py share: the failure that stops a run, and the figures' sums."""
import contextlib
import sqlite3
import statistics


class BenchError(SystemExit):
    """A failed step or a wrong count: the run stops with this message on standard error and
    status 1 (as SystemExit does, without a traceback), the `finally` blocks on the way still
    closing the sessions, the X server and the scratch folder."""

    def __init__(self, message):
        super().__init__(f"perf_table: {message}")


@contextlib.contextmanager
def sql_step(what):
    """A failure of SQLite within the block (a statement that does not prepare or run) stops the
    run, named as `what`."""
    try:
        yield
    except sqlite3.Error as error:
        raise BenchError(f"{what}: SQLite: {error}") from None


def expect_count(what, got, wanted):
    if got != wanted:
        raise BenchError(f"{what}: {got!r}, not {wanted!r}")
    return got


def seconds(milliseconds, what):
    """A time that the page measured, in milliseconds, as seconds. Anything but a number (the
    page's script hands back an error's text) stops the run."""
    if isinstance(milliseconds, bool) or not isinstance(milliseconds, (int, float)) \
            or milliseconds < 0:
        raise BenchError(f"{what}: the page answered {milliseconds!r}")
    return milliseconds / 1000


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def med(values):
    return statistics.median(values) if values else float("nan")
