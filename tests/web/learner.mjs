// The page as learners meet it, in one engine: each learner_<engine>.test.mjs runs these for its
// engine (QDRILL_ENGINES names those that run: default all four). A session byte for byte in
// both editions, over HTTP, from disk and behind real hosts; the keyboard's ways; the edition's
// choice; the live log; the site offline and on hosts that redirect; the console hooks.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {cpSync, mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {dirname, join} from "node:path";
import {after, before, describe} from "node:test";
import {pathToFileURL} from "node:url";

import * as texts from "../../web/page/scripts/texts.js";
import {engine_for_suite, opened, scratch, served, server_for_suite, skipped_engine, test} from "./fixtures.mjs";
import {host_kinds, make_certificates, start_host} from "./hosts.mjs";
import {runs, takes_new, upload_all} from "./publishing.mjs";
import {hook, hooked_copy, hooked_policy, release, two_releases, unzipped_site} from "./release.mjs";
import {code_of, entries, phrases_in, prompt, shows_czech, tally, verdict, wrong_answer} from "./tables.mjs";

const marks = ["\u2026", "\u201e", "\u201c", "\u2013"];

// Expects a host's counts of what it sent in full (`sent`, by path) to hold each file once, the
// drill's code among them. WebKitGTK's service worker does not see what the page holds in the
// browser's cache, and fetches the page's files once more.
function each_file_once(name, sent, code) {
    const most = name === "webkit" ? 2 : 1;
    assert.ok(sent[code] >= 1, JSON.stringify(sent));
    for (const [path, times] of Object.entries(sent)) {
        assert.ok(times <= most, `${path}: sent ${times} times: ${JSON.stringify(sent)}`);
    }
}

