"""Orca's debug file, as Orca 43 writes it: entries that may begin with a time stamp
("HH:MM:SS.ffffff - "), whose further lines are indented by the stamp's width. Places in the file
are byte offsets, which the check's marks record.

What Orca spoke comes two ways. "SPEECH OUTPUT: 'TEXT'" followed by the voice is what Orca's
speech module was given; say-all passes it by. "SPEECH DISPATCHER: Speaking 'SSML'" is what went
to speech-dispatcher, say-all's included, with the settings and the language it went with (its
text is changed for speaking: "..." is spelled out, for one). Where Orca asks for a voice by
language: "... voice requested with language='LANG', ..."."""
import dataclasses
import xml.etree.ElementTree

STAMP_WIDTH = 18  # "HH:MM:SS.ffffff - "
SAID = "SPEECH OUTPUT: '"
# What follows the text: the voice (a dict, a list of them, or None), after a blank for a key's
# name, or the name of the voice first.
SAID_ENDS = ("'{'", "' {'", "'[{'", "' voice=", "'None", "' None")
SENT = "SPEECH DISPATCHER: Speaking '"
SENT_SETTINGS = "SD rate "
LANGUAGE = "voice requested with language='"
# The entries of a key Orca took, and of an event of the page.
KEY = "INPUT EVENT:"
EVENT = "OBJECT EVENT:"


@dataclasses.dataclass
class Utterance:
    at: int  # the byte offset of its entry
    kind: str  # "said" (SPEECH OUTPUT) or "sent" (to speech-dispatcher)
    text: str
    voice: str  # said: the voice Orca asked for; sent: the language speech-dispatcher was set to


def entries(path, start=0):
    """Each entry from the byte offset `start` on: (offset, text without its stamps)."""
    with open(path, "rb") as log:
        log.seek(start)
        at, lines = start, []
        offset = start
        for raw in log:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            if line.startswith(" " * STAMP_WIDTH) and lines:
                lines.append(line[STAMP_WIDTH:])
            else:
                if lines:
                    yield at, "\n".join(lines)
                at, lines = offset, [_unstamped(line)]
            offset += len(raw)
        if lines:
            yield at, "\n".join(lines)


def _unstamped(line):
    head, dash, rest = line.partition(" - ")
    if dash and len(head) == STAMP_WIDTH - 3 and head[2] == ":" and head[5] == ":" and head[8] == ".":
        return rest
    return line


def size(path):
    """Where the file ends now."""
    with open(path, "rb") as log:
        return log.seek(0, 2)


def spoken(path, start=0):
    """What Orca spoke from the byte offset `start` on, in order, both ways."""
    found = []
    for at, entry in entries(path, start):
        if entry.startswith(SAID):
            body = entry[len(SAID):]
            ends = [i for i in (body.find(end) for end in SAID_ENDS) if i >= 0]
            cut = min(ends) if ends else len(body.rstrip().rstrip("'"))
            found.append(Utterance(at, "said", body[:cut], body[cut + 1:].strip()))
        elif entry.startswith(SENT):
            body = entry[len(SENT):]
            ssml = body[:body.rfind("</speak>") + len("</speak>")]
            text = "".join(xml.etree.ElementTree.fromstring(ssml).itertext())
            settings = next((line for line in body.split("\n") if line.startswith(SENT_SETTINGS)), "")
            language = next((item.split()[1] for item in settings.split(", ") if item.startswith("language ")), "")
            found.append(Utterance(at, "sent", text, language))
    return found


def languages_asked(path):
    """The languages Orca asked a voice for, each with how often, but the default (None)."""
    counts = {}
    for _, entry in entries(path, 0):
        begin = entry.find(LANGUAGE)
        if begin >= 0:
            begin += len(LANGUAGE)
            language = entry[begin:entry.find("'", begin)]
            counts[language] = counts.get(language, 0) + 1
    return counts
