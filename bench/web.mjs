// Weighs the web page and times it in headless Chromium. Prints each file of the site, raw and
// gzip; what a browser downloads before the first question over HTTP and from disk; the median
// time from navigation to the first question, as it enters the document and as the frame that
// shows it is drawn, beside that of its bound, and their median ratio, over 15 runs each way
// (RUNS), after one pair that is not counted; the bytes a first visit over HTTP brings, service
// worker included, beside those the first question needed, from a server without compression;
// the time to the first question on a slow link (400 kbit/s, 400 ms round trip), page and bound,
// at a first and at a repeat visit, from a host without compression and from one with gzip; the
// page's scripts and the module's glue as written beside their minified copies in the page;
// and, unless QDRILL_BENCH=start, the time an answer takes,
// from sending it to the next frame on screen, early in a session and after 2,000 answers, and
// for a pasted megabyte.
// Usage: bench/web.sh (builds the site and installs the test tools first)
import {cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {pathToFileURL} from "node:url";
import {gzipSync} from "node:zlib";

import {bench_selectors, bound_script, log_shows, timed_answer, watch_first_question}
    from "../tests/web/drill_page.mjs";
import {launch} from "../tests/web/driver.mjs";
import {inline_scripts, page_without_scripts, scripts_as_written, site} from "../tests/web/release.mjs";
import {serve} from "../tests/web/server.mjs";
import {prompt} from "../tests/web/tables.mjs";

const runs = Number(process.env.RUNS ?? 15);
// The log and the words that tell the first question is there.
const question_shown = {log: bench_selectors.log, text: prompt};
const weight = (file) => {
    const bytes = readFileSync(join(site, file));
    return {raw: bytes.length, gzip: gzipSync(bytes, {level: 9}).length};
};
const kb = (bytes) => (bytes / 1000).toFixed(1).padStart(7) + " KB";

console.log("file                       raw        gzip");
for (const file of readdirSync(site).sort()) {
    const {raw, gzip} = weight(file);
    console.log(`${file.padEnd(22)} ${kb(raw)} ${kb(gzip)}`);
}

// The page's scripts and the module's glue as written, beside the copies the build minified into
// the page.
{
    const shipped = inline_scripts().map((text) => Buffer.from(text));
    for (const [name, texts] of [["scripts as written", scripts_as_written()], ["scripts in the page", shipped]]) {
        const all = Buffer.concat(texts);
        console.log(`${name.padEnd(22)} ${kb(all.length)} ${kb(gzipSync(all, {level: 9}).length)}`);
    }
}

// A page in a fresh context of the browser, at the address.
async function open(address) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(address);
    return {context, page};
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function answers_timed(page, count) {
    const times = [];
    for (let i = 0; i < count; ++i) {
        times.push(await page.evaluate(timed_answer, {...bench_selectors, line: "xyz"}));
    }
    return `${median(times).toFixed(1)} ms`;
}

// A first visit over HTTP, in a fresh context: the bytes the server sent until the first
// question, and until the service worker has kept the site and taken over the page.
async function first_visit_bytes() {
    const {context, page} = await open("about:blank");
    try {
        const before = server.bytes();
        await page.goto(server.url);
        await page.waitForFunction(log_shows, question_shown);
        const question = server.bytes() - before;
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 20000});
        const visit = server.bytes() - before;
        console.log(`\na first visit over HTTP, uncompressed: ${kb(question)} until the first question, ` +
                    `${kb(visit)} in all with the service worker's; ratio ${(visit / question).toFixed(2)} ` +
                    "(target: at most 1.4)");
    } finally {
        await context.close();
    }
}

// The first question on a slow link, as Chromium's network emulation makes it: the page and its
// bound, each at a first visit in a fresh context and at a repeat visit in the same one, from
// the host given, described as `host`.
async function slow_link(host, described) {
    const link = {offline: false, latency: 400, downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8};
    for (const [name, address] of [["page", host.url], ["bound", host.url + "bound.html"]]) {
        const {context, page} = await open("about:blank");
        try {
            const session = await context.newCDPSession(page);
            await session.send("Network.enable");
            await session.send("Network.emulateNetworkConditions", link);
            const visit = async () => {
                const started = Date.now();
                await page.goto(address, {timeout: 60000});
                await page.waitForFunction(log_shows, question_shown, {timeout: 60000});
                return Date.now() - started;
            };
            const first = await visit();
            if (name === "page") {
                await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 60000});
            }
            const repeat = await visit();
            console.log(`slow link (400 kbit/s, 400 ms round trip), ${described}, ${name}: the first question ` +
                        `${first} ms after navigation at a first visit, ${repeat} ms at a repeat visit`);
        } finally {
            await context.close();
        }
    }
}

