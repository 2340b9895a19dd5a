// Everything the page says: the transcript's additions to the live log, and what the page says
// of itself, its status, its problems and its update notice; and the delays with which it says
// them: a screen reader hears a change only once the browser has drawn it and told it, and may
// drop or cut short what comes too soon after something else.
import * as texts from "./texts.js";

// The delays with which the status speaks, each with the learners it serves; both were fitted to
// Orca, the screen reader the page is listened to with, and a sighted learner pays for them in
// time. The page waits for frames elsewhere too, and the service worker has delays of its own.
export const delays = {
    // The loading notice comes this long after the page has loaded: a screen reader still busy
    // with a typed address and a page's load (Orca with Chromium, flooded by their events)
    // drops what a live region says until it has caught up. A sighted learner on a slow load
    // sees the notice this much later.
    loading_notice_ms: 2000,
    // How to go on comes this long after the frame in which the log gave assistive technology
    // the tally: Firefox may tell a screen reader of a change in the status before a change in
    // the log of the same frame, and the tally is to be heard first.
    restart_told_ms: 500,
    // The log's additions reach a screen reader this long after the first of them is shown, all
    // that came meanwhile as one: two answers sent one straight after the other make additions
    // a few milliseconds apart, of which Orca drops the earlier (with Firefox) or says the later
    // first (with Chromium). A screen-reader learner hears each turn this much later.
    additions_joined_ms: 100,
};

// Resolves once the browser has drawn a frame, and so has told assistive technology of the
// changes made before, and `ms` more have passed.
export function after_a_frame(ms = 0) {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, ms)));
}

// Resolves once the page has loaded and a frame has passed: until then a screen reader busy with
// the page's load drops what a live region says, so the transcript's first question waits for it
// to enter the live log.
let settled = null;
function page_settled() {
    settled ??= new Promise((resolve) => {
        if (document.readyState === "complete") {
            resolve();
        } else {
            addEventListener("load", resolve, {once: true});
        }
    }).then(() => after_a_frame());
    return settled;
}

// What the page says, in its four places: the transcript's log; the status, a polite live region
// with no role of its own, so that a screen reader's browse mode passes it by while it is empty,
// and reads what it says like any text (each thing said is a new element, which stands until the
// page's state changes); the problem, an alert; and the update notice, a status of its own,
// with its button.
export function create() {
    const log = document.getElementById("transcript");
    const status = document.getElementById("status");
    const problem = document.getElementById("problem");
    const problem_detail = document.getElementById("problem-detail");
    // Counts the page's states, so that a wait that outlives the state it was for says nothing.
    let phase = 0;
    let state = null;
    let restart_told = false;

    // The log's additions are shown at once, but kept from assistive technology until the page
    // has settled, and then for additions_joined_ms from the first of them; the log then takes
    // them as one: the eye need not wait for a screen reader that cannot yet listen, nor a
    // screen reader lose what came too close together.
    let held = null;
    let listened_to = false;
    // Resolves once nothing is held.
    let released = Promise.resolve();
    let resolve_released = null;
    function release() {
        const [first, ...rest] = held.children;
        held.remove();
        held = null;
        resolve_released();
        if (first) {
            first.append(...rest.flatMap((addition) => [...addition.childNodes]));
            log.append(first);
        }
    }
    function hold() {
        held = document.createElement("div");
        held.setAttribute("aria-hidden", "true");
        log.append(held);
        released = new Promise((resolve) => {
            resolve_released = resolve;
        });
        if (listened_to) {
            setTimeout(release, delays.additions_joined_ms);
        }
    }
    hold();
    page_settled().then(() => {
        listened_to = true;
        release();
    });

    function say(...parts) {
        const said = document.createElement("p");
        for (const {text, shown = true} of parts) {
            const part = document.createElement("span");
            part.textContent = text;
            if (!shown) {
                part.className = "spoken";
            }
            said.append(part);
        }
        status.replaceChildren(said);
    }

    return {
        // Adds `addition`, one piece a screen reader reads whole, to the live log.
        add_to_log(addition) {
            if (!held) {
                hold();
            }
            held.append(addition);
        },

        // Follows the page's state: the status says what the new one calls for, when it is due.
        entered(next) {
            phase += 1;
            state = next;
            restart_told = false;
            status.replaceChildren();
            const now = phase;
            if (next === "loading") {
                page_settled().then(() => setTimeout(() => {
                    if (phase === now) {
                        say({text: texts.loading});
                    }
                }, delays.loading_notice_ms));
            } else if (next === "ended") {
                released.then(() => after_a_frame(delays.restart_told_ms)).then(() => {
                    if (phase === now && !restart_told) {
                        restart_told = true;
                        say({text: texts.restart_told});
                    }
                });
            }
        },

        // Says `text`, the log's last turn, again, for a screen reader only, and after the tally
        // how to go on: a screen reader that echoes the repeats of a key held down cuts short
        // what the page said meanwhile. Said while a drill runs, it stands until the drill asks
        // again.
        again(text) {
            if (state === "ended") {
                restart_told = true;
                say({text, shown: false}, {text: texts.restart_told});
            } else if (state === "running" && text) {
                say({text, shown: false});
            }
        },

        // Why the drill cannot run: one plain sentence for the learner, and the technical
        // reason, if any, on a line of its own.
        problem(message, detail) {
            problem.textContent = message;
            problem.hidden = false;
            if (detail) {
                problem_detail.textContent = texts.detail(detail);
                problem_detail.hidden = false;
            }
        },

        // A newer version of the page is ready.
        update_ready() {
            document.getElementById("update").hidden = false;
        },

        // The drill asks: what was said again of the turn before has had its time.
        asking() {
            if (state === "running") {
                status.replaceChildren();
            }
        },
    };
}
