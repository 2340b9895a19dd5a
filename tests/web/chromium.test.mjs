// What only Chromium's driver can show of the page: a phone's screen and touch, requests held
// back or answered by the test, the browser's console of a page left as built, the accessible
// names a screen reader reads, axe-core's rules, new tabs, a key held down, a paste, scripts
// run before the page's own, and a browser that runs no service worker.
import assert from "node:assert/strict";
import {cpSync, readFileSync} from "node:fs";
import {join} from "node:path";
import {describe} from "node:test";
import {pathToFileURL} from "node:url";

import {delays} from "../../web/page/scripts/announcer.js";
import * as texts from "../../web/page/scripts/texts.js";
import {engine_for_suite, opened, scratch, served, server_for_suite, test} from "./fixtures.mjs";
import {refused_code_lines, runs, upload_all} from "./publishing.mjs";
import {release, site, two_releases, written_policy} from "./release.mjs";
import {code_of, entries, phrases_in, prompt, shows_czech, tally, verdict, wrong_answer} from "./tables.mjs";

const shared = engine_for_suite("chromium");
const plain = server_for_suite();
const open = (t, address, options) => opened(t, shared.engine, address, options);

const phone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true, hasTouch: true};

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What learners with a screen reader need of the page's timing (announcer.js says why): the
// loading notice no sooner than this after the page's load, and how to go on no sooner than this
// after the tally's frame.
const {additions_joined_ms, loading_notice_ms, restart_told_ms} = delays;

