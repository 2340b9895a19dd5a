// The page's controls: the choice of edition, the answer field, Odoslať and Začať znova. Runs
// the drill's sessions one after another and keeps the focus where the learner can follow it.
"use strict";

(() => {
    // The scripts run: the stylesheet's word that they do not is not to come.
    document.getElementById("not-started").remove();

    const editions = ["malkor", "velkor"];
    const log = document.getElementById("transcript");
    const status = document.getElementById("status");
    const problem = document.getElementById("problem");
    const problem_detail = document.getElementById("problem-detail");
    const form = document.getElementById("answer-form");
    const field = document.getElementById("answer");
    const send = document.getElementById("send");
    const restart = document.getElementById("restart");
    const links = editions.map((name) => document.getElementById(`edition-${name}`));

    // How long, after the frame that shows it, the tally of a drill ended by a change of edition
    // stands alone in the log: a screen reader may drop a waiting announcement of the log when
    // the next comes at once.
    const tally_heard_ms = 600;
    // How long after the frame that shows the tally the status tells how to go on: Firefox may tell
    // a screen reader of the change in the status before the change in the log of the same frame,
    // or of the frame before.
    const restart_told_ms = 500;
    // A load that goes on this long after the page has loaded is announced. A screen reader that
    // has more events to handle than it can, as when an address was typed and a page loaded, drops
    // what a live region says until it has caught up, a second or more later.
    const loading_told_ms = 2000;
    // How long a policy's report of a refused compilation may come after the refusal.
    const refusal_reported_ms = 1000;

    // The page is in one of four states, and what the controls do follows from it:
    //   loading: the drill's code is on its way; the field takes lines, kept for the drill;
    //   running: a drill asks; the field takes its answers;
    //   ended:   the tally stands; Začať znova, or Enter or a letter typed in the field, which
    //            keeps the focus, starts the next drill;
    //   failed:  the drill cannot run; nothing takes lines, and an edition's link loads its page.
    let state = "loading";
    let edition = known_edition(new URLSearchParams(location.search).get("edition"));
    let queue = Promise.resolve();
    let starts_queued = 0;

    // What the page needs of the browser beyond the language of its scripts, which a browser
    // older than those the page supports may lack; it is then told so, not left with a dead page.
    function browser_can_run() {
        try {
            new TextDecoder("windows-1250");
            return typeof WebAssembly === "object" && typeof ResizeObserver === "function";
        } catch {
            return false;
        }
    }
    // The page's other scripts ran before this one, unless the server's policy (or a host that
    // changed the page) kept some of them from running.
    function scripts_ran() {
        return typeof drill_streams === "object" && typeof transcript === "object" &&
               typeof create_drill === "function";
    }
    const too_old = "Tento prehliadač cvičenie nespustí: je starší, než stránka potrebuje, alebo nemá " +
                    "WebAssembly. Otvorte ju v aktuálnom prehliadači: Chrome alebo Edge od verzie 97, " +
                    "Firefox od verzie 104 alebo Safari od verzie 16.";
    const policy_stops = "Cvičenie sa nespustilo: server stránky nedovoľuje spustiť všetky jej skripty " +
                         "(jeho pravidlá Content-Security-Policy). Oznámte to, prosím, správcovi stránky.";
    // Said after the tally, in the status: how to go on. A screen reader speaks it once the tally
    // is spoken, while the focus stays in the field, where the keys typed next are the learner's.
    const restart_told = "Ďalšie cvičenie začnete klávesom Enter alebo tlačidlom Začať znova.";

    if (!browser_can_run()) {
        show_problem(too_old);
        enter("failed");
        return;
    }
    if (!scripts_ran()) {
        show_problem(policy_stops);
        enter("failed");
        return;
    }
    const view = transcript.create(log);

    // "velkor" is the bilingual edition; any other name is the Slovak one.
    function known_edition(name) {
        return editions.includes(name) ? name : "malkor";
    }

    function taking_lines() {
        return state === "loading" || state === "running";
    }

    // One plain sentence for the learner; the technical reason on a line of its own.
    function show_problem(message, detail) {
        problem.textContent = message;
        problem.hidden = false;
        if (detail) {
            problem_detail.textContent = `Podrobnosti: ${detail}`;
            problem_detail.hidden = false;
        }
    }

    // The running edition is marked; its link's text then ends in a word for a screen reader.
    function mark_edition(name) {
        for (const [i, link] of links.entries()) {
            if (editions[i] === name) {
                link.setAttribute("aria-current", "page");
            } else {
                link.removeAttribute("aria-current");
            }
        }
    }

    // Resolves once the browser has shown a frame, and so has told assistive technology of the
    // changes made before, and `ms` more have passed.
    function after_a_frame(ms = 0) {
        return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, ms)));
    }

    function nothing_focused() {
        return document.activeElement === null || document.activeElement === document.body;
    }

    // Moves to the state `next` and shows its controls. The focus moves to the control that
    // stays before another is hidden or disabled, so it never drops to nothing. `chosen_by_pointer`
    // is true when a tap or a click started the drill: its answers are then typed in the field
    // at once.
    function enter(next, chosen_by_pointer = false) {
        state = next;
        const focused = document.activeElement;
        if (status.textContent === restart_told) {
            status.textContent = "";
        }
        if (state === "ended") {
            send.setAttribute("aria-disabled", "true");
        } else {
            send.removeAttribute("aria-disabled");
        }
        if (taking_lines()) {
            field.disabled = false;
            send.disabled = false;
            if (focused === restart || chosen_by_pointer) {
                field.focus();
            } else if (nothing_focused()) {
                // Focusing lays the page out; in the next frame, that waits for nothing else.
                requestAnimationFrame(() => {
                    if (nothing_focused()) {
                        field.focus();
                    }
                });
            }
            // Hidden once the focus has been told: were the focused control to go first, a screen
            // reader would move on to the field by itself and then not announce it.
            after_a_frame().then(() => {
                restart.hidden ||= taking_lines();
            });
        } else if (state === "ended") {
            // Nothing is left to send, but Odoslať stays focusable (disabled, a tap on it would
            // take the focus from the field to nothing); a learner who sent the last line with it
            // is in the field already.
            if (focused === send || nothing_focused()) {
                field.focus();
            }
            restart.hidden = false;
            after_a_frame(restart_told_ms).then(() => {
                if (state === "ended") {
                    status.textContent = restart_told;
                }
            });
        } else {
            field.disabled = true;
            send.disabled = true;
            restart.hidden = true;
        }
    }

    // Runs one drill of the edition to its end; drills run one after another, never together.
    async function run(name) {
        starts_queued -= 1;
        try {
            await drill_streams.ready();
        } catch {
            return; // reported where the page waits for the drill to load
        }
        if (starts_queued > 0) {
            return; // another edition was chosen while the drill loaded
        }
        enter("running");
        view.begin_session();
        const stopped = await drill_streams.run(name).then(() => null, (error) => error);
        view.session_done();
        if (stopped) {
            show_problem("Cvičenie sa zastavilo. Načítajte stránku znova.", stopped.message);
            enter("failed");
        } else if (starts_queued === 0) {
            enter("ended");
        } else {
            await after_a_frame(tally_heard_ms);
        }
    }

    // Starts a drill of the edition once the one running, if any, has ended.
    function start(name, chosen_by_pointer = false) {
        edition = name;
        mark_edition(name);
        enter(state === "running" || state === "ended" ? "running" : "loading", chosen_by_pointer);
        starts_queued += 1;
        queue = queue.then(() => run(name));
    }

    // The log shows nothing until the page has loaded and a frame has passed since, and so
    // since the field took the focus: a screen reader flooded by the events of a page being
    // loaded drops the changes of a live region that come among them, and the first question
    // would go unheard.
    const settled = new Promise((resolve) => {
        if (document.readyState === "complete") {
            resolve();
        } else {
            addEventListener("load", resolve, {once: true});
        }
    }).then(after_a_frame);
    view.hold_until(settled);

    drill_streams.listen({
        output: (channel, text) => view.output(text, channel === 1 ? null : "diagnostic"),
        line_taken: (line) => view.echo(line),
        waiting: () => {
            // The first question may come before the first frame, which focuses the field.
            if (taking_lines() && nothing_focused()) {
                field.focus();
            }
            view.turn_done();
            offline.keep();
        },
        message: (text) => console.error(text),
    });

    form.addEventListener("submit", (event) => {
        event.preventDefault();
        if (taking_lines()) {
            drill_streams.send(field.value);
            field.value = "";
            field.focus();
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
    // After end, Enter in the field starts the next drill, and so does a letter typed there, which
    // then begins its first answer.
    field.addEventListener("keydown", (event) => {
        if (state === "ended" && event.key === "Enter" && !event.repeat && !event.isComposing) {
            event.preventDefault();
            start(edition);
        }
    });
    field.addEventListener("input", () => {
        if (state === "ended") {
            start(edition);
        }
    });

    // A click or a tap on Odoslať leaves the focus in the field, and a phone's keyboard open.
    send.addEventListener("mousedown", (event) => event.preventDefault());

    restart.addEventListener("click", () => start(edition));

    // Whether the click that follows comes from a mouse button or a touch pressed on the link,
    // rather than from a key or assistive technology.
    let pointer_pressed = false;
    // Choosing an edition is following its link: a click, a tap, or Enter on it. Moving between
    // the links starts nothing, nor does following the link of the edition that runs. The
    // running drill ends as at the end of input, with its tally.
    for (const [i, link] of links.entries()) {
        link.addEventListener("pointerdown", () => {
            pointer_pressed = true;
        });
        link.addEventListener("click", (event) => {
            const by_pointer = pointer_pressed;
            pointer_pressed = false;
            if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) {
                return; // a new tab or window opens the edition there
            }
            if (state === "failed") {
                return; // the link loads the page anew, which may then load the drill
            }
            event.preventDefault();
            const name = editions[i];
            if (name === edition && taking_lines()) {
                return;
            }
            const address = new URL(location.href);
            address.searchParams.set("edition", name);
            history.replaceState(null, "", address);
            if (state === "running") {
                drill_streams.end_input();
            }
            // By the keyboard the focus stays on the link, so that a screen reader, undisturbed,
            // reads the tally of the drill that ended and the first question of the next; the
            // first letter typed then goes to the field.
            start(name, by_pointer);
        });
        // A letter typed on a link is the start of an answer.
        link.addEventListener("keydown", (event) => {
            pointer_pressed = false;
            if (state !== "failed" && event.key.length === 1 && event.key !== " " &&
                !event.ctrlKey && !event.metaKey && !event.altKey) {
                field.focus();
            }
        });
    }

    // The open question, or the tally, stays in sight as the transcript's box changes: the
    // restart control appearing, the window resizing, a phone's keyboard opening.
    new ResizeObserver(() => view.scroll_to_end()).observe(log);

    // Told only when the load takes more than a moment after the page has loaded: a screen
    // reader speaks what changes in the status then, but not what stands in it from the start,
    // nor what changes among the events of a page being loaded.
    settled.then(() => setTimeout(() => {
        if (state === "loading") {
            status.textContent = "Cvičenie sa načítava…";
        }
    }, loading_told_ms));
    drill_streams.ready().then(() => {
        status.textContent = "";
    }, async (error) => {
        status.textContent = "";
        // A policy that keeps the drill from compiling: the browser too old for it, or the
        // server's policy the cause.
        const refused = await drill_streams.refused_by(error, refusal_reported_ms);
        show_problem(refused === "browser" ? too_old : refused === "server" ? policy_stops
            : "Cvičenie sa nepodarilo načítať. Načítajte stránku znova; ak to nepomôže, " +
              "otvorte ju v aktuálnom prehliadači.", error.message);
        enter("failed");
    });
    start(edition);
})();
