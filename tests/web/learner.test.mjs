// The page as learners meet it: heard a turn at a time, calm under the keyboard, in sight on a
// phone, the same however long the session, and plain when it cannot run.
import assert from "node:assert/strict";
import {describe, test} from "node:test";

import {answer, browser_and_server, code_of, edition_shown, entries, open, phrases_in, prompt, question,
        session_ends_with, session_text, shows_czech, verdict, wrong_answer,
        with_page as with_page_of} from "./support.mjs";

const shared = browser_and_server();

const with_page = (address, body, options) => with_page_of(shared.browser, address, body, options);

const phone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true, hasTouch: true};

function blocks(page) {
    return page.locator("#transcript .turn").allTextContents();
}

// Sends a line and waits until the log holds `added` more blocks; returns the new ones' texts.
async function turn(page, line, added = 1) {
    const before = (await blocks(page)).length;
    await answer(page, line);
    await page.waitForFunction((n) => document.querySelectorAll("#transcript .turn").length >= n,
                               before + added);
    return (await blocks(page)).slice(before);
}

// Records every change under the log from now on; `changes(page)` takes what was recorded.
function record_changes(page) {
    return page.evaluate(() => {
        window.changes = [];
        new MutationObserver((records) => {
            for (const record of records) {
                window.changes.push({
                    type: record.type,
                    added: [...record.addedNodes].map((node) => node.textContent),
                    removed: record.removedNodes.length,
                });
            }
        }).observe(document.getElementById("transcript"),
                   {childList: true, subtree: true, characterData: true, attributes: true});
    });
}

function changes(page) {
    return page.evaluate(() => window.changes.splice(0));
}

// True when the log's last line lies inside the log's box and the window.
function last_line_in_sight() {
    const log = document.getElementById("transcript");
    const last = log.lastElementChild?.lastElementChild;
    if (!last) {
        return false;
    }
    const line = last.getBoundingClientRect();
    const box = log.getBoundingClientRect();
    return line.bottom <= box.bottom + 1 && line.bottom > box.top && box.bottom <= window.innerHeight;
}

describe("the live log", () => {
    test("each turn is one new block, the tally another, and nothing shown ever changes", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            await record_changes(page);
            const first_block = (await blocks(page))[0];
            assert.equal(first_block, prompt + (await question(page, 1)) + "\n");
            const lines = [
                (code) => code.toLowerCase(),
                () => wrong_answer,
                (code) => `${code} ${wrong_answer}`,
                () => "   ",
            ];
            let asked = await question(page, 1);
            let right = 0;
            let wrong = 0;
            const echoed = [];
            for (const make of lines) {
                const line = make(code_of("malkor", asked));
                echoed.push(line + "\n");
                const [block] = await turn(page, line);
                // The learner's line, then for each word a verdict, two empty lines, a question.
                const next = phrases_in(block);
                let expected = line + "\n";
                for (const [k, word] of line.split(" ").filter(Boolean).entries()) {
                    const code = code_of("malkor", asked);
                    expected += verdict(code, word) + "\n\n" + prompt + next[k] + "\n";
                    word.toUpperCase() === code ? right++ : wrong++;
                    asked = next[k];
                }
                assert.equal(block, expected);
                assert.deepEqual(await changes(page), [{type: "childList", added: [expected], removed: 0}]);
            }
            const tally = `Vysledy:\nOK  ${right}\nZLE ${wrong}\n`;
            assert.deepEqual(await turn(page, "end", 2), ["end\n", tally]);
            await page.locator("#restart").waitFor();
            assert.deepEqual(await changes(page), [
                {type: "childList", added: ["end\n"], removed: 0},
                {type: "childList", added: [tally], removed: 0},
            ]);
            // The learner's lines are set apart as the console's echo.
            assert.deepEqual(await page.locator("#transcript .echo").allTextContents(),
                             [...echoed, "end\n"]);
        }));

    test("after a thousand answers one answer still adds one block, and the last line is in sight",
         () => with_page(shared.server.url, async (page) => {
             await question(page, 1);
             const per_line = 25;
             for (let given = 0; given < 1000; given += per_line) {
                 await answer(page, Array(per_line).fill(wrong_answer).join(" "));
                 await question(page, given + per_line + 1);
             }
             await record_changes(page);
             const [block] = await turn(page, wrong_answer);
             assert.deepEqual(await changes(page), [{type: "childList", added: [block], removed: 0}]);
             await page.waitForFunction(last_line_in_sight, null, {timeout: 5000});
             assert.ok((await session_text(page)).endsWith("\n"));
         }));
});