describe("on a phone", () => {
    test("390 px wide: long phrases and a long answer wrap, the field needs no zoom or corrections; a tap on " +
         "Odoslať sends and leaves the focus in the field", async (t) => {
        const drill = await open(t, `${plain.server.url}?edition=velkor`, phone);
        const phrase = await drill.question(1);
        assert.equal(await drill.window_width(), 390);
        assert.ok(await drill.fits_width());
        await drill.fill("answer", code_of("velkor", phrase));
        await drill.tap("send");
        await drill.question(2);
        assert.ok((await drill.session_text()).includes("Spravne !\n"));
        assert.equal(await drill.focused(), "answer");
        await drill.answer("q".repeat(300));
        await drill.question(3);
        await drill.paste_answer(Array(40).fill(wrong_answer).join(" "));
        await drill.question(43);
        assert.ok(await drill.fits_width());
        const size = parseFloat(await drill.style("answer", "fontSize"));
        assert.ok(size >= 16, `font size ${size}`);
        for (const [name, value] of [["autocapitalize", "none"], ["autocorrect", "off"],
                                     ["autocomplete", "off"], ["spellcheck", "false"]]) {
            assert.equal(await drill.attribute("answer", name), value);
        }
        if (process.env.QDRILL_SCREENSHOTS) {
            await drill.page.screenshot(join(process.env.QDRILL_SCREENSHOTS, "phone.png"));
        }
        assert.deepEqual(await drill.console_lines(), []);
    });

    test("after many answers and a long token the last line, the field and then the tally stay in sight",
         async (t) => {
             const drill = await open(t, `${plain.server.url}?edition=velkor`, phone);
             await drill.question(1);
             await drill.paste_answer("q".repeat(300));
             await drill.question(2);
             assert.ok(await drill.log_fits(), "a long token reaches past the transcript");
             for (let n = 2; n <= 41; n++) {
                 await drill.answer(wrong_answer);
                 await drill.question(n + 1);
             }
             await drill.wait_last_line_in_sight();
             const field = await drill.box("answer");
             assert.ok(field.y >= 0 && field.y + field.height <= 844, `the field at ${field.y}`);
             // The keyboard opens and takes half the screen: the open question stays in sight.
             await drill.page.set_viewport(390, 420);
             await drill.wait_last_line_in_sight();
             await drill.page.set_viewport(390, 844);
             await drill.answer("end");
             await drill.ends_with(tally(0, 41));
             await drill.wait_shown("restart");
             await drill.wait_last_line_in_sight();
             assert.ok(await drill.log_fits());
             assert.deepEqual(await drill.console_lines(), []);
         });

    test("after a tap on the other edition the focus is in the field, and the next answer typed is judged",
         async (t) => {
             const drill = await open(t, plain.server.url, phone);
             await drill.question(1);
             await drill.tap("edition-velkor");
             await drill.wait_sessions(2);
             const phrase = await drill.question(1);
             assert.equal(await drill.focused(), "answer");
             const code = code_of("velkor", phrase).toLowerCase();
             await drill.answer(code);
             await drill.question(2);
             assert.ok((await drill.session_text()).startsWith(`${prompt}${phrase}\n${code}\nSpravne !\n`));
             assert.deepEqual(await drill.console_lines(), []);
         });

    test("after end tapped twice on Odoslať the field keeps the focus and its hint, its one description; the " +
         "status tells, after the tally's frame and a pause, how to go on, until the next drill starts",
    async (t) => {
        const drill = await open(t, plain.server.url, phone);
        await drill.question(1);
        assert.equal(await drill.text("hint"), release().sentences.hint);
        assert.equal(await drill.attribute("answer", "aria-describedby"), "hint");
        // While a drill runs, the status says nothing, and is no region a screen reader names.
        assert.equal(await drill.status(), "");
        assert.equal(await drill.attribute("status", "role"), null);
        assert.equal(await drill.attribute("status", "aria-live"), "polite");
        await drill.record_told();
        await drill.fill("answer", "end");
        await drill.quick_taps("send", 2);
        await drill.wait_text("status", texts.restart_told);
        assert.ok(await drill.shown("status"));
        // The tally first, then the status, in a later frame, and no sooner than the pause.
        const told = await drill.told();
        const [tally_told, status_told] = [told.findIndex((entry) => entry.added.endsWith(tally(0, 0))),
                                           told.findIndex((entry) => entry.region === "status")];
        assert.ok(tally_told >= 0 && told[tally_told].region === "log", JSON.stringify(told));
        assert.ok(status_told > tally_told, JSON.stringify(told));
        assert.deepEqual(told.slice(status_told).map((entry) => entry.region), ["status"], JSON.stringify(told));
        assert.ok(told[status_told].frame > told[tally_told].frame, JSON.stringify(told));
        assert.ok(told[status_told].at - told[tally_told].at >= restart_told_ms, JSON.stringify(told));
        assert.equal(await drill.attribute("answer", "aria-describedby"), "hint");
        assert.equal(await drill.focused(), "answer");
        assert.ok(await drill.shown("hint"));
        assert.equal(await drill.sessions(), 1);
        await drill.tap("restart");
        await drill.wait_sessions(2);
        assert.equal(await drill.status(), "");
        assert.equal(await drill.attribute("answer", "aria-describedby"), "hint");
        assert.equal(await drill.focused(), "answer");
        assert.ok(await drill.shown("hint"));
        assert.deepEqual(await drill.console_lines(), []);
    });

    test("a drill started again before the status has told how to go on is not told it after", async (t) => {
        const drill = await open(t, plain.server.url);
        await drill.question(1);
        await drill.answer("end");
        await drill.ends_with(tally(0, 0));
        await drill.press("Enter");
        await drill.wait_sessions(2);
        await pause(restart_told_ms + 500);
        assert.equal(await drill.status(), "");
        assert.equal(await drill.attribute("answer", "aria-describedby"), "hint");
        assert.deepEqual(await drill.console_lines(), []);
    });
});

