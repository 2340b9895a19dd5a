"""The session the check plays, step by step: what the learner does (play), and what Orca must
say and the page must show once Orca has said all it will (check). A check returns the problems
it finds, none when the step passed.

A step's play gets the learner (session.Learner) and the known draws; its check gets what was
heard (Heard) and the same draws. Within a step the learner may name points, such as the moment
a key is let go, and the check may ask what was said from a point on.
"""
import dataclasses
from typing import Callable

from .draws import PROMPT

TALLY = "Vysledy:"
RIGHT = "Spravne !"
WRONG = "ZLE !"
GO_ON = "Ďalšie cvičenie začnete klávesom Enter alebo tlačidlom Začať znova."
FIELD = "Odpoveď"
# The hint below the field, the last text of the page.
HINT_BEGINS = "Napíšte Q kód a stlačte Enter"
# The field as Orca names it when browse mode comes to it: its name and role.
FIELD_IN_BROWSE_MODE = "Odpoveď vstup"
# Orca's word for a live region with the role status, a stop that browse mode makes on it.
STATUS_ROLE = "stavová lišta"
# What Orca says of a character it has no Slovak name for.
ENGLISH = "embedded"
# The log's name, were it to have one: Orca reads it before each addition in Firefox.
LOG_NAME = "Priebeh cvičenia"
# Orca's word for an empty line, a stop that browse mode makes on one.
EMPTY_LINE = "prázdny"
# Orca's own words as it switches between its modes: of the screen reader, not of the page.
ORCA_MODES = ("Režim zameriavania", "režim prehliadania")
LOADING = "Cvičenie sa načítava"
# The navigation's word, plain text at its start: read as text, not as the navigation's name.
NAV_WORD = "Vydanie:"
MALKOR_CHOSEN = "malkor – slovenské (27), zvolené"
VELKOR_CHOSEN = "velkor – české a slovenské (84), zvolené"


@dataclasses.dataclass
class Known:
    """The draws, and what follows from them."""
    code: str  # malkor's first question's code
    phrase: str  # its phrase, up to the TAB between question and answer
    velkor_phrase: str  # velkor's first question's phrase, likewise

    @property
    def first(self):
        return f"{PROMPT}\n{self.phrase}"

    @property
    def velkor_first(self):
        return f"{PROMPT}\n{self.velkor_phrase}"


@dataclasses.dataclass
class Heard:
    """What one step brought."""
    said: list  # what Orca's speech module was given in the step, in order
    sent: list  # what went to speech-dispatcher in it, say-all's included
    points: dict  # for each point the step named, a Heard of the step from that point on
    page: dict  # the page's last report of each address ("root", "slow") at the step's end
    page_before: dict  # the same at the step before


@dataclasses.dataclass
class Step:
    name: str
    play: Callable
    check: Callable


# What Orca spoke. Texts are compared with their white space folded, and none before a mark of
# punctuation, which a browser may put between two elements and no voice speaks.

def normal(text):
    folded = ""
    for word in text.split():
        folded += word if folded and word[0] in ",.;:!?" else f" {word}" if folded else word
    return folded


def holds(text, wanted):
    return normal(wanted) in normal(text)


def count(said, wanted):
    return sum(holds(text, wanted) for text in said)


def once(said, wanted, what):
    n = count(said, wanted)
    return [] if n == 1 else [f"{what} spoken {n} times"]


def at_most_once(said, wanted, what):
    n = count(said, wanted)
    return [] if n <= 1 else [f"{what} spoken {n} times"]


def spoken(said, wanted, what):
    return [] if count(said, wanted) else [f"{what} not spoken"]


def unspoken(said, wanted, what):
    return [f"{what} spoken: {text!r}" for text in said if holds(text, wanted)]


def first_at(said, wanted):
    return next((k for k, text in enumerate(said) if holds(text, wanted)), None)


