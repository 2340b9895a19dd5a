#!/usr/bin/env python3
"""Makes the web site from the page's sources (web/page) and the drill's module, and describes
each release in a manifest that the tests and the benchmark read.

  build_site.py build --esbuild ESBUILD --module DIR --site DIR --policy FILE --manifest FILE
      The site, made afresh in DIR: the page with its scripts written into it, so that it waits
      for no further file: the loader, which starts fetching the drill's code at once, and the
      page's script, bundled into one; the drill's module as drill.wasm, and as
      drill-code.js for a page opened from disk, which may fetch nothing; the page's other files;
      and the service worker (see amend). Then the Content-Security-Policy header the page runs
      under, and the manifest.
  build_site.py amend SITE [--script FILE [--data NAME=VALUE]...] [--title TITLE]
                           [--worker-script FILE] [--manifest FILE]
      Changes the page of a built site folder, then seals the folder as a release: writes its
      service worker, for its files as they now are, and its manifest (to standard output without
      FILE). --script puts FILE's text into the page's head, as a script element of its own with
      an attribute data-NAME="VALUE" for each --data, before all but the element that declares
      the encoding (which a browser looks for in the first 1024 bytes); --title gives the page
      that title; --worker-script puts FILE's text first in the service worker. Without any, it
      only seals. The browser tests and the screen-reader check change a copy of the site so.
  build_site.py bound SITE SCRIPT OUTPUT
      The page of SITE with SCRIPT's text in place of its own scripts: the benchmark's bound.

The manifest (JSON): "release", the version the service worker carries; "title", the page's
title; "sentences", what the page says where no script runs, as a browser shows it: "hint",
"not_started", "update" and "noscript"; "files", each file of the site with its SHA-256, its size, and whether the service worker
keeps it for offline use; "scripts", the SHA-256 (base64) and size of each of the page's inline
scripts, in order; "policy", the Content-Security-Policy header's value; "integrity", the
Subresource Integrity value with which the page fetches drill.wasm; and, from build, "bundle",
the sources of the page's script with their sizes as written, and the size of the minified
script.
"""
import argparse
import base64
import hashlib
import html.parser
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

PROGRAM = "build_site.py"
PAGE = pathlib.Path(__file__).resolve().parent / "page"

# The page's files besides the page itself, as written; the service worker keeps them all.
PAGE_FILES = ["style.css", "noscript.css", "manifest.webmanifest", "icon.svg", "icon-192.png", "icon-512.png"]
# What a page loaded over HTTP needs, which the service worker keeps; drill-code.js serves only a
# page opened from disk, where no service worker runs.
OFFLINE = ["index.html", *PAGE_FILES, "drill.wasm"]
SITE_FILES = [*OFFLINE, "drill-code.js", "sw.js"]

# Where the template names the page's scripts, which the build writes in their place, each bundled:
# the loader, and the page's script.
LOADER_PLACEHOLDER = '<script src="scripts/loader.js"></script>'
SCRIPT_PLACEHOLDER = '<script src="scripts/main.js"></script>'
# The elements whose text the manifest gives as the page's own sentences, by id, with the name it
# gives each.
SENTENCES = {"hint": "hint", "not-started": "not_started", "update": "update"}
# The elements that have no end tag, whose start tag opens nothing.
VOID_ELEMENTS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
# Text that would end the script element early, or change how the browser reads the rest of it.
UNSAFE_IN_SCRIPT = ("</script", "<script", "<!--")


class Failure(Exception):
    pass


def sha256(data):
    return hashlib.sha256(data)


def unsafe_in_script(text):
    lowered = text.lower()
    return any(word in lowered for word in UNSAFE_IN_SCRIPT)


class InlineScripts(html.parser.HTMLParser):
    """The text of each script element without a src, in order, as the browser hashes it."""

    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.scripts = []
        self._inside = None

    def handle_starttag(self, tag, attrs):
        if tag == "script" and not any(name == "src" for name, _ in attrs):
            self._inside = []

    def handle_data(self, data):
        if self._inside is not None:
            self._inside.append(data)

    def handle_endtag(self, tag):
        if tag == "script" and self._inside is not None:
            self.scripts.append("".join(self._inside))
            self._inside = None


def inline_scripts(page_text):
    parser = InlineScripts()
    parser.feed(page_text)
    parser.close()
    return parser.scripts


def checked_scripts(page_text, where):
    """The page's inline scripts (inline_scripts); refused if one holds text that cannot stand
    inside a script element."""
    scripts = inline_scripts(page_text)
    for text in scripts:
        if unsafe_in_script(text):
            raise Failure(f"{where}: a script holds text that cannot stand inside a script element")
    return scripts


