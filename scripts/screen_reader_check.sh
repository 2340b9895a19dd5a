#!/usr/bin/env bash
# Listens to the web page with the Orca screen reader, as a blind learner would, and prints what
# Orca speaks at each step of a short session: the start, a right answer, a wrong answer, `end`,
# starting again with keys typed at once, arrow keys on the edition choice, and changing the
# edition. Each browser runs under Xvfb with a private D-Bus session and accessibility bus, Orca
# reading it through AT-SPI and speaking through speech-dispatcher and espeak-ng; xdotool presses
# real keys. What Orca speaks is taken from its debug file (the "SPEECH OUTPUT" lines).
#
# The site is served from a copy whose clock is fixed, so that the draws, and so the right
# answers, are known: the C library's rand seeded with that clock, as the page seeds it.
# Run by hand, as root, after apt-get update; not part of CI. Installs what it needs, and
# unpacks Debian's full Chromium into build/chromium-full with scripts/chromium.sh full
# (installing the package would take away luit 2.0).
# Usage: scripts/screen_reader_check.sh [firefox|chromium]...   (default: both)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ ${1:-} == --inside ]]; then
    shift
    browser=$1 address=$2 out=$3 keys=$4
    export DISPLAY=:${5}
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
    HOME=$home /usr/bin/python3 "$out/orca" --replace --debug-file="$out/orca.debug" >"$out/orca.out" 2>&1 &
    # Waits until Orca has written nothing for three seconds: it has said all it will.
    quiet() {
        local before=-1 now waited=0
        while now=$(stat -c %s "$out/orca.debug" 2>/dev/null || echo 0); ((now != before)); do
            before=$now
            sleep 3
            waited=$((waited + 3))
            ((waited < 60)) || { echo "Orca still speaking after a minute" >&2; return 0; }
        done
    }
    mark() {
        quiet
        printf '%s %s\n' "$(wc -l <"$out/orca.debug")" "$1" >>"$out/steps"
    }
    sleep 5
    mark "(Orca started)"
    set +e # a step that fails is seen in what Orca says, and the steps after it still run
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
    xdotool key ctrl+l
    sleep 1
    xdotool type --delay 20 "$address"
    xdotool key Return
    sleep 5
    type_line() {
        xdotool type --delay 60 "$1"
        xdotool key Return
    }
    read -r right_first right_second <<<"$keys"
    mark "start"
    type_line "$right_first"
    mark "a right answer: $right_first"
    type_line xyz
    mark "a wrong answer: xyz"
    type_line end
    mark "end"
    xdotool key Return
    sleep 0.3
    type_line "$right_second"
    mark "starting again (Return on Začať znova), and at once: $right_second"
    xdotool key shift+Tab shift+Tab
    mark "Shift+Tab twice: to the link of velkor"
    # Orca's browse mode takes arrow keys for itself; in focus mode (Insert+A) they reach the page.
    xdotool key Insert+a
    sleep 0.5
    xdotool key Down Down Up Right Left
    mark "Insert+A (focus mode), then arrow keys on the edition choice"
    xdotool key Return
    mark "Return on velkor"
    pkill -P $$ || true
    exit 0
fi

browsers=("$@")
((${#browsers[@]})) || browsers=(firefox chromium)

packages=(orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng at-spi2-core dbus
          xvfb xauth xdotool firefox-esr python3 emscripten)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
if [[ " ${browsers[*]} " == *" chromium "* ]]; then
    scripts/chromium.sh full >/dev/null
fi

cmake --workflow --preset web >/dev/null
work=$(mktemp -d)
trap 'kill "${server:-}" 2>/dev/null; [[ -n ${QDRILL_KEEP:-} ]] && echo "kept: $work" >&2 || rm -rf "$work"' EXIT
cp -r build/web/site "$work/site"
clock=1765800000123
sed -i "s|<head>|&\n<script>Date.now = () => $clock;</script>|" "$work/site/index.html"

# The code of the first question malkor asks with this seed, by musl's rand as the module links
# it. Every session draws alike, so it also answers the first question after starting again.
code=$(python3 - "$clock" <<'EOF'
import re, sys
seed = (int(sys.argv[1]) % 2**32 - 1) % 2**64
seed = (6364136223846793005 * seed + 1) % 2**64
codes = re.findall(r'^\{"(Q[A-Z]{2})",', open("tables/slovak_entries.inc").read(), re.M)
print(codes[(seed >> 33) % len(codes)])
EOF
)
keys="${code,,} $code"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$work/site" >/dev/null 2>&1 &
server=$!
sleep 1

display=91
for browser in "${browsers[@]}"; do
    out=$work/$browser
    mkdir -p "$out"
    : >"$out/steps"
    timeout 600 dbus-run-session -- "$0" --inside "$browser" "http://127.0.0.1:$port/" "$out" "$keys" \
        "$display" || echo "$browser: the session did not end cleanly" >&2
    display=$((display + 1))
    echo "=== $browser"
    # Each step's speech: what Orca logged as SPEECH OUTPUT after the step before it.
    /usr/bin/python3 - "$out/steps" "$out/orca.debug" <<'EOF'
import re, sys
steps = [line.rstrip("\n").split(" ", 1) for line in open(sys.argv[1], encoding="utf-8")]
ends = [int(at) for at, _ in steps]
said = [[] for _ in steps]
lines = open(sys.argv[2], encoding="utf-8", errors="replace").read().split("\n")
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
for (_, name), texts in list(zip(steps, said))[1:]:
    print(f"--- {name}")
    for text in texts:
        print("    " + text.replace("\n", "\\n").replace("\t", "\\t"))
EOF
done