describe("the keyboard", () => {
    test("Enter held down after end keeps the tally on screen and starts nothing, and the tally reaches " +
         "assistive technology only once the key is up; held on Začať znova it starts one drill and sends " +
         "nothing, and the question reaches assistive technology only once the key is up", async (t) => {
        const drill = await open(t, plain.server.url);
        await drill.question(1);
        await drill.type("end");
        // The key held down past the time a turn is held, its repeats as a keyboard sends them,
        // then its release: the turn the first press brought reaches assistive technology only
        // after.
        async function hold_repeat_release(brought) {
            await pause(additions_joined_ms * 2);
            for (let i = 0; i < 10; ++i) {
                await drill.key_down("Enter");
            }
            assert.ok(!(await drill.log_as_read()).endsWith(brought), "told while the key is down");
            await drill.key_up("Enter");
            await drill.ends_with(brought);
            assert.ok((await drill.log_as_read()).endsWith(brought));
        }
        await drill.key_down("Enter");
        await drill.wait_shown("restart");
        await hold_repeat_release(tally(0, 0));
        assert.equal(await drill.sessions(), 1);
        assert.ok((await drill.session_text()).endsWith(tally(0, 0)));
        assert.equal(await drill.focused(), "answer");
        await drill.wait_text("status", texts.restart_told);
        // On Začať znova the first press starts the next drill, and the repeats that follow send
        // no empty lines into it.
        await drill.press("Shift+Tab");
        await drill.key_down("Enter");
        await drill.wait_sessions(2);
        const phrase = phrases_in((await drill.session_texts()).at(-1))[0];
        await hold_repeat_release(`${prompt}${phrase}\n`);
        assert.equal(await drill.session_text(), `${prompt}${phrase}\n`);
        assert.equal(await drill.focused(), "answer");
        assert.equal(await drill.status(), "");
        assert.deepEqual(await drill.console_lines(), []);
    });

    test("the field takes a line of at most its length; a pasted megabyte is cut and judged", async (t) => {
        const drill = await open(t, plain.server.url);
        const code = code_of("malkor", await drill.question(1));
        const limit = Number(await drill.attribute("answer", "maxlength"));
        assert.ok(limit >= 1030 && limit <= 4096, `maxlength ${limit}`);
        await drill.focus("answer");
        await drill.insert_text("q".repeat(1 << 20));
        assert.equal((await drill.value("answer")).length, limit);
        const [block] = await drill.turn(await drill.value("answer"));
        assert.ok(block.startsWith(`${"q".repeat(limit)}\n${verdict(code, "q".repeat(limit))}`));
        assert.deepEqual(await drill.console_lines(), []);
    });
});

describe("choosing the edition", () => {
    for (const [how, click] of [["Ctrl and a click", {modifiers: ["Control"]}], ["a middle click", {button: "middle"}]]) {
        test(`${how} opens the edition in a new tab and leaves the drill running`, async (t) => {
            const drill = await open(t, plain.server.url);
            const phrase = await drill.question(1);
            // The tab opens at about:blank and goes on to the edition's address.
            const other = await drill.open_edition_in_tab("velkor", click);
            await other.question(1);
            assert.equal(await other.edition_in_address(), "velkor");
            assert.equal(await other.edition_shown(), "velkor");
            await other.page.close();
            assert.equal(await drill.session_text(), `${prompt}${phrase}\n`);
            assert.equal(await drill.edition_shown(), "malkor");
            assert.equal(await drill.search(), "");
            await drill.answer(code_of("malkor", phrase));
            await drill.question(2);
            assert.deepEqual(await drill.console_lines(), []);
        });
    }

    test("the running edition's link is named as chosen, for a screen reader too, and filled", async (t) => {
        const drill = await open(t, plain.server.url);
        await drill.question(1);
        // A screen reader reads the link's text, in which the word stands apart.
        const chosen = (name) => drill.links_named(new RegExp(`^${name.replace(/[()]/g, "\\$&")} ?, zvolené$`));
        assert.equal(await chosen("malkor – slovenské (27)"), 1);
        assert.equal(await drill.links_named("velkor – české a slovenské (84)"), 1);
        const fill = (edition) => drill.style(`edition-${edition}`, "backgroundColor");
        const empty = await fill("velkor");
        assert.notEqual(await fill("malkor"), empty);
        // The choice replaces the page's place in the history: Back leaves the page, it does not
        // step through editions while the drill stays.
        const entries_before = await drill.history_length();
        await drill.choose_edition("velkor");
        assert.equal(await chosen("velkor – české a slovenské (84)"), 1);
        assert.equal(await drill.links_named("malkor – slovenské (27)"), 1);
        assert.notEqual(await fill("velkor"), await fill("malkor"));
        assert.equal(await fill("malkor"), empty);
        assert.equal(await drill.history_length(), entries_before);
        assert.deepEqual(await drill.console_lines(), []);
    });
});

