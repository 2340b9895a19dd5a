// The drill as a learner meets it on the page, in headless Chromium, over HTTP.
import assert from "node:assert/strict";
import {after, before, describe, test} from "node:test";

import {answer, code_of, launch, open, prompt, question, serve, session_ends_with, session_text,
        tables, wrong_answer} from "./support.mjs";

let browser;
let server;

before(async () => {
    browser = await launch();
    server = await serve();
});

after(async () => {
    await browser?.close();
    await server?.close();
});

// Opens the page, runs the test's body, then expects nothing on the browser's console.
async function with_page(address, body, context_options) {
    const opened = await open(browser, address, context_options);
    try {
        await body(opened.page, opened);
        assert.deepEqual(opened.console_lines, []);
    } finally {
        await opened.context.close();
    }
}

describe("a session", () => {
    test("right, mixed-case and wrong answers, END judged, end and the tally byte for byte", () =>
        with_page(server.url, async (page) => {
            assert.ok(!tables.malkor.some(([code]) => code === wrong_answer.toUpperCase()));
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
        }));
});