describe("the keyboard", () => {
    test("arrow keys on every control in tab order leave the drill running", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            const before = await session_text(page);
            const address = page.url();
            const visited = new Set();
            for (let i = 0; i < 10; i++) {
                await page.keyboard.press("Tab");
                visited.add(await page.evaluate(() => document.activeElement.id));
                for (const key of ["ArrowDown", "ArrowUp", "ArrowRight", "ArrowLeft", "Home", "End"]) {
                    await page.keyboard.press(key);
                }
            }
            for (const id of ["edition-malkor", "edition-velkor", "transcript", "answer", "send"]) {
                assert.ok(visited.has(id), `never reached: ${id}`);
            }
            assert.equal(await page.locator("#transcript .session").count(), 1);
            assert.equal(await session_text(page), before);
            assert.ok(await page.locator("#answer").isEnabled());
            assert.equal(page.url(), address);
        }));

    // Records each time the focus leaves a control for nothing; `dropped(page)` lists them.
    function record_dropped_focus(page) {
        return page.evaluate(() => {
            window.dropped = [];
            document.addEventListener("focusout", (event) => {
                if (event.relatedTarget === null) {
                    window.dropped.push(event.target.id);
                }
            }, true);
        });
    }

    for (const [how, restart] of [
        ["Enter in the field", (page) => page.keyboard.press("Enter")],
        ["Začať znova", async (page) => {
            await page.keyboard.press("Shift+Tab");
            assert.equal(await page.evaluate(() => document.activeElement.id), "restart");
            await page.keyboard.press("Enter");
        }],
        ["the first letter typed", () => {}],
    ]) {
        test(`after end the focus stays in the field; ${how} starts again, and keys typed at once are judged`,
             () => with_page(shared.server.url, async (page) => {
                 await question(page, 1);
                 await record_dropped_focus(page);
                 await answer(page, "end");
                 await page.locator("#restart").waitFor();
                 assert.equal(await page.evaluate(() => document.activeElement.id), "answer");
                 assert.equal(await page.locator("#send").getAttribute("aria-disabled"), "true");
                 await restart(page);
                 await page.keyboard.type(wrong_answer);
                 await page.keyboard.press("Enter");
                 await page.waitForFunction(() => document.querySelectorAll("#transcript .session").length === 2);
                 const [first, second] = [await question(page, 1), await question(page, 2)];
                 assert.equal(await session_text(page),
                              `${prompt}${first}\n${wrong_answer}\n${verdict(code_of("malkor", first), wrong_answer)}` +
                              `\n\n${prompt}${second}\n`);
                 assert.deepEqual(await page.evaluate(() => window.dropped), []);
                 assert.equal(await page.evaluate(() => document.activeElement.id), "answer");
                 assert.ok(await page.locator("#restart").isHidden());
                 assert.equal(await page.locator("#send").getAttribute("aria-disabled"), null);
             }));
    }
});