class Sentences(html.parser.HTMLParser):
    """What the page itself says where no script may run, as a browser shows it (white space
    collapsed): the text of each element whose id SENTENCES names, and of the body's noscript."""

    def __init__(self, page_text):
        super().__init__(convert_charrefs=True)
        self.found = {}
        self._open = []  # [name, depth] of each element whose text is being taken
        self._depth = 0
        self._in_body = False
        self.feed(page_text)
        self.close()
        self.found = {name: " ".join("".join(parts).split()) for name, parts in self.found.items()}

    def handle_starttag(self, tag, attrs):
        self._in_body = self._in_body or tag == "body"
        name = SENTENCES.get(dict(attrs).get("id")) or (self._in_body and tag == "noscript" and "noscript")
        if tag in VOID_ELEMENTS:
            return
        self._depth += 1
        if name:
            self.found[name] = []
            self._open.append([name, self._depth])

    def handle_endtag(self, tag):
        if tag in VOID_ELEMENTS:
            return
        if self._open and self._open[-1][1] == self._depth:
            self._open.pop()
        self._depth -= 1

    def handle_data(self, data):
        for name, _ in self._open:
            self.found[name].append(data)


def sentences_of(page_text, where):
    found = Sentences(page_text).found
    missing = [name for name in [*SENTENCES.values(), "noscript"] if not found.get(name)]
    if missing:
        raise Failure(f"{where}: no text for {', '.join(missing)}")
    return found


class Places(html.parser.HTMLParser):
    """Where, in characters from the start of the page, the head's start tag ends (or, where the
    head begins with the element that declares the encoding, that element), and the title's text
    starts and ends."""

    def __init__(self, page_text):
        super().__init__(convert_charrefs=False)
        self._line_starts = [0]
        for line in page_text.splitlines(keepends=True):
            self._line_starts.append(self._line_starts[-1] + len(line))
        self.head_end = self.title_start = self.title_end = self._head_start = None
        self._page = page_text
        self.feed(page_text)
        self.close()

    def _offset(self):
        line, column = self.getpos()
        return self._line_starts[line - 1] + column

    def _between(self):
        """The page's text from the head's start tag to here."""
        return self._page[self._head_start:self._offset()]

    def handle_starttag(self, tag, attrs):
        if tag == "head" and self.head_end is None:
            self.head_end = self._offset() + len(self.get_starttag_text())
            self._head_start = self.head_end
        # A browser looks for the encoding in the page's first 1024 bytes only.
        elif (tag == "meta" and any(name == "charset" for name, _ in attrs) and self.head_end is not None
              and self.head_end == self._head_start and not self._between().strip()):
            self.head_end = self._offset() + len(self.get_starttag_text())
        elif tag == "title" and self.title_start is None:
            self.title_start = self._offset() + len(self.get_starttag_text())

    def handle_endtag(self, tag):
        if tag == "title" and self.title_start is not None and self.title_end is None:
            self.title_end = self._offset()


def script_sources(scripts):
    """Each inline script as a policy's source: its hash."""
    return ["'sha256-" + base64.b64encode(sha256(script.encode("utf-8")).digest()).decode("ascii") + "'"
            for script in scripts]


