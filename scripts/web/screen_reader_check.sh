#!/usr/bin/env bash
# Listens to the web page with the Orca screen reader, as a blind Slovak learner would, and
# checks what Orca speaks at each step of a short session: the start, a right answer, a wrong
# answer, `end`, starting again with keys typed at once, reading the transcript back in browse
# mode and coming back to the field three ways (the arrows, the next-entry key, Tab), each with
# an answer typed there, two quick Shift+Tabs, arrow keys on the edition choice, changing the
# edition, coming back to its link, and a slow load. Each browser runs under Xvfb
# with a private D-Bus session and accessibility bus, Orca reading it through AT-SPI in the
# Slovak locale (a private sk_SK.UTF-8, so that it speaks with its Slovak voice and words) and
# speaking through speech-dispatcher and espeak-ng; xdotool presses real keys. What Orca speaks
# is taken from its debug file (the "SPEECH OUTPUT" lines); what reached the page, from the
# transcript the page reports to the test server after each change.
#
# Each run prints a verdict per step, and what Orca said at a step that failed; the end gives
# the counts per step and browser. A run fails when Orca does not say what the step must say
# (each turn once, the tally once and before what follows it, Začať znova after end, the first
# question at every load, the loading notice of a slow load, the running edition as chosen, the
# field on the way back, never an English word), when a key did not reach the page, or when Orca
# dies or falls silent. Orca runs only if no other Orca of this user does;
# the check ends only what it started.
#
# The site is served from a copy whose clock is fixed, so that the draws, and so the right
# answers, are known: the C library's rand seeded with that clock, as the page seeds it.
# Run by hand, as root; not part of CI. Installs what it needs, and
# unpacks Debian's full Chromium into build/chromium-full with scripts/web/chromium.sh full
# (installing the package would take away luit 2.0). Takes about a minute and a half per run.
# Usage: scripts/web/screen_reader_check.sh [--runs N] [--busy M] [--paced P] [firefox|chromium]...
#   N runs per browser (default 1); the last M of them (default 0) beside two busy loops, as on
#   a loaded two-core machine; the first P (default 0) with keys at a person's pace, a second
#   or so apart, rather than as quick as a practised hand. Browsers: both by default.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
program=screen_reader_check.sh

