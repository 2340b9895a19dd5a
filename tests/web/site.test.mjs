// The site around the drill: on a phone, to assistive technology, offline, and from disk.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {createHash} from "node:crypto";
import {cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {createRequire} from "node:module";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {describe, test} from "node:test";
import {pathToFileURL} from "node:url";

import {answer, browser_and_server, code_of, edition_shown, inline_scripts, open, prompt, question, serve,
        session_ends_with, session_text, site, unzipped_site, wrong_answer, with_page as with_page_of}
    from "./support.mjs";

const shared = browser_and_server();
const source = new URL("../../web/", import.meta.url).pathname;

const with_page = (address, body, options) => with_page_of(shared.browser, address, body, options);

const phone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true, hasTouch: true};

// True when nothing on the page reaches past the viewport's width.
function fits_width(page) {
    return page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth &&
                               document.body.scrollWidth <= window.innerWidth);
}

describe("on a phone", () => {
    test("390 px wide: long phrases and a long answer wrap, the field needs no zoom or corrections",
         () => with_page(shared.server.url + "?edition=velkor", async (page) => {
             await question(page, 1);
             assert.ok(await fits_width(page));
             await answer(page, "q".repeat(300));
             await question(page, 2);
             await answer(page, Array(40).fill(wrong_answer).join(" "));
             await question(page, 42);
             assert.ok(await fits_width(page));
             const field = page.locator("#answer");
             const size = await field.evaluate((node) => parseFloat(getComputedStyle(node).fontSize));
             assert.ok(size >= 16, `font size ${size}`);
             for (const [name, value] of [["autocapitalize", "none"], ["autocorrect", "off"],
                                          ["autocomplete", "off"], ["spellcheck", "false"]]) {
                 assert.equal(await field.getAttribute(name), value);
             }
             if (process.env.QDRILL_SCREENSHOTS) {
                 await page.screenshot({path: join(process.env.QDRILL_SCREENSHOTS, "phone.png")});
             }
         }, phone));
});