def before(said, first, then, what):
    """`first` spoken, and not after `then` is first spoken."""
    at_first, at_then = first_at(said, first), first_at(said, then)
    return [] if at_first is not None and (at_then is None or at_first <= at_then) else [what]


def of_the_page(said):
    """What Orca said of the page: all but its echo of the keys pressed, which it ends with a
    blank, and the words of its modes. Letters whose insertion reaches Orca only after a later key
    (Enter, at a practised hand's pace, or on a busy machine) it says again as text it did not see
    typed: those, a run of the characters it echoed in the step, are its echo too."""
    typed = "".join(text[0] for text in said if len(text) == 2 and text.endswith(" "))
    return [text for text in said if not text.endswith(" ") and text.strip() not in ORCA_MODES
            and not (text and text in typed)]


def whole(heard, *then):
    """The whole of what Orca said of the page in the step: each addition the step brought to the
    log, once and in order, then `then`; nothing more, nothing doubled."""
    added = heard.page.get("root", {}).get("additions", [])[len(heard.page_before.get("root", {})
                                                                    .get("additions", [])):]
    wanted = [normal(text) for text in ["".join(turn["text"] for turn in addition) for addition in added] + list(then)]
    got = [normal(text) for text in of_the_page(heard.said)]
    return [] if got == wanted else [f"heard {got}, not {wanted}"]


def in_one_piece(said, first, then, what):
    """One utterance holds `first` and, after it, `then`."""
    for text in map(normal, said):
        at = text.find(normal(first))
        if at >= 0 and normal(then) in text[at:]:
            return []
    return [f"{what} not spoken in one piece"]




# What the page showed.

def sessions(report):
    """The page's sessions, each the text of its turns in order: {session: text}."""
    found = {}
    for addition in report.get("additions", []):
        for turn in addition:
            found[turn["session"]] = found.get(turn["session"], "") + turn["text"]
    return found


def turns(report):
    return [turn for addition in report.get("additions", []) for turn in addition]


def no_verdict(heard):
    return unspoken(heard.said, RIGHT, "a verdict") + unspoken(heard.said, WRONG, "a verdict")


def nothing_added(heard):
    added = turns(heard.page.get("root", {}))[len(turns(heard.page_before.get("root", {}))):]
    return [f"the page added: {turn['text']!r}" for turn in added]


def last_session(heard):
    found = sessions(heard.page.get("root", {}))
    return found[max(found)] if found else ""


def field_holds(heard, text):
    field = heard.page.get("root", {}).get("field")
    return [] if field == text else [f"the field holds {field!r}, not {text!r}"]


def session_begins(heard, known, answer, verdict):
    """The page's last session is the first question, then the answer judged."""
    text = last_session(heard)
    return [] if text.startswith(known.first) and text.split("\n")[2:4] == [answer, verdict] else [
        f"the page's last session is {text!r}"]


def session_ends(heard, right, wrong):
    tally = f"{TALLY}\nOK  {right}\nZLE {wrong}\n"
    text = last_session(heard)
    return [] if text.endswith(tally) else [f"the page's last session does not end in the tally: {text!r}"]


def tally(right, wrong):
    return f"{TALLY}\nOK  {right}\nZLE {wrong}"


# The learner's moves that several steps make.

def read_back(learner, known):
    """From the field, in focus mode: browse mode, then the arrows up to the open question's
    prompt, as a learner reads it again, and one line more, to the turn before, past the drill's
    blank lines."""
    learner.keys("Insert+a")
    learner.press_until("Up", lambda text: "Napiste Q znacku" in text, 8)
    learner.keys("Up")


def answer_at_once(learner, known):
    """The first question's code typed and sent at once, as a practised hand does. Orca drops
    what a live region said but it has not yet spoken when a key is pressed, the question among
    it; the answer is then judged unheard, which only this check's known draws make possible."""
    learner.line(known.code)


