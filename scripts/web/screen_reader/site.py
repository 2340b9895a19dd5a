"""The site as the check serves it: a copy of the built site whose page fixes its clock and
reports what it shows (report_transcript.js, put first in the page's head)."""
import html
import html.parser
import pathlib
import shutil

REPORTER = pathlib.Path(__file__).with_name("report_transcript.js")


class _HeadFinder(html.parser.HTMLParser):
    """Finds where the head's start tag ends: the line (from 1), the column, and its text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = None

    def handle_starttag(self, tag, attrs):
        if tag == "head" and self.found is None:
            self.found = (*self.getpos(), self.get_starttag_text())


def copy(built, into, clock):
    """Copies the site `built` to `into`, its page seeded with `clock` (milliseconds)."""
    shutil.copytree(built, into)
    page = pathlib.Path(into) / "index.html"
    text = page.read_text(encoding="utf-8")
    finder = _HeadFinder()
    finder.feed(text)
    finder.close()
    if finder.found is None:
        raise ValueError(f"{page}: no head element")
    line, column, tag = finder.found
    lines = text.splitlines(keepends=True)
    at = sum(map(len, lines[:line - 1])) + column + len(tag)
    script = (f'\n<script data-clock="{html.escape(str(clock))}">\n'
              f"{REPORTER.read_text(encoding='utf-8')}</script>")
    page.write_text(text[:at] + script + text[at:], encoding="utf-8")
