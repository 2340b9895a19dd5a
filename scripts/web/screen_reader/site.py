"""The site as the check serves it: a copy of the built site whose page fixes its clock and
reports what it shows (report_transcript.js, which the site builder's `amend` puts into the page's
head before the page's own scripts, and then seals the copy as a release)."""
import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
BUILD_SITE = ROOT / "web" / "build_site.py"
REPORTER = pathlib.Path(__file__).with_name("report_transcript.js")


def copy(built, into, clock):
    """Copies the site `built` to `into`, its page seeded with `clock` (milliseconds); the
    copy's manifest goes beside it, as release.json."""
    shutil.copytree(built, into)
    manifest = pathlib.Path(into).with_name("release.json")
    subprocess.run([sys.executable, str(BUILD_SITE), "amend", str(into), "--script", str(REPORTER),
                    "--data", f"clock={clock}", "--manifest", str(manifest)], check=True)
