#!/usr/bin/python3
"""Listens to the web page with the Orca screen reader, as a blind Slovak learner would, and
checks what Orca speaks at each step of a session played with real key presses (xdotool): see
the steps in screen_reader/steps.py. Each browser runs under Xvfb with a private D-Bus session
and accessibility bus, Orca reading it through AT-SPI in the Slovak locale (a private
sk_SK.UTF-8 made for the check, so that it speaks with its Slovak voice and words) and speaking
through speech-dispatcher and espeak-ng. What Orca speaks is taken from its debug file (the
"SPEECH OUTPUT" entries); what reached the page, from what the page reports of itself to the
test server at each change.

The site is served from a copy whose clock is fixed, so that the draws, and so the right
answers, are known (screen_reader/draws.py). Orca runs only if no other Orca of this user does,
and the check ends only what it started.

Each run prints a verdict per step, and what Orca said at a step that failed; the end gives the
passes per step and browser, and the exit status is 1 unless every step passed. Run by hand, as
root; not part of CI. Installs what it needs, and unpacks Debian's full Chromium into
build/chromium-full with scripts/web/chromium.sh full. About four minutes per run.

  scripts/web/screen_reader_check.py [--runs N] [--busy M] [--paced P] [--fast F] [firefox|chromium]...
  scripts/web/screen_reader_check.py --restart-delays T [firefox|chromium]...

N runs per browser (default 1); the last M of them (default 0) beside two busy loops, as on a
loaded two-core machine; the first P (default 0) with keys at a person's pace, a second or so
apart, and the next F (default 0) fast, 40 ms a key, Return straight after the letters and the
next letters straight after Return, rather than as quick as a practised hand. Browsers: both by default. With
--restart-delays, one run per browser measures instead how much of a code typed 30, 100, 200 and
300 ms after Return on Začať znova reaches the field, T trials each
(screen_reader/restart_delays.py): a measure, no verdict. With QDRILL_KEEP set in the
environment, the work folder (each run's Orca debug file, marks, logs) is kept and named.
"""
import argparse
import collections
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from screen_reader import draws, processes, restart_delays, server, site, verdicts
from screen_reader.session import write_mark
from screen_reader.steps import Known

PROGRAM = "screen_reader_check.py"
ROOT = pathlib.Path(__file__).resolve().parents[2]
PACKAGES = ["orca", "speech-dispatcher", "speech-dispatcher-espeak-ng", "espeak-ng", "at-spi2-core", "dbus",
            "xvfb", "xdotool", "firefox-esr", "python3", "cmake", "make", "g++", "libgtest-dev", "emscripten",
            "esbuild", "locales", "procps", "scripts/web/chromium.sh"]
CLOCK = 1765800000124  # draws malkor's QSP and a Czech phrase of velkor first
SESSION_LIMIT_S = 900
BROWSERS = ("firefox", "chromium")


def fail(what, why):
    print(f"{PROGRAM}: {what}: {why}", file=sys.stderr)
    sys.exit(1)


def needs():
    """Installs the Debian packages the check needs, through the project's shared installer;
    with QDRILL_LIST_NEEDS set, prints them instead and ends, as the installer asks."""
    installer = ROOT / "scripts/lib/debian_packages.sh"
    done = subprocess.run(["bash", "-c", '. "$1"; shift; needs --install "$@"', PROGRAM, str(installer), *PACKAGES],
                          cwd=ROOT, check=False)
    if done.returncode != 0:
        sys.exit(done.returncode)
    if os.environ.get("QDRILL_LIST_NEEDS"):
        sys.exit(0)


