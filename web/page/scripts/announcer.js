// Everything the page says: the transcript's additions to the live log, and what the page says
// of itself, its status, its problems and its update notice; and the delays with which it says
// them: a screen reader hears a change only once the browser has drawn it and told it, and may
// drop or cut short what comes too soon after something else.
import * as texts from "./texts.js";

// The delays with which the page speaks, each with the learners it serves; all but the last were
// fitted to Orca, the screen reader the page is listened to with, and the learner named pays for
// each in time. The page waits for frames elsewhere too, and the service worker has delays of its
// own.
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
    // The log's additions reach a screen reader this long after the first of them is shown and
    // after the last key was pressed or let go, with no key down, all that came meanwhile as one:
    // of two additions made close together, as two answers sent one straight after the other make
    // them, Orca drops the earlier (with Firefox) or says the later first (with Chromium); and
    // echoing a key, it cuts short what it was saying, as the repeats of Enter held down would
    // the turn that the first press brought. A screen-reader learner hears each turn this much
    // after it is shown, or after the keys are still.
    additions_joined_ms: 100,
    // A key counts as down this long after it was last pressed, or it repeated, if it is not seen
    // let go: a key held down repeats sooner at the usual settings (Windows waits a second at
    // most), while a modifier held down, or a key let go where the page does not see it, would
    // otherwise hold back what the log says for good. A learner holding Shift hears a turn this
    // much later.
    key_down_ms: 1500,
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

    // The keys down, each with when it was last pressed, and when one was last pressed or let go.
    const keys_down = new Map();
    let last_key_at = -Infinity;
    const key_moved = (event) => {
        last_key_at = performance.now();
        if (event.type === "keydown") {
            keys_down.set(event.code || event.key, last_key_at);
        } else {
            keys_down.delete(event.code || event.key);
        }
    };
    addEventListener("keydown", key_moved, true);
    addEventListener("keyup", key_moved, true);
    const key_down = () => [...keys_down.values()].some((at) => performance.now() - at < delays.key_down_ms);

    // The log's additions are shown at once, but kept from assistive technology until the page
    // has settled, and as additions_joined_ms says; the log then takes them as one: the eye
    // need not wait for a screen reader that cannot yet listen, nor a screen reader lose what
    // came too close together, or under the echo of keys.
    let held = null;
    let listened_to = false;
    // Resolves once nothing is held.
    let released = Promise.resolve();
    let resolve_released = null;
    function release() {
        const additions = [...held.children];
        held.remove();
        held = null;
        resolve_released();
        if (additions.length > 0) {
            // Joined in a new element, which the log gains whole.
            const joined = additions[0].cloneNode(false);
            joined.append(...additions.flatMap((addition) => [...addition.childNodes]));
            log.append(joined);
        }
    }
    function release_when_still(held_at) {
        const wait = Math.max(held_at, last_key_at) + delays.additions_joined_ms - performance.now();
        const down = key_down();
        if (down || wait > 0) {
            setTimeout(() => release_when_still(held_at), down ? delays.additions_joined_ms : wait);
        } else {
            release();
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
            release_when_still(performance.now());
        }
    }
    hold();
    page_settled().then(() => {
        listened_to = true;
        release_when_still(performance.now());
    });

    function say(text) {
        const said = document.createElement("p");
        said.textContent = text;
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
            status.replaceChildren();
            const now = phase;
            if (next === "loading") {
                page_settled().then(() => setTimeout(() => {
                    if (phase === now) {
                        say(texts.loading);
                    }
                }, delays.loading_notice_ms));
            } else if (next === "ended") {
                released.then(() => after_a_frame(delays.restart_told_ms)).then(() => {
                    if (phase === now) {
                        say(texts.restart_told);
                    }
                });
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
    };
}