describe("accessibility", () => {
    const axe_source = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

    async function violations(page) {
        await page.addScriptTag({path: axe_source});
        const result = await page.evaluate(() => window.axe.run());
        return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`);
    }

    for (const [name, options] of [["desktop", {}], ["phone", phone]]) {
        test(`no violation on the ${name}, asking and after the tally`, () =>
            with_page(shared.server.url, async (page) => {
                await question(page, 1);
                assert.deepEqual(await violations(page), []);
                await answer(page, "end");
                await session_ends_with(page, "ZLE 0\n");
                await page.locator("#restart").waitFor();
                assert.deepEqual(await violations(page), []);
            }, options));
    }

    test("the transcript is a live region, and every control is labelled", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            // A screen reader reads the page with its Slovak voice.
            assert.equal(await page.evaluate(() => document.documentElement.lang), "sk");
            assert.equal(await page.locator("#transcript").getAttribute("role"), "log");
            for (const [role, name] of [["navigation", "Vydanie:"], ["textbox", "Odpoveď"],
                                        ["button", "Odoslať"]]) {
                assert.equal(await page.getByRole(role, {name, exact: true}).count(), 1, name);
            }
        }));

    test("the keyboard's focus is drawn on every control it reaches", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            await page.locator("#edition-malkor").focus();
            for (const id of ["edition-velkor", "transcript", "answer", "send"]) {
                await page.keyboard.press("Tab");
                const outline = await page.evaluate(() => {
                    const style = getComputedStyle(document.activeElement);
                    return {id: document.activeElement.id, style: style.outlineStyle, width: parseFloat(style.outlineWidth)};
                });
                assert.equal(outline.id, id);
                assert.ok(outline.style !== "none" && outline.width >= 2, `${id}: ${JSON.stringify(outline)}`);
            }
        }));
});

describe("home screen", () => {
    test("the manifest names the page, starts it standalone, and its icons are what it says", () =>
        with_page(shared.server.url, async (page) => {
            await question(page, 1);
            const manifest = await page.evaluate(async () => {
                const link = document.querySelector("link[rel=manifest]");
                return (await fetch(link.href)).json();
            });
            assert.equal(manifest.display, "standalone");
            assert.equal(manifest.lang, "sk");
            assert.ok(manifest.name && manifest.short_name && manifest.start_url);
            const pngs = manifest.icons.filter((icon) => icon.type === "image/png");
            assert.deepEqual(pngs.map((icon) => icon.sizes).sort(), ["192x192", "512x512"]);
            for (const icon of manifest.icons) {
                const size = await page.evaluate(async (src) => {
                    const image = new Image();
                    image.src = src;
                    await image.decode();
                    return `${image.naturalWidth}x${image.naturalHeight}`;
                }, icon.src);
                if (icon.sizes !== "any") {
                    assert.equal(size, icon.sizes, icon.src);
                }
            }
        }));
});

describe("offline", () => {
    test("once loaded over HTTP, the page reloads and runs with the server gone", async () => {
        const own = await serve();
        try {
            await with_page(own.url + "?edition=velkor", async (page, {context}) => {
                await question(page, 1);
                await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                                           {timeout: 15000});
                // A first visit has no older version to replace.
                await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
                assert.ok(await page.locator("#update").isHidden());
                await own.close();
                await context.setOffline(true);
                await page.reload();
                const phrase = await question(page, 1);
                assert.equal(await edition_shown(page), "velkor");
                await answer(page, code_of("velkor", phrase));
                await session_ends_with(page, "Spravne !\n\n\n" + prompt + (await question(page, 2)) + "\n");
            });
        } finally {
            await own.close();
        }
    });
});

describe("every host", () => {
    // The site's addresses, and the edition each opens.
    const addresses = [["", "malkor"], ["index.html", "malkor"], ["?edition=velkor", "velkor"],
                       ["index.html?edition=velkor", "velkor"]];
    for (const redirect of [null, "to-index", "to-folder"]) {
        test(`on a host ${redirect ? `that redirects ${redirect}` : "without redirects"}, every address opens ` +
             "after the first visit, online and offline", async () => {
            const own = await serve({redirect});
            try {
                await with_page(own.url, async (page, {context}) => {
                    await question(page, 1);
                    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                                               {timeout: 15000});
                    for (const offline of [false, true]) {
                        await context.setOffline(offline);
                        for (const [address, edition] of addresses) {
                            await page.goto(own.url + address);
                            await question(page, 1);
                            assert.equal(await edition_shown(page), edition, `${address}, offline: ${offline}`);
                        }
                    }
                });
            } finally {
                await own.close();
            }
        });
    }
});

describe("every browser", () => {
    test("under the policy the build gives, the page plays, the service worker too, and breaks no rule", async () => {
        const header = readFileSync(join(site, "..", "content-security-policy.txt"), "utf8").trim();
        const [name, policy] = header.split(": ");
        assert.equal(name, "Content-Security-Policy");
        const own = await serve({headers: {[name]: policy}});
        try {
            await with_page(own.url, async (page) => {
                const phrase = await question(page, 1);
                await answer(page, code_of("malkor", phrase));
                await question(page, 2);
                await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                                           {timeout: 15000});
                await page.locator("#edition-velkor").click();
                await page.waitForFunction(() => document.querySelectorAll("#transcript .session").length === 2);
                const next = await question(page, 1);
                await answer(page, `${code_of("velkor", next)} end`);
                await session_ends_with(page, "Vysledy:\nOK  1\nZLE 0\n");
                await page.reload();
                await question(page, 1);
            });
        } finally {
            await own.close();
        }
    });

    test("a page whose scripts a policy blocks says so after a moment", async () => {
        const own = await serve({headers: {"Content-Security-Policy": "script-src 'self'"}});
        const opened = await open(shared.browser, own.url);
        try {
            const said = opened.page.locator("#not-started");
            // Not at once: a slow page may yet run its scripts.
            await opened.page.waitForTimeout(1500);
            assert.ok(await said.isHidden());
            await said.waitFor({timeout: 5000});
            assert.ok(await opened.page.evaluate(() => performance.now()) >= 2900);
            assert.match(await said.textContent(), /^Cvičenie sa nespustilo: prehliadač nespustil skripty\s+stránky\./);
            assert.ok((await said.boundingBox()).y < (await opened.page.locator("#transcript").boundingBox()).y);
            assert.ok(await opened.page.locator("#answer").isDisabled());
        } finally {
            await opened.context.close();
            await own.close();
        }
    });

    // Opens the page under the policy and expects the sentence that names it, nothing taking
    // answers, and on the browser's console nothing but the policy's refusals: some at least,
    // where `refusals_logged` (Chromium logs a blocked script; a refused compilation, not always).
    async function names_the_policy(policy, refusals_logged) {
        const own = await serve({headers: {"Content-Security-Policy": policy}});
        const opened = await open(shared.browser, own.url);
        try {
            const {page} = opened;
            await page.locator("#problem").waitFor();
            assert.equal(await page.locator("#problem").textContent(),
                         "Cvičenie sa nespustilo: server stránky nedovoľuje spustiť všetky jej skripty " +
                         "(jeho pravidlá Content-Security-Policy). Oznámte to, prosím, správcovi stránky.");
            assert.ok(await page.locator("#answer").isDisabled());
            assert.equal(await page.locator("#not-started").count(), 0);
            assert.ok(opened.console_lines.length > 0 || !refusals_logged);
            for (const line of opened.console_lines) {
                assert.match(line, /Content Security Policy/);
            }
        } finally {
            await opened.context.close();
            await own.close();
        }
    }

    test("a page whose policy lets the controls' script run but blocks the others names the policy", () => {
        // The policy a host may send with a page it changed: only the last script's hash is right.
        const controls = inline_scripts().at(-1);
        assert.ok(controls.includes('getElementById("not-started")'));
        const hash = createHash("sha256").update(controls).digest("base64");
        return names_the_policy(`script-src 'self' 'wasm-unsafe-eval' 'sha256-${hash}'`, true);
    });

    test("a policy without 'wasm-unsafe-eval' keeps the drill from compiling, and the page names the policy", () => {
        const header = readFileSync(join(site, "..", "content-security-policy.txt"), "utf8").trim();
        return names_the_policy(header.slice("Content-Security-Policy: ".length).replace(" 'wasm-unsafe-eval'", ""),
                                false);
    });

    for (const [lacking, remove] of [["WebAssembly", () => delete window.WebAssembly],
                                     ["ResizeObserver", () => delete window.ResizeObserver]]) {
        test(`a browser without ${lacking} is told so in a sentence, and nothing takes answers`, () =>
            with_page("about:blank", async (page) => {
                await page.addInitScript(remove);
                await page.goto(shared.server.url);
                await page.locator("#problem").waitFor();
                assert.equal(await page.locator("#problem").textContent(),
                             "Tento prehliadač cvičenie nespustí: je starší, než stránka potrebuje, alebo nemá " +
                             "WebAssembly. Otvorte ju v aktuálnom prehliadači: Chrome alebo Edge od verzie 97, " +
                             "Firefox od verzie 104 alebo Safari od verzie 16.");
                assert.ok(await page.locator("#answer").isDisabled());
                assert.ok(await page.locator("#send").isDisabled());
                assert.equal(await page.locator("#not-started").count(), 0);
                assert.equal(await page.locator("#status").textContent(), "");
            }));
    }
});

describe("updates", () => {
    test("a new release reaches the learner within two reloads, though the host lets browsers keep files ten minutes",
         async () => {
             const folder = mkdtempSync(join(tmpdir(), "qdrill-update-"));
             cpSync(site, folder, {recursive: true});
             const own = await serve({folder, headers: {"Cache-Control": "max-age=600"}});
             const title = "Q kódy – precvičovanie";
             try {
                 await with_page(own.url, async (page) => {
                     await question(page, 1);
                     await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                                                {timeout: 15000});
                     // The next release: a changed page, and its service worker made as the build
                     // makes it.
                     const index = join(folder, "index.html");
                     writeFileSync(index, readFileSync(index, "utf8").replace(`<title>${title}<`,
                                                                              `<title>${title} 2<`));
                     const kept = [...readFileSync(join(folder, "sw.js"), "utf8")
                         .matchAll(/^ {4}\["\.\/([^"]+)", "[0-9a-f]{64}"\],?$/gm)].map((found) => found[1]);
                     execFileSync("cmake", [`-Dsite=${folder}`, `-Dfiles=${kept.join(";")}`,
                                            "-Dalso=drill-code.js", `-Dtemplate=${join(source, "sw.js.in")}`,
                                            `-Doutput=${join(folder, "sw.js")}`, "-P",
                                            join(source, "service_worker.cmake")]);
                     // The first reload still shows the old page, which the service worker
                     // keeps; it then says that a new version is ready, and its button loads it.
                     await page.reload();
                     await question(page, 1);
                     assert.equal(await page.title(), title);
                     await page.locator("#update").waitFor({timeout: 15000});
                     assert.equal(await page.locator("#update").textContent().then((t) => t.trim()
                         .replace(/\s+/g, " ")), "Je pripravená nová verzia stránky. Načítať novú verziu");
                     await page.locator("#update-load").click();
                     await page.waitForFunction((t) => document.title === t, `${title} 2`, {timeout: 15000});
                     await question(page, 1);
                     assert.ok(await page.locator("#update").isHidden());
                 });
             } finally {
                 await own.close();
                 rmSync(folder, {recursive: true, force: true});
             }
         });
});

describe("loading", () => {
    // The files of the kinds named that the page asks for until its first question.
    async function fetched_for_first_question(page, address, kinds) {
        const fetched = [];
        page.on("request", (request) => {
            if (kinds.includes(request.resourceType())) {
                fetched.push(new URL(request.url()).pathname.split("/").pop());
            }
        });
        await page.goto(address);
        await question(page, 1);
        return fetched;
    }

    test("over HTTP the page carries its scripts: it fetches no script before the first question", () =>
        with_page("about:blank", async (page) => {
            assert.deepEqual(await fetched_for_first_question(page, shared.server.url, ["script", "fetch"]),
                             ["drill.wasm"]);
        }));

    test("the build refuses a script whose text would end its element early", () => {
        const folder = mkdtempSync(join(tmpdir(), "qdrill-build-"));
        try {
            writeFileSync(join(folder, "page.html"), '<script src="bad.js"></script>\n');
            writeFileSync(join(folder, "bad.js"), 'const text = "</SCRIPT>";\n');
            assert.throws(
                () => execFileSync("python3", [join(source, "build_site.py"), "page", join(folder, "page.html"),
                                               join(folder, "out.html"), folder], {stdio: "pipe"}),
                (error) => error.status === 1 && /bad\.js: holds text that cannot stand inside a script element/
                    .test(error.stderr.toString()));
        } finally {
            rmSync(folder, {recursive: true, force: true});
        }
    });
});

describe("from disk", () => {
    test("the unzipped site opens from file:// and runs, loading drill-code.js and fetching nothing", async () => {
        const folder = mkdtempSync(join(tmpdir(), "qdrill-web-"));
        try {
            const address = pathToFileURL(unzipped_site(folder)).href + "?edition=malkor";
            await with_page("about:blank", async (page) => {
                const requested = [];
                page.on("request", (request) => requested.push(request.url()));
                await page.goto(address);
                const code = code_of("malkor", await question(page, 1));
                await answer(page, `${code} end`);
                await session_ends_with(page, "Vysledy:\nOK  1\nZLE 0\n");
                const text = await session_text(page);
                assert.ok(text.startsWith(prompt));
                assert.deepEqual(requested.filter((url) => /\.(js|wasm)$/.test(url)).map((url) => url.split("/").pop()),
                                 ["drill-code.js"]);
            });
        } finally {
            rmSync(folder, {recursive: true, force: true});
        }
    });

    test("a browser without Uint8Array.fromBase64 decodes the code itself", () =>
        with_page("about:blank", async (page) => {
            await page.addInitScript(() => delete Uint8Array.fromBase64);
            await page.goto(pathToFileURL(join(site, "index.html")).href + "?edition=velkor");
            await answer(page, code_of("velkor", await question(page, 1)));
            await session_ends_with(page, "Spravne !\n\n\n" + prompt + (await question(page, 2)) + "\n");
        }));
});