describe("choosing the edition", () => {
    // Waits for the second session's first question, and returns its phrase.
    async function next_session(page) {
        await page.waitForFunction(() => document.querySelectorAll("#transcript .session").length === 2);
        return question(page, 1);
    }

    for (const [how, options, choose] of [
        ["a click", {}, (link) => link.click()],
        ["a tap", phone, (link) => link.tap()],
    ]) {
        test(`after ${how} on the other edition the next answer typed is judged`, () =>
            with_page(shared.server.url, async (page) => {
                await question(page, 1);
                await choose(page.locator("#edition-velkor"));
                const phrase = await next_session(page);
                assert.equal(await page.evaluate(() => document.activeElement.id), "answer");
                await page.keyboard.type(code_of("velkor", phrase).toLowerCase());
                await page.keyboard.press("Enter");
                await question(page, 2);
                assert.ok((await session_text(page)).startsWith(`${prompt}${phrase}\n`), await session_text(page));
                assert.ok((await session_text(page)).includes("\nSpravne !\n"));
            }, options));
    }

    test("Enter on the other edition keeps the focus on its link; the first letter typed goes to the field", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            await page.locator("#edition-velkor").focus();
            await page.keyboard.press("Enter");
            const phrase = await next_session(page);
            assert.equal(await page.evaluate(() => document.activeElement.id), "edition-velkor");
            const code = code_of("velkor", phrase);
            await page.keyboard.type(code);
            await page.keyboard.press("Enter");
            await question(page, 2);
            assert.equal(await page.evaluate(() => document.activeElement.id), "answer");
            assert.ok((await session_text(page)).startsWith(`${prompt}${phrase}\n${code}\nSpravne !\n`));
        }));

    test("a click on the running edition's link, or Enter on it, changes nothing", () =>
        with_page(shared.server.url, async (page) => {
            const phrase = await question(page, 1);
            const link = page.locator("#edition-malkor");
            await link.click();
            await link.focus();
            await page.keyboard.press("Enter");
            // Whatever a restart would show comes within the time a drill takes to start again.
            await page.waitForTimeout(1000);
            assert.equal(await page.locator("#transcript .session").count(), 1);
            assert.equal(await session_text(page), `${prompt}${phrase}\n`);
            assert.equal(new URL(page.url()).search, "");
        }));

    for (const [how, click] of [["Ctrl and a click", {modifiers: ["Control"]}], ["a middle click", {button: "middle"}]]) {
        test(`${how} opens the edition in a new tab and leaves the drill running`, () =>
            with_page(shared.server.url, async (page, {context}) => {
                const phrase = await question(page, 1);
                const [opened] = await Promise.all([context.waitForEvent("page"),
                                                    page.locator("#edition-velkor").click(click)]);
                await opened.waitForLoadState();
                assert.equal(new URL(opened.url()).searchParams.get("edition"), "velkor");
                await question(opened, 1);
                assert.equal(await edition_shown(opened), "velkor");
                await opened.close();
                assert.equal(await session_text(page), `${prompt}${phrase}\n`);
                assert.equal(await edition_shown(page), "malkor");
                assert.equal(new URL(page.url()).search, "");
                await answer(page, code_of("malkor", phrase));
                await question(page, 2);
            }));
    }

    test("the running edition's link is named as chosen, for a screen reader too", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            // A screen reader reads the link's text, in which the word stands apart.
            const chosen = (name) => page.getByRole("link", {name: new RegExp(`^${name.replace(/[()]/g, "\\$&")} ?, zvolené$`)});
            assert.equal(await chosen("malkor – slovenské (27)").count(), 1);
            assert.equal(await page.getByRole("link", {name: "velkor – české a slovenské (84)", exact: true}).count(), 1);
            // The eye sees it too: the chosen link is filled, the other is not.
            const fill = (id) => page.locator(id).evaluate((node) => getComputedStyle(node).backgroundColor);
            const empty = await fill("#edition-velkor");
            assert.notEqual(await fill("#edition-malkor"), empty);
            // The choice replaces the page's place in the history: Back leaves the page, it does
            // not step through editions while the drill stays.
            const entries = await page.evaluate(() => history.length);
            await page.locator("#edition-velkor").click();
            assert.equal(await chosen("velkor – české a slovenské (84)").count(), 1);
            assert.equal(await page.getByRole("link", {name: "malkor – slovenské (27)", exact: true}).count(), 1);
            assert.notEqual(await fill("#edition-velkor"), await fill("#edition-malkor"));
            assert.equal(await fill("#edition-malkor"), empty);
            assert.equal(await page.evaluate(() => history.length), entries);
        }));
});

