// Publishing a release over the one a learner has visited, in one engine: each
// learner_<engine>.test.mjs runs these for its engine. A release uploaded file by file in either
// order, drill.wasm half-written for a while, on the test server with and without 304 and behind
// Apache in a subfolder; two copies of the site on one origin; a site moved or removed.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {createHash} from "node:crypto";
import {cpSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {join} from "node:path";
import {after, describe, test} from "node:test";

import * as texts from "../../web/page/scripts/texts.js";
import {engine_for_suite, opened, scratch, served, skipped_engine} from "./fixtures.mjs";
import {make_certificates, start_host} from "./hosts.mjs";
import {two_releases} from "./release.mjs";
import {not_found} from "./server.mjs";
import {code_of, prompt} from "./tables.mjs";

// The steps of an upload, in order: each puts a file of the new release in place, whole, or its
// first half ("/2"), as a file being written is for a while.
const orders = {
    "the page and sw.js first": ["index.html", "sw.js", "drill-code.js", "drill.wasm/2", "drill.wasm"],
    "drill.wasm first": ["drill.wasm/2", "drill.wasm", "drill-code.js", "index.html", "sw.js"],
};

// Puts one step of an upload in place in `folder`, from the release in `from`; the file and what
// it now holds: "new", or "half" of it.
function upload(from, folder, step) {
    const [file, half] = step.split("/");
    const bytes = readFileSync(join(from, file));
    writeFileSync(join(folder, file), half ? bytes.subarray(0, Math.floor(bytes.length / 2)) : bytes);
    return [file, half ? "half" : "new"];
}

// Uploads every file in which the release in `from` differs from the one in `folder`.
export function upload_all({new: next, changed}, folder) {
    for (const file of changed) {
        cpSync(join(next.folder, file), join(folder, file));
    }
}

// Expects the page to be the release titled `title`, its drill asking and judging an answer.
export async function runs(drill, title, what = title) {
    assert.equal(await drill.title(), title, what);
    const phrase = await drill.question(1);
    const code = code_of("malkor", phrase);
    await drill.answer(code);
    await drill.question(2);
    assert.ok((await drill.session_text()).startsWith(`${prompt}${phrase}\n${code}\nSpravne !\n`), what);
}

// What Chromium's console says when the page refuses a drill.wasm that is not its release's,
// `bytes` at `address`, once for each request refused: the browser's copy, then the server's.
export function refused_code_lines(engine, address, bytes, requests) {
    const digest = createHash("sha256").update(bytes).digest("base64");
    return Array(requests).fill([
        `error: Failed to find a valid digest in the 'integrity' attribute for resource '${address}' with ` +
        `computed SHA-256 integrity '${digest}'. The resource has been blocked.`,
        engine === "chromium-92" ? "error: Unknown error occurred while trying to verify integrity."
            : `error: Fetch API cannot load ${address}. SRI's integrity checks failed.`,
    ]).flat();
}

// Expects the engine's own console, where the driver hears it, to hold just `lines`.
async function engine_said(drill, lines) {
    const said = await drill.engine_console_lines();
    if (said !== null) {
        assert.deepEqual(said, lines);
    }
}

// Reloads the page of the old release until it is the new one: at most twice. The page that the
// first reload shows may still be the old release, and then says that a new version is ready;
// the learner then loads it by `load`: "reload", or "button", the notice's. Whether the first
// reload showed the old release.
export async function takes_new(drill, {old, new: next}, load = "reload") {
    await drill.page.reload();
    const old_first = await drill.title() === old.title;
    if (old_first) {
        await runs(drill, old.title, "the first reload once the upload is complete");
        await drill.wait_shown("update");
        assert.equal((await drill.text("update")).trim().replace(/\s+/g, " "),
                     "Je pripravená nová verzia stránky. Načítať novú verziu");
        if (load === "button") {
            await drill.load_update();
            await drill.wait_title(next.title);
        } else {
            await drill.page.reload();
        }
    }
    await runs(drill, next.title, `the ${old_first ? "second load" : "first reload"} once the upload is complete`);
    return old_first;
}

export function publishing_suite(name) {
    describe(`${name}, publishing a release`, {skip: skipped_engine(name)}, () => {
        const tls = make_certificates();
        const shared = engine_for_suite(name, {tls});
        // After the engine has closed, which may write to the profile of `tls` until then.
        after(() => tls.remove());
        const open = (t, address) => opened(t, shared.engine, address);

        // A first visit at `address`, while the site's `folder` holds the page and drill.wasm of
        // the `releases` that `held` names (or half of drill.wasm): where both are of one
        // release, its drill runs; else the learner is told that the page is being updated, and
        // nothing takes answers.
        async function first_visit(t, address, held, releases, folder) {
            const visitor = await open(t, address);
            const what = `a first visit to the page ${held.page} and drill.wasm ${held.wasm}`;
            if (held.page === held.wasm) {
                await runs(visitor, releases[held.page].title, what);
                await engine_said(visitor, []);
            } else {
                await visitor.wait_problem();
                assert.equal(await visitor.problem(), texts.updating, what);
                assert.equal(await visitor.problem_detail(),
                             texts.detail("drill.wasm: not the code this page was published with"), what);
                assert.equal(await visitor.exists("not_started"), false, what);
                assert.equal(await visitor.enabled("answer"), false, what);
                assert.equal(await visitor.enabled("send"), false, what);
                assert.equal(await visitor.shown("restart"), false, what);
                await engine_said(visitor, refused_code_lines(name, `${address}drill.wasm`,
                                                              readFileSync(join(folder, "drill.wasm")), 2));
            }
            assert.deepEqual(await visitor.console_lines(), [], what);
            await visitor.page.close();
        }

        describe("a release uploaded file by file over the one a learner has visited", () => {
            const uploads = [
                ...Object.keys(orders).flatMap((order) => [true, false].map((revalidates) =>
                    ({host: `the test server, which ${revalidates ? "answers" : "refuses"} revalidations`,
                      order, revalidates, path: ""}))),
                {host: "Apache with mod_deflate, in a subfolder", order: "the page and sw.js first",
                 apache: true, path: "klub/q-kody/"},
            ];
            for (const {host, order, revalidates, apache, path} of uploads) {
                test(`${order}, on ${host}: while it lasts, the learner's reloads run the old release, and a ` +
                     "first visitor gets one release whole or is told the page is being updated; once it is " +
                     "complete, the new release within two reloads, then offline", async (t) => {
                    const releases = await two_releases();
                    const steps = orders[order];
                    assert.deepEqual(new Set(steps.filter((step) => !step.includes("/"))), new Set(releases.changed));
                    const root = scratch(t, "publish");
                    const folder = join(root, path);
                    cpSync(releases.old.folder, folder, {recursive: true});
                    let server;
                    if (apache) {
                        execFileSync("chmod", ["-R", "a+rX", root]);
                        server = await start_host("apache", root, tls);
                        t.after(() => server.close());
                    } else {
                        server = await served(t, {folder: root, revalidates});
                    }
                    const address = server.url + path;
                    const learner = await open(t, address);
                    await runs(learner, releases.old.title);
                    await learner.wait_service_worker();

                    const held = {page: "old", wasm: "old", worker: "old"};
                    const visited = new Set();
                    for (const step of steps.slice(0, -1)) {
                        const [file, content] = upload(releases.new.folder, folder, step);
                        const what = `the learner's reload after ${step}`;
                        held.page = file === "index.html" ? content : held.page;
                        held.wasm = file === "drill.wasm" ? content : held.wasm;
                        held.worker = file === "sw.js" ? content : held.worker;
                        await learner.page.reload();
                        await runs(learner, releases.old.title, what);
                        // The browser looks for a new service worker after a while, and finds
                        // one once sw.js is the new release's: that one fails to install.
                        if (held.worker === "new") {
                            assert.equal(await learner.check_for_update(), "redundant", what);
                        }
                        // A first visitor's browser takes only the page and drill.wasm, until the
                        // drill runs.
                        const pair = `${held.page} ${held.wasm}`;
                        if (!visited.has(pair)) {
                            visited.add(pair);
                            await first_visit(t, address, held, releases, folder);
                        }
                    }
                    upload(releases.new.folder, folder, steps.at(-1));
                    await takes_new(learner, releases);
                    await server.close();
                    await learner.page.reload();
                    await runs(learner, releases.new.title, "offline");
                    assert.deepEqual(await learner.console_lines(), []);
                    await engine_said(learner, []);
                });
            }
        });

        test("two copies of the site on one origin, one in a folder of the other: after the outer one is " +
             "updated, each opens and runs offline", async (t) => {
            const releases = await two_releases();
            const root = scratch(t, "copies");
            const inner = "klub/q-kody/";
            for (const folder of [root, join(root, inner)]) {
                cpSync(releases.old.folder, folder, {recursive: true});
            }
            const server = await served(t, {folder: root});
            const drill = await open(t, server.url + inner);
            for (const path of [inner, ""]) {
                await drill.page.go(server.url + path);
                await runs(drill, releases.old.title, path);
                await drill.wait_service_worker();
            }
            upload_all(releases, root);
            await takes_new(drill, releases);
            await server.close();
            for (const [path, title] of [["", releases.new.title], [inner, releases.old.title]]) {
                await drill.page.go(server.url + path);
                await runs(drill, title, `${path} offline`);
            }
            assert.deepEqual(await drill.console_lines(), []);
            await engine_said(drill, []);
        });

        test("a new release's page sent with the old release's policy: the learner keeps the old release, " +
             "whose scripts run, until the server sends the new policy; then the new release within two reloads",
        {skip: name === "chromium-92" && "older than 'wasm-unsafe-eval': the drill compiles under no written policy"},
        async (t) => {
            const releases = await two_releases();
            assert.notEqual(releases.old.policy, releases.new.policy);
            const root = scratch(t, "policy");
            cpSync(releases.old.folder, root, {recursive: true});
            // The server sends what this object holds, then and there.
            const headers = {"Content-Security-Policy": releases.old.policy};
            const server = await served(t, {folder: root, headers});
            const learner = await open(t, server.url);
            await runs(learner, releases.old.title);
            await learner.wait_service_worker();
            upload_all(releases, root);
            await learner.page.reload();
            await runs(learner, releases.old.title, "the new page sent with the old policy");
            assert.equal(await learner.check_for_update(), "redundant");
            headers["Content-Security-Policy"] = releases.new.policy;
            await takes_new(learner, releases);
            assert.deepEqual(await learner.console_lines(), []);
            await engine_said(learner, []);
        });

        // How the site leaves its folder "old/"; what the server then says there, and what
        // Chromium's console says of it.
        const leavings = [
            ["moved: its folder redirected to another", (server) => server.move("/old/", "/new/"),
             async (drill, server, releases) => {
                 assert.equal(await drill.page.url(), `${server.url}new/`);
                 await runs(drill, releases.old.title, "the site where it moved");
             }, []],
            ["removed: its folder answers 404", (server, root) => rmSync(join(root, "old"), {recursive: true}),
             async (drill) => assert.equal(await drill.document_text(), not_found),
             ["error: Failed to load resource: the server responded with a status of 404 (Not Found)"]],
        ];
        for (const [how, leave, says, console_says] of leavings) {
            test(`a site ${how}: the next visit lets it go, and the one after shows what the server says`,
                 async (t) => {
                     const releases = await two_releases();
                     const root = scratch(t, "leaving");
                     for (const folder of ["old", "new"]) {
                         cpSync(releases.old.folder, join(root, folder), {recursive: true});
                     }
                     const server = await served(t, {folder: root});
                     const drill = await open(t, `${server.url}old/`);
                     await runs(drill, releases.old.title);
                     await drill.wait_service_worker();
                     leave(server, root);
                     // The page shown at the next visit, from what the browser kept, still runs.
                     await drill.page.go(`${server.url}old/`);
                     await runs(drill, releases.old.title, "the next visit");
                     await drill.wait_none_kept_under("/old/");
                     assert.deepEqual(await drill.console_lines(), []);
                     await drill.page.go(`${server.url}old/`);
                     await says(drill, server, releases);
                     await engine_said(drill, console_says);
                 });
        }
    });
}