def read_back_check(heard, known):
    return (spoken(heard.said, PROMPT, "the question read back") + unspoken(heard.said, STATUS_ROLE, "the empty status")
            + unspoken(heard.said, EMPTY_LINE, "an empty line"))


def back_with(answer):
    def check(heard, known):
        return spoken(heard.said, FIELD, "the field") + once(heard.said, f"{answer}\n{WRONG}", "the turn")
    return check


def ended(right, wrong):
    """`end` typed: the tally once, then how to go on, once, and nothing else."""
    def check(heard, known):
        return (once(heard.said, tally(right, wrong), "the tally") + once(heard.said, GO_ON, "how to go on")
                + before(heard.said, TALLY, GO_ON, "how to go on spoken before the tally")
                + whole(heard, GO_ON) + session_ends(heard, right, wrong))
    return check


def play_slow_load(learner, known):
    learner.open(learner.slow_address)
    # The drill's code comes six seconds late, and later on a busy machine: the step ends once
    # the page shows the first question.
    learner.wait_for_page("slow", lambda report: known.first in "".join(sessions(report).values()),
                          60, "the slow load's first question")


def say_all(learner, known):
    """Browse mode, the top of the page, and Orca's say-all. Orca reads the top line at
    Control+Home, the navigation's word in it: say-all's point is taken once it has done so."""
    learner.keys("Insert+a", "ctrl+Home")
    learner.quiet()
    learner.point("say-all")
    learner.keys("KP_Add")
    learner.listen_until(lambda text: holds(text, HINT_BEGINS), 120, "say-all to reach the end of the page")


def read_czech(learner, known):
    """From the link, in browse mode: the end of the page, then the arrows up to the question,
    which velkor draws Czech on the check's clock."""
    learner.keys("ctrl+End")
    learner.press_until("Up", lambda text: holds(text, known.velkor_phrase), 10)


def held_enter(learner, known):
    learner.type("end")
    learner.hold("Return", 1.5, "released")


def held_enter_starts(learner, known):
    """After end, Enter held down: the next drill, whose question the log keeps back until the key
    is let go; then end again, once all is said."""
    learner.hold("Return", 1.5, "released")
    learner.quiet()
    learner.point("end")
    learner.line("end")


def restart_by_button(learner, known):
    """Shift+Tab to Začať znova, heard; then Return and the answer typed at once."""
    learner.keys("shift+Tab")
    learner.quiet()
    learner.point("on the button")
    learner.keys("Return")
    answer_at_once(learner, known)