describe("after end", () => {
    test("Enter held down after end keeps the tally on screen and starts nothing; held on Začať znova it starts one drill and sends nothing", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            await page.keyboard.type("end");
            // The key's repeats, as a keyboard sends them while the key stays down, then its release.
            async function repeat_and_release() {
                for (let i = 0; i < 10; ++i) {
                    await page.keyboard.down("Enter");
                }
                await page.keyboard.up("Enter");
                await page.waitForTimeout(300);
            }
            await page.keyboard.down("Enter");
            await page.locator("#restart").waitFor();
            await repeat_and_release();
            assert.equal(await page.locator("#transcript .session").count(), 1);
            assert.ok((await session_text(page)).endsWith("Vysledy:\nOK  0\nZLE 0\n"));
            assert.equal(await page.evaluate(() => document.activeElement?.id), "answer");
            // On Začať znova the first press starts the next drill, and the repeats that follow
            // send no empty lines into it.
            await page.keyboard.press("Shift+Tab");
            await page.keyboard.down("Enter");
            await page.waitForFunction(() => document.querySelectorAll("#transcript .session").length === 2);
            await repeat_and_release();
            assert.equal(await session_text(page), `${prompt}${await question(page, 1)}\n`);
            assert.equal(await page.evaluate(() => document.activeElement?.id), "answer");
        }));

    test("after end tapped twice on Odoslať the field keeps the focus and its hint; the status tells, " +
         "after the tally, how to go on, until the next drill starts", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            const hint = page.locator("#hint");
            assert.equal(await hint.textContent(),
                         "Napíšte Q kód a stlačte Enter; slovo end ukončí cvičenie a ukáže výsledky.");
            assert.equal(await page.locator("#answer").getAttribute("aria-describedby"), "hint");
            await page.evaluate(() => {
                window.told = [];
                new MutationObserver((records) => window.told.push(...records.map((r) => {
                    const region = r.target.closest?.("[id]") ?? r.target.parentElement.closest("[id]");
                    return region.closest("#transcript") ? "log" : region.id;
                }))).observe(document.querySelector("main"), {childList: true, subtree: true, characterData: true});
            });
            await page.locator("#answer").fill("end");
            const send = await page.locator("#send").boundingBox();
            await page.touchscreen.tap(send.x + send.width / 2, send.y + send.height / 2);
            await page.touchscreen.tap(send.x + send.width / 2, send.y + send.height / 2);
            const status = page.locator("#status");
            await page.locator("#status", {hasText: "Ďalšie cvičenie"}).waitFor();
            assert.equal(await status.textContent(), "Ďalšie cvičenie začnete klávesom Enter alebo tlačidlom Začať znova.");
            const told = await page.evaluate(() => window.told);
            assert.deepEqual(told.slice(told.indexOf("status")), ["status"], told.join(" "));
            assert.ok(told.indexOf("log") < told.indexOf("status"), told.join(" "));
            assert.equal(await page.evaluate(() => document.activeElement.id), "answer");
            assert.ok(await hint.isVisible());
            assert.equal(await page.locator("#transcript .session").count(), 1);
            await page.locator("#restart").tap();
            await page.waitForFunction(() => document.querySelectorAll("#transcript .session").length === 2);
            assert.equal(await status.textContent(), "");
            assert.equal(await page.evaluate(() => document.activeElement.id), "answer");
            assert.ok(await hint.isVisible());
        }, phone));

    test("words after end on the same line are no answers of the next drill", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            // More than the drill reads at once, so that some of the line is still unread.
            await answer(page, `end ${Array(100).fill(wrong_answer).join(" ")}`);
            await session_ends_with(page, "Vysledy:\nOK  0\nZLE 0\n");
            await page.locator("#restart").click();
            await page.waitForFunction(() => document.querySelectorAll("#transcript .session").length === 2);
            const phrase = await question(page, 1);
            const code = code_of("malkor", phrase);
            await answer(page, code);
            const next = await question(page, 2);
            assert.equal(await session_text(page), `${prompt}${phrase}\n${code}\nSpravne !\n\n\n${prompt}${next}\n`);
        }));
});

