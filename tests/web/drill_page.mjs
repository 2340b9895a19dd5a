// The drill's page as the tests and the benchmark see it, on any engine's page (driver.mjs): what a
// learner does there and what the page shows. Every selector is here, and every read of the page's
// document that they make; the scripts they put in the page themselves look only at what those
// scripts wrap or add (the clock, WebAssembly, an image of their own, the loader's drill-code.js).
import {createRequire} from "node:module";

import {phrases_in, prompt} from "./tables.mjs";

const axe_source = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

const at = {
    transcript: "#transcript",
    // Each child of the log is one addition, which holds turns, each marked with its session. The
    // first turns enter the log proper once the page has loaded; until then they stand in a
    // holder.
    addition: "#transcript > .addition",
    turn_in_log: "#transcript > .addition > .turn",
    held: "#transcript > [aria-hidden=true]",
    held_turn: "#transcript > [aria-hidden=true] .turn",
    turn: "#transcript .turn",
    echo: "#transcript .echo",
    answer: "#answer",
    form: "#answer-form",
    send: "#send",
    restart: "#restart",
    status: "#status",
    problem: "#problem",
    problem_detail: "#problem-detail",
    hint: "#hint",
    not_started: "#not-started",
    noscript: "main > noscript > p",
    update: "#update",
    update_load: "#update-load",
    chosen: ".edition a[aria-current=page]",
    main: "main",
};
const link = (edition) => `#edition-${edition}`;

// The controls a test may name, for the calls that take one.
const controls = {answer: at.answer, send: at.send, restart: at.restart, transcript: at.transcript,
                  status: at.status, problem: at.problem, problem_detail: at.problem_detail, hint: at.hint,
                  not_started: at.not_started,
                  noscript: at.noscript, update: at.update, update_load: at.update_load,
                  "edition-malkor": link("malkor"), "edition-velkor": link("velkor")};
const selector_of = (name) => {
    if (!(name in controls)) {
        throw new Error(`no control named ${name}`);
    }
    return controls[name];
};

// In the page: the text of each session whose turns `selector` finds, in order.
function session_texts_in(selector) {
    const texts = [];
    let session = null;
    for (const turn of document.querySelectorAll(selector)) {
        if (turn.dataset.session !== session) {
            session = turn.dataset.session;
            texts.push("");
        }
        texts[texts.length - 1] += turn.textContent;
    }
    return texts;
}

// In the page: what the service worker's console hook kept (the server's `hook`), or nothing
// where no service worker runs. A worker whose install fails while it is asked is gone, and its
// console with it: the registration is looked at again.
async function worker_console_lines() {
    if (!location.protocol.startsWith("http")) {
        return [];
    }
    for (;;) {
        const registration = await navigator.serviceWorker?.getRegistration();
        const worker = registration?.active ?? registration?.waiting ?? registration?.installing;
        if (!worker) {
            return [];
        }
        const lines = await new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = (event) => resolve(event.data);
            worker.addEventListener("statechange", () => worker.state === "redundant" && resolve(null));
            worker.postMessage("console_lines", [channel.port2]);
            setTimeout(() => resolve(["the service worker's console hook did not answer"]), 5000);
        });
        if (lines) {
            return lines;
        }
    }
}

// In the page: whether the element's being there to see (a box of some size, not hidden) is
// as `wanted`; if so and `timed`, the time since the navigation.
function in_sight_is([selector, wanted, timed = false]) {
    const node = document.querySelector(selector);
    const box = node?.getBoundingClientRect();
    const seen = node !== null && box.width > 0 && box.height > 0 && getComputedStyle(node).visibility !== "hidden";
    return seen === wanted && (!timed || performance.now());
}

// In the page: true when the log's last line lies inside the log's box and the window.
function last_line_in_sight(selector) {
    const log = document.querySelector(selector);
    const last = log.lastElementChild?.lastElementChild;
    if (!last) {
        return false;
    }
    const line = last.getBoundingClientRect();
    const box = log.getBoundingClientRect();
    return line.bottom <= box.bottom + 1 && line.bottom > box.top && box.bottom <= window.innerHeight;
}