describe("accessibility", () => {
    for (const [name, options] of [["desktop", {}], ["phone", phone]]) {
        test(`no violation on the ${name}, asking and after the tally`, async (t) => {
            const drill = await open(t, plain.server.url, options);
            await drill.question(1);
            assert.deepEqual(await drill.audit(), []);
            await drill.answer("end");
            await drill.ends_with(tally(0, 0));
            await drill.wait_shown("restart");
            assert.deepEqual(await drill.audit(), []);
            assert.deepEqual(await drill.console_lines(), []);
        });
    }

    test("the drill's blank lines stay in the log's text, and are no lines to a screen reader", async (t) => {
        const drill = await open(t, plain.server.url);
        await drill.question(1);
        await drill.answer(wrong_answer);
        await drill.question(2);
        const [text, read] = [await drill.session_text(), await drill.log_as_read()];
        assert.ok(text.includes("\n\n"), JSON.stringify(text));
        assert.equal(read, text.replace(/\n(?=\n)/g, ""));
        assert.deepEqual(await drill.console_lines(), []);
    });

    test("the transcript is a live region in Slovak, and every control is labelled", async (t) => {
        const drill = await open(t, plain.server.url);
        await drill.question(1);
        assert.equal(await drill.lang(), "sk");
        assert.equal(await drill.attribute("transcript", "role"), "log");
        for (const [role, name] of [["textbox", "Odpoveď"], ["button", "Odoslať"]]) {
            assert.equal(await drill.role_count(role, name), 1, name);
        }
        // The editions' navigation begins with its word, which a screen reader reads as text.
        const [navigation] = await drill.role_texts("navigation");
        assert.ok(navigation.trim().startsWith("Vydanie:"), navigation);
        assert.deepEqual(await drill.console_lines(), []);
    });
});