describe("on a phone", () => {
    test("the page is laid out 390 px wide; a tap on Odoslať sends and leaves the focus in the field",
         () => with_page(shared.server.url, async (page) => {
             const phrase = await question(page, 1);
             assert.equal(await page.evaluate(() => window.innerWidth), 390);
             await page.locator("#answer").fill(code_of("malkor", phrase));
             await page.locator("#send").tap();
             await question(page, 2);
             assert.ok((await session_text(page)).includes("Spravne !\n"));
             assert.equal(await page.evaluate(() => document.activeElement.id), "answer");
         }, phone));

    test("after many answers and a long token the last line, the field and then the tally stay in sight",
         () => with_page(shared.server.url + "?edition=velkor", async (page) => {
             await question(page, 1);
             await answer(page, "q".repeat(300));
             await question(page, 2);
             const log_fits = () => page.locator("#transcript").evaluate((node) => node.scrollWidth <= node.clientWidth);
             assert.ok(await log_fits(), "a long token reaches past the transcript");
             for (let n = 2; n <= 41; n++) {
                 await answer(page, wrong_answer);
                 await question(page, n + 1);
             }
             await page.waitForFunction(last_line_in_sight, null, {timeout: 5000});
             const field = await page.locator("#answer").boundingBox();
             assert.ok(field.y >= 0 && field.y + field.height <= 844, `the field at ${field.y}`);
             // The keyboard opens and takes half the screen: the open question stays in sight.
             await page.setViewportSize({width: 390, height: 420});
             await page.waitForFunction(last_line_in_sight, null, {timeout: 5000});
             await page.setViewportSize({width: 390, height: 844});
             await answer(page, "end");
             await session_ends_with(page, "ZLE 41\n");
             await page.locator("#restart").waitFor();
             await page.waitForFunction(last_line_in_sight, null, {timeout: 5000});
             assert.ok(await log_fits());
         }, phone));
});

describe("input", () => {
    test("a code after leading white space of any length or kind is judged right", () =>
        with_page(shared.server.url, async (page) => {
            // Counts around the drill's 256-byte reads; then the spaces phone keyboards type.
            const leads = [250, 253, 254, 255, 256, 509, 510, 511, 767, 1021, 1022]
                .map((n) => " ".repeat(n))
                .concat(["\u00a0", "\u202f\u2007", "\u3000", "\t\u00a0 "]);
            for (const [i, lead] of leads.entries()) {
                const code = code_of("malkor", await question(page, i + 1));
                const [block] = await turn(page, lead + code.toLowerCase() + lead);
                assert.ok(block.split("\n")[1] === "Spravne !", `${lead.length} leading: ${block.slice(-80)}`);
            }
        }));

    test("the field takes a line of at most its length; a pasted megabyte is cut and judged", () =>
        with_page(shared.server.url, async (page) => {
            const code = code_of("malkor", await question(page, 1));
            const field = page.locator("#answer");
            const limit = Number(await field.getAttribute("maxlength"));
            assert.ok(limit >= 1030 && limit <= 4096, `maxlength ${limit}`);
            await field.focus();
            await page.keyboard.insertText("q".repeat(1 << 20));
            assert.equal((await field.inputValue()).length, limit);
            const [block] = await turn(page, await field.inputValue());
            assert.ok(block.startsWith("q".repeat(limit) + "\nZLE !, zodpovedajuca znacka je: " + code + "\n"));
        }));

    test("two drills started within a second ask differently, each as its millisecond seeds it", async () => {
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
            await with_page(shared.server.url, async (page) => {
                await page.addInitScript((t) => {
                    Date.now = () => t;
                }, now);
                await page.reload();
                await question(page, 1);
                await answer(page, Array(5).fill(wrong_answer).join(" "));
                await question(page, 6);
                const text = await session_text(page);
                const expected = draws(now % 2 ** 32, 6, table.length).map((i) => table[i][1]);
                assert.deepEqual(phrases_in(text), expected);
                shown.push(expected);
            });
        }
        assert.notDeepEqual(shown[0], shown[1]);
    });
});