// A script for a page of the site's that only writes the first question, `phrase`, where the drill
// would, once the document is parsed: the benchmark's bound.
export function first_question_only(phrase) {
    const write = ([log, text]) => {
        const addition = document.createElement("div");
        addition.className = "addition";
        const turn = document.createElement("div");
        turn.className = "turn begins";
        turn.dataset.session = 1;
        turn.textContent = text;
        addition.append(turn);
        document.querySelector(log).append(addition);
    };
    return `document.addEventListener("DOMContentLoaded", () => (${write})(${JSON.stringify([at.transcript,
        `${prompt}${phrase}\n`])}));\n`;
}

// The drill's page on `page`, a page of driver.mjs.
export function drill_page(page) {
    const evaluate = (fn, arg) => page.evaluate(fn, arg);
    const text_of = (selector) => evaluate((found) => document.querySelector(found)?.textContent ?? null, selector);
    const shown = (selector) => evaluate(in_sight_is, [selector, true]);
    const session_texts = (selector = at.turn_in_log) => evaluate(session_texts_in, selector);
    const session_text = async () => (await session_texts()).at(-1) ?? "";
    const sessions = async () => (await session_texts(at.turn)).length;

    const drill = {
        page,

        // ---- the drill's log

        // Waits until the running session has asked its nth question (from 1), whole, and the
        // log has told assistive technology all it shows; returns that question's phrase.
        async question(n, limit_ms = undefined) {
            await page.wait_for(([found, held, p, wanted]) => {
                if (document.querySelector(held)) {
                    return false;
                }
                const turns = [...document.querySelectorAll(found)];
                const last = turns.at(-1)?.dataset.session;
                const text = turns.filter((turn) => turn.dataset.session === last).map((turn) => turn.textContent).join("");
                return text.split(p).length - 1 >= wanted && text.endsWith("\n");
            }, [at.turn_in_log, at.held, prompt, n], `question ${n}`, limit_ms);
            return phrases_in(await session_text())[n - 1];
        },
        session_text,
        // The log's text as a screen reader has it: without what is hidden from it.
        log_as_read: () => evaluate((found) => {
            const log = document.querySelector(found).cloneNode(true);
            for (const hidden of log.querySelectorAll("[aria-hidden=true]")) {
                hidden.remove();
            }
            return log.textContent;
        }, at.transcript),
        // Every session's text, the held one too, in order.
        session_texts: () => session_texts(at.turn),
        sessions,
        wait_sessions: (count) => page.wait_for(([found, n]) =>
            new Set([...document.querySelectorAll(found)].map((turn) => turn.dataset.session)).size === n,
        [at.turn, count], `${count} sessions`),
        // Waits until the running session's text ends with `ending`, for instance its tally, and
        // the log has told assistive technology all it shows.
        ends_with: (ending) => page.wait_for(([found, held, wanted]) => {
            if (document.querySelector(held)) {
                return false;
            }
            const turns = [...document.querySelectorAll(found)];
            const last = turns.at(-1)?.dataset.session;
            const text = turns.filter((turn) => turn.dataset.session === last).map((turn) => turn.textContent).join("");
            return turns.length > 0 && text.endsWith(wanted);
        }, [at.turn_in_log, at.held, ending], `the session to end with ${JSON.stringify(ending)}`),
        // The turns shown while the page loads, apart from the log proper: how many.
        held_turns: () => evaluate((found) => document.querySelectorAll(found).length, at.held_turn),
        // The text of each of the log's additions, in order, and of the turns of the last.
        additions: () => evaluate((found) => [...document.querySelectorAll(found)].map((node) => node.textContent),
                                  at.addition),
        last_addition: () => evaluate((found) =>
            [...([...document.querySelectorAll(found)].at(-1)?.children ?? [])].map((turn) => turn.textContent),
        at.addition),
        log_children: () => evaluate((found) => document.querySelector(found).children.length, at.transcript),
        log_text: () => text_of(at.transcript),
        // The blocks of the log, one a turn.
        blocks: () => evaluate((found) => [...document.querySelectorAll(found)].map((node) => node.textContent), at.turn),
        // The lines the log marks as Czech, in order.
        czech_lines: () => evaluate((found) => [...document.querySelectorAll(`${found} [lang=cs]`)]
            .map((node) => node.textContent), at.transcript),
        // The learner's lines as the log sets them apart.
        echoes: () => evaluate((found) => [...document.querySelectorAll(found)].map((node) => node.textContent), at.echo),
        // Sends a line and waits until the log holds `added` more blocks; returns the new ones.
        async turn(line, added = 1, send = drill.answer) {
            const before = (await drill.blocks()).length;
            await send(line);
            await page.wait_for(([found, n]) => document.querySelectorAll(found).length >= n,
                                [at.turn, before + added], `${added} more blocks in the log`);
            return (await drill.blocks()).slice(before);
        },
        // How the log sets its text: [white-space, tab-size].
        log_style: () => evaluate((found) => {
            const style = getComputedStyle(document.querySelector(found));
            return [style.whiteSpace, style.tabSize];
        }, at.transcript),
        wait_last_line_in_sight: () => page.wait_for(last_line_in_sight, at.transcript, "the log's last line in sight",
                                                     5000),
        // Whether the log's text fits its width.
        log_fits: () => evaluate((found) => {
            const node = document.querySelector(found);
            return node.scrollWidth <= node.clientWidth;
        }, at.transcript),

        // ---- what the learner does

        // Types the line where the focus is, the answer field, and sends it with Enter.
        async answer(line) {
            await page.type(line);
            await page.press("Enter");
        },
        // Puts the line into the answer field at once, as a paste does, and sends it with Enter.
        async paste_answer(line) {
            await evaluate(([found, text]) => {
                const field = document.querySelector(found);
                field.focus();
                field.value = text;
                field.dispatchEvent(new Event("input", {bubbles: true}));
            }, [at.answer, line]);
            await page.press("Enter");
        },
        // Sends the lines one straight after another, each as Enter in the field sends it, in one
        // task of the page.
        send_at_once: (...lines) => evaluate(([found, form, texts]) => {
            const field = document.querySelector(found);
            for (const text of texts) {
                field.value = text;
                document.querySelector(form).requestSubmit();
            }
        }, [at.answer, at.form, lines]),
        // Answers wrong, a line of many answers at a time, until `done` holds for the session's
        // text or `limit` answers have been given; returns the text.
        async answer_wrong_until(done, limit, wrong) {
            const per_line = 25;
            for (let given = 0; given < limit; given += per_line) {
                const text = await session_text();
                if (done(text)) {
                    return text;
                }
                await drill.paste_answer(Array(per_line).fill(wrong).join(" "));
                await drill.question(given + per_line + 1);
            }
            return session_text();
        },
        press: (key) => page.press(key),
        type: (text) => page.type(text),
        click: (name) => page.click(selector_of(name)),
        choose_edition: (edition) => page.click(link(edition)),
        restart: () => page.click(at.restart),
        load_update: () => page.click(at.update_load),
        focus: (name) => evaluate((found) => document.querySelector(found).focus(), selector_of(name)),

        // ---- the controls and what they say

        // The id of the element that has the focus, or "".
        focused: () => evaluate(() => document.activeElement?.id ?? ""),
        shown: (name) => shown(selector_of(name)),
        text: (name) => text_of(selector_of(name)),
        enabled: (name) => evaluate((found) => !document.querySelector(found).disabled, selector_of(name)),
        attribute: (name, attribute) => evaluate(([found, wanted]) => document.querySelector(found).getAttribute(wanted),
                                                 [selector_of(name), attribute]),
        exists: (name) => evaluate((found) => document.querySelector(found) !== null, selector_of(name)),
        wait_shown: (name, limit_ms) => page.wait_for(in_sight_is, [selector_of(name), true], `${name} shown`, limit_ms),
        // Waits until the control is shown; the time since the navigation when it was seen.
        shown_at: (name, limit_ms) => page.wait_for(in_sight_is, [selector_of(name), true, true], `${name} shown`,
                                                    limit_ms),
        wait_hidden: (name, limit_ms) => page.wait_for(in_sight_is, [selector_of(name), false], `${name} hidden`,
                                                       limit_ms),
        wait_text: (name, wanted, limit_ms) => page.wait_for(([found, text]) =>
            (document.querySelector(found)?.textContent ?? "").includes(text),
        [selector_of(name), wanted], `${name} to say ${JSON.stringify(wanted)}`, limit_ms),
        status: () => text_of(at.status),
        // The value of a field.
        value: (name) => evaluate((found) => document.querySelector(found).value, selector_of(name)),
        // The sentence of a drill that cannot run, or null while none is shown.
        problem: () => evaluate((found) => {
            const node = document.querySelector(found);
            return node.hidden ? null : node.textContent;
        }, at.problem),
        wait_problem: () => page.wait_for((found) => !document.querySelector(found).hidden, at.problem,
                                          "the sentence of a drill that cannot run"),
        problem_detail: () => text_of(at.problem_detail),
        // The box of a control, in the window's coordinates.
        box: (name) => evaluate((found) => {
            const {x, y, width, height} = document.querySelector(found).getBoundingClientRect();
            return {x, y, width, height};
        }, selector_of(name)),
        // The focused control's outline.
        focus_outline: () => evaluate(() => {
            const style = getComputedStyle(document.activeElement);
            return {id: document.activeElement.id, style: style.outlineStyle, width: parseFloat(style.outlineWidth)};
        }),
        // The control's computed style property.
        style: (name, property) => evaluate(([found, wanted]) => getComputedStyle(document.querySelector(found))[wanted],
                                            [selector_of(name), property]),
        // Whether nothing on the page reaches past the window's width.
        fits_width: () => evaluate(() => document.documentElement.scrollWidth <= window.innerWidth &&
                                         document.body.scrollWidth <= window.innerWidth),
        window_width: () => evaluate(() => window.innerWidth),

        // ---- the edition

        // The edition the page marks as running.
        edition_shown: () => evaluate((found) => document.querySelector(found)?.id.replace("edition-", "") ?? null,
                                      at.chosen),
        // The edition the page's address names, or null.
        edition_in_address: () => evaluate(() => new URL(location.href).searchParams.get("edition")),
        search: () => evaluate(() => location.search),
        history_length: () => evaluate(() => history.length),

        // ---- the site around the drill

        title: () => evaluate(() => document.title),
        // The language the page declares.
        lang: () => evaluate(() => document.documentElement.lang),
        // Waits until the page has loaded: its load event has come.
        wait_loaded: () => page.wait_for(() => document.readyState === "complete", null, "the page's load"),
        loaded: () => evaluate(() => document.readyState === "complete"),
        // The time since the navigation, and when the page's load event ended, in milliseconds.
        now: () => evaluate(() => performance.now()),
        load_ended_at: () => evaluate(() => performance.getEntriesByType("navigation")[0].loadEventEnd),
        // What a script that the test put in the page noted as window[name].
        noted: (name) => evaluate((key) => window[key], name),
        // Waits until the page's address names the edition.
        wait_edition_in_address: (edition) => page.wait_for((wanted) =>
            new URL(location.href).searchParams.get("edition") === wanted, edition, `?edition=${edition}`),
        // The text of the document shown, which need not be the drill's page.
        document_text: () => evaluate(() => document.body?.textContent ?? ""),
        wait_title: (title) => page.wait_for((wanted) => document.title === wanted, title, `the title ${title}`),
        // Whether the service worker served the page shown.
        kept_by_service_worker: () => evaluate(() => navigator.serviceWorker.controller !== null),
        wait_service_worker: (limit_ms) => page.wait_for(() => navigator.serviceWorker.controller !== null, null,
                                                         "the service worker to take over the page", limit_ms),
        // Has the browser look for a new service worker of the page now, as it does some time
        // after a navigation, and waits until it has installed one or given up; then tells what
        // became of the new one: "none" (none was found, or its install ended already),
        // "redundant" (its install failed), or its state.
        check_for_update: () => evaluate(async () => {
            const registration = await navigator.serviceWorker.getRegistration();
            await registration.update().catch(() => {});
            const worker = registration.installing;
            if (!worker) {
                return "none";
            }
            await new Promise((resolve) => {
                const settled = () => worker.state !== "installing" && resolve();
                worker.addEventListener("statechange", settled);
                settled();
            });
            return worker.state;
        }),
        // Waits until no cache of the origin keeps a file whose path lies under `folder`.
        wait_none_kept_under: (folder) => page.wait_for(async (path) => {
            for (const name of await caches.keys()) {
                const requests = await (await caches.open(name)).keys();
                if (requests.some((request) => new URL(request.url).pathname.startsWith(path))) {
                    return false;
                }
            }
            return true;
        }, folder, `no file under ${folder} kept`),
        // Waits until the service worker's note of when it found the site in `folder` gone (first
        // and last, by the server's dates in ms: {since, last}) says it was found gone later than
        // `newer_than` (ms); returns the note. With `newer_than` null, waits until there is none.
        wait_gone_note: (folder, newer_than) => page.wait_for(async ([path, newer]) => {
            const note = await caches.match(`${path}gone-since`);
            const seen = note ? await note.json() : null;
            return newer === null ? seen === null : seen !== null && seen.last > newer && seen;
        }, [folder, newer_than], newer_than === null ? `no note that ${folder} is gone`
            : `a note that ${folder} was found gone after ${newer_than}`),
        // The manifest the page names, and each icon's size as decoded.
        manifest: () => evaluate(async () => {
            const manifest = await (await fetch(document.querySelector("link[rel=manifest]").href)).json();
            const sizes = [];
            for (const icon of manifest.icons) {
                const image = new Image();
                image.src = new URL(icon.src, document.baseURI).href;
                await image.decode();
                sizes.push(`${image.naturalWidth}x${image.naturalHeight}`);
            }
            return {manifest, sizes};
        }),
        // After the next frame.
        next_frame: () => evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))),

        // ---- the console

        // What the page and its service worker wrote to the console, and the errors they threw:
        // by the console hooks where the server put them in, else as Chromium reports them.
        async console_lines() {
            const hooked = await evaluate(() => window.console_lines ?? null);
            if (hooked !== null) {
                return [...hooked, ...await evaluate(worker_console_lines)];
            }
            if (page.console_lines) {
                return page.console_lines();
            }
            return ["the page has no console hook, and its driver hears no console"];
        },
        // What the engine's own console showed, the service worker's too, where the driver hears
        // it (Chromium's); null elsewhere. The console hooks hear only what the page's scripts
        // are told, not what the browser itself writes there, of a refused file for instance.
        engine_console_lines: () => page.console_lines?.() ?? null,
        // Waits until `heard`, given the lines that the page's console hook holds, is true; then
        // takes the lines out and returns them.
        async take_console_lines(heard, what, limit_ms = 20000) {
            const until = Date.now() + limit_ms;
            while (!heard(await evaluate(() => window.console_lines))) {
                if (Date.now() > until) {
                    throw new Error(`waited ${limit_ms / 1000} s for ${what}`);
                }
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
            return evaluate(() => window.console_lines.splice(0));
        },
        // Adds an image to the page, for the console hook to hear of its load.
        add_image: (src) => evaluate((source) => {
            const image = document.createElement("img");
            image.src = source;
            image.alt = "";
            document.body.append(image);
        }, src),

        // ---- for the benchmark

        // Sends a line as the form does and resolves once the next frame is on screen, with the
        // milliseconds that took.
        send_timed: (line) => evaluate(([field_at, form_at, text]) => {
            const field = document.querySelector(field_at);
            const started = performance.now();
            field.value = text;
            document.querySelector(form_at).requestSubmit();
            return new Promise((resolve) => {
                requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
            });
        }, [at.answer, at.form, line]),
        // From the next navigation on, the page itself tells `window[callback]({written, shown})`
        // when the first question enters the log and when the frame that shows it ends, in
        // milliseconds from the navigation, and marks the first moment in the Performance timeline
        // as "first question written". A wait from outside would take the page's main thread.
        report_first_question: (callback) => page.init_script(([found, wanted, name]) => {
            new MutationObserver((changes, observer) => {
                const log = document.querySelector(found);
                if (log && log.textContent.includes(wanted)) {
                    const written = performance.now();
                    performance.mark("first question written");
                    observer.disconnect();
                    // A message posted from the frame's callback is taken once the frame is drawn.
                    requestAnimationFrame(() => {
                        const channel = new MessageChannel();
                        channel.port1.onmessage = () => window[name]({written, shown: performance.now()});
                        channel.port2.postMessage(null);
                    });
                }
            }).observe(document, {childList: true, subtree: true, characterData: true});
        }, [at.transcript, prompt, callback]),

        // ---- recorders, for what happens between two looks

        // Records every change under the log from now on that assistive technology is told of,
        // not those hidden from it; `changes()` takes what was recorded, once nothing is held.
        record_changes: () => evaluate((found) => {
            window.changes = [];
            const hidden = (node) => (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement)
                ?.closest("[aria-hidden=true]");
            new MutationObserver((records) => {
                for (const record of records) {
                    const added = [...record.addedNodes].filter((node) => !hidden(node));
                    const removed = [...record.removedNodes].filter((node) => !node.matches?.("[aria-hidden=true]"));
                    if (hidden(record.target) || (record.type === "childList" && !added.length && !removed.length)) {
                        continue;
                    }
                    window.changes.push({type: record.type, added: added.map((node) => node.textContent),
                                         removed: removed.length});
                }
            }).observe(document.querySelector(found), {childList: true, subtree: true, characterData: true,
                                                       attributes: true});
        }, at.transcript),
        async changes() {
            await page.wait_for((found) => !document.querySelector(found), at.held, "nothing held from the log");
            return evaluate(() => window.changes.splice(0));
        },
        // Records each time the focus leaves a control for nothing; `dropped()` lists them.
        record_dropped_focus: () => evaluate(() => {
            window.dropped = [];
            document.addEventListener("focusout", (event) => {
                if (event.relatedTarget === null) {
                    window.dropped.push(event.target.id);
                }
            }, true);
        }),
        dropped: () => evaluate(() => window.dropped),
        // Records, in order, what is added to which region of the page ("log", or the id of
        // another), as assistive technology is told of it, with the time and the number of the
        // frame since recording began; `told()` lists them.
        record_told: () => evaluate(([main, transcript]) => {
            window.told = [];
            const hidden = (node) => (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement)
                ?.closest("[aria-hidden=true]");
            let frame = 0;
            const count = () => {
                frame += 1;
                requestAnimationFrame(count);
            };
            requestAnimationFrame(count);
            new MutationObserver((records) => {
                for (const record of records) {
                    const added = [...record.addedNodes].filter((node) => !hidden(node))
                        .map((node) => node.textContent).join("");
                    if (added && !hidden(record.target)) {
                        const region = record.target.closest?.("[id]") ?? record.target.parentElement.closest("[id]");
                        window.told.push({region: region.closest(transcript) ? "log" : region.id, added,
                                          at: performance.now(), frame});
                    }
                }
            }).observe(document.querySelector(main), {childList: true, subtree: true, characterData: true});
        }, [at.main, at.transcript]),
        told: () => evaluate(() => window.told),

        // ---- Chromium's own (driver.mjs): taps, keys held, text put in, tabs, the page's links and
        // roles by their names as a screen reader reads them, and what the page loads

        // Taps the control, as a finger does; `quick_taps` taps its middle `count` times at once,
        // without waiting for the page between them.
        tap: (name) => page.tap(selector_of(name)),
        async quick_taps(name, count) {
            const {x, y, width, height} = await drill.box(name);
            for (let i = 0; i < count; i++) {
                await page.tap_at(x + width / 2, y + height / 2);
            }
        },
        // Fills the field with the text, as a paste does, and sends nothing.
        fill: (name, text) => evaluate(([found, value]) => {
            const field = document.querySelector(found);
            field.focus();
            field.value = value;
            field.dispatchEvent(new Event("input", {bubbles: true}));
        }, [selector_of(name), text]),
        key_down: (key) => page.key_down(key),
        key_up: (key) => page.key_up(key),
        // Puts the text in where the focus is, as the browser takes a paste: within the field's
        // limits.
        insert_text: (text) => page.insert_text(text),
        // Opens the edition's link in a new tab by a click with `options` (playwright-core's: a
        // button, modifiers); the drill's page in that tab.
        open_edition_in_tab: async (edition, options) => drill_page(await page.click_for_tab(link(edition), options)),
        // Notes, in the first frame after the page's load event, how many additions the log
        // proper holds; `log_in_load_frame()` tells it.
        note_log_in_load_frame: () => page.init_script((found) => addEventListener("load", () =>
            requestAnimationFrame(() => {
                window.log_in_load_frame = document.querySelectorAll(found).length;
            })), at.addition),
        log_in_load_frame: () => evaluate(() => window.log_in_load_frame),
        // Whether the turns that wait for the page's load are in sight.
        held_shown: () => shown(at.held),
        links_named: (name) => page.role_count("link", name, typeof name === "string"),
        role_count: (role, name) => page.role_count(role, name),
        // How many of the role the page has, whatever their names; and their texts.
        role_texts: (role) => page.role_texts(role),
        // The violations of axe-core's rules on the page as it is.
        async audit() {
            await page.add_script(axe_source);
            const result = await evaluate(() => window.axe.run());
            return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`);
        },
    };
    return drill;
}