async function long_session() {
    const {context, page} = await open(server.url);
    try {
        await page.waitForFunction(log_shows, question_shown);
        const early = await answers_timed(page, 20);
        for (let given = 20; given < 2000; given += 25) {
            await page.evaluate(timed_answer, {...bench_selectors, line: Array(25).fill("xyz").join(" ")});
        }
        const late = await answers_timed(page, 20);
        console.log(`\nan answer, sending to the next frame, median of 20: ${early} in the first 20 answers, ` +
                    `${late} after 2,000`);
        // A megabyte pasted into the field, then sent; the field may take less of it.
        const pasted_from = Date.now();
        await page.locator(bench_selectors.field).focus();
        await page.keyboard.insertText("q".repeat(1 << 20));
        await page.keyboard.press("Enter");
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
        console.log(`a pasted megabyte: the page is busy ${Date.now() - pasted_from} ms from the paste ` +
                    `to the next frame; the answers after it: ${await answers_timed(page, 20)}`);
    } finally {
        await context.close();
    }
}

// The bound: the same page, stylesheet and server, with one script that only writes the first
// question's text where the drill would (bound_script). The page is timed against it.
const folder = mkdtempSync(join(tmpdir(), "qdrill-bench-"));
cpSync(site, folder, {recursive: true});
writeFileSync(join(folder, "bound.html"), page_without_scripts(bound_script));

// From navigation to the first question, in a fresh context; with `requested`, what the page
// loads is listed there, in a run that is not timed, as listening takes time of its own.
async function first_question(address, requested) {
    const {context, page} = await open("about:blank");
    if (requested) {
        page.on("request", (request) => requested.push(new URL(request.url()).pathname));
    }
    let seen;
    const times = new Promise((resolve, reject) => {
        seen = resolve;
        setTimeout(() => reject(new Error(`${address}: no first question within 20 s`)), 20000).unref();
    });
    await page.exposeFunction("first_question_seen", seen);
    await page.addInitScript(watch_first_question, question_shown);
    await page.goto(address);
    const result = await times;
    await context.close();
    return result;
}

const browser = await launch();
const server = await serve({folder});
const ways = [["HTTP", server.url, server.url + "bound.html"],
              ["file://", pathToFileURL(join(folder, "index.html")).href,
               pathToFileURL(join(folder, "bound.html")).href]];
try {
    for (const [way, address, bound_address] of ways) {
        const moments = ["written", "shown"];
        const times = {written: [], shown: []};
        const bounds = {written: [], shown: []};
        const ratios = {written: [], shown: []};
        // The first pair, not counted, lists what the page loads, and keeps the browser's own
        // start-up out of the figures; then the page and its bound by turns.
        const requested = [];
        for (let i = -1; i < runs; ++i) {
            const page_run = await first_question(address, i < 0 ? requested : undefined);
            const bound_run = await first_question(bound_address);
            for (const moment of i >= 0 ? moments : []) {
                times[moment].push(page_run[moment]);
                bounds[moment].push(bound_run[moment]);
                ratios[moment].push(page_run[moment] / bound_run[moment]);
            }
        }
        const loaded = requested.filter((path) => path !== "/").map((path) => path.split("/").pop());
        if (way === "HTTP") {
            loaded.unshift("index.html");
        }
        const files = [...new Set(loaded)].filter((file) => !file.endsWith("sw.js"));
        const total = files.map(weight).reduce((sum, w) => ({raw: sum.raw + w.raw, gzip: sum.gzip + w.gzip}),
                                                {raw: 0, gzip: 0});
        console.log(`\n${way}: before the first question the browser loads ${files.join(", ")}`);
        console.log(`${way}: ${kb(total.raw)} raw, ${kb(total.gzip)} gzip (target: 100 KB gzip over HTTP)`);
        const described = {written: "in the document", shown: "on screen (its frame drawn)"};
        // What the learner waits for is the frame; from disk the drill's code comes as base64 in
        // a script, which takes longer to read than the module itself.
        const target = {written: "", shown: ` (target: at most ${way === "HTTP" ? "1.5" : "1.8"})`};
        for (const moment of moments) {
            const ms = times[moment];
            console.log(`${way}: first question ${described[moment]} ${median(ms).toFixed(0)} ms after ` +
                        `navigation, median of ${runs} (${Math.min(...ms).toFixed(0)} to ` +
                        `${Math.max(...ms).toFixed(0)}); the bound ${median(bounds[moment]).toFixed(0)} ms; ` +
                        `median ratio ${median(ratios[moment]).toFixed(2)}${target[moment]}`);
        }
    }
    await first_visit_bytes();
    console.log("");
    await slow_link(server, "no compression");
    const compressing = await serve({folder, compress: true});
    try {
        await slow_link(compressing, "gzip");
    } finally {
        await compressing.close();
    }
    if (process.env.QDRILL_BENCH !== "start") {
        await long_session();
    }
} finally {
    await browser.close();
    await server.close();
    rmSync(folder, {recursive: true, force: true});
}