if [[ ${1:-} == --inside ]]; then
    shift
    browser=$1 address=$2 slow_address=$3 out=$4 keys=$5 reports=$7 pace=$8
    export DISPLAY=:${6}
    Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
    sleep 1
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/atspi.log" 2>&1 &
    sleep 1
    home=$out/home
    mkdir -p "$home/.config/speech-dispatcher"
    # No sound card here: speech goes to ALSA's null device, so that speaking never blocks Orca.
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$home/.asoundrc"
    { cat /etc/speech-dispatcher/speechd.conf; echo 'AudioOutputMethod "alsa"'; } \
        >"$home/.config/speech-dispatcher/speechd.conf"
    # Orca's debug file is written in blocks; a copy that writes it a line at a time shows at once
    # what Orca has said.
    sed "s/open(args.debug_file, 'w')/open(args.debug_file, 'w', buffering=1)/" /usr/bin/orca >"$out/orca"
    HOME=$home LANG=sk_SK.UTF-8 LC_ALL=sk_SK.UTF-8 LOCPATH=$LOCPATH \
        /usr/bin/python3 "$out/orca" --debug-file="$out/orca.debug" >"$out/orca.out" 2>&1 &
    orca=$!
    died() {
        echo "orca died" >>"$out/steps"
        pkill -P $$ || true
        exit 1
    }
    # Waits until Orca has written nothing for two seconds: it has said all it will. Orca that
    # died, or writes on for a minute, ends the run.
    quiet() {
        local before=-1 now waited=0
        while now=$(stat -c %s "$out/orca.debug" 2>/dev/null || echo 0); ((now != before)); do
            kill -0 "$orca" 2>/dev/null || died
            before=$now
            sleep 2
            waited=$((waited + 2))
            if ((waited >= 60)); then
                echo "orca still speaking after a minute" >>"$out/steps"
                pkill -P $$ || true
                exit 1
            fi
        done
        kill -0 "$orca" 2>/dev/null || died
    }
    mark() {
        quiet
        printf '%s %s\n' "$(wc -l <"$out/orca.debug")" "$1" >>"$out/steps"
    }
    sleep 5
    mark "(Orca started)"
    case $browser in
    firefox)
        mkdir -p "$home/profile"
        cat >"$home/profile/user.js" <<'EOF'
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionPolicyBypassNotification", true);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.shell.checkDefaultBrowser", false);
EOF
        HOME=$home firefox-esr --no-remote --profile "$home/profile" about:blank >"$out/browser.log" 2>&1 &
        ;;
    chromium)
        HOME=$home build/chromium-full/usr/lib/chromium/chromium --no-sandbox --disable-gpu \
            --force-renderer-accessibility --no-first-run --disable-background-networking \
            --disable-component-update --disable-sync --disable-quic \
            --user-data-dir="$home/chromium" about:blank >"$out/browser.log" 2>&1 &
        ;;
    esac
    # The learner's window has the keyboard before the page opens, as on a desktop; the address
    # is typed as a learner types it.
    window=$(timeout 60 xdotool search --sync --onlyvisible --class "$browser" | tail -n 1)
    sleep 5
    xdotool windowfocus --sync "$window" || true
    sleep 2
    open_address() {
        xdotool key ctrl+l
        sleep 1
        xdotool type --delay 20 "$1"
        xdotool key Return
        sleep 5
    }
    # Keys as a practised hand presses them, or at a person's pace.
    gap=0.1 delay=60
    if [[ $pace == paced ]]; then
        gap=1 delay=150
    fi
    keys() {
        local key
        for key; do
            xdotool key "$key"
            sleep "$gap"
        done
    }
    type_line() {
        xdotool type --delay "$delay" "$1"
        xdotool key Return
    }
    # Presses the key until Orca has said what matches the pattern (a Python regular expression),
    # at most `limit` times, a second and a half apart.
    press_until() {
        local key=$1 pattern=$2 limit=$3 from
        from=$(wc -l <"$out/orca.debug")
        for ((i = 0; i < limit; ++i)); do
            xdotool key "$key"
            sleep 1.5
            tail -n +"$((from + 1))" "$out/orca.debug" | /usr/bin/python3 -c '
import re, sys
sys.exit(0 if any(re.search(sys.argv[1], line) for line in sys.stdin if "SPEECH OUTPUT" in line) else 1)' \
                "$pattern" && return 0
        done
        return 0
    }
    # From the field, in focus mode: browse mode, then the arrows up to the open question's
    # prompt, as a learner reads it again.
    read_back() {
        keys Insert+a
        press_until Up 'Napiste Q znacku' 8
    }
    open_address "$address"
    read -r right_first right_second <<<"$keys"
    mark "start"
    type_line "$right_first"
    mark "a right answer"
    type_line xyz
    mark "a wrong answer"
    type_line end
    mark "end"
    xdotool key Return
    type_line "$right_second"
    mark "Return in the field, and an answer typed at once"
    read_back
    mark "browse mode, reading back to the question"
    press_until Down 'Odpoveď\s+vstup' 8
    keys Insert+a
    type_line xya
    mark "back by the arrows and the focus-mode key, an answer typed"
    read_back
    mark "browse mode, reading back again"
    keys e Insert+a
    type_line xyb
    mark "back by the next-entry key and the focus-mode key, an answer typed"
    read_back
    mark "browse mode, reading back a third time"
    keys Tab
    type_line xyc
    mark "back by Tab, an answer typed"
    keys shift+Tab shift+Tab
    mark "Shift+Tab twice: to the link of velkor"
    # Orca's browse mode takes arrow keys for itself; in focus mode (Insert+A) they reach the page.
    keys Insert+a
    sleep 0.5
    keys Down Down Up Right Left
    mark "Insert+A (focus mode), then arrow keys on the edition choice"
    keys Return
    mark "Return on velkor"
    keys Tab
    sleep 1
    keys shift+Tab
    mark "Tab and Shift+Tab: back to the link of velkor"
    open_address "$slow_address"
    # The drill's code comes six seconds late, and later on a busy machine: the step ends once
    # the page shows the first question.
    for _ in $(seq 60); do
        grep -q 'Napiste' "$reports/slow" 2>/dev/null && break
        sleep 1
    done
    mark "a slow load"
    pkill -P $$ || true
    exit 0
fi

