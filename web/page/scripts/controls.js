// The page's controls as one model: it decides every change of the page's state, from what the
// learner asks for and what main.js tells it of the drill, and the state decides what each
// control does and shows, and where the focus goes. The handlers of the learner's keys, clicks
// and taps on the field, its buttons and the edition links are here; what the drill is to do,
// they ask through `asked`. (The update notice's button, which only reloads, is offline.js's.)
import {after_a_frame} from "./announcer.js";

const editions = ["malkor", "velkor"];

// The states, and the controls in each:
//   loading:   the drill's code is on its way; the field takes lines, kept for the drill;
//   running:   a drill asks; the field takes its answers;
//   switching: a change of edition has ended the running drill, whose tally waits to reach the
//              log with the next drill's first question; as running;
//   ended:     the tally stands; Enter in the field or Začať znova starts the next drill, and
//              what is typed in the field meanwhile waits there, unsent; Odoslať has nothing to
//              send, but stays focusable (a tap on a disabled button takes the focus to nothing);
//   failed:    the drill cannot run; nothing takes lines, and an edition's link loads its page.
// The field is described by the hint in every state: a screen reader speaks a change of the
// focused field's description, and the status says what is new already.
const shown_in = {
    loading: {takes_lines: true, send: "on", restart: false},
    running: {takes_lines: true, send: "on", restart: false},
    switching: {takes_lines: true, send: "on", restart: false},
    ended: {takes_lines: false, send: "inert", restart: true},
    failed: {takes_lines: false, send: "off", restart: false},
};

