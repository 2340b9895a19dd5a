// The page's main paths in every engine learners use, and in a real Chromium older than the
// browsers the page supports (QDRILL_ENGINES, default all four): both
// editions byte for byte over HTTP and from disk, the four marks, two answers on one line, end
// and starting again by keyboard, changing the edition, the focus, a reload offline, and a page
// that writes nothing to the console.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {after, before, describe, test} from "node:test";
import {pathToFileURL} from "node:url";

import {engine_names, start_engine, within} from "./engines.mjs";
import {host_kinds, make_certificates, start_host} from "./hosts.mjs";
import {asked_in_page, code_of, ends_in_page, hooked_page, hooked_worker, phrases_in, prompt, serve,
        session_text_in_page, site, unzipped_site, verdict, worker_console_lines_in_page, wrong_answer}
    from "./support.mjs";

const names = (process.env.QDRILL_ENGINES ?? engine_names.join(" ")).split(/\s+/).filter(Boolean);

const session_text = (page) => page.evaluate(session_text_in_page);
const focused = (page) => page.evaluate(() => document.activeElement?.id ?? "");

// Waits until the running session has asked its nth question and returns its phrase.
async function question(page, n) {
    await page.wait_for(asked_in_page, [prompt, n], `question ${n}`);
    return phrases_in(await session_text(page))[n - 1];
}

async function ends_with(page, ending) {
    await page.wait_for(ends_in_page, ending, `the session to end with ${JSON.stringify(ending)}`);
}

// Types the line where the focus is, the answer field, and sends it with Enter.
async function answer(page, line) {
    await page.type(line);
    await page.press("Enter");
}

// The real hosts' certificates, which every engine trusts, and the site as they serve it: the
// hooked page and service worker, in a subfolder too, and the policy the build writes for that
// page, as a publisher sends it.
const tls = make_certificates();
const hosted = mkdtempSync(join(tmpdir(), "qdrill-hosted-"));
let policy = null;
before(async () => {
    const subfolder = join(hosted, "klub", "q-kody");
    for (const folder of [hosted, subfolder]) {
        cpSync(site, folder, {recursive: true});
        writeFileSync(join(folder, "index.html"), await hooked_page(join(site, "index.html")));
        writeFileSync(join(folder, "sw.js"), await hooked_worker(join(site, "sw.js")));
    }
    execFileSync("chmod", ["-R", "a+rX", hosted]);
    const written = join(hosted, "policy.txt");
    execFileSync("python3", [new URL("../../web/build_site.py", import.meta.url).pathname, "csp",
                             join(hosted, "index.html"), written]);
    policy = readFileSync(written, "utf8").trim().slice("Content-Security-Policy: ".length);
    rmSync(written);
});
after(() => {
    rmSync(hosted, {recursive: true, force: true});
    tls.remove();
});