// Holds back what the page requests at `glob` until the function returned is called; then
// `respond` answers it (by default, the server does).
async function hold(page, glob, respond = (route) => route.continue()) {
    let release;
    const held = new Promise((resolve) => {
        release = resolve;
    });
    await page.route(glob, async (route) => {
        await held;
        await respond(route);
    });
    return release;
}

// Opens the address with drill.wasm held back, as on a slow network, until `release()`.
async function open_with_drill_held(address) {
    const opened = await open(shared.browser, "about:blank");
    const release = await hold(opened.page, "**/drill.wasm");
    await opened.page.goto(address);
    return {...opened, release};
}

describe("starting", () => {
    test("while the drill loads the page says so, and a line typed meanwhile is judged", async () => {
        const opened = await open_with_drill_held(shared.server.url);
        try {
            const {page, release} = opened;
            // Told after a moment, as a change a screen reader speaks; the status is a live
            // region from the start.
            const status = page.locator("#status[role=status]");
            assert.ok(await status.count());
            await page.locator("#status", {hasText: "Cvičenie sa načítava…"}).waitFor();
            await answer(page, wrong_answer);
            release();
            const [first, second] = [await question(page, 1), await question(page, 2)];
            assert.equal(await session_text(page),
                         `${prompt}${first}\n${wrong_answer}\n${verdict(code_of("malkor", first), wrong_answer)}` +
                         `\n\n${prompt}${second}\n`);
            assert.equal(await status.textContent(), "");
            assert.deepEqual(opened.console_lines, []);
        } finally {
            await opened.context.close();
        }
    });

    test("the first question is in sight at once, and enters the live log once the page has loaded", async () => {
        const opened = await open(shared.browser, "about:blank");
        try {
            const {page} = opened;
            // An image that keeps the page's load event from coming until it is let through.
            const release = await hold(page, "**/held.png", (route) => route.fulfill({status: 404, body: ""}));
            await page.addInitScript(() => addEventListener("DOMContentLoaded", () => {
                const image = document.createElement("img");
                image.src = "held.png";
                image.alt = "";
                document.body.append(image);
            }));
            await page.goto(shared.server.url, {waitUntil: "commit"});
            await page.locator("#transcript", {hasText: prompt.trim()}).waitFor();
            const shown = page.locator("#transcript .session");
            assert.ok(await shown.isVisible());
            assert.equal(await page.locator("#transcript > [aria-hidden=true] > .session").count(), 1);
            assert.equal(await page.evaluate(() => document.readyState === "complete"), false);
            const text = await shown.textContent();
            release();
            await page.waitForFunction(() => document.querySelectorAll("#transcript > .session").length === 1);
            assert.equal(await page.locator("#transcript").evaluate((log) => log.children.length), 1);
            assert.equal(await session_text(page), text);
        } finally {
            await opened.context.close();
        }
    });

    test("an edition chosen while the drill loads is marked at once, and is the one that starts", async () => {
        const opened = await open_with_drill_held(shared.server.url);
        try {
            const {page, release} = opened;
            await page.locator("#edition-velkor").click();
            assert.equal(await edition_shown(page), "velkor");
            release();
            await question(page, 1);
            assert.equal(await page.locator("#transcript .session").count(), 1);
            assert.equal(await page.locator("#edition-velkor").getAttribute("aria-current"), "page");
            assert.equal(new URL(page.url()).searchParams.get("edition"), "velkor");
            await answer(page, Array(100).fill(wrong_answer).join(" "));
            await question(page, 101);
            const text = await session_text(page);
            assert.ok(shows_czech(text), "no Czech phrase in 100 questions");
            assert.deepEqual(opened.console_lines, []);
        } finally {
            await opened.context.close();
        }
    });

    test("a load that fails after the page said it was loading leaves the failure alone", async () => {
        const opened = await open(shared.browser, "about:blank");
        try {
            const {page} = opened;
            await page.route("**/drill.wasm", async (route) => {
                await page.locator("#status", {hasText: "Cvičenie sa načítava…"}).waitFor({timeout: 10000});
                await route.fulfill({status: 404, body: ""});
            });
            await page.goto(shared.server.url);
            await page.locator("#problem").waitFor();
            assert.match(await page.locator("#problem").textContent(), /^Cvičenie sa nepodarilo načítať\./);
            assert.equal(await page.locator("#status").textContent(), "");
        } finally {
            await opened.context.close();
        }
    });

    test("a drill that cannot load is told in one Slovak sentence, the reason on a line apart; " +
         "then no control takes answers, and an edition's link loads its page anew", async () => {
        const opened = await open(shared.browser, "about:blank");
        try {
            const {page} = opened;
            let requests = 0;
            await page.route("**/drill.wasm", (route) => {
                requests += 1;
                return route.fulfill({status: 404, body: ""});
            });
            await page.goto(shared.server.url);
            const problem = page.locator("#problem");
            await problem.waitFor();
            assert.equal(await problem.textContent(),
                         "Cvičenie sa nepodarilo načítať. Načítajte stránku znova; ak to nepomôže, " +
                         "otvorte ju v aktuálnom prehliadači.");
            assert.match(await page.locator("#problem-detail").textContent(), /404/);
            assert.ok(await page.locator("#answer").isDisabled());
            assert.ok(await page.locator("#send").isDisabled());
            assert.ok(await page.locator("#restart").isHidden());
            assert.equal(await page.locator("#status").textContent(), "");
            // The browser reports the failed request, and nothing else.
            assert.ok(opened.console_lines.length > 0);
            for (const line of opened.console_lines) {
                assert.match(line, /404/);
            }
            // Following an edition's link loads the page again, which tries the drill again.
            await page.locator("#edition-velkor").click();
            await page.waitForURL(/\?edition=velkor$/);
            await problem.waitFor();
            assert.equal(requests, 2);
            assert.ok(await page.locator("#answer").isDisabled());
            assert.ok(await page.locator("#send").isDisabled());
            assert.equal(await page.locator("#transcript").textContent(), "");
        } finally {
            await opened.context.close();
        }
    });

    test("without JavaScript the message stands first and nothing can be sent", () =>
        with_page(shared.server.url, async (page) => {
            const said = page.locator("main > noscript > p");
            assert.match(await said.textContent(), /^Cvičenie potrebuje JavaScript\./);
            assert.ok(await said.isVisible());
            const [said_box, log_box] = [await said.boundingBox(), await page.locator("#transcript").boundingBox()];
            assert.ok(said_box.y < log_box.y && said_box.y >= 0, "the message is not where the learner looks");
            assert.ok(await page.locator("#answer").isDisabled());
            assert.ok(await page.locator("#send").isDisabled());
            // The word for scripts that do not run stays away: this one says it already.
            await page.waitForTimeout(3500);
            assert.ok(await page.locator("#not-started").isHidden());
        }, {javaScriptEnabled: false}));
});