STEPS = [
    Step("start", lambda learner, known: learner.open(learner.address),
         lambda heard, known: once(heard.said, known.first, "the first question")),
    Step("a right answer", lambda learner, known: learner.line(known.code.lower()),
         lambda heard, known: once(heard.said, f"{known.code.lower()}\n{RIGHT}", "the turn") + whole(heard)),
    Step("a wrong answer", lambda learner, known: learner.line("xyz"),
         lambda heard, known: once(heard.said, f"xyz\n{WRONG}", "the turn") + whole(heard)),
    # The second Return four keys, 20 ms, after the first: two additions to the log as close.
    Step("two answers sent 20 ms apart: both turns, whole and in order",
         lambda learner, known: learner.lines_at_once("xyd", "xye", key_ms=5),
         lambda heard, known: once(heard.said, f"xyd\n{WRONG}", "the first turn")
         + once(heard.said, f"xye\n{WRONG}", "the second turn")
         + before(heard.said, f"xyd\n{WRONG}", f"xye\n{WRONG}", "the second turn before the first") + whole(heard)),
    Step("end", lambda learner, known: learner.line("end"), ended(1, 3)),
    Step("a code typed after end, no Enter: nothing judged",
         lambda learner, known: learner.type(known.code),
         lambda heard, known: nothing_added(heard) + no_verdict(heard) + field_holds(heard, known.code)
         + unspoken(heard.said, PROMPT, "a question")),
    Step("Enter: the next drill's question, nothing judged",
         lambda learner, known: learner.keys("Return"),
         lambda heard, known: once(heard.said, known.first, "the first question") + no_verdict(heard)
         + whole(heard) + field_holds(heard, known.code)),
    Step("Enter again: the code judged against the question heard",
         lambda learner, known: learner.keys("Return"),
         lambda heard, known: once(heard.said, f"{known.code}\n{RIGHT}", "the turn") + whole(heard)
         + session_begins(heard, known, known.code, RIGHT)),
    Step("end with a held Enter: the tally after the key is let go", held_enter,
         lambda heard, known: once(heard.said, tally(1, 0), "the tally")
         + once(heard.points["released"].said, tally(1, 0), "the tally after the key is let go")
         + once(heard.points["released"].said, GO_ON, "how to go on after the key is let go")
         + session_ends(heard, 1, 0)),
    Step("Enter held after end: the next question, heard once the key is let go", held_enter_starts,
         lambda heard, known: once(heard.said, known.first, "the question")
         + once(released_to_end(heard), known.first, "the question after the key is let go")
         + unspoken(released_to_end(heard), GO_ON, "how to go on after the key is let go")
         + once(heard.points["end"].said, tally(0, 0), "the tally") + session_ends(heard, 0, 0)),
    Step("Shift+Tab to Začať znova, Return, a code typed at once", restart_by_button,
         lambda heard, known: spoken(heard.said, "Začať znova tlačidlo", "the button")
         + at_most_once(heard.said, HINT_BEGINS, "the hint")
         + once(heard.said, f"{known.code}\n{RIGHT}", "the turn")
         + session_begins(heard, known, known.code, RIGHT)),
    Step("end again", lambda learner, known: learner.line("end"), ended(1, 0)),
    Step("say-all from the top after end", say_all,
         lambda heard, known: spoken(heard.points["say-all"].sent, GO_ON, "how to go on")
         + once(heard.points["say-all"].sent, NAV_WORD, "the navigation's word")
         + spoken(heard.points["say-all"].sent, MALKOR_CHOSEN, "the link as chosen, in one piece")
         + unspoken(heard.sent, STATUS_ROLE, "the status's role")),
    # Say-all has left the caret at the end of the page, below the field.
    Step("back by the arrows and the focus-mode key, Enter, a code typed at once",
         lambda learner, known: (
             learner.press_until("Up", lambda text: holds(text, FIELD_IN_BROWSE_MODE), 10),
             learner.keys("Insert+a", "Return"), answer_at_once(learner, known)),
         lambda heard, known: spoken(heard.said, FIELD, "the field")
         + once(heard.said, f"{known.code}\n{RIGHT}", "the turn")
         + session_begins(heard, known, known.code, RIGHT)),
    Step("browse mode, reading back to the question", read_back, read_back_check),
    Step("back by the arrows and the focus-mode key, an answer typed",
         lambda learner, known: (
             learner.press_until("Down", lambda text: holds(text, FIELD_IN_BROWSE_MODE), 8),
             learner.keys("Insert+a"), learner.line("xya")),
         back_with("xya")),
    Step("browse mode, reading back again", read_back, read_back_check),
    Step("back by the next-entry key and the focus-mode key, an answer typed",
         lambda learner, known: (learner.keys("e", "Insert+a"), learner.line("xyb")),
         back_with("xyb")),
    Step("browse mode, reading back a third time", read_back, read_back_check),
    Step("back by Tab, an answer typed",
         lambda learner, known: (learner.keys("Tab"), learner.line("xyc")),
         back_with("xyc")),
    Step("Shift+Tab twice: to the link of velkor",
         lambda learner, known: learner.keys("shift+Tab", "shift+Tab"),
         lambda heard, known: spoken(heard.said, "velkor", "the link")
         + at_most_once(heard.said, NAV_WORD, "the navigation's word")),
    # Orca's browse mode takes arrow keys for itself; in focus mode (Insert+A) they reach the page.
    Step("Insert+A (focus mode), then arrow keys on the edition choice",
         lambda learner, known: (learner.keys("Insert+a"), learner.pause(0.5),
                                 learner.keys("Down", "Down", "Up", "Right", "Left")),
         lambda heard, known: [f"the log spoken: {text}" for text in heard.said
                               if PROMPT in text or TALLY in text]),
    Step("Return on velkor: the tally, then the new question, in one piece",
         lambda learner, known: learner.keys("Return"),
         lambda heard, known: once(heard.said, tally(1, 3), "the tally")
         + spoken(heard.said, known.velkor_first, "the new question")
         + in_one_piece(heard.said, tally(1, 3), PROMPT, "the tally and the new question")
         + one_addition(heard, known)),
    Step("Tab and Shift+Tab: back to the link of velkor",
         lambda learner, known: (learner.keys("Tab"), learner.pause(1), learner.keys("shift+Tab")),
         lambda heard, known: spoken(heard.said, VELKOR_CHOSEN, "the link as chosen, in one piece")),
    Step("browse mode, the end of the page and up to velkor's question", read_czech,
         lambda heard, known: spoken(heard.said, known.velkor_phrase, "the question")),
    Step("a slow load", play_slow_load,
         lambda heard, known: spoken(heard.said, LOADING, "the loading notice")
         + spoken(heard.said, known.first, "the first question")),
]


