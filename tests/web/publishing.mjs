// Publishing a release over the one a learner has visited, in one engine: each
// learner_<engine>.test.mjs runs these for its engine. A release uploaded file by file in either
// order, drill.wasm half-written for a while, on the test server with and without 304 and behind
// Apache in a subfolder; two copies of the site on one origin; a site moved or removed.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {createHash} from "node:crypto";
import {cpSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from "node:fs";
import {join} from "node:path";
import {after, describe} from "node:test";

import * as texts from "../../web/page/scripts/texts.js";
import {engine_for_suite, opened, scratch, served, skipped_engine, test} from "./fixtures.mjs";
import {make_certificates, start_host} from "./hosts.mjs";
import {release, two_releases} from "./release.mjs";
import {not_found} from "./server.mjs";
import {code_of, prompt} from "./tables.mjs";

// The steps of an upload, in order: each puts a file of the new release in place, whole, or its
// first half ("/2"), as a file being written is for a while. "-" first deletes every file, as
// upload tools that clear the folder do; "unchanged" then puts back the files both releases share.
const orders = {
    "the page and sw.js first": ["index.html", "sw.js", "drill-code.js", "drill.wasm/2", "drill.wasm"],
    "drill.wasm first": ["drill.wasm/2", "drill.wasm", "drill-code.js", "index.html", "sw.js"],
    "the folder emptied first": ["-", "drill-code.js", "drill.wasm", "unchanged", "index.html", "sw.js"],
};

// Puts one step of an upload in place in `folder`, from the release `next` (two_releases'); each
// file it changed, with what that file now holds: "new", "half" of it, or "gone".
function upload({new: next, changed}, folder, step) {
    if (step === "-") {
        const files = readdirSync(folder).filter((name) => statSync(join(folder, name)).isFile());
        for (const file of files) {
            rmSync(join(folder, file));
        }
        return files.map((file) => [file, "gone"]);
    }
    if (step === "unchanged") {
        const files = readdirSync(next.folder).filter((name) => !changed.includes(name));
        for (const file of files) {
            cpSync(join(next.folder, file), join(folder, file));
        }
        return files.map((file) => [file, "new"]);
    }
    const [file, half] = step.split("/");
    const bytes = readFileSync(join(next.folder, file));
    writeFileSync(join(folder, file), half ? bytes.subarray(0, Math.floor(bytes.length / 2)) : bytes);
    return [[file, half ? "half" : "new"]];
}

// Uploads every file in which the release in `from` differs from the one in `folder`.
export function upload_all({new: next, changed}, folder) {
    for (const file of changed) {
        cpSync(join(next.folder, file), join(folder, file));
    }
}

const day_ms = 24 * 60 * 60 * 1000;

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
    return Array(requests).fill(refused_code(engine, address, bytes)).flat();
}

// What Chromium's console says of one response at `address` that the page refuses, its content
// `bytes` not the digest the page expects.
function refused_code(engine, address, bytes) {
    const digest = createHash("sha256").update(bytes).digest("base64");
    return [
        `error: Failed to find a valid digest in the 'integrity' attribute for resource '${address}' with ` +
        `computed SHA-256 integrity '${digest}'. The resource has been blocked.`,
        engine === "chromium-92" ? "error: Unknown error occurred while trying to verify integrity."
            : `error: Fetch API cannot load ${address}. SRI's integrity checks failed.`,
    ];
}

// Expects the engine's own console, where the driver hears it, to hold just `lines`.
// Expects the engine's own console, where the driver hears it, to hold just `lines`, each a line
// or a pattern that the line matches.
async function engine_said(drill, lines, what) {
    // A line may still be on its way: sw.js is asked for only after the frame that shows the
    // first question.
    const until = Date.now() + 5000;
    let said = await drill.engine_console_lines();
    while (said !== null && said.length < lines.length && Date.now() < until) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        said = await drill.engine_console_lines();
    }
    if (said !== null) {
        assert.equal(said.length, lines.length, `${what ?? ""}: ${JSON.stringify(said)}`);
        for (const [i, line] of lines.entries()) {
            assert.ok(line instanceof RegExp ? line.test(said[i]) : line === said[i],
                      `${what ?? ""}: ${JSON.stringify(said)}`);
        }
    }
}