. scripts/lib/debian_packages.sh
needs --install orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng at-spi2-core dbus \
    xvfb xauth xdotool firefox-esr python3 cmake make emscripten esbuild locales \
    scripts/web/chromium.sh

runs=1
busy=0
paced=0
browsers=()
while (($#)); do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --paced) paced=$2; shift 2 ;;
    firefox | chromium) browsers+=("$1"); shift ;;
    *) echo "usage: scripts/web/$program [--runs N] [--busy M] [--paced P] [firefox|chromium]..." >&2; exit 2 ;;
    esac
done
((${#browsers[@]})) || browsers=(firefox chromium)
((busy <= runs)) || { echo "$program: --busy $busy is more than --runs $runs" >&2; exit 2; }
((paced <= runs)) || { echo "$program: --paced $paced is more than --runs $runs" >&2; exit 2; }

[[ $(id -u) -eq 0 ]] || { echo "$program: run as root" >&2; exit 1; }
if others=$(pgrep -u "$(id -u)" -x orca); then
    echo "$program: another Orca of this user runs (pid ${others//$'\n'/, }); this check ends" \
         "no screen reader it did not start, so stop that one first" >&2
    exit 1
fi

if [[ " ${browsers[*]} " == *" chromium "* ]]; then
    scripts/web/chromium.sh full >/dev/null
fi

cmake --workflow --preset web >/dev/null
work=$(mktemp -d)
busy_loops=()
trap 'kill "${server:-}" "${busy_loops[@]}" 2>/dev/null; [[ -n ${QDRILL_KEEP:-} ]] && echo "kept: $work" >&2 || rm -rf "$work"' EXIT

# The Slovak locale, made for this check alone.
export LOCPATH=$work/locale
mkdir -p "$LOCPATH"
localedef -i sk_SK -f UTF-8 "$LOCPATH/sk_SK.UTF-8"

cp -r build/web/site "$work/site"
clock=1765800000123
# The fixed clock, and a report of the transcript to the server at each change, sent in the
# background so that it changes nothing a screen reader is told.
sed -i "s|<head>|&\n<script>Date.now = () => $clock;\
addEventListener('DOMContentLoaded', () => { const log = document.getElementById('transcript');\
new MutationObserver(() => fetch('/report' + location.pathname, {method: 'POST', body:\
[...log.querySelectorAll('.session')].map((s) => s.textContent).join('\\\\f')}))\
.observe(log, {childList: true, subtree: true, characterData: true}); });</script>|" "$work/site/index.html"

# The code of the first question malkor asks with this seed, by musl's rand as the module links
# it. Every session draws alike, so it also answers the first question after starting again.
read -r code phrase < <(python3 - "$clock" <<'EOF'
import re, sys
seed = (int(sys.argv[1]) % 2**32 - 1) % 2**64
seed = (6364136223846793005 * seed + 1) % 2**64
entries = re.findall(r'^\{"(Q[A-Z]{2})", "(.*)"\},$', open("tables/slovak_entries.inc").read(), re.M)
code, phrase = entries[(seed >> 33) % len(entries)]
print(code, phrase.replace("\\t", "\t").split("\t")[0])
EOF
)
keys="${code,,} $code"

# The site on 127.0.0.1; under /slow/ the drill's code comes six seconds late. The page's reports
# land in reports/, one file per page address.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/reports"
python3 - "$port" "$work/site" "$work/reports" <<'EOF' >/dev/null 2>&1 &
import functools, http.server, os, sys, time
port, site, reports = int(sys.argv[1]), sys.argv[2], sys.argv[3]
class Handler(http.server.SimpleHTTPRequestHandler):
    def translate_path(self, path):
        if path.startswith("/slow/"):
            path = path[len("/slow"):]
            if path.startswith("/drill.wasm"):
                time.sleep(6)
        return super().translate_path(path)
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        name = self.path.removeprefix("/report").strip("/").replace("/", "_") or "root"
        with open(os.path.join(reports, name), "wb") as report:
            report.write(body)
        self.send_response(204)
        self.end_headers()
http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=site)).serve_forever()
EOF
server=$!
sleep 1

display=91
results=$work/results
: >"$results"
for browser in "${browsers[@]}"; do
    for ((run = 1; run <= runs; ++run)); do
        out=$work/$browser-$run
        mkdir -p "$out"
        : >"$out/steps"
        rm -f "$work"/reports/*
        loaded=""
        pace=quick
        if ((run <= paced)); then
            pace=paced
            loaded=" at a person's pace"
        fi
        if ((run > runs - busy)); then
            loaded+=" beside two busy loops"
            for _ in 1 2; do
                sh -c 'while :; do :; done' &
                busy_loops+=($!)
            done
        fi
        timeout 600 dbus-run-session -- "$0" --inside "$browser" "http://127.0.0.1:$port/" \
            "http://127.0.0.1:$port/slow/" "$out" "$keys" "$display" "$work/reports" "$pace" >"$out/session.log" 2>&1 || true
        if ((${#busy_loops[@]})); then
            kill "${busy_loops[@]}" 2>/dev/null || true
            busy_loops=()
        fi
        display=$((display + 1))
        echo "=== $browser, run $run of $runs$loaded"
        # Each step's speech: what Orca logged as SPEECH OUTPUT after the step before it. Each
        # step's verdict, and what was said at a step that failed.
        /usr/bin/python3 - "$out/steps" "$out/orca.debug" "$work/reports" "$browser" "$code" "$phrase" \
            >>"$results" <<'EOF'
import os, re, sys
steps_file, debug_file, reports, browser, code, phrase = sys.argv[1:]
prompt = "Napiste Q znacku patriacu nasledujucemu vyrazu:"
steps = []
for line in open(steps_file, encoding="utf-8"):
    at, name = line.rstrip("\n").split(" ", 1)
    steps.append((int(at) if at.isdigit() else None, name if at.isdigit() else line.strip()))
lines = open(debug_file, encoding="utf-8", errors="replace").read().split("\n") if os.path.exists(debug_file) else []
ends = [at for at, _ in steps if at is not None]
said = [[] for _ in ends]
i = 0
while i < len(lines):
    found = re.search(r"SPEECH OUTPUT: '(.*)$", lines[i])
    if found:
        number, text = i + 1, found.group(1)
        # A text that holds line ends goes on over the next lines, up to its closing quote.
        while not re.search(r"'\s*\[?\{'established'|'\s*$", text) and i + 1 < len(lines):
            i += 1
            text += "\n" + re.sub(r"^ {18}", "", lines[i])  # the debug file's indent
        text = re.sub(r"\s*'\s*(\[?\{'established'.*)?$", "", text)
        step = next((k for k, end in enumerate(ends) if number <= end), None)
        if step is not None:
            said[step].append(text)
    i += 1

def report(name):
    path = os.path.join(reports, name)
    return open(path, encoding="utf-8").read().split("\f") if os.path.exists(path) else []

def count(texts, wanted):
    return sum(wanted in text for text in texts)

def once(texts, wanted, what):
    n = count(texts, wanted)
    return [] if n == 1 else [f"{what} spoken {n} times"]

def spoken(texts, wanted, what):
    return [] if count(texts, wanted) else [f"{what} not spoken"]

def before(texts, first, then, what):
    at = [next((k for k, text in enumerate(texts) if wanted in text), None) for wanted in (first, then)]
    return [] if None in at or at[0] < at[1] else [what]

def turn_once(answer):
    return lambda t: once(t, f"{answer}\nZLE !", "the turn")

first = f"{prompt}\n{phrase}"
# What each step must have Orca say.
expect = {
    "start": lambda t: once(t, first, "the first question"),
    "a right answer": lambda t: once(t, f"{code.lower()}\nSpravne !", "the turn"),
    "a wrong answer": lambda t: once(t, "xyz\nZLE !", "the turn"),
    "end": lambda t: once(t, "Vysledy:\nOK  1\nZLE 1", "the tally") + spoken(t, "Začať znova", "Začať znova")
        + before(t, "Vysledy", "Začať znova", "Začať znova spoken before the tally"),
    "Return in the field, and an answer typed at once": lambda t: once(t, f"{code}\nSpravne !", "the turn"),
    "browse mode, reading back to the question": lambda t: spoken(t, prompt, "the question read back"),
    "back by the arrows and the focus-mode key, an answer typed": lambda t: spoken(t, "Odpoveď", "the field")
        + turn_once("xya")(t),
    "browse mode, reading back again": lambda t: spoken(t, prompt, "the question read back"),
    "back by the next-entry key and the focus-mode key, an answer typed": lambda t: spoken(t, "Odpoveď", "the field")
        + turn_once("xyb")(t),
    "browse mode, reading back a third time": lambda t: spoken(t, prompt, "the question read back"),
    "back by Tab, an answer typed": lambda t: spoken(t, "Odpoveď", "the field") + turn_once("xyc")(t),
    "Shift+Tab twice: to the link of velkor": lambda t: spoken(t, "velkor", "the link"),
    "Insert+A (focus mode), then arrow keys on the edition choice": lambda t: [
        f"the log spoken: {x}" for x in t if prompt in x or "Vysledy" in x],
    "Return on velkor": lambda t: once(t, "Vysledy:\nOK  1\nZLE 3", "the tally") + spoken(t, prompt, "the first question")
        + before(t, "Vysledy", prompt, "the first question spoken before the tally"),
    "Tab and Shift+Tab: back to the link of velkor": lambda t: [] if any(
        re.search(r"velkor – české a slovenské \(84\)\s*,\s*zvolené", x) for x in t) else ["the link as chosen not spoken"],
    "a slow load": lambda t: spoken(t, "Cvičenie sa načítava", "the loading notice") + spoken(t, first, "the first question"),
}
results = []
faults = [name for at, name in steps if at is None]
named = [name for at, name in steps if at is not None][1:]
for k, name in enumerate(named, start=1):
    problems = expect[name](said[k]) + [f"English spoken: {x}" for x in said[k] if "embedded" in x]
    results.append((name, problems))
for name in list(expect)[len(named):]:
    results.append((name, ["not reached"]))
# Orca that speaks no more, though it runs, is no screen reader.
silent = 0
while silent < len(named) and not said[len(named) - silent]:
    silent += 1
if silent >= 2:
    faults.append(f"orca fell silent from the step {named[len(named) - silent]!r} on")

# What reached the page: the transcript of each page load, as the page reported it.
sessions = report("root")
typed = []
if len(sessions) != 3:
    typed.append(f"{len(sessions)} sessions on the page, not 3")
else:
    if not (f"\n{code.lower()}\nSpravne !\n" in sessions[0] and "\nxyz\nZLE !" in sessions[0]
            and sessions[0].endswith("\nend\nVysledy:\nOK  1\nZLE 1\n")):
        typed.append("the first session is not the answers typed")
    if not (sessions[1].startswith(first) and sessions[1].split("\n")[2:4] == [code, "Spravne !"]
            and sessions[1].endswith("Vysledy:\nOK  1\nZLE 3\n")):
        typed.append("the session started again is not the answer typed at once")
    answered = [line for line in sessions[1].split("\n") if line.startswith("xy")]
    if answered != ["xya", "xyb", "xyc"]:
        typed.append(f"the answers typed on the way back reached the page as {answered}")
slow = report("slow")
if not (slow and slow[0].startswith(first)):
    typed.append("the slow load shows no first question")
results.append(("every key reached the page", typed))

for name, problems in results:
    print(f"{browser}\t{name}\t{'pass' if not problems else 'FAIL'}")
    sys.stderr.write(f"  {'ok  ' if not problems else 'FAIL'} {name}{': ' + '; '.join(problems) if problems else ''}\n")
    if problems and name in named:
        for text in said[named.index(name) + 1]:
            sys.stderr.write("         " + text.replace("\n", "\\n").replace("\t", "\\t") + "\n")
for fault in faults:
    print(f"{browser}\t{fault}\tFAIL")
    sys.stderr.write(f"  FAIL {fault}\n")
EOF
    done
done

echo "=== passed runs, per step and browser"
python3 - "$results" "${browsers[@]}" <<'EOF'
import collections, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8")]
browsers = sys.argv[2:]
passed, total, order = collections.Counter(), collections.Counter(), []
for browser, step, verdict in rows:
    if step not in order:
        order.append(step)
    total[browser, step] += 1
    passed[browser, step] += verdict == "pass"
width = max(map(len, order))
print(f"{'':{width}}  " + "  ".join(f"{b:>9}" for b in browsers))
for step in order:
    print(f"{step:{width}}  " + "  ".join(f"{passed[b, step]:>4}/{total[b, step]:<4}" for b in browsers))
sys.exit(0 if all(passed[key] == total[key] for key in total) else 1)
EOF