for (const name of names) {
    describe(name, () => {
        let engine = null;
        let server = null;
        before(async () => {
            engine = await within(start_engine(name, {tls}), `${name} to start`, 60000);
            server = await serve({hook: true});
        });
        after(async () => {
            await engine?.close();
            await server?.close();
        });

        // Expects a host's counts of what it sent in full (`sent`, by path) to hold each file once,
        // the drill's code among them. WebKitGTK's service worker does not see what the page holds
        // in the browser's cache, and fetches the page's files once more.
        function each_file_once(sent, code) {
            const most = name === "webkit" ? 2 : 1;
            assert.ok(sent[code] >= 1, JSON.stringify(sent));
            for (const [path, times] of Object.entries(sent)) {
                assert.ok(times <= most, `${path}: sent ${times} times: ${JSON.stringify(sent)}`);
            }
        }

        // Opens the address, runs the body, then expects nothing on the console of the page or
        // of its service worker.
        async function with_page(address, body) {
            const page = await engine.open(address);
            try {
                await body(page);
                assert.deepEqual(await page.evaluate(() => window.console_lines), []);
                assert.deepEqual(await page.evaluate(worker_console_lines_in_page), []);
            } finally {
                await page.close();
            }
        }

        for (const edition of ["malkor", "velkor"]) {
            test(`${edition} over HTTP byte for byte: a right answer, two on one line, end`, () =>
                with_page(`${server.url}?edition=${edition}`, async (page) => {
                    const p1 = await question(page, 1);
                    const first = code_of(edition, p1).toLowerCase();
                    await answer(page, first);
                    const p2 = await question(page, 2);
                    assert.equal(await focused(page), "answer");
                    const two = `${code_of(edition, p2)} ${wrong_answer}`;
                    await answer(page, two);
                    const p4 = await question(page, 4);
                    const p3 = phrases_in(await session_text(page))[2];
                    await answer(page, "end");
                    await ends_with(page, "ZLE 1\n");
                    assert.equal(await session_text(page),
                                 `${prompt}${p1}\n${first}\nSpravne !\n\n\n` +
                                 `${prompt}${p2}\n${two}\nSpravne !\n\n\n` +
                                 `${prompt}${p3}\n${verdict(code_of(edition, p3), wrong_answer)}\n\n` +
                                 `${prompt}${p4}\nend\nVysledy:\nOK  2\nZLE 1\n`);
                }));
        }

        test("from disk, the unzipped site runs both editions", async () => {
            const folder = mkdtempSync(join(tmpdir(), "qdrill-engines-"));
            try {
                const index = unzipped_site(folder);
                writeFileSync(index, await hooked_page(index));
                for (const edition of ["malkor", "velkor"]) {
                    await with_page(`${pathToFileURL(index).href}?edition=${edition}`, async (page) => {
                        const phrase = await question(page, 1);
                        const code = code_of(edition, phrase);
                        await answer(page, `${code} end`);
                        await ends_with(page, "Vysledy:\nOK  1\nZLE 0\n");
                        const next = phrases_in(await session_text(page))[1];
                        assert.equal(await session_text(page),
                                     `${prompt}${phrase}\n${code} end\nSpravne !\n\n\n${prompt}${next}\n` +
                                     "Vysledy:\nOK  1\nZLE 0\n");
                    });
                }
            } finally {
                rmSync(folder, {recursive: true, force: true});
            }
        });

        test("velkor shows the four Windows-1250 marks decoded", () =>
            with_page(`${server.url}?edition=velkor`, async (page) => {
                await question(page, 1);
                const marks = ["\u2026", "\u201e", "\u201c", "\u2013"];
                const per_line = 25;
                let text = await session_text(page);
                for (let given = 0; given < 3000 && !marks.every((m) => text.includes(m)); given += per_line) {
                    await answer(page, Array(per_line).fill(wrong_answer).join(" "));
                    await question(page, given + per_line + 1);
                    text = await session_text(page);
                }
                for (const mark of marks) {
                    assert.ok(text.includes(mark), `never shown: ${mark}`);
                }
                assert.doesNotMatch(text, /[\ufffd\u0080-\u009f]/);
            }));

        test("end, then the keyboard alone starts again, the focus following", () =>
            with_page(server.url, async (page) => {
                await question(page, 1);
                await answer(page, "end");
                await ends_with(page, "Vysledy:\nOK  0\nZLE 0\n");
                await page.wait_for(() => !document.getElementById("restart").hidden, null, "Začať znova");
                assert.equal(await focused(page), "answer");
                await page.press("Enter");
                await answer(page, wrong_answer);
                const first = await question(page, 1);
                await question(page, 2);
                const text = await session_text(page);
                assert.ok(text.startsWith(`${prompt}${first}\n${wrong_answer}\n` +
                                          verdict(code_of("malkor", first), wrong_answer)), text);
                assert.equal(await page.evaluate(() => document.querySelectorAll("#transcript .session").length), 2);
                assert.equal(await focused(page), "answer");
            }));

        test("a click on the other edition's link ends the drill with its tally, and the next answer typed is judged",
             () => with_page(server.url, async (page) => {
                 const code = code_of("malkor", await question(page, 1));
                 await answer(page, code);
                 await question(page, 2);
                 await page.click("#edition-velkor");
                 await page.wait_for(() => document.querySelectorAll("#transcript .session").length === 2, null,
                                     "a second session");
                 const phrase = await question(page, 1);
                 const ended = await page.evaluate(() => document.querySelector("#transcript .session").textContent);
                 assert.ok(ended.endsWith("\nVysledy:\nOK  1\nZLE 0\n"), ended);
                 const state = await page.evaluate(() => [new URL(location.href).searchParams.get("edition"),
                                                          document.querySelector("[aria-current=page]").id]);
                 assert.deepEqual(state, ["velkor", "edition-velkor"]);
                 assert.equal(await focused(page), "answer");
                 const next = code_of("velkor", phrase);
                 await answer(page, next);
                 await question(page, 2);
                 assert.ok((await session_text(page)).startsWith(`${prompt}${phrase}\n${next}\nSpravne !\n`));
             }));

        test("Enter on the other edition's link keeps the focus there, and the first letter typed goes to the field",
             () => with_page(server.url, async (page) => {
                 await question(page, 1);
                 await page.evaluate(() => document.getElementById("edition-velkor").focus());
                 await page.press("Enter");
                 await page.wait_for(() => document.querySelectorAll("#transcript .session").length === 2, null,
                                     "a second session");
                 const phrase = await question(page, 1);
                 assert.equal(await focused(page), "edition-velkor");
                 const code = code_of("velkor", phrase);
                 await answer(page, code);
                 await question(page, 2);
                 assert.equal(await focused(page), "answer");
                 assert.ok((await session_text(page)).startsWith(`${prompt}${phrase}\n${code}\nSpravne !\n`));
             }));

        for (const redirect of ["to-index", "to-folder"]) {
            test(`on a host that redirects ${redirect}, every address opens with the server gone`, async () => {
                const own = await serve({hook: true, redirect});
                try {
                    await with_page(own.url, async (page) => {
                        await question(page, 1);
                        await page.wait_for(() => navigator.serviceWorker.controller !== null, null,
                                            "the service worker to take over the page");
                        await own.close();
                        for (const [address, edition] of [["", "malkor"], ["index.html?edition=velkor", "velkor"],
                                                          ["?edition=velkor", "velkor"], ["index.html", "malkor"]]) {
                            await page.go(own.url + address);
                            await question(page, 1);
                            assert.equal(await page.evaluate(() => document.querySelector("[aria-current=page]").id),
                                         `edition-${edition}`, address);
                        }
                    });
                } finally {
                    await own.close();
                }
            });
        }

        test("the console hook hears what only the browser's console reports: a policy's refusal, a failed load",
             async () => {
                 const own = await serve({hook: true, headers: {"Content-Security-Policy": "img-src 'self'"}});
                 try {
                     await with_page(own.url, async (page) => {
                         await question(page, 1);
                         await page.evaluate(() => {
                             for (const source of ["http://127.0.0.2:9/elsewhere.png", "missing.png"]) {
                                 const image = document.createElement("img");
                                 image.src = source;
                                 document.body.append(image);
                             }
                         });
                         // Both reported, and nothing else: the refused image fails to load too.
                         const heard = await page.wait_for(() => {
                             const lines = window.console_lines;
                             return lines.some((line) => /^policy: img-src.* http:\/\/127\.0\.0\.2:9/.test(line)) &&
                                    lines.some((line) => /^failed to load: .*missing\.png$/.test(line)) &&
                                    lines.splice(0);
                         }, null, "the refusal and the failed load");
                         for (const line of heard) {
                             assert.match(line, /^(policy: img-src|failed to load: ).*(127\.0\.0\.2|missing\.png)/);
                         }
                     });
                 } finally {
                     await own.close();
                 }
             });

        for (const type of ["application/octet-stream", null]) {
            test(`drill.wasm sent ${type ? `as ${type}` : "with no Content-Type"}: compiled once downloaded`, async () => {
                const own = await serve({hook: true, types: {".wasm": type}});
                try {
                    await with_page(own.url, async (page) => {
                        const phrase = await question(page, 1);
                        await answer(page, code_of("malkor", phrase));
                        await question(page, 2);
                    });
                } finally {
                    await own.close();
                }
            });
        }

        for (const revalidates of [true, false]) {
            test(`a first visit brings each file once, from a host that ${revalidates ? "answers" : "refuses"} ` +
                 "revalidations", async () => {
                const own = await serve({hook: true, revalidates});
                try {
                    await with_page(`${own.url}?edition=velkor`, async (page) => {
                        await question(page, 1);
                        await page.wait_for(() => navigator.serviceWorker.controller !== null, null,
                                            "the service worker to take over the page");
                        each_file_once(own.sent(), "/drill.wasm");
                    });
                } finally {
                    await own.close();
                }
            });
        }

        test("once loaded over HTTP, the page reloads and runs with the server gone", async () => {
            const own = await serve({hook: true});
            try {
                await with_page(`${own.url}?edition=velkor`, async (page) => {
                    await question(page, 1);
                    await page.wait_for(() => navigator.serviceWorker.controller !== null, null,
                                        "the service worker to take over the page");
                    await own.close();
                    await page.reload();
                    const phrase = await question(page, 1);
                    const code = code_of("velkor", phrase);
                    await answer(page, code);
                    await question(page, 2);
                    assert.ok((await session_text(page)).startsWith(`${prompt}${phrase}\n${code}\nSpravne !\n`));
                });
            } finally {
                await own.close();
            }
        });

        // A first visit from a real host over HTTPS, the policy sent: each file comes once, a
        // whole session to its tally, the other edition, and after a reload offline a session
        // again.
        for (const [kind, path] of host_kinds.map((kind, i) => [kind, i ? "klub/q-kody/" : ""])) {
            test(`behind ${kind} over HTTPS${path ? ", in a subfolder" : ""}: each file once, a session, ` +
                 "the other edition, offline after a reload", async () => {
                const host = await start_host(kind, hosted, tls, {policy});
                try {
                    await with_page(host.url + path, async (page) => {
                        if (name === "chromium-92") {
                            // Older than 'wasm-unsafe-eval': the policy keeps the drill from
                            // compiling, and the learner is told which browsers will do.
                            await page.wait_for(() => !document.getElementById("problem").hidden, null,
                                                "the sentence for an older browser");
                            assert.match(await page.evaluate(() => document.getElementById("problem").textContent),
                                         /^Tento prehliadač cvičenie nespustí: je starší.*Chrome alebo Edge od verzie 97/);
                            // The one refusal the browser reports is that of compiling.
                            assert.deepEqual(await page.evaluate(() => window.console_lines.splice(0)),
                                             ["policy: script-src eval"]);
                            return;
                        }
                        const p1 = await question(page, 1);
                        await answer(page, code_of("malkor", p1));
                        await question(page, 2);
                        await answer(page, `${wrong_answer} end`);
                        await ends_with(page, "Vysledy:\nOK  1\nZLE 1\n");
                        await page.wait_for(() => navigator.serviceWorker.controller !== null, null,
                                            "the service worker to take over the page");
                        each_file_once(host.sent(), `/${path}drill.wasm`);
                        await page.click("#edition-velkor");
                        const v1 = await question(page, 1);
                        assert.ok(code_of("velkor", v1));
                        await host.close();
                        await page.reload();
                        const again = await question(page, 1);
                        await answer(page, code_of("velkor", again));
                        await question(page, 2);
                    });
                } finally {
                    await host.close();
                }
            });
        }
    });
}