// What Chromium's console says of a file that a host has not, or of a folder without its page,
// which nginx and Apache answer with 403 rather than 404.
const missing_line = /^error: Failed to load resource: the server responded with a status of (404 \(Not Found\)|403 \(Forbidden\))$/;

// What Chromium's console says when a page registers a service worker that the host has not.
const worker_missing_line = "error: A bad HTTP response code (404) was received when fetching the script.";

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
        assert.equal((await drill.text("update")).trim().replace(/\s+/g, " "), release().sentences.update);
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
        // the `releases` that `held` names (or half of drill.wasm, or none): without the page, the
        // host says it has none; where both are of one release, its drill runs; else the learner
        // is told that the page is being updated, and nothing takes answers.
        async function first_visit(t, address, held, releases, folder) {
            const visitor = await open(t, address);
            const what = `a first visit to the page ${held.page} and drill.wasm ${held.wasm}` +
                         (held.missing ? `, ${held.missing} missing` : "");
            if (held.page === "gone") {
                assert.ok(![releases.old.title, releases.new.title].includes(await visitor.title()), what);
                await engine_said(visitor, [missing_line], what);
            } else if (held.page === held.wasm) {
                await runs(visitor, releases[held.page].title, what);
                // Of the files a first visit asks for besides these two, the stylesheet, and sw.js
                // once the drill has asked; a missing one is said (sw.js not by Chromium 92).
                await engine_said(visitor, [
                    ...(held.missing === "style.css" ? [missing_line] : []),
                    ...(held.worker === "gone" && name !== "chromium-92" ? [worker_missing_line] : []),
                ], what);
            } else {
                await visitor.wait_problem();
                assert.equal(await visitor.problem(), texts.updating, what);
                assert.equal(await visitor.problem_detail(), texts.detail(held.wasm === "gone" ? "drill.wasm: HTTP 404"
                    : "drill.wasm: not the code this page was published with"), what);
                assert.equal(await visitor.exists("not_started"), false, what);
                assert.equal(await visitor.enabled("answer"), false, what);
                assert.equal(await visitor.enabled("send"), false, what);
                assert.equal(await visitor.shown("restart"), false, what);
                // The host's answer for a missing drill.wasm is no code of the page's either: the
                // browser refuses it as the wrong content, and the page then asks without the check.
                const refused = (bytes) => refused_code(name, `${address}drill.wasm`, bytes);
                await engine_said(visitor, held.wasm === "gone"
                    ? [missing_line, ...refused(not_found), missing_line, ...refused(not_found), missing_line]
                    : refused_code_lines(name, `${address}drill.wasm`, readFileSync(join(folder, "drill.wasm")), 2),
                what);
            }
            if (held.page !== "gone") {
                assert.deepEqual(await visitor.console_lines(),
                                 held.missing === "style.css" ? [`failed to load: ${address}style.css`] : [], what);
            }
            await visitor.page.close();
        }

        describe("a release uploaded file by file over the one a learner has visited", () => {
            const uploads = [
                ...Object.keys(orders).flatMap((order) => [true, false].map((revalidates) =>
                    ({host: `the test server, which ${revalidates ? "answers" : "refuses"} revalidations`,
                      order, revalidates, path: ""}))),
                {host: "Apache with mod_deflate, in a subfolder", order: "the page and sw.js first",
                 kind: "apache", path: "klub/q-kody/"},
                ...["apache", "nginx"].flatMap((kind) => ["", "index.html"].map((page) =>
                    ({host: `${kind === "apache" ? "Apache" : "nginx"}, the learner at ${page || "the folder"}`,
                      order: "the folder emptied first", kind, path: "", page}))),
            ];
            for (const {host, order, revalidates, kind, path, page = ""} of uploads) {
                test(`${order}, on ${host}: while it lasts, the learner's reloads run the old release, and a ` +
                         "first visitor gets one release whole, the host's word that it has no page, or is told " +
                         "the page is being updated; once it is complete, the new release within two reloads, " +
                         "then offline", async (t) => {
                    const releases = await two_releases();
                    const steps = orders[order];
                    assert.deepEqual(new Set(steps.filter((step) => !/^-$|^unchanged$|\//.test(step))),
                                     new Set(releases.changed));
                    const root = scratch(t, "publish");
                    const folder = join(root, path);
                    cpSync(releases.old.folder, folder, {recursive: true});
                    let server;
                    if (kind) {
                        execFileSync("chmod", ["-R", "a+rX", root]);
                        server = await start_host(kind, root, tls);
                        t.after(() => server.close());
                    } else {
                        server = await served(t, {folder: root, revalidates});
                    }
                    const address = server.url + path;
                    const learner = await open(t, address + page);
                    await runs(learner, releases.old.title);
                    await learner.wait_service_worker();

                    const held = {page: "old", wasm: "old", worker: "old"};
                    const visited = new Set();
                    for (const step of steps.slice(0, -1)) {
                        for (const [file, content] of upload(releases, folder, step)) {
                            held.page = file === "index.html" ? content : held.page;
                            held.wasm = file === "drill.wasm" ? content : held.wasm;
                            held.worker = file === "sw.js" ? content : held.worker;
                        }
                        execFileSync("chmod", ["-R", "a+rX", root]);
                        const what = `the learner's reload after ${step}`;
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
                    upload(releases, folder, steps.at(-1));
                    execFileSync("chmod", ["-R", "a+rX", root]);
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
            // Each copy visited once, its service worker in charge before the next visit.
            const drill = await open(t, server.url + inner);
            for (const path of [inner, ""]) {
                if (path !== inner) {
                    await drill.page.go(server.url + path);
                }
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

        test("each file of the site missing in turn (404), as an upload that deletes it first leaves it: " +
                 "the learner's reloads run the copy they keep; a first visitor gets the drill, the host's word " +
                 "that it has no page, or is told the page is being updated", async (t) => {
            const releases = await two_releases();
            const root = scratch(t, "missing");
            cpSync(releases.old.folder, root, {recursive: true});
            const server = await served(t, {folder: root});
            const learner = await open(t, server.url);
            await runs(learner, releases.old.title);
            await learner.wait_service_worker();
            for (const file of readdirSync(root)) {
                const bytes = readFileSync(join(root, file));
                rmSync(join(root, file));
                const what = `${file} missing`;
                await learner.page.reload();
                await runs(learner, releases.old.title, what);
                const held = {page: file === "index.html" ? "gone" : "old", wasm: file === "drill.wasm" ? "gone" : "old",
                              worker: file === "sw.js" ? "gone" : "old", missing: file};
                await first_visit(t, server.url, held, releases, root);
                writeFileSync(join(root, file), bytes);
            }
            await server.close();
            await learner.page.reload();
            await runs(learner, releases.old.title, "offline");
            assert.deepEqual(await learner.console_lines(), []);
            await engine_said(learner, []);
        });

        // What the host says at the site's folder for a while: files deleted before an upload, a
        // maintenance redirect, a failing server; and for how many days. None of it costs a
        // learner the copy they keep; a failing server never, however long it fails.
        const back = (server) => server.restore("/old/");
        const gaps = [
            ["a page and a service worker deleted before an upload (404)", 6,
             (server, root) => ["index.html", "sw.js"].forEach((file) => rmSync(join(root, "old", file))),
             (server, root, releases) => ["index.html", "sw.js"].forEach((file) =>
                 cpSync(join(releases.old.folder, file), join(root, "old", file)))],
            ["a temporary redirect elsewhere (302)", 6, (server) => server.divert("/old/", 302, "/new/"), back],
            ["a temporary redirect elsewhere (307)", 6, (server) => server.divert("/old/", 307, "/new/"), back],
            ["a failing server (500)", 8, (server) => server.divert("/old/", 500), back],
            ["a server unavailable (503)", 8, (server) => server.divert("/old/", 503), back],
        ];
        // The site in the folders "old/" and "new/" of a test server, the learner's visit to "old/"
        // run, and its service worker in charge.
        async function visited_in_old(t) {
            const releases = await two_releases();
            const root = scratch(t, "visited");
            for (const folder of ["old", "new"]) {
                cpSync(releases.old.folder, join(root, folder), {recursive: true});
            }
            const server = await served(t, {folder: root});
            const address = `${server.url}old/`;
            const drill = await open(t, address);
            await runs(drill, releases.old.title);
            await drill.wait_service_worker();
            return {releases, root, server, address, drill};
        }

        // Visits `address` and expects the old release to run there, from the learner's copy.
        async function kept(drill, address, releases, what) {
            await drill.page.go(address);
            assert.equal(await drill.kept_by_service_worker(), true, what);
            await runs(drill, releases.old.title, what);
        }
        for (const [how, days, begin, end] of gaps) {
            test(`${how} for ${days} days: the learner's visits run the copy they keep, and offline too once the ` +
                 "site is back; a gap as long again after it is counted from its own start", async (t) => {
                const {releases, root, server, address, drill} = await visited_in_old(t);
                // Whether the host says the site is gone, as far as a browser can tell.
                const says_gone = days < 7;
                let note = null;
                for (const round of ["the first gap", "a gap after the site was back"]) {
                    begin(server, root);
                    await kept(drill, address, releases, `${round}: its first visit`);
                    if (says_gone) {
                        note = await drill.wait_gone_note("/old/", note?.last ?? -1);
                        assert.equal(note.since, note.last, `${round}: counted from its first visit`);
                    }
                    server.advance_clock(days * day_ms);
                    await kept(drill, address, releases, `${round}: ${days} days on`);
                    if (says_gone) {
                        const later = await drill.wait_gone_note("/old/", note.last);
                        assert.equal(later.since, note.since, round);
                    }
                    end(server, root, releases);
                    await kept(drill, address, releases, `${round}: back`);
                    await drill.wait_gone_note("/old/", null);
                }
                await server.close();
                await kept(drill, address, releases, "offline");
                assert.deepEqual(await drill.console_lines(), []);
            });
        }

        // How the site leaves its folder "old/"; what the server then says there, and what
        // Chromium's console says of it.
        const leavings = [
            ["moved: its folder redirected to another", (server) => server.move("/old/", "/new/"),
             async (drill, server, releases) => {
                 assert.equal(await drill.page.url(), `${server.url}new/`);
                 await runs(drill, releases.old.title, "the site where it moved");
             }, []],
            ["removed: its folder answers 404", (server, root) => rmSync(join(root, "old"), {recursive: true}),
             async (drill) => assert.equal(await drill.document_text(), not_found), [missing_line]],
        ];
        for (const [how, leave, says, console_says] of leavings) {
            test(`a site ${how}: the learner's visits run the copy they keep for a week, the first visit after ` +
                     "it lets the copy go, and the one after shows what the server says", async (t) => {
                const {releases, root, server, address, drill} = await visited_in_old(t);
                leave(server, root);
                await kept(drill, address, releases, "the next visit");
                const first = await drill.wait_gone_note("/old/", -1);
                server.advance_clock(7 * day_ms - 60 * 60 * 1000);
                await kept(drill, address, releases, "an hour short of a week on");
                assert.equal((await drill.wait_gone_note("/old/", first.last)).since, first.since);
                server.advance_clock(60 * 60 * 1000);
                // The page shown at that visit, from what the browser kept, still runs.
                await kept(drill, address, releases, "a week on");
                await drill.wait_none_kept_under("/old/");
                assert.deepEqual(await drill.console_lines(), []);
                await drill.page.go(address);
                await says(drill, server, releases);
                await engine_said(drill, console_says);
            });
        }
    });
}