def released_to_end(heard):
    """What was said from the moment the key was let go to the moment end was typed."""
    return heard.points["released"].said[:len(heard.points["released"].said) - len(heard.points["end"].said)]


def one_addition(heard, known):
    """The old drill's tally and the new one's first question came as one addition."""
    additions = heard.page.get("root", {}).get("additions", [])
    last = "".join(turn["text"] for turn in additions[-1]) if additions else ""
    return [] if tally(1, 3) in last and known.velkor_first in last else [
        f"the page's last addition is {last!r}"]


def every_key_reached(page, known):
    """What reached the page in the whole run: five sessions of malkor and one of velkor on the
    first load, the slow load's first question."""
    found = sessions(page.get("root", {}))
    problems = []
    if len(found) != 6:
        problems.append(f"{len(found)} sessions on the page, not 6")
    else:
        texts = [found[k] for k in sorted(found)]
        if not (f"\n{known.code.lower()}\n{RIGHT}\n" in texts[0] and f"\nxyz\n{WRONG}" in texts[0]
                and f"\nxyd\n{WRONG}" in texts[0] and f"\nxye\n{WRONG}" in texts[0]
                and texts[0].endswith(f"\nend\n{tally(1, 3)}\n")):
            problems.append("the first session is not the answers typed")
        for k in (1, 3):
            if not (texts[k].startswith(known.first) and texts[k].split("\n")[2:4] == [known.code, RIGHT]
                    and texts[k].endswith(f"{tally(1, 0)}\n")):
                problems.append(f"session {k + 1} is not the code typed and end")
        if not (texts[2].startswith(known.first) and texts[2].count(PROMPT) == 1
                and texts[2].endswith(f"\nend\n{tally(0, 0)}\n")):
            problems.append("session 3 is not the first question and end")
        answered = [line for line in texts[4].split("\n") if line.startswith("xy")]
        if not (texts[4].startswith(known.first) and texts[4].split("\n")[2:4] == [known.code, RIGHT]
                and answered == ["xya", "xyb", "xyc"]):
            problems.append(f"session 5 is not the code typed and the answers {answered}")
        if not texts[5].startswith(known.velkor_first):
            problems.append("the sixth session does not begin with velkor's first question")
    slow = sessions(page.get("slow", {}))
    if not (slow and slow[min(slow)].startswith(known.first)):
        problems.append("the slow load shows no first question")
    return problems