export function learner_suite(name) {
    describe(name, {skip: skipped_engine(name)}, () => {
        // The real hosts' certificates, which the engine trusts, and the site as they serve it:
        // hooked, in a subfolder too, with the policy the build writes for that page.
        const tls = make_certificates();
        const hosted = mkdtempSync(join(tmpdir(), "qdrill-hosted-"));
        let hosted_policy = null;
        before(async () => {
            for (const folder of [hosted, join(hosted, "klub", "q-kody")]) {
                hosted_policy = (await hooked_copy(folder)).policy;
            }
            execFileSync("chmod", ["-R", "a+rX", hosted]);
        });
        const shared = engine_for_suite(name, {tls});
        const hooked = server_for_suite({hook: true});
        // After the engine has closed, which may write to the profile of `tls` until then.
        after(() => {
            rmSync(hosted, {recursive: true, force: true});
            tls.remove();
        });
        const open = (t, address) => opened(t, shared.engine, address);

        describe("a session", () => {
            for (const edition of ["malkor", "velkor"]) {
                test(`${edition} byte for byte: right in any case, wrong, END and a code with a dot judged, two ` +
                     "answers on one line, end and the tally; each line echoed once, shown as a console shows it",
                async (t) => {
                    const drill = await open(t, `${hooked.server.url}?edition=${edition}`);
                    // Each line made from the code of the phrase shown, typed by keys.
                    const lines = [
                        (code) => code.toLowerCase(),
                        (code) => code[0].toLowerCase() + code[1] + code.slice(2).toLowerCase(),
                        (code) => code,
                        () => wrong_answer,
                        () => "END",
                        (code) => `${code}.`,
                    ];
                    let expected = "";
                    let right = 0;
                    const echoed = [];
                    for (const [i, make] of lines.entries()) {
                        const phrase = await drill.question(i + 1);
                        const code = code_of(edition, phrase);
                        assert.ok(code, `not in ${edition}: ${phrase}`);
                        const line = make(code);
                        expected += `${prompt}${phrase}\n${line}\n${verdict(code, line)}\n\n`;
                        right += line.toUpperCase() === code ? 1 : 0;
                        echoed.push(`${line}\n`);
                        await drill.answer(line);
                        assert.equal(await drill.focused(), "answer");
                    }
                    // Two answers on one line, between white space of both kinds, pasted.
                    const first = await drill.question(lines.length + 1);
                    const two = `  ${code_of(edition, first).toLowerCase()}\t${wrong_answer}  `;
                    await drill.paste_answer(two);
                    const last = await drill.question(lines.length + 3);
                    const second = phrases_in(await drill.session_text())[lines.length + 1];
                    expected += `${prompt}${first}\n${two}\nSpravne !\n\n\n` +
                                `${prompt}${second}\n${verdict(code_of(edition, second), wrong_answer)}\n\n`;
                    echoed.push(`${two}\n`);
                    await drill.answer("end");
                    const wrong = lines.length + 2 - (right + 1);
                    await drill.ends_with(tally(right + 1, wrong));
                    expected += `${prompt}${last}\nend\n${tally(right + 1, wrong)}`;
                    assert.equal(await drill.session_text(), expected);
                    assert.deepEqual(await drill.echoes(), [...echoed, "end\n"]);
                    // Every line kept, TAB stops every 8 columns.
                    assert.deepEqual(await drill.log_style(), ["pre-wrap", "8"]);
                    assert.deepEqual(await drill.console_lines(), []);
                });
            }

            test("velkor shows the four Windows-1250 marks decoded, and only its own phrases, the Czech ones, and " +
                 "they alone, marked as Czech", async (t) => {
                const drill = await open(t, `${hooked.server.url}?edition=velkor`);
                await drill.question(1);
                const text = await drill.answer_wrong_until((shown) => marks.every((m) => shown.includes(m)), 3000,
                                                            wrong_answer);
                for (const mark of marks) {
                    assert.ok(text.includes(mark), `never shown: ${mark}`);
                }
                assert.doesNotMatch(text, /[\ufffd\u0080-\u009f]/);
                for (const phrase of phrases_in(text)) {
                    assert.ok(code_of("velkor", phrase), `not in velkor: ${phrase}`);
                }
                // velkor's table is the Czech one, then malkor's.
                const czech = new Set(entries("velkor").slice(0, -entries("malkor").length).map(([, phrase]) => phrase));
                assert.deepEqual(await drill.czech_lines(),
                                 phrases_in(text).filter((phrase) => czech.has(phrase)).map((phrase) => `${phrase}\n`));
                assert.deepEqual(await drill.console_lines(), []);
            });

            test("a code after leading white space of any length or kind is judged right", async (t) => {
                const drill = await open(t, hooked.server.url);
                // Counts around the drill's 256-byte reads; then the spaces phone keyboards type.
                const leads = [250, 253, 254, 255, 256, 509, 510, 511, 767, 1021, 1022].map((n) => " ".repeat(n))
                    .concat(["\u00a0", "\u202f\u2007", "\u3000", "\t\u00a0 "]);
                for (const [i, lead] of leads.entries()) {
                    const code = code_of("malkor", await drill.question(i + 1));
                    const [block] = await drill.turn(lead + code.toLowerCase() + lead, 1, drill.paste_answer);
                    assert.equal(block.split("\n")[1], "Spravne !", `${lead.length} leading: ${block.slice(-80)}`);
                }
                assert.deepEqual(await drill.console_lines(), []);
            });
        });

        describe("the live log", () => {
            test("each turn is one new addition to the log, end and the tally one more, and nothing shown ever " +
                 "changes", async (t) => {
                const drill = await open(t, hooked.server.url);
                let asked = await drill.question(1);
                await drill.record_changes();
                assert.deepEqual(await drill.blocks(), [`${prompt}${asked}\n`]);
                let right = 0;
                let wrong = 0;
                for (const make of [(code) => code.toLowerCase(), () => wrong_answer,
                                    (code) => `${code} ${wrong_answer}`, () => "   "]) {
                    const line = make(code_of("malkor", asked));
                    const [block] = await drill.turn(line);
                    // The learner's line, then for each word a verdict, two empty lines, a question.
                    const next = phrases_in(block);
                    let expected = `${line}\n`;
                    for (const [k, word] of line.split(" ").filter(Boolean).entries()) {
                        const code = code_of("malkor", asked);
                        expected += `${verdict(code, word)}\n\n${prompt}${next[k]}\n`;
                        word.toUpperCase() === code ? right++ : wrong++;
                        asked = next[k];
                    }
                    assert.equal(block, expected);
                    assert.deepEqual(await drill.changes(), [{type: "childList", added: [expected], removed: 0}]);
                }
                assert.deepEqual(await drill.turn("end", 2), ["end\n", tally(right, wrong)]);
                await drill.wait_shown("restart");
                assert.deepEqual(await drill.changes(),
                                 [{type: "childList", added: [`end\n${tally(right, wrong)}`], removed: 0}]);
                assert.deepEqual(await drill.console_lines(), []);
            });

            test("two lines sent one straight after the other reach assistive technology as one addition, " +
                 "both turns in order", async (t) => {
                const drill = await open(t, hooked.server.url);
                const asked = await drill.question(1);
                await drill.record_changes();
                const lines = [wrong_answer, wrong_answer.toUpperCase()];
                const [first, second] = await drill.turn(null, 2, () => drill.send_at_once(...lines));
                const [next] = phrases_in(first);
                assert.equal(first, `${lines[0]}\n${verdict(code_of("malkor", asked), lines[0])}\n\n${prompt}${next}\n`);
                assert.ok(second.startsWith(`${lines[1]}\n${verdict(code_of("malkor", next), lines[1])}\n`), second);
                assert.deepEqual(await drill.changes(), [{type: "childList", added: [first + second], removed: 0}]);
                assert.deepEqual(await drill.console_lines(), []);
            });

            test("after a thousand answers one answer still adds one block, and the last line is in sight",
                 async (t) => {
                     const drill = await open(t, hooked.server.url);
                     await drill.question(1);
                     await drill.answer_wrong_until(() => false, 1000, wrong_answer);
                     await drill.record_changes();
                     const [block] = await drill.turn(wrong_answer);
                     assert.deepEqual(await drill.changes(), [{type: "childList", added: [block], removed: 0}]);
                     await drill.wait_last_line_in_sight();
                     assert.ok((await drill.session_text()).endsWith("\n"));
                     assert.deepEqual(await drill.console_lines(), []);
                 });
        });

        describe("the keyboard", () => {
            test("arrow keys on every control in tab order leave the drill running", async (t) => {
                const drill = await open(t, hooked.server.url);
                await drill.question(1);
                const before_keys = await drill.session_text();
                const visited = new Set();
                for (let i = 0; i < 10; i++) {
                    await drill.press("Tab");
                    visited.add(await drill.focused());
                    for (const key of ["ArrowDown", "ArrowUp", "ArrowRight", "ArrowLeft", "Home", "End"]) {
                        await drill.press(key);
                    }
                }
                for (const id of ["edition-malkor", "edition-velkor", "transcript", "answer", "send"]) {
                    assert.ok(visited.has(id), `never reached: ${id}`);
                }
                assert.equal(await drill.sessions(), 1);
                assert.equal(await drill.session_text(), before_keys);
                assert.ok(await drill.enabled("answer"));
                assert.equal(await drill.search(), "");
                assert.deepEqual(await drill.console_lines(), []);
            });

            test("the keyboard's focus is drawn on every control it reaches", async (t) => {
                const drill = await open(t, hooked.server.url);
                await drill.question(1);
                await drill.focus("edition-malkor");
                for (const id of ["edition-velkor", "transcript", "answer", "send"]) {
                    await drill.press("Tab");
                    const outline = await drill.focus_outline();
                    assert.equal(outline.id, id);
                    assert.ok(outline.style !== "none" && outline.width >= 2, `${id}: ${JSON.stringify(outline)}`);
                }
                assert.deepEqual(await drill.console_lines(), []);
            });
        });

        describe("after end", () => {
            for (const [how, restart] of [
                ["Enter in the field", (drill) => drill.press("Enter")],
                ["Začať znova", async (drill) => {
                    await drill.press("Shift+Tab");
                    assert.equal(await drill.focused(), "restart");
                    await drill.press("Enter");
                }],
            ]) {
                test(`the tally stays, the focus in the field; ${how} starts again, and keys typed at once are judged`,
                     async (t) => {
                         const drill = await open(t, hooked.server.url);
                         await drill.question(1);
                         await drill.record_dropped_focus();
                         await drill.answer("end");
                         await drill.ends_with(tally(0, 0));
                         await drill.wait_shown("restart");
                         assert.equal(await drill.focused(), "answer");
                         assert.equal(await drill.attribute("send", "aria-disabled"), "true");
                         await restart(drill);
                         await drill.answer(wrong_answer);
                         await drill.wait_sessions(2);
                         const [first, second] = [await drill.question(1), await drill.question(2)];
                         const [ended, text] = await drill.session_texts();
                         assert.ok(ended.endsWith(`end\n${tally(0, 0)}`), ended);
                         assert.equal(text, `${prompt}${first}\n${wrong_answer}\n` +
                                            `${verdict(code_of("malkor", first), wrong_answer)}\n\n${prompt}${second}\n`);
                         assert.deepEqual(await drill.dropped(), []);
                         assert.equal(await drill.focused(), "answer");
                         // Začať znova is hidden in the frame after the drill starts.
                         await drill.wait_hidden("restart", 2000);
                         assert.equal(await drill.attribute("send", "aria-disabled"), null);
                         assert.deepEqual(await drill.console_lines(), []);
                     });
            }

            test("keys typed after end start nothing and stay in the field; Enter starts the next drill, and " +
                 "what was typed is judged only when sent after its question was asked", async (t) => {
                const drill = await open(t, hooked.server.url);
                await drill.question(1);
                await drill.answer("end");
                await drill.ends_with(tally(0, 0));
                await drill.type(wrong_answer);
                await drill.next_frame();
                await drill.next_frame();
                assert.equal(await drill.sessions(), 1);
                assert.equal(await drill.value("answer"), wrong_answer);
                await drill.press("Enter");
                await drill.wait_sessions(2);
                const first = await drill.question(1);
                assert.equal(await drill.value("answer"), wrong_answer);
                assert.equal(await drill.session_text(), `${prompt}${first}\n`);
                await drill.press("Enter");
                const second = await drill.question(2);
                assert.equal(await drill.session_text(), `${prompt}${first}\n${wrong_answer}\n` +
                             `${verdict(code_of("malkor", first), wrong_answer)}\n\n${prompt}${second}\n`);
                assert.equal(await drill.focused(), "answer");
                assert.deepEqual(await drill.console_lines(), []);
            });

            test("end sent by the keyboard on Odoslať leaves the focus in the field", async (t) => {
                const drill = await open(t, hooked.server.url);
                await drill.question(1);
                await drill.type("end");
                await drill.press("Tab");
                assert.equal(await drill.focused(), "send");
                await drill.press("Enter");
                await drill.ends_with(tally(0, 0));
                await drill.wait_shown("restart");
                assert.equal(await drill.focused(), "answer");
                assert.deepEqual(await drill.console_lines(), []);
            });

            test("words after end on the same line are no answers of the next drill", async (t) => {
                const drill = await open(t, hooked.server.url);
                await drill.question(1);
                // More than the drill reads at once, so that some of the line is still unread.
                await drill.paste_answer(`end ${Array(100).fill(wrong_answer).join(" ")}`);
                await drill.ends_with(tally(0, 0));
                await drill.wait_shown("restart");
                await drill.restart();
                await drill.wait_sessions(2);
                const phrase = await drill.question(1);
                const code = code_of("malkor", phrase);
                await drill.answer(code);
                const next = await drill.question(2);
                assert.equal(await drill.session_text(), `${prompt}${phrase}\n${code}\nSpravne !\n\n\n${prompt}${next}\n`);
                assert.deepEqual(await drill.console_lines(), []);
            });
        });

        describe("choosing the edition", () => {
            // The address, and the edition it opens.
            const addresses = [["", "malkor"], ["?edition=malkor", "malkor"], ["?edition=velkor", "velkor"],
                               ["?edition=VELKOR", "malkor"], ["?edition=", "malkor"], ["?edition=velkor2", "malkor"]];
            test("each address opens its edition, which asks only its own phrases, Czech ones in velkor alone",
                 async (t) => {
                     const drill = await open(t, "about:blank");
                     for (const [query, edition] of addresses) {
                         await drill.page.go(`${hooked.server.url}index.html${query}`);
                         await drill.question(1);
                         assert.equal(await drill.edition_shown(), edition, query);
                         const text = await drill.answer_wrong_until(shows_czech, edition === "velkor" ? 500 : 100,
                                                                     wrong_answer);
                         assert.equal(shows_czech(text), edition === "velkor", query);
                         for (const phrase of phrases_in(text)) {
                             assert.ok(code_of(edition, phrase), `${query}: not in ${edition}: ${phrase}`);
                         }
                     }
                     assert.deepEqual(await drill.console_lines(), []);
                 });

            test("a click on the other edition's link ends the drill as the end of input does, with its tally, " +
                 "and the next answer typed is judged", async (t) => {
                const drill = await open(t, hooked.server.url);
                const p1 = await drill.question(1);
                const code = code_of("malkor", p1);
                await drill.answer(code);
                const p2 = await drill.question(2);
                await drill.choose_edition("velkor");
                await drill.wait_sessions(2);
                const phrase = await drill.question(1);
                assert.equal((await drill.session_texts())[0],
                             `${prompt}${p1}\n${code}\nSpravne !\n\n\n${prompt}${p2}\n${tally(1, 0)}`);
                // The old tally and the new question reach the log in one piece, in that order.
                assert.deepEqual(await drill.last_addition(), [tally(1, 0), `${prompt}${phrase}\n`]);
                assert.equal(await drill.edition_in_address(), "velkor");
                assert.equal(await drill.edition_shown(), "velkor");
                assert.equal(await drill.focused(), "answer");
                const next = code_of("velkor", phrase);
                await drill.answer(next.toLowerCase());
                await drill.question(2);
                assert.ok((await drill.session_text()).startsWith(`${prompt}${phrase}\n${next.toLowerCase()}\nSpravne !\n`));
                assert.ok(shows_czech(await drill.answer_wrong_until(shows_czech, 500, wrong_answer)));
                assert.deepEqual(await drill.console_lines(), []);
            });

            test("Enter on the other edition's link keeps the focus there, and the first letter typed goes to the field",
                 async (t) => {
                     const drill = await open(t, hooked.server.url);
                     await drill.question(1);
                     await drill.focus("edition-velkor");
                     await drill.press("Enter");
                     await drill.wait_sessions(2);
                     const phrase = await drill.question(1);
                     assert.equal(await drill.focused(), "edition-velkor");
                     const code = code_of("velkor", phrase);
                     await drill.answer(code);
                     await drill.question(2);
                     assert.equal(await drill.focused(), "answer");
                     assert.ok((await drill.session_text()).startsWith(`${prompt}${phrase}\n${code}\nSpravne !\n`));
                     assert.deepEqual(await drill.console_lines(), []);
                 });

            test("a click on the running edition's link, or Enter on it, changes nothing", async (t) => {
                const drill = await open(t, hooked.server.url);
                const phrase = await drill.question(1);
                await drill.choose_edition("malkor");
                await drill.focus("edition-malkor");
                await drill.press("Enter");
                // Whatever a restart would show comes within the time a drill takes to start again.
                await new Promise((resolve) => setTimeout(resolve, 1000));
                assert.equal(await drill.sessions(), 1);
                assert.equal(await drill.session_text(), `${prompt}${phrase}\n`);
                assert.equal(await drill.search(), "");
                assert.deepEqual(await drill.console_lines(), []);
            });
        });

        describe("from disk", () => {
            test("the unzipped site runs both editions; it loads drill-code.js, and fetches no other script nor " +
                 "drill.wasm, where the driver sees requests", async (t) => {
                const index = unzipped_site(scratch(t, "unzipped"));
                hook(dirname(index));
                for (const edition of ["malkor", "velkor"]) {
                    const drill = await open(t, "about:blank");
                    // Chromium's driver sees the page's requests, from disk too.
                    const requested = drill.page.requests?.() ?? null;
                    await drill.page.go(`${pathToFileURL(index).href}?edition=${edition}`);
                    const phrase = await drill.question(1);
                    const code = code_of(edition, phrase);
                    await drill.answer(`${code} end`);
                    await drill.ends_with(tally(1, 0));
                    const next = phrases_in(await drill.session_text())[1];
                    assert.equal(await drill.session_text(),
                                 `${prompt}${phrase}\n${code} end\nSpravne !\n\n\n${prompt}${next}\n${tally(1, 0)}`);
                    if (requested !== null) {
                        assert.deepEqual(requested.map(({file}) => file).filter((file) => /\.(js|wasm)$/.test(file)),
                                         ["drill-code.js"]);
                    }
                    assert.deepEqual(await drill.console_lines(), []);
                    assert.deepEqual(await drill.engine_console_lines() ?? [], []);
                }
            });
        });

        describe("offline and on every host", () => {
            test("once loaded over HTTP, the page reloads and runs with the server gone", async (t) => {
                const own = await served(t, {hook: true});
                const drill = await open(t, `${own.url}?edition=velkor`);
                await drill.question(1);
                await drill.wait_service_worker();
                // A first visit has no older version to replace.
                await drill.next_frame();
                assert.equal(await drill.shown("update"), false);
                await own.close();
                await drill.page.reload();
                const phrase = await drill.question(1);
                assert.equal(await drill.edition_shown(), "velkor");
                const code = code_of("velkor", phrase);
                await drill.answer(code);
                await drill.question(2);
                assert.ok((await drill.session_text()).startsWith(`${prompt}${phrase}\n${code}\nSpravne !\n`));
                assert.deepEqual(await drill.console_lines(), []);
            });

            // The site's addresses, and the edition each opens.
            const addresses = [["", "malkor"], ["index.html", "malkor"], ["?edition=velkor", "velkor"],
                               ["index.html?edition=velkor", "velkor"]];
            for (const redirect of [null, "to-index", "to-folder"]) {
                test(`on a host ${redirect ? `that redirects ${redirect}` : "without redirects"}, every address ` +
                     "opens after the first visit, with the server there and gone", async (t) => {
                    const own = await served(t, {hook: true, redirect});
                    const drill = await open(t, own.url);
                    await drill.question(1);
                    await drill.wait_service_worker();
                    for (const gone of [false, true]) {
                        if (gone) {
                            await own.close();
                        }
                        for (const [address, edition] of addresses) {
                            await drill.page.go(own.url + address);
                            await drill.question(1);
                            assert.equal(await drill.edition_shown(), edition, `${address}, server gone: ${gone}`);
                        }
                    }
                    assert.deepEqual(await drill.console_lines(), []);
                });
            }

            for (const revalidates of [true, false]) {
                test(`a first visit brings each file once, from a host that ${revalidates ? "answers" : "refuses"} ` +
                     "revalidations", async (t) => {
                    const own = await served(t, {hook: true, revalidates});
                    const drill = await open(t, `${own.url}?edition=velkor`);
                    await drill.question(1);
                    await drill.wait_service_worker();
                    each_file_once(name, own.sent(), "/drill.wasm");
                    assert.deepEqual(await drill.console_lines(), []);
                });
            }

            for (const type of ["application/octet-stream", null]) {
                test(`drill.wasm sent ${type ? `as ${type}` : "with no Content-Type"}: compiled once downloaded`,
                     async (t) => {
                         const own = await served(t, {hook: true, types: {".wasm": type}});
                         const drill = await open(t, own.url);
                         const phrase = await drill.question(1);
                         await drill.answer(code_of("malkor", phrase));
                         await drill.question(2);
                         assert.deepEqual(await drill.console_lines(), []);
                     });
            }

            test("a new release reaches the learner within two reloads, though the host lets browsers keep files " +
                 "ten minutes: the first shows the old one, which says that a new one is ready, and its button " +
                 "loads it", async (t) => {
                const releases = await two_releases();
                const folder = scratch(t, "update");
                cpSync(releases.old.folder, folder, {recursive: true});
                const own = await served(t, {folder, headers: {"Cache-Control": "max-age=600"}});
                const drill = await open(t, own.url);
                await runs(drill, releases.old.title);
                await drill.wait_service_worker();
                upload_all(releases, folder);
                assert.equal(await takes_new(drill, releases, "button"), true);
                assert.equal(await drill.shown("update"), false);
                assert.deepEqual(await drill.console_lines(), []);
            });

            // A first visit from a real host over HTTPS, the policy sent: each file comes once, a
            // whole session to its tally, the other edition, and after a reload offline a
            // session again.
            for (const [kind, path] of host_kinds.map((kind, i) => [kind, i ? "klub/q-kody/" : ""])) {
                test(`behind ${kind} over HTTPS${path ? ", in a subfolder" : ""}: each file once, a session, ` +
                     "the other edition, offline after a reload", async (t) => {
                    const host = await start_host(kind, hosted, tls, {policy: hosted_policy});
                    t.after(() => host.close());
                    const drill = await open(t, host.url + path);
                    if (name === "chromium-92") {
                        // Older than 'wasm-unsafe-eval': the policy keeps the drill from
                        // compiling, and the learner is told which browsers will do.
                        await drill.wait_problem();
                        assert.equal(await drill.problem(), texts.too_old);
                        // The one refusal the browser reports is that of compiling.
                        assert.deepEqual(await drill.take_console_lines((lines) => lines.length > 0, "a refusal"),
                                         ["policy: script-src eval"]);
                        return;
                    }
                    const p1 = await drill.question(1);
                    await drill.answer(code_of("malkor", p1));
                    await drill.question(2);
                    await drill.answer(`${wrong_answer} end`);
                    await drill.ends_with(tally(1, 1));
                    await drill.wait_service_worker();
                    each_file_once(name, host.sent(), `/${path}drill.wasm`);
                    await drill.choose_edition("velkor");
                    assert.ok(code_of("velkor", await drill.question(1)));
                    await host.close();
                    await drill.page.reload();
                    const again = await drill.question(1);
                    await drill.answer(code_of("velkor", again));
                    await drill.question(2);
                    assert.deepEqual(await drill.console_lines(), []);
                });
            }
        });

        describe("the site", () => {
            test("the manifest names the page, starts it standalone, and its icons are what it says", async (t) => {
                const drill = await open(t, hooked.server.url);
                await drill.question(1);
                const {manifest, sizes} = await drill.manifest();
                assert.equal(manifest.display, "standalone");
                assert.equal(manifest.lang, "sk");
                assert.ok(manifest.name && manifest.short_name && manifest.start_url);
                const pngs = manifest.icons.filter((icon) => icon.type === "image/png");
                assert.deepEqual(pngs.map((icon) => icon.sizes).sort(), ["192x192", "512x512"]);
                for (const [i, icon] of manifest.icons.entries()) {
                    if (icon.sizes !== "any") {
                        assert.equal(sizes[i], icon.sizes, icon.src);
                    }
                }
                assert.deepEqual(await drill.console_lines(), []);
            });

            test("a page whose scripts a policy blocks says so after a moment", async (t) => {
                const own = await served(t, {headers: {"Content-Security-Policy": "script-src 'self'"}});
                const drill = await open(t, own.url);
                // Not at once: a slow page may yet run its scripts.
                const seen_at = await drill.shown_at("not_started", 10000);
                assert.ok(seen_at >= 2900, `shown ${seen_at} ms after the navigation`);
                assert.equal((await drill.text("not_started")).trim().replace(/\s+/g, " "),
                             release().sentences.not_started);
                assert.ok((await drill.box("not_started")).y < (await drill.box("transcript")).y);
                assert.equal(await drill.enabled("answer"), false);
            });

            test("a policy without 'wasm-unsafe-eval' keeps the drill from compiling, and the page names the " +
                 "server's policy", async (t) => {
                const policy = (await hooked_policy()).replace(" 'wasm-unsafe-eval'", "");
                const own = await served(t, {hook: true, headers: {"Content-Security-Policy": policy}});
                const drill = await open(t, own.url);
                await drill.wait_problem();
                assert.equal(await drill.problem(), texts.policy_stops);
                assert.equal(await drill.enabled("answer"), false);
                assert.equal(await drill.exists("not_started"), false);
                // Nothing on the console but the policy's refusals, which not every engine reports.
                for (const line of await drill.console_lines()) {
                    assert.match(line, /^policy: /);
                }
            });

            // Each of the page's two scripts blocked alone, by a policy without its hash: the one
            // that runs names the server's policy.
            for (const [which, index, detail] of [["the page's first script", 0, "the page's first script did not run"],
                                                  ["the page's own script", 1, null]]) {
                test(`a policy that blocks ${which} alone: the page names the server's policy`, async (t) => {
                    const whole = await hooked_policy();
                    const policy = whole.replace(` 'sha256-${release().scripts[index].sha256}'`, "");
                    assert.notEqual(policy, whole);
                    const own = await served(t, {hook: true, headers: {"Content-Security-Policy": policy}});
                    const drill = await open(t, own.url);
                    await drill.wait_problem();
                    assert.equal(await drill.problem(), texts.policy_stops);
                    assert.equal(await drill.shown("problem_detail"), detail !== null);
                    if (detail !== null) {
                        assert.equal(await drill.problem_detail(), texts.detail(detail));
                    }
                    assert.equal(await drill.enabled("answer"), false);
                    assert.equal(await drill.exists("not_started"), false);
                    for (const line of await drill.console_lines()) {
                        assert.match(line, /^policy: /);
                    }
                });
            }

            test("the console hook hears what only the browser's console reports: a policy's refusal, a failed load",
                 async (t) => {
                     const own = await served(t, {hook: true, headers: {"Content-Security-Policy": "img-src 'self'"}});
                     const drill = await open(t, own.url);
                     await drill.question(1);
                     for (const source of ["http://127.0.0.2:9/elsewhere.png", "missing.png"]) {
                         await drill.add_image(source);
                     }
                     // Both reported, and nothing else: the refused image fails to load too.
                     const heard = await drill.take_console_lines(
                         (lines) => lines.some((line) => /^policy: img-src.* http:\/\/127\.0\.0\.2:9/.test(line)) &&
                                    lines.some((line) => /^failed to load: .*missing\.png$/.test(line)),
                         "the refusal and the failed load");
                     for (const line of heard) {
                         assert.match(line, /^(policy: img-src|failed to load: ).*(127\.0\.0\.2|missing\.png)/);
                     }
                 });
        });
    });
}

