"""The processes of one run, and other users' screen readers. Each process a run starts, and
all they start in turn (the bus's services, the speech server Orca spawns), carries the run's
mark in its environment: the run ends them by their ids, and nothing else."""
import os
import pathlib
import signal
import time

MARK = "QDRILL_SCREEN_READER_RUN"


def _environment(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    except OSError:  # ended meanwhile, or not ours to read
        return []


def _pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit() and int(name) != os.getpid()]


def marked(run):
    """The ids of the processes that carry the mark of `run`."""
    wanted = f"{MARK}={run}".encode()
    return [pid for pid in _pids() if wanted in _environment(pid)]


def command(pid):
    """The process's command name, as the kernel keeps it (15 characters at most), or None once
    it has ended."""
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return None


def end_marked(run, limit_s=10):
    """Ends the processes of `run`: SIGTERM, then SIGKILL to those alive after `limit_s`."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = marked(run)
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + limit_s
        while pids and time.monotonic() < deadline:
            time.sleep(0.2)
            pids = marked(run)
        if not pids:
            return


def other_orcas(uid):
    """The ids of Orca processes of the user `uid` that no run of this check started."""
    found = []
    for pid in _pids():
        try:
            if os.stat(f"/proc/{pid}").st_uid != uid:
                continue
            comm = pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
            argv = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:2]
        except OSError:
            continue
        is_orca = comm == "orca" or any(os.path.basename(arg) == b"orca" for arg in argv)
        if is_orca and not any(entry.startswith(MARK.encode() + b"=") for entry in _environment(pid)):
            found.append(pid)
    return found
