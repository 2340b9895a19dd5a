"""One run of the check, inside a private D-Bus session (dbus-run-session): a virtual screen
(Xvfb), the accessibility bus, Orca reading it in the Slovak locale through speech-dispatcher
and espeak-ng, and the browser; plays the steps (steps.py) with real keys (xdotool). After each
step, once Orca has said all it will, it writes a mark to the marks file, one JSON object a
line: the step's name, where Orca's debug file ended ("at", a byte offset), the points the step
named, and the page's last report of each address; a fault that ends the run is written as
{"fault": ...}, and Orca's state as the run ends as {"orca_state": ...}.

  python3 -m screen_reader.session CONFIG

CONFIG is a JSON file that screen_reader_check.py writes: browser, address, slow_address, out,
reports, pace, chromium, known (steps.Known's fields), and restart_trials: if not 0, the run
plays restart_delays.py's trials, that many per delay, in place of the steps.
"""
import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import time

from . import orca_log, processes, restart_delays
from .steps import STEPS, Known

ORCA = pathlib.Path("/usr/bin/orca")
# Orca writes its debug file in blocks; a copy of it that writes a line at a time shows at once
# what it has said.
ORCA_OPENS_DEBUG_FILE = "open(args.debug_file, 'w')"
ORCA_LINE_BUFFERED = "open(args.debug_file, 'w', buffering=1)"
# Orca has said all it will once its debug file has not grown for this long.
QUIET_S = 2
SPEAKING_LIMIT_S = 60
FIREFOX_PREFS = {
    "browser.aboutwelcome.enabled": "false",
    "browser.startup.homepage_override.mstone": '"ignore"',
    "datareporting.policy.dataSubmissionPolicyBypassNotification": "true",
    "toolkit.telemetry.reportingpolicy.firstRun": "false",
    "browser.shell.checkDefaultBrowser": "false",
}
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--force-renderer-accessibility", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-quic"]
# Keys as a practised hand presses them, at a person's pace, or fast: the pause after a key, and
# between the characters typed, in seconds.
PACES = {"quick": (0.1, 0.06), "paced": (1, 0.15), "fast": (0.04, 0.04)}


class Stop(Exception):
    """A fault that ends the run."""


def wait_until(condition, limit_s, what, every_s=0.2):
    """Asks `condition` until it gives something true, and returns that."""
    deadline = time.monotonic() + limit_s
    while not (found := condition()):
        if time.monotonic() > deadline:
            raise Stop(f"waited {limit_s} s for {what}")
        time.sleep(every_s)
    return found