describe("starting", () => {
    // Holds back what the page requests at `glob` until the function returned is called; then
    // `response` answers it (by default, null: the server does).
    async function hold(drill, glob, response = null) {
        let release;
        const held = new Promise((resolve) => {
            release = resolve;
        });
        await drill.page.route(glob, async () => {
            await held;
            return response;
        });
        return release;
    }

    test("while the drill loads the page says so, and a line typed meanwhile is judged", async (t) => {
        const drill = await open(t, "about:blank");
        const release = await hold(drill, "**/drill.wasm");
        await drill.page.go(plain.server.url);
        // Told after a moment, as a change a screen reader speaks; the status is a live region
        // from the start.
        assert.equal(await drill.attribute("status", "aria-live"), "polite");
        await drill.wait_text("status", texts.loading);
        const [loaded, told] = [await drill.load_ended_at(), await drill.now()];
        assert.ok(told - loaded >= loading_notice_ms, `told ${told - loaded} ms after the load`);
        await drill.answer(wrong_answer);
        release();
        const [first, second] = [await drill.question(1), await drill.question(2)];
        assert.equal(await drill.session_text(),
                     `${prompt}${first}\n${wrong_answer}\n${verdict(code_of("malkor", first), wrong_answer)}` +
                     `\n\n${prompt}${second}\n`);
        assert.equal(await drill.status(), "");
        assert.deepEqual(await drill.console_lines(), []);
    });

    test("the first question is in sight at once, and enters the live log once the page has loaded", async (t) => {
        const drill = await open(t, "about:blank");
        // An image that keeps the page's load event from coming until it is let through.
        const release = await hold(drill, "**/held.png", {status: 404, body: ""});
        await drill.page.init_script(() => addEventListener("DOMContentLoaded", () => {
            const image = document.createElement("img");
            image.src = "held.png";
            image.alt = "";
            document.body.append(image);
        }));
        await drill.note_log_in_load_frame();
        await drill.page.go_committed(plain.server.url);
        await drill.wait_text("transcript", prompt.trim());
        assert.ok(await drill.held_shown());
        assert.equal(await drill.held_turns(), 1);
        assert.equal(await drill.loaded(), false);
        const [text] = await drill.session_texts();
        release();
        await drill.question(1);
        // Not with the load event itself: a frame after it, which a screen reader then hears.
        assert.equal(await drill.log_in_load_frame(), 0);
        assert.equal(await drill.log_children(), 1);
        assert.equal(await drill.session_text(), text);
    });

    test("an edition chosen while the drill loads is marked at once, and is the one that starts", async (t) => {
        const drill = await open(t, "about:blank");
        const release = await hold(drill, "**/drill.wasm");
        await drill.page.go(plain.server.url);
        await drill.choose_edition("velkor");
        assert.equal(await drill.edition_shown(), "velkor");
        release();
        await drill.question(1);
        assert.equal(await drill.sessions(), 1);
        assert.equal(await drill.edition_shown(), "velkor");
        assert.equal(await drill.edition_in_address(), "velkor");
        await drill.paste_answer(Array(100).fill(wrong_answer).join(" "));
        await drill.question(101);
        assert.ok(shows_czech(await drill.session_text()), "no Czech phrase in 100 questions");
        assert.deepEqual(await drill.console_lines(), []);
    });

    test("a load that fails after the page said it was loading leaves the failure alone", async (t) => {
        const drill = await open(t, "about:blank");
        await drill.page.route("**/drill.wasm", async () => {
            await drill.wait_text("status", texts.loading, 10000);
            return {status: 500, body: ""};
        });
        await drill.page.go(plain.server.url);
        await drill.wait_problem();
        assert.equal(await drill.problem(), texts.load_failed);
        assert.equal(await drill.status(), "");
    });

    test("a drill that runs before the loading notice is due never shows it", async (t) => {
        const drill = await open(t, plain.server.url);
        await drill.question(1);
        await drill.wait_loaded();
        assert.ok((await drill.now()) - (await drill.load_ended_at()) < loading_notice_ms, "the drill started late");
        await pause((await drill.load_ended_at()) + loading_notice_ms + 500 - (await drill.now()));
        assert.equal(await drill.status(), "");
    });

    // Before the loading notice is due, and after.
    for (const after_load_ms of [-800, -200, 500].map((ms) => loading_notice_ms + ms)) {
        test(`a load that fails ${after_load_ms} ms after the page has loaded leaves no loading notice beside the ` +
             "failure", async (t) => {
            const drill = await open(t, "about:blank");
            // Every request of drill.wasm answered at that moment, or at once after it: the page
            // asks three times before it gives up.
            await drill.page.route("**/drill.wasm", async () => {
                await drill.wait_loaded();
                await pause((await drill.load_ended_at()) + after_load_ms - (await drill.now()));
                return {status: 500, body: ""};
            });
            await drill.page.go(plain.server.url);
            await drill.wait_problem();
            assert.equal(await drill.problem(), texts.load_failed);
            const failed_at = (await drill.now()) - (await drill.load_ended_at());
            assert.ok(failed_at < after_load_ms + 500, `failed ${failed_at} ms after the load`);
            await pause(loading_notice_ms + 500);
            assert.equal(await drill.status(), "");
        });
    }

    test("a drill that cannot load is told in one Slovak sentence, the reason on a line apart; " +
         "then no control takes answers, and an edition's link loads its page anew", async (t) => {
        const drill = await open(t, "about:blank");
        let requests = 0;
        await drill.page.route("**/drill.wasm", () => {
            requests += 1;
            return {status: 500, body: ""};
        });
        await drill.page.go(plain.server.url);
        await drill.wait_problem();
        assert.equal(await drill.problem(), texts.load_failed);
        assert.match(await drill.problem_detail(), /HTTP 500/);
        assert.equal(await drill.enabled("answer"), false);
        assert.equal(await drill.enabled("send"), false);
        assert.equal(await drill.shown("restart"), false);
        assert.equal(await drill.status(), "");
        // The browser reports the failed request, and the response's content refused as not the
        // code expected, and nothing else.
        const lines = await drill.console_lines();
        assert.ok(lines.length > 0);
        for (const line of lines) {
            assert.match(line, /500|drill\.wasm.*\b(integrity|SRI)\b|\b(integrity|SRI)\b.*drill\.wasm/);
        }
        // Following an edition's link loads the page again, which tries the drill again.
        const tried = requests;
        await drill.choose_edition("velkor");
        await drill.wait_edition_in_address("velkor");
        await drill.wait_problem();
        assert.equal(requests, 2 * tried);
        assert.equal(await drill.enabled("answer"), false);
        assert.equal(await drill.enabled("send"), false);
        assert.equal(await drill.log_text(), "");
    });

    test("without JavaScript the message stands first and nothing can be sent", async (t) => {
        const drill = await open(t, plain.server.url, {javaScriptEnabled: false});
        assert.equal((await drill.text("noscript")).trim(), release().sentences.noscript);
        assert.ok(await drill.shown("noscript"));
        const [said_box, log_box] = [await drill.box("noscript"), await drill.box("transcript")];
        assert.ok(said_box.y < log_box.y && said_box.y >= 0, "the message is not where the learner looks");
        assert.equal(await drill.enabled("answer"), false);
        assert.equal(await drill.enabled("send"), false);
        // The word for scripts that do not run stays away: this one says it already.
        await pause(3500);
        assert.equal(await drill.shown("not_started"), false);
        assert.deepEqual(await drill.console_lines(), []);
    });

    test("two drills started within a second ask differently, each as its millisecond seeds it", async (t) => {
        // The C library's rand as the module has it, to know what a seed draws.
        function draws(seed, count, n) {
            let state = BigInt.asUintN(64, BigInt(seed) - 1n);
            return Array.from({length: count}, () => {
                state = BigInt.asUintN(64, 6364136223846793005n * state + 1n);
                return Number(state >> 33n) % n;
            });
        }
        const table = entries("malkor");
        const shown = [];
        for (const now of [1765800000100, 1765800000101]) {
            const drill = await open(t, "about:blank");
            await drill.page.init_script((time) => {
                Date.now = () => time;
            }, now);
            await drill.page.go(plain.server.url);
            await drill.question(1);
            await drill.paste_answer(Array(5).fill(wrong_answer).join(" "));
            await drill.question(6);
            const expected = draws(now % 2 ** 32, 6, table.length).map((i) => table[i][1]);
            assert.deepEqual(phrases_in(await drill.session_text()), expected);
            shown.push(expected);
            assert.deepEqual(await drill.console_lines(), []);
        }
        assert.notDeepEqual(shown[0], shown[1]);
    });

    // Chrome and Edge before 114 refuse to instantiate a module this large on the page's thread (a
    // RangeError); the page then instantiates it in the background, and for that error only.
    for (const [thrown, retried] of [["RangeError", 1], ["TypeError", 0]]) {
        test(`an instantiation that throws a ${thrown} is ${retried ? "" : "not "}tried again in the background`,
             async (t) => {
                 const drill = await open(t, "about:blank");
                 await drill.page.init_script((name) => {
                     window.instantiated_in_background = 0;
                     WebAssembly.Instance = function () {
                         throw new self[name]("refused on this thread");
                     };
                     const instantiate = WebAssembly.instantiate;
                     WebAssembly.instantiate = (...given) => {
                         window.instantiated_in_background += 1;
                         return instantiate.apply(WebAssembly, given);
                     };
                 }, thrown);
                 await drill.page.go(plain.server.url);
                 if (retried) {
                     await drill.answer(code_of("malkor", await drill.question(1)));
                     await drill.question(2);
                 } else {
                     await drill.wait_problem();
                     assert.equal(await drill.problem(), texts.load_failed);
                     assert.match(await drill.problem_detail(), /refused on this thread/);
                 }
                 assert.equal(await drill.noted("instantiated_in_background"), retried);
                 assert.deepEqual(await drill.console_lines(), []);
             });
    }

    for (const [lacking, remove] of [["WebAssembly", () => delete window.WebAssembly],
                                     ["ResizeObserver", () => delete window.ResizeObserver]]) {
        test(`a browser without ${lacking} is told so in a sentence, and nothing takes answers`, async (t) => {
            const drill = await open(t, "about:blank");
            await drill.page.init_script(remove);
            await drill.page.go(plain.server.url);
            await drill.wait_problem();
            assert.equal(await drill.problem(), texts.too_old);
            assert.equal(await drill.enabled("answer"), false);
            assert.equal(await drill.enabled("send"), false);
            assert.equal(await drill.exists("not_started"), false);
            assert.equal(await drill.status(), "");
            assert.deepEqual(await drill.console_lines(), []);
        });
    }
});

