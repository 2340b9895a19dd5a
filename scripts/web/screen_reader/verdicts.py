"""The verdicts on one run: what Orca spoke in each step (its debug file, split at the marks),
each step's check, what reached the page in the whole run, and whether Orca died or fell silent.
Also what Orca did with the Czech phrases, which is told, not judged."""
import json
import pathlib

from . import orca_log
from .steps import ENGLISH, LOG_NAME, STEPS, Heard, every_key_reached

REACHED = "every key reached the page"


def read_marks(path):
    """The marks of a run: the steps' marks, the faults that ended it, and Orca's state as it
    ended (None if not recorded)."""
    marks, faults, state = [], [], None
    if path.exists():
        for line in path.read_text(encoding="utf-8").splitlines():
            record = json.loads(line)
            if "orca_state" in record:
                state = record["orca_state"]
            else:
                (faults if "fault" in record else marks).append(record)
    return marks, [record["fault"] for record in faults], state


def silence(debug_file, start, state):
    """Why Orca spoke nothing from the offset `start` on: whether it still took keys and the
    page's events, which tells an Orca that hung (or an accessibility bus that stopped) from one
    that took them and chose to say nothing; and its state as the run ended."""
    keys = events = 0
    if debug_file.exists():
        for _, entry in orca_log.entries(debug_file, start):
            keys += entry.startswith(orca_log.KEY)
            events += entry.startswith(orca_log.EVENT)
    took = (f"it took {keys} key events and {events} of the page's events, and spoke none"
            if keys or events else "it logged no key and no event of the page: it took nothing more")
    if state:
        took += (f"; as the run ended, Orca {state['orca']}, its debug file still for "
                 f"{state['debug_file_still_s']} s, the run's processes: {', '.join(state['processes'])}")
    return took


def judge(out, known):
    """Each step's verdict: [(step, problems, what Orca said in it)], and the faults."""
    out = pathlib.Path(out)
    marks, faults, state = read_marks(out / "marks")
    debug_file = out / "orca.debug"
    spoken = orca_log.spoken(debug_file) if debug_file.exists() else []

    def heard(start, mark, before, points=None):
        """What the step that ends at `mark` brought from the offset `start` on."""
        part = [u for u in spoken if start <= u.at < mark["at"]]
        return Heard([u.text for u in part if u.kind == "said"], [u.text for u in part if u.kind == "sent"],
                     points or {}, mark["page"], before["page"])

    results = []
    # The first mark is Orca started; each step's speech is what came after the mark before it.
    for before, mark in zip(marks, marks[1:]):
        step = next(step for step in STEPS if step.name == mark["step"])
        points = {name: heard(at, mark, before) for name, at in mark["points"].items()}
        got = heard(before["at"], mark, before, points)
        problems = (step.check(got, known) + [f"English spoken: {text}" for text in got.said if ENGLISH in text]
                    + [f"the log's name spoken: {text}" for text in got.said if LOG_NAME in text])
        # What went to speech-dispatcher alone, as say-all's speech does, with the point before it.
        shown = got.said + [f"({name}) {text}" for name, part in points.items() for text in part.sent
                            if text not in part.said]
        results.append((step.name, problems, shown))
    for step in STEPS[len(results):]:
        results.append((step.name, ["not reached"], []))
    # Orca that speaks no more, though it runs, is no screen reader.
    reached = [result for result in results if result[1] != ["not reached"]]
    silent = 0
    while silent < len(reached) and not reached[len(reached) - 1 - silent][2]:
        silent += 1
    if silent >= 2:
        first = len(reached) - silent
        faults.append(f"orca fell silent from the step {reached[first][0]!r} on: "
                      + silence(debug_file, marks[first]["at"], state))
    page = marks[-1]["page"] if marks else {}
    results.append((REACHED, every_key_reached(page, known), []))
    return results, faults


def czech(out, known):
    """What Orca did with the Czech phrases, which the page marks lang="cs": the languages Orca
    asked a voice for, and those speech-dispatcher was set to as it spoke velkor's question."""
    debug_file = pathlib.Path(out) / "orca.debug"
    if not debug_file.exists():
        return "no debug file"
    asked = {language: n for language, n in orca_log.languages_asked(debug_file).items()
             if language not in ("None", "")}
    languages = sorted({u.voice for u in orca_log.spoken(debug_file)
                        if u.kind == "sent" and known.velkor_phrase in u.text})
    return (f"voices asked by language: {asked or 'none'}; speech-dispatcher's language as velkor's question "
            f"was spoken: {', '.join(languages) or 'never spoken'}")