class Desktop:
    """The processes of the run, started in order and ended in the reverse order."""

    def __init__(self, out):
        self.out = out
        self.started = []
        self.env = dict(os.environ)
        self.home = out / "home"
        self.orca = None
        self.debug_file = out / "orca.debug"

    def start(self, name, argv, env=None, **options):
        log = open(self.out / f"{name}.log", "wb")  # the process's; closed when this one ends
        process = subprocess.Popen(argv, env=env or self.env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, **options)
        self.started.append((name, process))
        return process

    def screen(self):
        """Xvfb, on a display number it chose free, which it tells once it takes connections."""
        read, write = os.pipe()
        self.start("xvfb", ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24",
                            "-nolisten", "tcp"], pass_fds=[write])
        os.close(write)
        told = b""
        deadline = time.monotonic() + 30
        while not told.endswith(b"\n"):
            if not select.select([read], [], [], max(0, deadline - time.monotonic()))[0]:
                raise Stop("waited 30 s for Xvfb to take connections")
            chunk = os.read(read, 16)
            if not chunk:
                raise Stop("Xvfb ended before it took connections")
            told += chunk
        os.close(read)
        self.env["DISPLAY"] = f":{told.decode().strip()}"

    def accessibility_bus(self):
        self.start("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        asked = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                 "org.a11y.Bus.GetAddress"]
        wait_until(lambda: subprocess.run(asked, env=self.env, capture_output=True, check=False).returncode == 0,
                   30, "the accessibility bus", every_s=0.5)

    def screen_reader(self):
        """Orca in the Slovak locale, speaking through speech-dispatcher to ALSA's null device:
        no sound card here, and speaking must never block Orca."""
        config = self.home / ".config" / "speech-dispatcher"
        config.mkdir(parents=True)
        # Without its log folder, speech-dispatcher does not start.
        (self.out / "speechd").mkdir()
        (self.home / ".asoundrc").write_text("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        speechd = pathlib.Path("/etc/speech-dispatcher/speechd.conf").read_text()
        (config / "speechd.conf").write_text(
            speechd + '\nAudioOutputMethod "alsa"\nLogDir "%s"\n' % (self.out / "speechd"))
        source = ORCA.read_text()
        if source.count(ORCA_OPENS_DEBUG_FILE) != 1:
            raise Stop(f"{ORCA} does not open its debug file as {ORCA_OPENS_DEBUG_FILE} once")
        (self.out / "orca").write_text(source.replace(ORCA_OPENS_DEBUG_FILE, ORCA_LINE_BUFFERED))
        others = processes.other_orcas(os.getuid())
        if others:
            raise Stop(f"another Orca of this user runs (pid {', '.join(map(str, others))})")
        env = dict(self.env, LANG="sk_SK.UTF-8", LC_ALL="sk_SK.UTF-8")
        self.orca = self.start("orca", ["/usr/bin/python3", str(self.out / "orca"),
                                        f"--debug-file={self.debug_file}"], env=env)
        wait_until(self.debug_file.exists, 30, "Orca's debug file")
        self.quiet()

    def alive(self):
        if self.orca.poll() is not None:
            raise Stop("orca died")

    def quiet(self):
        """Waits until Orca has written nothing for QUIET_S: it has said all it will."""
        before, waited = -1, 0
        while (now := orca_log.size(self.debug_file)) != before:
            self.alive()
            if waited >= SPEAKING_LIMIT_S:
                raise Stop(f"orca still speaking after {SPEAKING_LIMIT_S} s")
            before = now
            time.sleep(QUIET_S)
            waited += QUIET_S
        self.alive()
        return now

    def browser(self, browser, chromium):
        if browser == "firefox":
            profile = self.home / "profile"
            profile.mkdir(parents=True)
            (profile / "user.js").write_text(
                "".join(f'user_pref("{name}", {value});\n' for name, value in FIREFOX_PREFS.items()))
            argv = ["firefox-esr", "--no-remote", "--profile", str(profile), "about:blank"]
        else:
            argv = [chromium, *CHROMIUM_FLAGS, f"--user-data-dir={self.home / 'chromium'}", "about:blank"]
        self.start("browser", argv)
        # The learner's window has the keyboard before the page opens, as on a desktop. The
        # search fails at once if a window it looks at goes away meanwhile, as Chromium's
        # first windows do: it is asked again until it finds one.
        search = ["xdotool", "search", "--onlyvisible", "--class", browser]
        windows = wait_until(lambda: subprocess.run(search, env=self.env, capture_output=True, text=True,
                                                    timeout=10, check=False).stdout.split(),
                             60, f"the window of {browser}", every_s=0.5)
        window = windows[-1]
        time.sleep(5)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, timeout=10, check=False)
        time.sleep(2)

    def state(self):
        """Orca's state as the run ends: whether it runs, how long its debug file has been still,
        and which of the run's processes run (the speech server and its voice among them)."""
        still = time.time() - self.debug_file.stat().st_mtime if self.debug_file.exists() else None
        code = self.orca.poll() if self.orca else None
        orca = "not started" if not self.orca else "running" if code is None else f"ended: {code}"
        names = (processes.command(pid) for pid in processes.marked(os.environ.get(processes.MARK, "")))
        return {"orca": orca,
                "debug_file_still_s": None if still is None else round(still, 1),
                "processes": sorted(name for name in names if name)}

    def end(self):
        for _, process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
        for name, process in reversed(self.started):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=10)
            print(f"{name} ended: {process.returncode}", file=sys.stderr)