def policy_for(scripts):
    """Its own files only, the drill's module compiled, and each inline script by its hash."""
    return "; ".join([
        "default-src 'self'",
        " ".join(["script-src 'self' 'wasm-unsafe-eval'", *script_sources(scripts)]),
        "object-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ])


def seal(site, worker_first=""):
    """Writes SITE/sw.js for the files of SITE as they are, `worker_first` put before the rest;
    returns the manifest."""
    site = pathlib.Path(site)
    files = []
    for name in SITE_FILES:
        if name == "sw.js":
            continue
        path = site / name
        if not path.is_file():
            raise Failure(f"{path}: missing")
        data = path.read_bytes()
        files.append({"name": name, "sha256": sha256(data).hexdigest(), "bytes": len(data),
                      "offline": name in OFFLINE})
    # The version changes with any file of the site, those it does not keep too.
    release = sha256("".join(f"{f['name']} {f['sha256']}\n" for f in files).encode("ascii")).hexdigest()[:16]
    kept = [[f"./{f['name']}", f["sha256"]] for f in files if f["offline"]]
    page = (site / "index.html").read_text(encoding="utf-8")
    scripts = checked_scripts(page, site / "index.html")
    places = Places(page)
    if places.title_end is None:
        raise Failure(f"{site / 'index.html'}: no title element")
    described_worker = {"version": release, "files": kept, "scripts": script_sources(scripts)}
    worker = (worker_first + f"// Written by the build: this release, the files it keeps, each with its SHA-256, and its\n"
              f"// page's scripts, as a policy names them.\n"
              f"const release = {json.dumps(described_worker, indent=4)};\n\n"
              + (PAGE / "sw.js").read_text(encoding="utf-8"))
    (site / "sw.js").write_text(worker, encoding="utf-8")
    files.append({"name": "sw.js", "sha256": sha256(worker.encode("utf-8")).hexdigest(),
                  "bytes": len(worker.encode("utf-8")), "offline": False})
    return {
        "release": release,
        "title": html.unescape(page[places.title_start:places.title_end]),
        "sentences": sentences_of(page, site / "index.html"),
        "files": files,
        "scripts": [{"sha256": base64.b64encode(sha256(s.encode("utf-8")).digest()).decode("ascii"),
                     "bytes": len(s.encode("utf-8"))} for s in scripts],
        "policy": policy_for(scripts),
        "integrity": {"drill.wasm": integrity_of((site / "drill.wasm").read_bytes())},
    }


def integrity_of(data):
    return "sha256-" + base64.b64encode(sha256(data).digest()).decode("ascii")


def loader(esbuild, integrity):
    """The page's first script, with the sentence it may say bundled in, minified, and with
    drill.wasm's integrity written in."""
    done = subprocess.run(
        [esbuild, str(PAGE / "scripts" / "loader.js"), "--bundle", "--format=iife", "--minify",
         "--target=es2021", "--charset=utf8", "--log-level=warning",
         f"--define:DRILL_WASM_INTEGRITY={json.dumps(integrity)}"],
        capture_output=True, text=True, encoding="utf-8")
    if done.returncode != 0 or done.stderr.strip():
        raise Failure(f"esbuild failed: {done.stderr.strip()}")
    return done.stdout


def bundle(esbuild, module, integrity, work):
    """The page's script: web/page/scripts/main.js and what it imports, the drill's module
    glue among them, minified to the syntax the page is held to (ECMAScript 2021)."""
    metafile = pathlib.Path(work, "meta.json")
    outfile = pathlib.Path(work, "page.js")
    done = subprocess.run(
        [esbuild, str(PAGE / "scripts" / "main.js"), "--bundle", "--format=iife", "--minify",
         "--target=es2021", "--charset=utf8", "--log-level=warning",
         f"--alias:drill-module={pathlib.Path(module, 'drill.js').resolve()}",
         f"--define:DRILL_WASM_INTEGRITY={json.dumps(integrity)}", f"--metafile={metafile}",
         f"--outfile={outfile}"],
        capture_output=True, text=True, encoding="utf-8", cwd=PAGE.parent.parent)
    if done.returncode != 0 or done.stderr.strip():
        raise Failure(f"esbuild failed: {done.stderr.strip()}")
    text = outfile.read_text(encoding="utf-8")
    if unsafe_in_script(text):
        raise Failure("the page's script holds text that cannot stand inside a script element")
    meta = json.loads(metafile.read_text(encoding="utf-8"))
    inputs = {name: data["bytes"] for name, data in sorted(meta["inputs"].items())}
    return text, {"inputs": inputs, "bytes": len(text.encode("utf-8"))}


def page_with(scripts):
    """The template with each placeholder, {placeholder: text}, replaced by its script."""
    page = (PAGE / "index.html").read_text(encoding="utf-8")
    for placeholder, script in scripts.items():
        if page.count(placeholder) != 1:
            raise Failure(f"{PAGE / 'index.html'}: expected {placeholder} once")
        page = page.replace(placeholder, f"<script>{script_text(script)}</script>")
    return page


def build(esbuild, module, site, policy, manifest):
    site = pathlib.Path(site)
    site.parent.mkdir(parents=True, exist_ok=True)
    # Made aside and put in place whole: no file of an older build stays, nor half a site.
    partial = pathlib.Path(tempfile.mkdtemp(prefix=f".{site.name}-", dir=site.parent))
    try:
        code = pathlib.Path(module, "drill.wasm").read_bytes()
        (partial / "drill.wasm").write_bytes(code)
        (partial / "drill-code.js").write_text(
            "// The drill's WebAssembly module in base64, for a page opened from disk.\n"
            f'var drill_code = "{base64.b64encode(code).decode("ascii")}";\n', encoding="ascii")
        for name in PAGE_FILES:
            shutil.copyfile(PAGE / name, partial / name)
        with tempfile.TemporaryDirectory() as work:
            script, bundled = bundle(esbuild, module, integrity_of(code), work)
        (partial / "index.html").write_text(page_with({LOADER_PLACEHOLDER: loader(esbuild, integrity_of(code)),
                                                       SCRIPT_PLACEHOLDER: script}), encoding="utf-8")
        described = seal(partial)
        described["bundle"] = bundled
        partial.chmod(0o755)
        if site.exists():
            shutil.rmtree(site)
        partial.rename(site)
    except BaseException:
        shutil.rmtree(partial, ignore_errors=True)
        raise
    pathlib.Path(policy).write_text(f"Content-Security-Policy: {described['policy']}\n", encoding="ascii")
    write_manifest(described, manifest)


def write_manifest(described, manifest):
    text = json.dumps(described, indent=2) + "\n"
    if manifest:
        pathlib.Path(manifest).write_text(text, encoding="utf-8")
    else:
        sys.stdout.write(text)


def bound(site, script, output):
    page = pathlib.Path(site, "index.html").read_text(encoding="utf-8")
    scripts = inline_scripts(page)
    text = pathlib.Path(script).read_text(encoding="utf-8")
    page = page.replace(f"<script>{scripts[0]}</script>", f"<script>\n{text}</script>")
    for other in scripts[1:]:
        page = page.replace(f"<script>{other}</script>\n", "")
    pathlib.Path(output).write_text(page, encoding="utf-8")


def script_text(text):
    """`text` as the text of a script element: on lines of its own."""
    return "\n" + text + ("" if text.endswith("\n") else "\n")


def amend(site, script=None, data=(), title=None, worker_script=None):
    """Changes the page of SITE as amend's options say (see the top), then seals SITE; returns
    the manifest. A change refused leaves SITE as it was."""
    site = pathlib.Path(site)
    index = site / "index.html"
    page = index.read_text(encoding="utf-8")
    places = Places(page)
    changes = []  # (start, end, replacement)
    added = None
    if script is not None:
        if places.head_end is None:
            raise Failure(f"{index}: no head element")
        added = script_text(pathlib.Path(script).read_text(encoding="utf-8"))
        attributes = "".join(f' data-{name}="{html.escape(value)}"' for name, value in data)
        changes.append((places.head_end, places.head_end, f"\n<script{attributes}>{added}</script>"))
    elif data:
        raise Failure("--data names attributes of --script's element: no --script given")
    if title is not None:
        if places.title_end is None:
            raise Failure(f"{index}: no title element")
        changes.append((places.title_start, places.title_end, html.escape(title, quote=False)))
    # From the last place to the first, so that each place stays where it was found.
    for start, end, replacement in sorted(changes, reverse=True):
        page = page[:start] + replacement + page[end:]
    scripts = checked_scripts(page, index)
    # A script that ends its element early stands in the page only in part.
    if added is not None and added not in scripts:
        raise Failure(f"{script}: a script holds text that cannot stand inside a script element")
    worker_first = "" if worker_script is None else pathlib.Path(worker_script).read_text(encoding="utf-8")
    if changes:
        index.write_text(page, encoding="utf-8")
    return seal(site, worker_first)


def name_and_value(text):
    name, equals, value = text.partition("=")
    if not equals or not name.replace("-", "").isalnum():
        raise argparse.ArgumentTypeError(f"not NAME=VALUE: {text}")
    return name, value


def main(args):
    parser = argparse.ArgumentParser(prog=PROGRAM)
    commands = parser.add_subparsers(dest="command", required=True)
    made = commands.add_parser("build")
    for option in ("--esbuild", "--module", "--site", "--policy", "--manifest"):
        made.add_argument(option, required=True)
    amended = commands.add_parser("amend")
    amended.add_argument("site")
    amended.add_argument("--script")
    amended.add_argument("--data", action="append", default=[], type=name_and_value, metavar="NAME=VALUE")
    amended.add_argument("--title")
    amended.add_argument("--worker-script")
    amended.add_argument("--manifest")
    bounded = commands.add_parser("bound")
    for name in ("site", "script", "output"):
        bounded.add_argument(name)
    given = parser.parse_args(args)
    if given.command == "build":
        build(given.esbuild, given.module, given.site, given.policy, given.manifest)
    elif given.command == "amend":
        write_manifest(amend(given.site, given.script, given.data, given.title, given.worker_script), given.manifest)
    else:
        bound(given.site, given.script, given.output)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Failure as failure:
        sys.exit(f"{PROGRAM}: {failure}")
    except OSError as error:
        sys.exit(f"{PROGRAM}: {error.filename}: {error.strerror}")