describe("the page as built, under a policy", () => {
    test("under the policy the build gives, the page plays, the service worker too, and breaks no rule",
         async (t) => {
             const own = await served(t, {headers: {"Content-Security-Policy": written_policy()}});
             const drill = await open(t, own.url);
             const phrase = await drill.question(1);
             await drill.answer(code_of("malkor", phrase));
             await drill.question(2);
             await drill.wait_service_worker();
             await drill.choose_edition("velkor");
             await drill.wait_sessions(2);
             const next = await drill.question(1);
             await drill.answer(`${code_of("velkor", next)} end`);
             await drill.ends_with(tally(1, 0));
             await drill.page.reload();
             await drill.question(1);
             assert.deepEqual(await drill.console_lines(), []);
         });
});

describe("what the page fetches", () => {
    test("over HTTP the page carries its scripts: it fetches no script before the first question", async (t) => {
        const drill = await open(t, "about:blank");
        const requested = drill.page.requests();
        await drill.page.go(plain.server.url);
        await drill.question(1);
        assert.deepEqual(requested.filter(({kind}) => ["script", "fetch"].includes(kind)).map(({file}) => file),
                         ["drill.wasm"]);
    });

    test("a browser without Uint8Array.fromBase64 decodes the code itself", async (t) => {
        const drill = await open(t, "about:blank");
        await drill.page.init_script(() => delete Uint8Array.fromBase64);
        await drill.page.go(`${pathToFileURL(join(site, "index.html")).href}?edition=velkor`);
        await drill.answer(code_of("velkor", await drill.question(1)));
        await drill.question(2);
        assert.ok((await drill.session_text()).includes("Spravne !\n"));
        assert.deepEqual(await drill.console_lines(), []);
    });
});

