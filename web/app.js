// The page's controls: the choice of edition, the answer field, Odoslať and Začať znova. Runs
// the drill's sessions one after another and keeps the focus where the learner can follow it.
"use strict";

(() => {
    const editions = ["malkor", "velkor"];
    const log = document.getElementById("transcript");
    const status = document.getElementById("status");
    const problem = document.getElementById("problem");
    const problem_detail = document.getElementById("problem-detail");
    const form = document.getElementById("answer-form");
    const answer_line = document.getElementById("answer-line");
    const field = document.getElementById("answer");
    const send = document.getElementById("send");
    const restart = document.getElementById("restart");
    const links = editions.map((name) => document.getElementById(`edition-${name}`));
    const view = transcript.create(log);

    // "velkor" is the bilingual edition; any other name is the Slovak one.
    function known_edition(name) {
        return editions.includes(name) ? name : "malkor";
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

    // How long the tally of a drill ended by a change of edition stands alone in the log.
    const tally_heard_ms = 400;

    let edition = known_edition(new URLSearchParams(location.search).get("edition"));
    let running = false;
    let taking = false;
    let queue = Promise.resolve();
    let starts_queued = 0;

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
    // changes made before.
    function after_a_frame() {
        return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }

    function nothing_focused() {
        return document.activeElement === null || document.activeElement === document.body;
    }

    // The field takes lines while a drill runs or is about to; after the drill, Začať znova stands
    // in its place. The focus moves to the control shown before the other is hidden, so it never
    // drops to nothing. The field is hidden rather than disabled: a screen reader may take the
    // field's last change, which comes after the focus has left it, for the focus coming back.
    function take_lines(now) {
        taking = now;
        const focused = document.activeElement;
        if (now) {
            answer_line.hidden = false;
            field.disabled = false;
            send.disabled = false;
            if (focused === restart) {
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
                restart.hidden ||= taking;
            });
        } else {
            restart.hidden = false;
            if (nothing_focused() || focused === field || focused === send) {
                restart.focus();
            }
            answer_line.hidden = true;
        }
    }

    // Runs one drill of the edition to its end; drills run one after another, never together.
    async function run(name) {
        starts_queued -= 1;
        edition = name;
        mark_edition(name);
        try {
            await drill_streams.ready();
        } catch {
            return; // reported where the page waits for the drill to load
        }
        if (starts_queued > 0) {
            return; // another edition was chosen while the drill loaded
        }
        running = true;
        view.begin_session();
        try {
            await drill_streams.run(name);
        } catch (error) {
            show_problem("Cvičenie sa zastavilo. Načítajte stránku znova.", error.message);
        }
        running = false;
        taking = starts_queued > 0;
        view.session_done();
        if (starts_queued === 0) {
            take_lines(false);
        } else {
            // A screen reader may drop a waiting announcement of the log when the next comes at
            // once: the tally is given time to be taken up before the next drill's first question.
            await new Promise((resolve) => setTimeout(resolve, tally_heard_ms));
        }
    }

    function start(name) {
        take_lines(true);
        starts_queued += 1;
        queue = queue.then(() => run(name));
    }

    drill_streams.listen({
        output: (channel, text) => view.output(text, channel === 1 ? null : "diagnostic"),
        line_taken: (line) => view.echo(line),
        waiting: () => {
            view.turn_done();
            // The first question may come before the first frame, which focuses the field.
            if (taking && nothing_focused()) {
                field.focus();
            }
            offline.keep();
        },
        message: (text) => console.error(text),
    });

    form.addEventListener("submit", (event) => {
        event.preventDefault();
        if (taking) {
            drill_streams.send(field.value);
            field.value = "";
            field.focus();
        }
    });

    restart.addEventListener("click", () => start(edition));

    // Choosing an edition is following its link: a click, or Enter on it. Moving between the
    // links starts nothing. The running drill ends as at the end of input, with its tally.
    for (const [i, link] of links.entries()) {
        link.addEventListener("click", (event) => {
            if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) {
                return; // a new tab or window opens the edition there
            }
            event.preventDefault();
            const name = editions[i];
            if (name === edition && running) {
                return;
            }
            const address = new URL(location.href);
            address.searchParams.set("edition", name);
            history.replaceState(null, "", address);
            if (running) {
                drill_streams.end_input();
            }
            // The focus stays on the link, so that a screen reader, undisturbed, reads the tally
            // of the drill that ended and the first question of the next.
            start(name);
        });
    }

    // The open question, or the tally, stays in sight as the transcript's box changes: the
    // restart control appearing, the window resizing, a phone's keyboard opening.
    new ResizeObserver(() => view.scroll_to_end()).observe(log);

    status.textContent = "Cvičenie sa načítava…";
    drill_streams.ready().then(() => {
        status.textContent = "";
    }, (error) => {
        status.textContent = "";
        taking = false;
        field.disabled = true;
        send.disabled = true;
        show_problem("Cvičenie sa nepodarilo načítať. Načítajte stránku znova; ak to nepomôže, " +
                     "otvorte ju v aktuálnom prehliadači.", error.message);
    });
    start(edition);
})();
