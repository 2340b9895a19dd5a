#!/usr/bin/env python3
"""Makes the two files of the site that are written from others.

  build_site.py page [--minify ESBUILD] TEMPLATE OUTPUT DIR...
      The page: each <script src="NAME"></script> of TEMPLATE whose NAME is a file in one of the
      DIRs, searched in order, becomes a script element holding that file's text, so that the
      browser has every script with the page itself; minified by the esbuild given, if any, to
      the syntax the page's scripts are held to (ECMAScript 2021).
  build_site.py code WASM OUTPUT
      drill-code.js, for a page opened from disk, which may fetch nothing: a classic script that
      sets drill_code to the module's code in base64.
  build_site.py csp PAGE OUTPUT
      The Content-Security-Policy header under which the built page runs: its own files only,
      the drill's module compiled, and each of the page's inline scripts by its hash.
"""
import base64
import hashlib
import pathlib
import re
import subprocess
import sys

PROGRAM = "build_site.py"

# Text that would end the script element early, or change how the browser reads the rest of it.
UNSAFE_IN_SCRIPT = re.compile(r"</script|<script|<!--", re.IGNORECASE)


def fail(message):
    sys.exit(f"{PROGRAM}: {message}")


def write(output, text, encoding):
    """Writes a file of the site, making its folder first: make may build it before any other."""
    path = pathlib.Path(output)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding=encoding)


def script_text(name, folders):
    for folder in folders:
        path = pathlib.Path(folder, name)
        if path.is_file():
            text = path.read_text(encoding="utf-8")
            if UNSAFE_IN_SCRIPT.search(text):
                fail(f"{path}: holds text that cannot stand inside a script element")
            return text
    fail(f"{name}: not found in {', '.join(folders)}")


def minified(name, text, esbuild):
    """The script as esbuild minifies it: a classic script keeps its top-level names, which the
    scripts after it use."""
    done = subprocess.run([esbuild, "--minify", "--target=es2021", "--charset=utf8", "--log-level=warning"],
                          input=text, capture_output=True, text=True, encoding="utf-8")
    if done.returncode != 0:
        fail(f"{name}: esbuild failed: {done.stderr.strip()}")
    if UNSAFE_IN_SCRIPT.search(done.stdout):
        fail(f"{name}: minified, holds text that cannot stand inside a script element")
    return done.stdout


def page(template, output, folders, esbuild=None):
    def inline(found):
        text = script_text(found.group(1), folders)
        if esbuild:
            text = minified(found.group(1), text, esbuild)
        return "<script>\n" + text + ("" if text.endswith("\n") else "\n") + "</script>"

    source = pathlib.Path(template).read_text(encoding="utf-8")
    write(output, re.sub(r'<script src="([^"/]+)"></script>', inline, source), "utf-8")


def code(wasm, output):
    encoded = base64.b64encode(pathlib.Path(wasm).read_bytes()).decode("ascii")
    write(output, "// The drill's WebAssembly module in base64, for a page opened from disk.\n"
          f'var drill_code = "{encoded}";\n', "ascii")


def csp(page_file, output):
    text = pathlib.Path(page_file).read_text(encoding="utf-8")
    hashes = [
        "'sha256-" + base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode("ascii") + "'"
        for script in re.findall(r"<script>(.*?)</script>", text, re.DOTALL)
    ]
    policy = "; ".join([
        "default-src 'self'",
        " ".join(["script-src 'self' 'wasm-unsafe-eval'"] + hashes),
        "object-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    write(output, f"Content-Security-Policy: {policy}\n", "ascii")


def main(args):
    if len(args) >= 6 and args[0] == "page" and args[1] == "--minify":
        page(args[3], args[4], args[5:], esbuild=args[2])
    elif len(args) >= 4 and args[0] == "page":
        page(args[1], args[2], args[3:])
    elif len(args) == 3 and args[0] == "code":
        code(args[1], args[2])
    elif len(args) == 3 and args[0] == "csp":
        csp(args[1], args[2])
    else:
        fail("usage: page [--minify ESBUILD] TEMPLATE OUTPUT DIR... | code WASM OUTPUT | csp PAGE OUTPUT")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except OSError as error:
        fail(f"{error.filename}: {error.strerror}")