// `asked` is told what the learner asks of the drill: line(text), and end_drill(), when another
// edition is chosen while one runs; `announcer` follows the state.
export function create(asked, announcer) {
    const form = document.getElementById("answer-form");
    const field = document.getElementById("answer");
    const send = document.getElementById("send");
    const restart = document.getElementById("restart");
    const links = editions.map((name) => document.getElementById(`edition-${name}`));

    let state = null;
    // The edition the next drill is of, the one last chosen; "velkor" is the bilingual one, and
    // any other name in the address the Slovak one.
    const named = new URLSearchParams(location.search).get("edition");
    let edition = editions.includes(named) ? named : "malkor";
    // Whether the learner asked for the next drill with a pointer; and, after end, the drill
    // waiting to be asked for.
    let by_pointer = false;
    let next_asked = null;

    const nothing_focused = () => document.activeElement === null || document.activeElement === document.body;

    // Every move of the focus; it only ever goes to the field, where answers are typed. "now";
    // "if lost", only where it has dropped to nothing, as under a control hidden or disabled; or
    // "if lost, next frame": focusing lays the page out, and in the next frame that waits for
    // nothing else.
    function focus_field(when) {
        if (when === "now") {
            field.focus();
        } else if (nothing_focused()) {
            if (when === "if lost") {
                field.focus();
            } else {
                requestAnimationFrame(() => focus_field("if lost"));
            }
        }
    }

    // Where the focus goes on entering a state: to the control that stays, before another is
    // hidden or disabled, so that it never drops to nothing. After a tap or a click that started
    // a drill, to the field, where its answers are typed; after Enter on a link, it stays there,
    // so that a screen reader reads the tally and the next question undisturbed.
    function move_focus(next, focused, pointer) {
        if (shown_in[next].takes_lines) {
            focus_field(focused === restart || pointer ? "now" : "if lost, next frame");
        } else if (next === "ended") {
            focus_field("if lost");
        }
    }

    // Enters the state `next`, asked for by a pointer or not; in the state it is in, only moves
    // the focus as entering would.
    function enter(next, pointer = false) {
        const focused = document.activeElement;
        if (next === state) {
            move_focus(next, focused, pointer);
            return;
        }
        const shown = shown_in[next];
        state = next;
        field.disabled = next === "failed";
        send.disabled = shown.send === "off";
        if (shown.send === "inert") {
            send.setAttribute("aria-disabled", "true");
        } else {
            send.removeAttribute("aria-disabled");
        }
        move_focus(next, focused, pointer);
        if (shown.restart) {
            restart.hidden = false;
        } else if (!restart.hidden) {
            // Hidden once the focus has been told: were the focused control to go first, a
            // screen reader would move on to the field by itself and then not announce it.
            after_a_frame().then(() => {
                restart.hidden ||= !shown_in[state].restart;
            });
        }
        announcer.entered(next);
    }

    // The chosen edition is marked: filled, and its link's text then ends in a word that says it
    // is chosen, which a screen reader reads too (it does not speak aria-current).
    function mark(name) {
        edition = name;
        for (const [i, link] of links.entries()) {
            if (editions[i] === name) {
                link.setAttribute("aria-current", "page");
            } else {
                link.removeAttribute("aria-current");
            }
        }
    }

    // After end, the next drill is asked for: by Enter in the field, Začať znova or an edition.
    function restart_asked(pointer) {
        if (state === "ended" && next_asked) {
            by_pointer = pointer;
            next_asked();
        }
    }

    // An edition chosen: it is marked and in the address at once, and it is the next drill's. A
    // drill under way is ended for it; while the code loads, it is the first drill's.
    function edition_asked(name, pointer) {
        mark(name);
        const address = new URL(location.href);
        address.searchParams.set("edition", name);
        history.replaceState(null, "", address);
        if (state === "ended") {
            restart_asked(pointer);
            return;
        }
        by_pointer = pointer;
        if (state === "running") {
            asked.end_drill();
        }
        enter(state === "loading" ? "loading" : "switching", pointer);
    }

    // A line sent, by Enter in the field or by Odoslať, leaves the focus in the field, where the
    // next is typed: Odoslať has nothing more to send after end.
    form.addEventListener("submit", (event) => {
        event.preventDefault();
        if (shown_in[state].takes_lines) {
            asked.line(field.value);
            field.value = "";
            focus_field("now");
        }
    });

    // After end, Enter in the field starts the next drill. What was typed there stays, to be
    // sent by an Enter once the next question has been asked: an answer is judged only against a
    // question the learner has had.
    field.addEventListener("keydown", (event) => {
        if (state === "ended" && event.key === "Enter" && !event.repeat && !event.isComposing) {
            event.preventDefault();
            restart_asked(false);
        }
    });

    // Enter held down in the field or on Začať znova acts once: its repeats are no decision,
    // neither to start again, which would scroll away the tally just reached, unread, nor to fill
    // the drill with empty lines.
    document.getElementById("console").addEventListener("keydown", (event) => {
        if (event.key === "Enter" && event.repeat && !event.isComposing) {
            event.preventDefault();
        }
    });

    // A press on Odoslať or Začať znova leaves the focus in the field, and a phone's keyboard
    // open; a key on them acts as on any button.
    for (const button of [send, restart]) {
        button.addEventListener("mousedown", (event) => event.preventDefault());
    }
    restart.addEventListener("click", (event) => restart_asked(event.detail > 0));

    // Whether the click that follows comes from a mouse button or a touch pressed on the link,
    // rather than from a key or assistive technology.
    let pointer_pressed = false;
    // Choosing an edition is following its link: a click, a tap, or Enter on it. Moving between
    // the links starts nothing, nor does following the link of the edition that runs.
    for (const [i, link] of links.entries()) {
        link.addEventListener("pointerdown", () => {
            pointer_pressed = true;
        });
        link.addEventListener("click", (event) => {
            const pointer = pointer_pressed;
            pointer_pressed = false;
            if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) {
                return; // a new tab or window opens the edition there
            }
            if (state === "failed") {
                return; // the link loads the page anew, which may then load the drill
            }
            event.preventDefault();
            if (editions[i] !== edition || !shown_in[state].takes_lines) {
                edition_asked(editions[i], pointer);
            }
        });
        // A letter typed on a link is the start of an answer.
        link.addEventListener("keydown", (event) => {
            pointer_pressed = false;
            if (state !== "failed" && event.key.length === 1 && event.key !== " " &&
                !event.ctrlKey && !event.metaKey && !event.altKey) {
                focus_field("now");
            }
        });
    }

    mark(edition);

    // What main.js tells the model of the drill, and asks it.
    return {
        state: () => state,
        // The drill's code is on its way.
        loading: () => enter("loading"),
        // The drill cannot run.
        failed: () => enter("failed"),
        // Resolves to the edition of the next drill once the learner has asked for it: at once
        // while the code loads or after a change of edition, after end once they ask. The drill
        // is then running.
        async next_drill() {
            if (state === "ended") {
                await new Promise((resolve) => {
                    next_asked = resolve;
                });
                next_asked = null;
            }
            enter("running", by_pointer);
            by_pointer = false;
            return edition;
        },
        // The drill has ended; its tally stands, unless another edition ended it, whose drill
        // comes next.
        drill_ended() {
            if (state !== "switching") {
                enter("ended");
            }
        },
        // The drill asks a question: the field has the focus unless the learner put it elsewhere.
        asking() {
            if (shown_in[state].takes_lines) {
                focus_field("if lost");
            }
        },
    };
}