describe("publishing a release", () => {
    test("a browser that holds an older release's drill.wasm, and runs no service worker, takes the new " +
         "release's from the server rather than saying that the page is being updated", async (t) => {
        const releases = await two_releases();
        const folder = scratch(t, "cached");
        cpSync(releases.old.folder, folder, {recursive: true});
        // A host that lets browsers keep each file ten minutes without asking again.
        const own = await served(t, {folder, headers: {"Cache-Control": "max-age=600"}});
        const drill = await open(t, own.url, {serviceWorkers: "block"});
        await runs(drill, releases.old.title);
        const held = readFileSync(join(folder, "drill.wasm"));
        upload_all(releases, folder);
        await drill.page.reload();
        await runs(drill, releases.new.title);
        assert.equal(own.sent()["/drill.wasm"], 2);
        // The driver's word when the page asks for a service worker, and nothing else; in the
        // browser's console, that word from each page, and the copy held refused once between.
        const blocked = "Service Worker registration blocked by Playwright";
        assert.deepEqual(await drill.take_console_lines((lines) => lines.length > 0, "the page's registration"),
                         [`warn: ${blocked}`]);
        assert.deepEqual(await drill.engine_console_lines(),
                         [`warning: ${blocked}`, ...refused_code_lines("chromium", `${own.url}drill.wasm`, held, 1),
                          `warning: ${blocked}`]);
    });

    // A slow device: the old release's page, shown from the cache, goes on only once the new release
    // has taken over; by then it either holds its code and compiles it, or has yet to ask for it.
    for (const [held, owner, names] of [["compiles", "WebAssembly", ["compile", "compileStreaming"]],
                                        ["asks for its code", "window", ["fetch"]]]) {
        test(`a new release that takes over the page before its drill ${held} runs the old release, and is ` +
             "announced once it has asked", async (t) => {
            const releases = await two_releases();
            const folder = scratch(t, "taken-over");
            cpSync(releases.old.folder, folder, {recursive: true});
            const own = await served(t, {folder});
            const drill = await open(t, own.url);
            await runs(drill, releases.old.title);
            await drill.wait_service_worker();
            upload_all(releases, folder);
            await drill.page.init_script(([owner, names]) => {
                const taken_over = new Promise((resolve) =>
                    navigator.serviceWorker.addEventListener("controllerchange", resolve, {once: true}));
                const held = globalThis[owner];
                for (const name of names) {
                    const call = held[name];
                    held[name] = (...given) => taken_over.then(() => call.apply(held, given));
                }
            }, [owner, names]);
            await drill.page.reload();
            await runs(drill, releases.old.title);
            await drill.wait_shown("update");
            await drill.load_update();
            await drill.wait_title(releases.new.title);
            assert.deepEqual(await drill.console_lines(), []);
        });
    }
});