def quiet_run(what, argv):
    """Runs a build step, its output shown only if it fails."""
    done = subprocess.run(argv, cwd=ROOT, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.stderr.write(done.stdout + done.stderr)
        fail(what, f"{' '.join(argv)} exited with {done.returncode}")
    return done.stdout


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        print(f"{PROGRAM}: options: {message}", file=sys.stderr)
        sys.exit(2)


def options():
    parser = _Parser(prog=PROGRAM, description="Listens to the web page with Orca.")
    parser.add_argument("--runs", type=int, default=1, help="runs per browser")
    parser.add_argument("--busy", type=int, default=0, help="the last M runs beside two busy loops")
    parser.add_argument("--paced", type=int, default=0, help="the first P runs at a person's pace")
    parser.add_argument("--fast", type=int, default=0, help="the next F runs at 40 ms a key")
    parser.add_argument("--restart-delays", type=int, default=0, metavar="T",
                        help="measure letters typed after Return on Začať znova instead, T trials a delay")
    parser.add_argument("browsers", nargs="*", metavar="firefox|chromium", help="both by default")
    args = parser.parse_args()
    for browser in args.browsers:
        if browser not in BROWSERS:
            parser.error(f"no browser {browser!r}: firefox or chromium")
    args.browsers = args.browsers or list(BROWSERS)
    if args.restart_delays < 0:
        parser.error(f"--restart-delays {args.restart_delays} is less than 0")
    if args.runs < 1:
        parser.error(f"--runs {args.runs} is less than 1")
    for name in ("busy", "paced", "fast"):
        if not 0 <= getattr(args, name) <= args.runs:
            parser.error(f"--{name} {getattr(args, name)} is not from 0 to --runs {args.runs}")
    if args.paced + args.fast > args.runs:
        parser.error(f"--paced {args.paced} and --fast {args.fast} are more than --runs {args.runs}")
    return args


def prepare(work, browsers):
    """Builds what the check needs, and makes the locale and the served site; returns the
    chromium path (or None), the known draws, and the test server."""
    chromium = None
    if "chromium" in browsers:
        chromium = quiet_run("unpacking the full Chromium", ["scripts/web/chromium.sh", "full"]).strip()
    quiet_run("building the site", ["cmake", "--workflow", "--preset", "web"])
    quiet_run("configuring the native build", ["cmake", "--preset", "dev"])
    quiet_run("building the table dump", ["cmake", "--build", "--preset", "dev", "--target", "table_dump"])
    drawn = draws.first_questions(ROOT / "build/dev/tests/table_dump", CLOCK)
    known = Known(code=drawn["malkor"][0], phrase=drawn["malkor"][1].split("\t")[0],
                  velkor_phrase=drawn["velkor"][1].split("\t")[0])
    # The Slovak locale, made for this check alone.
    locales = work / "locale"
    locales.mkdir()
    quiet_run("making the Slovak locale", ["localedef", "-i", "sk_SK", "-f", "UTF-8", str(locales / "sk_SK.UTF-8")])
    site.copy(ROOT / "build/web/site", work / "site", CLOCK)
    (work / "reports").mkdir()
    return chromium, known, server.serve(work / "site", work / "reports")


def load_average():
    return ", ".join(f"{load:.2f}" for load in os.getloadavg())


def play(work, browser, run, pace, chromium, known, port, restart_trials=0):
    """One run: the session under a private D-Bus session, then whatever of it is left ended."""
    out = work / f"{browser}-{run}"
    out.mkdir()
    for report in (work / "reports").iterdir():
        report.unlink()
    config = out / "config.json"
    config.write_text(json.dumps({
        "browser": browser, "address": f"http://127.0.0.1:{port}/", "slow_address": f"http://127.0.0.1:{port}/slow/",
        "out": str(out), "reports": str(work / "reports"), "pace": pace, "chromium": chromium,
        "known": known.__dict__, "restart_trials": restart_trials}), encoding="utf-8")
    env = dict(os.environ, PYTHONPATH=str(ROOT / "scripts/web"), LOCPATH=str(work / "locale"))
    env[processes.MARK] = str(out)
    with open(out / "session.log", "wb") as log:
        try:
            subprocess.run(["dbus-run-session", "--", sys.executable, "-m", "screen_reader.session", str(config)],
                           env=env, stdout=log, stderr=subprocess.STDOUT, timeout=SESSION_LIMIT_S, check=False)
        except subprocess.TimeoutExpired:
            write_mark(out, {"fault": f"the session still ran after {SESSION_LIMIT_S} s"})
        finally:
            processes.end_marked(str(out))
    return out


def show(browser, results, faults):
    """Prints each step's verdict, and what Orca said at a step that failed."""
    for name, problems, said in results:
        print(f"  {'ok  ' if not problems else 'FAIL'} {name}{': ' + '; '.join(problems) if problems else ''}")
        if problems:
            for text in said:
                print("         " + text.replace("\n", "\\n").replace("\t", "\\t"))
    for fault in faults:
        print(f"  FAIL {fault}")


def measure_restart(work, args, chromium, known, test_server):
    """Per browser and delay, how many trials' codes reached the field whole, and what reached
    in the others."""
    for browser in args.browsers:
        out = play(work, browser, 1, "quick", chromium, known, test_server.server_port, args.restart_delays)
        marks, faults, _ = verdicts.read_marks(out / "marks")
        print(f"=== {browser}: a code ({known.code}) typed at {restart_delays.KEY_MS} ms a key, "
              "after Return on Začať znova")
        for delay, trials in sorted(restart_delays.judge(marks).items()):
            whole = sum(answer == known.code for answer, _ in trials)
            others = [f"judged {answer!r}, field {field!r}" for answer, field in trials if answer != known.code]
            print(f"  after {delay:>3} ms: whole in {whole} of {len(trials)}"
                  f"{'; ' + '; '.join(others) if others else ''}")
        for fault in faults:
            print(f"  FAIL {fault}")
        sys.stdout.flush()
    return 0


def main():
    args = options()
    needs()
    if os.getuid() != 0:
        fail("checking the user", "run as root")
    others = processes.other_orcas(os.getuid())
    if others:
        fail("starting Orca", f"another Orca of this user runs (pid {', '.join(map(str, others))}); "
             "this check ends no screen reader it did not start, so stop that one first")
    work = pathlib.Path(tempfile.mkdtemp(prefix="screen_reader."))
    busy_loops = []
    try:
        chromium, known, test_server = prepare(work, args.browsers)
        if args.restart_delays:
            return measure_restart(work, args, chromium, known, test_server)
        passed, total, order = collections.Counter(), collections.Counter(), []
        for browser in args.browsers:
            for run in range(1, args.runs + 1):
                pace = "paced" if run <= args.paced else "fast" if run <= args.paced + args.fast else "quick"
                busy = run > args.runs - args.busy
                if busy:
                    busy_loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(2)]
                loads = load_average()
                out = play(work, browser, run, pace, chromium, known, test_server.server_port)
                for loop in busy_loops:
                    loop.kill()
                    loop.wait()
                busy_loops = []
                how = {"paced": " at a person's pace", "fast": " at 40 ms a key", "quick": ""}[pace] + (
                    " beside two busy loops" if busy else "")
                print(f"=== {browser}, run {run} of {args.runs}{how} (load average {loads} at the start)")
                results, faults = verdicts.judge(out, known)
                show(browser, results, faults)
                print(f"  Czech phrases: {verdicts.czech(out, known)}")
                for name, problems, _ in results + [(fault, [fault], []) for fault in faults]:
                    if name not in order:
                        order.append(name)
                    total[browser, name] += 1
                    passed[browser, name] += not problems
                sys.stdout.flush()
        print("=== passed runs, per step and browser")
        width = max(map(len, order))
        print(f"{'':{width}}  " + "  ".join(f"{b:>9}" for b in args.browsers))
        for name in order:
            print(f"{name:{width}}  " + "  ".join(f"{passed[b, name]:>4}/{total[b, name]:<4}" if total[b, name]
                                                  else f"{'-':^9}" for b in args.browsers))
        return 0 if all(passed[key] == total[key] for key in total) else 1
    finally:
        for loop in busy_loops:
            loop.kill()
        if os.environ.get("QDRILL_KEEP"):
            print(f"kept: {work}", file=sys.stderr)
        else:
            shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
