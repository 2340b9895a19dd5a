#!/usr/bin/env python3
"""Makes the web site from the page's sources (web/page) and the drill's module, and describes
each release in a manifest that the tests and the benchmark read.

  build_site.py build --esbuild ESBUILD --module DIR --site DIR --policy FILE --manifest FILE
      The site, made afresh in DIR: the page with its scripts written into it, so that it waits
      for no further file: the loader, which starts fetching the drill's code at once, and the
      page's script, bundled into one; the drill's module as drill.wasm, and as
      drill-code.js for a page opened from disk, which may fetch nothing; the page's other files;
      and the service worker (see seal). Then the Content-Security-Policy header the page runs
      under, and the manifest.
  build_site.py seal SITE [--manifest FILE]
      Writes the service worker of a site folder whose files are as they are to be published, and
      its manifest (to standard output without FILE). The tests seal a built site they changed.
  build_site.py bound SITE SCRIPT OUTPUT
      The page of SITE with SCRIPT's text in place of its own scripts: the benchmark's bound.

The manifest (JSON): "release", the version the service worker carries; "files", each file of
the site with its SHA-256, its size, and whether the service worker keeps it for offline use;
"scripts", the SHA-256 (base64) and size of each of the page's inline scripts, in order;
"policy", the Content-Security-Policy header's value; "integrity", the Subresource Integrity
value with which the page fetches drill.wasm; and, from build, "bundle", the sources of the
page's script with their sizes as written, and the size of the minified script.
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


def seal(site):
    """Writes SITE/sw.js for the files of SITE as they are; returns the manifest."""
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
    scripts = inline_scripts((site / "index.html").read_text(encoding="utf-8"))
    for text in scripts:
        if unsafe_in_script(text):
            raise Failure(f"{site / 'index.html'}: a script holds text that cannot stand inside a script element")
    described_worker = {"version": release, "files": kept, "scripts": script_sources(scripts)}
    worker = (f"// Written by the build: this release, the files it keeps, each with its SHA-256, and its\n"
              f"// page's scripts, as a policy names them.\n"
              f"const release = {json.dumps(described_worker, indent=4)};\n\n"
              + (PAGE / "sw.js").read_text(encoding="utf-8"))
    (site / "sw.js").write_text(worker, encoding="utf-8")
    files.append({"name": "sw.js", "sha256": sha256(worker.encode("utf-8")).hexdigest(),
                  "bytes": len(worker.encode("utf-8")), "offline": False})
    return {
        "release": release,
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
        page = page.replace(placeholder, "<script>\n" + script + ("" if script.endswith("\n") else "\n") + "</script>")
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


def main(args):
    parser = argparse.ArgumentParser(prog=PROGRAM)
    commands = parser.add_subparsers(dest="command", required=True)
    made = commands.add_parser("build")
    for option in ("--esbuild", "--module", "--site", "--policy", "--manifest"):
        made.add_argument(option, required=True)
    sealed = commands.add_parser("seal")
    sealed.add_argument("site")
    sealed.add_argument("--manifest")
    bounded = commands.add_parser("bound")
    for name in ("site", "script", "output"):
        bounded.add_argument(name)
    given = parser.parse_args(args)
    if given.command == "build":
        build(given.esbuild, given.module, given.site, given.policy, given.manifest)
    elif given.command == "seal":
        write_manifest(seal(given.site), given.manifest)
    else:
        bound(given.site, given.script, given.output)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Failure as failure:
        sys.exit(f"{PROGRAM}: {failure}")
    except OSError as error:
        sys.exit(f"{PROGRAM}: {error.filename}: {error.strerror}")
