"""Running a call on another thread and carrying its outcome back."""
import gc
import threading


def outcome_in_thread(fn):
    """{"value": result} or {"error": exception} of fn() run on a new thread."""
    out = {}

    def run():
        try:
            out["value"] = fn()
        except BaseException as e:  # noqa: BLE001 - carried back to the test thread
            # Without its traceback, whose frames would keep the thread's objects in a cycle.
            out["error"] = e.with_traceback(None)

    # Cyclic garbage of this thread (a thread-bound object in a traceback cycle,
    # say) is collected here, not by a collection the worker happens to trigger.
    gc.collect()
    t = threading.Thread(target=run)
    t.start()
    t.join()
    return out


def in_thread(fn):
    """fn() run on a new thread: its result, or its exception raised here."""
    out = outcome_in_thread(fn)
    if "error" in out:
        raise out["error"]
    return out.get("value")
