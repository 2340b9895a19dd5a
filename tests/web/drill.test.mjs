// The drill as a learner meets it on the page, in headless Chromium, over HTTP.
import assert from "node:assert/strict";
import {describe, test} from "node:test";

import {answer, browser_and_server, code_of, entries, phrases_in, prompt, question,
        edition_shown, session_ends_with, session_text, shows_czech, wrong_answer,
        with_page as with_page_of} from "./support.mjs";

const shared = browser_and_server();

const with_page = (address, body, options) => with_page_of(shared.browser, address, body, options);

describe("a session", () => {
    test("right, mixed-case and wrong answers, END judged, end and the tally byte for byte", () =>
        with_page(shared.server.url, async (page) => {
            for (const edition of ["malkor", "velkor"]) {
                assert.ok(!entries(edition).some(([code]) => code === wrong_answer.toUpperCase()));
            }
            // Each answer made from the code of the phrase shown, and the verdict it must get.
            const answers = [
                (code) => [code.toLowerCase(), "Spravne !\n"],
                (code) => [code[0].toLowerCase() + code.slice(1, 2) + code[2].toLowerCase(), "Spravne !\n"],
                (code) => [code, "Spravne !\n"],
                (code) => [wrong_answer, `ZLE !, zodpovedajuca znacka je: ${code}\n`],
                (code) => ["END", `ZLE !, zodpovedajuca znacka je: ${code}\n`],
                (code) => [code + ".", `ZLE !, zodpovedajuca znacka je: ${code}\n`],
            ];
            let expected = "";
            for (const [i, make] of answers.entries()) {
                const phrase = await question(page, i + 1);
                const code = code_of("malkor", phrase);
                assert.ok(code, `a phrase outside the Slovak table: ${phrase}`);
                const [line, verdict] = make(code);
                expected += prompt + phrase + "\n" + line + "\n" + verdict + "\n\n";
                await answer(page, line);
            }
            const last = await question(page, answers.length + 1);
            expected += prompt + last + "\nend\nVysledy:\nOK  3\nZLE 3\n";
            await answer(page, "end");
            await session_ends_with(page, "ZLE 3\n");
            assert.equal(await session_text(page), expected);
            // Shown as a console shows it: every line kept, TAB stops every 8 columns.
            const style = await page.locator("#transcript").evaluate((node) => {
                const computed = getComputedStyle(node);
                return [computed.whiteSpace, computed.tabSize];
            });
            assert.deepEqual(style, ["pre-wrap", "8"]);
        }));
});

function has_focus(page, selector) {
    return page.locator(selector).evaluate((node) => node === document.activeElement);
}

function sessions_shown(page, count) {
    return page.waitForFunction((n) => document.querySelectorAll("#transcript .session").length === n, count);
}

// Answers wrong, a line of many answers at a time, until `done` holds for the session's text or
// `limit` answers have been given; returns the text.
async function answer_until(page, done, limit) {
    const per_line = 25;
    for (let given = 0; given < limit; given += per_line) {
        const text = await session_text(page);
        if (done(text)) {
            return text;
        }
        await answer(page, Array(per_line).fill(wrong_answer).join(" "));
        await question(page, given + per_line + 1);
    }
    return session_text(page);
}

describe("answers", () => {
    test("two answers in one line answer two questions, echoed once", () =>
        with_page(shared.server.url, async (page) => {
            const first = code_of("malkor", await question(page, 1));
            await answer(page, `  ${first.toLowerCase()}\t${wrong_answer}  `);
            await question(page, 3);
            const text = await session_text(page);
            const second = code_of("malkor", phrases_in(text)[1]);
            const verdicts = text.split("\n").filter((line) => /^(Spravne|ZLE)/.test(line));
            assert.deepEqual(verdicts, ["Spravne !", `ZLE !, zodpovedajuca znacka je: ${second}`]);
            assert.deepEqual(await page.locator(".echo").allTextContents(),
                             [`  ${first.toLowerCase()}\t${wrong_answer}  \n`]);
            assert.ok(await has_focus(page, "#answer"));
        }));

    test("after end the tally stays and the keyboard alone starts the drill again", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            await page.keyboard.type("end");
            await page.keyboard.press("Enter");
            await session_ends_with(page, "Vysledy:\nOK  0\nZLE 0\n");
            await page.locator("#restart").waitFor();
            assert.ok(await has_focus(page, "#answer"));
            await page.keyboard.press("Enter");
            await sessions_shown(page, 2);
            const code = code_of("malkor", await question(page, 1));
            assert.ok(await has_focus(page, "#answer"));
            await page.keyboard.type(code);
            await page.keyboard.press("Enter");
            await question(page, 2);
            const sessions = await page.locator("#transcript .session").allTextContents();
            assert.ok(sessions[0].endsWith("end\nVysledy:\nOK  0\nZLE 0\n"));
            assert.ok(sessions[1].includes("Spravne !\n"));
        }));
});

describe("editions", () => {
    // The edition the address opens, and whether it must show a Czech phrase sooner or later.
    const addresses = [
        ["", "malkor"],
        ["?edition=malkor", "malkor"],
        ["?edition=velkor", "velkor"],
        ["?edition=VELKOR", "malkor"],
        ["?edition=", "malkor"],
        ["?edition=velkor2", "malkor"],
    ];
    for (const [query, edition] of addresses) {
        test(`the address ${query || "without a query"} opens ${edition}`, () =>
            with_page(shared.server.url + "index.html" + query, async (page) => {
                await question(page, 1);
                assert.equal(await edition_shown(page), edition);
                const text = await answer_until(page, shows_czech, edition === "velkor" ? 500 : 100);
                assert.equal(shows_czech(text), edition === "velkor");
                for (const phrase of phrases_in(text)) {
                    assert.ok(code_of(edition, phrase), `not in ${edition}: ${phrase}`);
                }
            }));
    }

    test("changing the edition ends the drill as the end of input does and starts the other", () =>
        with_page(shared.server.url, async (page) => {
            const code = code_of("malkor", await question(page, 1));
            await answer(page, code);
            await question(page, 2);
            await page.locator("#edition-velkor").click();
            await sessions_shown(page, 2);
            await question(page, 1);
            const [ended] = await page.locator("#transcript .session").allTextContents();
            const asked = phrases_in(ended);
            assert.equal(ended, `${prompt}${asked[0]}\n${code}\nSpravne !\n\n\n${prompt}${asked[1]}\n` +
                                "Vysledy:\nOK  1\nZLE 0\n");
            assert.equal(new URL(page.url()).searchParams.get("edition"), "velkor");
            assert.ok(shows_czech(await answer_until(page, shows_czech, 500)));
        }));
});

describe("velkor", () => {
    test("shows the four Windows-1250 marks decoded, and only its own phrases", () =>
        with_page(shared.server.url + "?edition=velkor", async (page) => {
            await question(page, 1);
            const marks = ["\u2026", "\u201e", "\u201c", "\u2013"];
            const text = await answer_until(page, (t) => marks.every((m) => t.includes(m)), 3000);
            for (const mark of marks) {
                assert.ok(text.includes(mark), `never shown: ${mark}`);
            }
            assert.doesNotMatch(text, /[\ufffd\u0080-\u009f]/);
            for (const phrase of phrases_in(text)) {
                assert.ok(code_of("velkor", phrase), `not in velkor: ${phrase}`);
            }
        }));
});
