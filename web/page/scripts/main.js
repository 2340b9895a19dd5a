// The page: runs the drill's sessions one after another in the transcript, as the learner asks
// through the controls. Importing the drill's streams starts loading its code at once.
import * as announcer from "./announcer.js";
import * as controls from "./controls.js";
import * as drill from "./drill_streams.js";
import * as offline from "./offline.js";
import * as texts from "./texts.js";
import * as transcript from "./transcript.js";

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
    return controls.editions.includes(name) ? name : "malkor";
}

function start() {
    // The scripts run: the stylesheet's word that they do not is not to come.
    document.getElementById("not-started").remove();
    const log = document.getElementById("transcript");
    const problem = document.getElementById("problem");
    const problem_detail = document.getElementById("problem-detail");

    // One plain sentence for the learner; the technical reason on a line of its own.
    function show_problem(message, detail) {
        problem.textContent = message;
        problem.hidden = false;
        if (detail) {
            problem_detail.textContent = texts.detail(detail);
            problem_detail.hidden = false;
        }
    }

    const status = announcer.create(document.getElementById("status"));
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
            model.mark(name);
            const address = new URL(location.href);
            address.searchParams.set("edition", name);
            history.replaceState(null, "", address);
            if (model.state() === "running") {
                drill.end_input();
            }
            if (model.state() === "ended") {
                next_drill_asked?.();
            } else {
                model.enter(model.state() === "loading" ? "loading" : "switching", how);
            }
        },
        key_released() {
            if (model.state() === "ended") {
                status.tally_again(view.last_tally());
            }
        },
    };
    const model = controls.create(asked, status);
    model.mark(edition);

    if (!browser_can_run()) {
        show_problem(texts.too_old);
        model.enter("failed");
        return;
    }
    const view = transcript.create(log, drill.is_czech);
    view.hold_until(announcer.page_settled());

    drill.listen({
        output: (channel, text) => view.output(text, channel === 1 ? null : "diagnostic"),
        line_taken: (line) => view.echo(line),
        waiting: () => {
            model.asking();
            view.turn_done();
            offline.keep();
        },
        message: (text) => console.error(text),
    });

    // The open question, or the tally, stays in sight as the transcript's box changes: Začať
    // znova appearing, the window resizing, a phone's keyboard opening.
    new ResizeObserver(() => view.scroll_to_end()).observe(log);

    // Drills run one after another, never together: each of the edition last asked for.
    async function drills() {
        model.enter("loading");
        try {
            await drill.ready();
        } catch (error) {
            model.enter("failed");
            const refused = await drill.refused_by(error);
            show_problem(refused === "browser" ? texts.too_old
                : refused === "server" ? texts.policy_stops
                : error instanceof drill.not_this_release ? texts.updating
                : texts.load_failed, error.message);
            return;
        }
        for (;;) {
            model.enter("running", {by_pointer});
            by_pointer = false;
            view.begin_session();
            const stopped = await drill.run(edition).then(() => null, (error) => error);
            if (stopped) {
                view.session_done();
                model.enter("failed");
                show_problem(texts.stopped, stopped.message);
                return;
            }
            if (model.state() === "switching") {
                view.session_done({keep: true});
                continue;
            }
            view.session_done();
            model.enter("ended");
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
