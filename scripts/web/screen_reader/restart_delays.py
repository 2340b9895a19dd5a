"""How long after Return on Začať znova a learner's typed letters reach the field. Return on the
button, reached by Shift+Tab in browse mode, starts the next drill and moves the focus to the
field; Orca takes keys as browse mode's commands until it has followed the focus there and
switched to focus mode. Each trial loads the page afresh, ends the drill, goes to the button,
presses Return, waits the delay, types the first question's code at 40 ms a key and presses
Return; what reached the page then tells how much of the code the field took."""
import time

from .steps import sessions

DELAYS_MS = (30, 100, 200, 300)
KEY_MS = 40


def play(learner, known, trials):
    for delay in DELAYS_MS:
        for trial in range(1, trials + 1):
            learner.open(learner.address)
            learner.quiet()
            learner.line("end")
            learner.quiet()
            learner.keys("shift+Tab")
            learner.quiet()
            learner.xdotool("key", "Return")
            time.sleep(delay / 1000)
            learner.xdotool("type", "--delay", str(KEY_MS), known.code)
            learner.xdotool("key", "Return")
            learner.mark(f"{delay} {trial}")


def reached(page):
    """What of the code reached the drill: the answer judged in its last session (None if none
    was), and what the field still holds."""
    report = page.get("root", {})
    found = sessions(report)
    lines = found[max(found)].split("\n") if found else []
    answer = lines[2] if len(lines) > 3 else None
    return answer, report.get("field")


def judge(marks):
    """Per delay: [(answer judged, field left)] of its trials, from the marks of a run."""
    results = {}
    for mark in marks:
        if "step" in mark and mark["step"][0].isdigit():
            delay = int(mark["step"].split()[0])
            results.setdefault(delay, []).append(reached(mark["page"]))
    return results