class Learner:
    """The learner's hands: keys pressed and lines typed by xdotool, as the pace says; and the
    check's records of the step: its points, and its mark once Orca is quiet."""

    def __init__(self, desktop, config):
        self.desktop = desktop
        self.gap, self.delay = PACES[config["pace"]]
        self.address = config["address"]
        self.slow_address = config["slow_address"]
        self.reports = pathlib.Path(config["reports"])
        self.out = pathlib.Path(config["out"])
        self.points = {}

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.desktop.env, timeout=60, check=True)

    def pause(self, seconds):
        time.sleep(seconds)

    def keys(self, *names):
        for name in names:
            self.xdotool("key", name)
            time.sleep(self.gap)

    def type(self, text):
        self.xdotool("type", "--delay", str(round(self.delay * 1000)), text)

    def line(self, text):
        self.type(text)
        self.xdotool("key", "Return")

    def lines_at_once(self, *texts, key_ms):
        """Lines of letters typed and sent one straight after another, a key every `key_ms`."""
        self.xdotool("key", "--delay", str(key_ms), *[key for text in texts for key in [*text, "Return"]])

    def hold(self, key, seconds, point):
        """Holds `key` down for `seconds`, and names the moment it is let go `point`."""
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)
        self.point(point)

    def quiet(self):
        """Waits until Orca has said all it will."""
        self.desktop.quiet()

    def point(self, name):
        self.points[name] = orca_log.size(self.desktop.debug_file)

    def press_until(self, key, heard, limit):
        """Presses `key` until Orca has said what `heard` holds true of, at most `limit` times,
        a second and a half apart."""
        start = orca_log.size(self.desktop.debug_file)
        for _ in range(limit):
            self.xdotool("key", key)
            time.sleep(1.5)
            if self.heard_since(start, heard):
                return

    def heard_since(self, start, heard):
        """Whether Orca has spoken, either way, what `heard` holds true of since `start`."""
        return any(heard(said.text) for said in orca_log.spoken(self.desktop.debug_file, start))

    def listen_until(self, heard, limit_s, what):
        """Waits until Orca has spoken, either way, what `heard` holds true of, at most `limit_s`;
        the step's check tells what was missed."""
        start = orca_log.size(self.desktop.debug_file)
        deadline = time.monotonic() + limit_s
        while not self.heard_since(start, heard):
            if time.monotonic() > deadline:
                print(f"session: waited {limit_s} s for {what}", file=sys.stderr)
                return
            time.sleep(1)

    def open(self, address):
        """Types the address as a learner types it, at the run's pace. Typed faster than any
        hand, Orca in Chromium fell behind echoing the keys, and the flood of events it then
        pruned, just as the page loaded, took the first question with it."""
        self.xdotool("key", "ctrl+l")
        time.sleep(1)
        self.xdotool("type", "--delay", str(round(self.delay * 1000)), address)
        self.xdotool("key", "Return")
        time.sleep(5)

    def page(self):
        found = {}
        for path in self.reports.glob("*"):
            if path.suffix != ".new":
                found[path.name] = json.loads(path.read_text(encoding="utf-8"))
        return found

    def wait_for_page(self, name, wanted, limit_s, what):
        def shown():
            path = self.reports / name
            return path.exists() and wanted(json.loads(path.read_text(encoding="utf-8")))
        wait_until(shown, limit_s, what, every_s=1)

    def mark(self, step):
        at = self.desktop.quiet()
        write_mark(self.out, {"step": step, "at": at, "points": self.points, "page": self.page()})
        self.points = {}


def write_mark(out, record):
    with open(out / "marks", "a", encoding="utf-8") as marks:
        marks.write(json.dumps(record, ensure_ascii=False) + "\n")


def main():
    config = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    out = pathlib.Path(config["out"])
    known = Known(**config["known"])
    desktop = Desktop(out)
    desktop.env.update(HOME=str(desktop.home), XDG_RUNTIME_DIR=str(out / "runtime"))
    (out / "runtime").mkdir(mode=0o700)
    try:
        desktop.screen()
        desktop.accessibility_bus()
        desktop.screen_reader()
        learner = Learner(desktop, config)
        learner.mark("(Orca started)")
        desktop.browser(config["browser"], config["chromium"])
        if config.get("restart_trials"):
            restart_delays.play(learner, known, config["restart_trials"])
        else:
            for step in STEPS:
                step.play(learner, known)
                learner.mark(step.name)
    except Stop as stop:
        print(f"session: {stop}", file=sys.stderr)
        write_mark(out, {"fault": str(stop)})
    finally:
        write_mark(out, {"orca_state": desktop.state()})
        desktop.end()
        shutil.rmtree(out / "runtime", ignore_errors=True)


if __name__ == "__main__":
    main()
