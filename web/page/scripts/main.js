// The page: runs the drill's sessions one after another in the transcript, as the controls'
// model decides. Importing the drill's streams starts loading its code at once.
import {create as create_announcer} from "./announcer.js";
import {create as create_controls} from "./controls.js";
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

function start() {
    // The scripts run: the stylesheet's word that they do not is not to come.
    document.getElementById("not-started").remove();
    const log = document.getElementById("transcript");
    const announcer = create_announcer();
    const controls = create_controls({
        line: (text) => drill.send(text),
        end_drill: () => drill.end_input(),
    }, announcer);

    if (!browser_can_run()) {
        announcer.problem(texts.too_old);
        controls.failed();
        return;
    }
    const transcript = create_transcript(log, drill.is_czech, announcer);

    drill.listen({
        output: (channel, text) => transcript.output(text, channel === 1 ? null : "diagnostic"),
        line_taken: (line) => transcript.echo(line),
        waiting: () => {
            controls.asking();
            transcript.turn_done();
            offline.keep(announcer.update_ready);
        },
        message: (text) => console.error(text),
    });

    // The open question, or the tally, stays in sight as the transcript's box changes: Začať
    // znova appearing, the window resizing, a phone's keyboard opening.
    new ResizeObserver(() => transcript.scroll_to_end()).observe(log);

    // Drills run one after another, never together: each as the learner asks for it.
    async function drills() {
        controls.loading();
        try {
            await drill.ready();
        } catch (error) {
            controls.failed();
            const refused = await drill.refused_by(error);
            announcer.problem(refused === "browser" ? texts.too_old
                : refused === "server" ? texts.policy_stops
                : error instanceof drill.not_this_release ? texts.updating
                : texts.load_failed, error.message);
            return;
        }
        for (;;) {
            const edition = await controls.next_drill();
            transcript.begin_session();
            const stopped = await drill.run(edition).then(() => null, (error) => error);
            if (stopped) {
                transcript.session_done();
                controls.failed();
                announcer.problem(texts.stopped, stopped.message);
                return;
            }
            // A drill that another edition ended keeps its tally back, to reach the log with the
            // next drill's first question.
            transcript.session_done({keep: controls.state() === "switching"});
            controls.drill_ended();
        }
    }
    drills();
}

if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start, {once: true});
} else {
    start();
}
