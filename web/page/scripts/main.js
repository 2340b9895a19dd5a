// The page: runs the drill's sessions one after another in the transcript, as the learner asks
// through the controls. Importing the drill's streams starts loading its code at once.
import {create as create_announcer, page_settled} from "./announcer.js";
import {create as create_controls, editions} from "./controls.js";
import * as drill from "./drill_streams.js";
import * as offline from "./offline.js";
import * as texts from "./texts.js";
import {create as create_transcript} from "./transcript.js";

// What the page needs of the browser beyond the language of its scripts, which a browser older
// than those the page supports may lack; it is then told so, not left with a dead page.
function browser_can_run() {
    try {
        new TextDecoder("windows-1250");
        return typeof WebAssembly === "object" && typeof ResizeObserver === "function";
    } catch {
        return false;
    }
}

// "velkor" is the bilingual edition; any other name is the Slovak one.
function known_edition(name) {
    return editions.includes(name) ? name : "malkor";
}

function start() {
    // The scripts run: the stylesheet's word that they do not is not to come.
    document.getElementById("not-started").remove();
    const log = document.getElementById("transcript");
    const announcer = create_announcer();
    // What the learner asked for last, which the drills wait for: a drill of this edition,
    // started by a pointer or not.
    let edition = known_edition(new URLSearchParams(location.search).get("edition"));
    let by_pointer = false;
    let next_drill_asked = null;
    const asked = {
        line: (text) => drill.send(text),
        restart(how) {
            by_pointer = how.by_pointer;
            next_drill_asked?.();
        },
        edition(name, how) {
            edition = name;
            by_pointer = how.by_pointer;
            controls.mark(name);
            const address = new URL(location.href);
            address.searchParams.set("edition", name);
            history.replaceState(null, "", address);
            if (controls.state() === "running") {
                drill.end_input();
            }
            if (controls.state() === "ended") {
                next_drill_asked?.();
            } else {
                controls.enter(controls.state() === "loading" ? "loading" : "switching", how);
            }
        },
        key_released() {
            announcer.again(controls.state() === "ended" ? transcript.last_tally() : transcript.last_turn());
        },
    };
    const controls = create_controls(asked, announcer);
    controls.mark(edition);

    if (!browser_can_run()) {
        announcer.problem(texts.too_old);
        controls.enter("failed");
        return;
    }
    const transcript = create_transcript(log, drill.is_czech);
    transcript.hold_until(page_settled());

    drill.listen({
        output: (channel, text) => transcript.output(text, channel === 1 ? null : "diagnostic"),
        line_taken: (line) => transcript.echo(line),
        waiting: () => {
            announcer.asking();
            controls.asking();
            transcript.turn_done();
            offline.keep(announcer.update_ready);
        },
        message: (text) => console.error(text),
    });

    // The open question, or the tally, stays in sight as the transcript's box changes: Začať
    // znova appearing, the window resizing, a phone's keyboard opening.
    new ResizeObserver(() => transcript.scroll_to_end()).observe(log);

    // Drills run one after another, never together: each of the edition last asked for.
    async function drills() {
        controls.enter("loading");
        try {
            await drill.ready();
        } catch (error) {
            controls.enter("failed");
            const refused = await drill.refused_by(error);
            announcer.problem(refused === "browser" ? texts.too_old
                : refused === "server" ? texts.policy_stops
                : error instanceof drill.not_this_release ? texts.updating
                : texts.load_failed, error.message);
            return;
        }
        for (;;) {
            controls.enter("running", {by_pointer});
            by_pointer = false;
            transcript.begin_session();
            const stopped = await drill.run(edition).then(() => null, (error) => error);
            if (stopped) {
                transcript.session_done();
                controls.enter("failed");
                announcer.problem(texts.stopped, stopped.message);
                return;
            }
            if (controls.state() === "switching") {
                transcript.session_done({keep: true});
                continue;
            }
            transcript.session_done();
            controls.enter("ended");
            await new Promise((resolve) => {
                next_drill_asked = resolve;
            });
            next_drill_asked = null;
        }
    }
    drills();
}

if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start, {once: true});
} else {
    start();
}
