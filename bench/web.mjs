// Weighs the web page and times it in headless Chromium. Prints each file of the site, raw and
// gzip; what a browser downloads before the first question over HTTP and from disk; the median time
// from navigation to the first question, as it enters the document and as the frame that shows it
// is drawn, beside that of its bound, and their median ratio, over 15 runs each way (RUNS), after
// one pair that is not counted, each way also with the CPU slowed four times, as on a phone, for
// the page and its bound alike, and where that time goes: the page's response and parse, the
// drill's code fetched (or its script loaded, from disk) and checked, compiled and instantiated,
// the program's start-up to the question, and the frame that shows it, each phase's median start,
// end and length, the bound's beside the page's, and, from five traced runs more, the main thread's
// time on the CPU until the question is written, by kind of work (HTML parse, JavaScript
// compilation, JavaScript and WebAssembly run, WebAssembly compilation and instantiation, style,
// layout and paint), and the time it ran no task; the bytes a first visit over HTTP brings, service
// worker included, beside those the first question needed, from a server without compression; the
// time to the first question on a slow link (400 kbit/s, 400 ms round trip), page and bound, at a
// first and at a repeat visit, from a host without compression and from one with gzip; the page's
// scripts and the module's glue as written beside their minified copies in the page; and, unless
// QDRILL_BENCH is set, the time an answer takes, from sending it to the next frame on screen, early
// in a session and after 2,000 answers, and for a pasted megabyte. QDRILL_BENCH=start stops before
// the answers, QDRILL_BENCH=first after the first question's times.
// Usage: bench/web.sh (builds the site and installs the test tools first)
import {execFileSync} from "node:child_process";
import {cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {pathToFileURL} from "node:url";
import {gzipSync} from "node:zlib";

import {drill_page, first_question_only} from "../tests/web/drill_page.mjs";
import {chromium_tab, launch} from "../tests/web/driver.mjs";
import {release, site} from "../tests/web/release.mjs";
import {serve} from "../tests/web/server.mjs";
import {wrong_answer} from "../tests/web/tables.mjs";

const root = new URL("../", import.meta.url).pathname;

const runs = Number(process.env.RUNS ?? 15);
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

// The page's script as written, its sources and the module's glue, beside the one the build
// bundled and minified into the page, as the release's manifest gives them.
{
    const {bundle} = release();
    const written = Buffer.concat(Object.keys(bundle.inputs).map((path) => readFileSync(join(root, path))));
    console.log(`${"scripts as written".padEnd(22)} ${kb(written.length)} ${kb(gzipSync(written, {level: 9}).length)}`);
    console.log(`${"script in the page".padEnd(22)} ${kb(bundle.bytes)}`);
}

// The page tells the bench (the page object's report_first_question) the moment the first
// question enters the document, and the end of the first frame that shows it, from the
// navigation's start. Only the latter counts what the browser must do before anything is on
// screen (the page's first layout, say), which a page that writes the question at once does after
// the first moment. This notes, in the page, when its WebAssembly is compiled and instantiated,
// and when drill-code.js has loaded, by wrapping what the page calls; the rest of its phases the
// Performance timeline has.
function watch_code() {
    const moments = {};
    const note = (name) => {
        moments[name] ??= performance.now();
    };
    for (const name of ["compileStreaming", "compile"]) {
        const original = WebAssembly[name];
        WebAssembly[name] = function (...given) {
            note("compile_start");
            const compiled = original.apply(this, given);
            // Taken before the page's own reaction, which instantiates.
            compiled.then(() => note("compile_end"), () => {});
            return compiled;
        };
    }
    // The constructors compile and instantiate at once.
    const timed = (constructor, phase) => new Proxy(constructor, {
        construct(target, given, new_target) {
            note(`${phase}_start`);
            const made = Reflect.construct(target, given, new_target);
            note(`${phase}_end`);
            return made;
        },
    });
    WebAssembly.Module = timed(WebAssembly.Module, "compile");
    WebAssembly.Instance = timed(WebAssembly.Instance, "instantiate");
    document.addEventListener("load", (event) => {
        if (event.target.src?.endsWith("/drill-code.js")) {
            note("code_loaded");
        }
    }, true);
    window.first_question_moments = moments;
    const requests = new MutationObserver((changes) => {
        if (changes.some((change) => [...change.addedNodes].some((node) => node.src?.endsWith("/drill-code.js")))) {
            note("code_requested");
            requests.disconnect();
        }
    });
    requests.observe(document, {childList: true, subtree: true});
    // Watched until the first question is written, which the page object marks.
    new PerformanceObserver((marks, observer) => {
        if (marks.getEntriesByName("first question written").length > 0) {
            requests.disconnect();
            observer.disconnect();
        }
    }).observe({type: "mark"});
}

// In the page, once the first question is on screen: the phases that led to it, each [start,
// end] in milliseconds from navigation, those the page has not gone through left out. The first
// paint's entry may come after the frame; it is waited for, for a second at most.
async function phases_in_page(shown) {
    const painted = () => performance.getEntriesByName("first-paint")[0]?.startTime;
    for (const started = performance.now(); painted() === undefined && performance.now() - started < 1000;) {
        await new Promise((resolve) => setTimeout(resolve, 10));
    }
    const [navigation] = performance.getEntriesByType("navigation");
    // From disk the Resource Timing has no entry; there the moments noted stand instead.
    const code = performance.getEntriesByType("resource").find((entry) => entry.name.endsWith("/drill.wasm"));
    const m = window.first_question_moments;
    const phases = {
        response: [0, navigation.responseEnd],
        parse: [navigation.responseStart, navigation.domContentLoadedEventStart],
        code_fetch: code ? [code.startTime, code.responseEnd] : m.code_loaded && [m.code_requested, m.code_loaded],
        code_ready: m.compile_start && [code?.responseEnd ?? m.code_loaded, m.compile_start],
        compile: m.compile_end && [m.compile_start, m.compile_end],
        instantiate: m.instantiate_end && [m.instantiate_start, m.instantiate_end],
        start_up: m.instantiate_end && [m.instantiate_end, shown.written],
        first_paint: painted() && [0, painted()],
        frame: [shown.written, shown.shown],
    };
    return Object.fromEntries(Object.entries(phases).filter(([, phase]) => phase));
}

// A page of the browser at the address, in a fresh context, and the drill's page object on it.
async function open(browser, address) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(address);
    return {context, page, drill: drill_page(chromium_tab(page))};
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The median time of `count` wrong answers, each from sending it to the next frame on screen.
async function answers_timed(drill, count) {
    const times = [];
    for (let i = 0; i < count; ++i) {
        times.push(await drill.send_timed(wrong_answer));
    }
    return `${median(times).toFixed(1)} ms`;
}

// A first visit over HTTP, in a fresh context: the bytes the server sent until the first
// question, and until the service worker has kept the site and taken over the page.
async function first_visit_bytes() {
    const {context, page, drill} = await open(browser, "about:blank");
    try {
        const before = server.bytes();
        await page.goto(server.url);
        await drill.question(1);
        const question = server.bytes() - before;
        await drill.wait_service_worker();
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
        const {context, page, drill} = await open(browser, "about:blank");
        try {
            const session = await context.newCDPSession(page);
            await session.send("Network.enable");
            await session.send("Network.emulateNetworkConditions", link);
            const visit = async () => {
                const started = Date.now();
                await page.goto(address, {timeout: 60000});
                await drill.question(1, 60000);
                return Date.now() - started;
            };
            const first = await visit();
            if (name === "page") {
                await drill.wait_service_worker(60000);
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
    const {context, drill} = await open(browser, server.url);
    try {
        await drill.question(1);
        const early = await answers_timed(drill, 20);
        for (let given = 20; given < 2000; given += 25) {
            await drill.send_timed(Array(25).fill(wrong_answer).join(" "));
        }
        const late = await answers_timed(drill, 20);
        console.log(`\nan answer, sending to the next frame, median of 20: ${early} in the first 20 answers, ` +
                    `${late} after 2,000`);
        // A megabyte pasted into the field, then sent; the field may take less of it.
        const pasted_from = Date.now();
        await drill.focus("answer");
        await drill.insert_text("q".repeat(1 << 20));
        await drill.press("Enter");
        await drill.next_frame();
        console.log(`a pasted megabyte: the page is busy ${Date.now() - pasted_from} ms from the paste ` +
                    `to the next frame; the answers after it: ${await answers_timed(drill, 20)}`);
    } finally {
        await context.close();
    }
}

// The bound: the same page, stylesheet and server, with one script that only writes the first
// question's text where the drill would. The page is timed against it.
const bound_script = first_question_only("Kto ma vola?\tVola vas ...");
const folder = mkdtempSync(join(tmpdir(), "qdrill-bench-"));
cpSync(site, folder, {recursive: true});
writeFileSync(join(folder, "bound.js"), bound_script);
execFileSync("python3", [join(root, "web/build_site.py"), "bound", folder, join(folder, "bound.js"),
                         join(folder, "bound.html")]);

// From navigation to the first question, in a fresh context; with `requested`, what the page
// loads is listed there, in a run that is not timed, as listening takes time of its own.
async function first_question(address, {requested, traced = false, slowdown = 1} = {}) {
    const {context, page, drill} = await open(browser, "about:blank");
    if (slowdown !== 1) {
        const session = await context.newCDPSession(page);
        await session.send("Emulation.setCPUThrottlingRate", {rate: slowdown});
    }
    if (requested) {
        page.on("request", (request) => requested.push(new URL(request.url()).pathname));
    }
    let seen;
    const times = new Promise((resolve, reject) => {
        seen = resolve;
        setTimeout(() => reject(new Error(`${address}: no first question within 20 s`)), 20000).unref();
    });
    await page.exposeFunction("first_question_seen", seen);
    await page.addInitScript(watch_code);
    await drill.report_first_question("first_question_seen");
    if (traced) {
        await browser.startTracing(page, {categories: trace_categories});
    }
    await page.goto(address);
    const result = await times;
    result.phases = await page.evaluate(phases_in_page, result);
    if (traced) {
        result.work = main_thread_work(JSON.parse(await browser.stopTracing()).traceEvents);
    }
    await context.close();
    return result;
}

// What the page's main thread does until the first question is written, from a trace: its time
// on the CPU (each event's thread time less that of the events inside it) by the kind of work of
// the innermost event that names one, and how long it ran no task at all. Tracing these
// categories slows the page, so the figures are larger than untraced.
const trace_categories = ["toplevel", "devtools.timeline", "blink.user_timing", "loading", "v8", "v8.wasm",
                          "disabled-by-default-v8.compile"];
const kinds_of_work = {
    "HTML parse": (name) => name === "ParseHTML",
    "JavaScript compilation": (name) => /^V8\.(Compile|Parse|PreParse)|^v8\.compile$/.test(name),
    // The drill's own code runs inside these too: it has no events of its own.
    "JavaScript and WebAssembly run": (name) => ["EvaluateScript", "FunctionCall", "RunMicrotasks", "TimerFire",
                                                 "EventDispatch", "FireAnimationFrame", "v8.run", "v8.callFunction",
                                                 "BlinkScheduler_PerformMicrotaskCheckpoint"].includes(name),
    "WebAssembly compilation": (name) => /wasm/i.test(name) && !/Instantiate|Instance/.test(name),
    "WebAssembly instantiation": (name) => /wasm.*(Instantiate|Instance)/i.test(name),
    "style, layout, paint": (name) => ["UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit",
                                       "ProxyMain::BeginMainFrame"].includes(name),
};
function main_thread_work(events) {
    const mark = events.find((event) => event.name === "first question written");
    const thread = (event) => `${event.pid}:${event.tid}`;
    const on_main = events.filter((event) => thread(event) === thread(mark));
    // The navigation's start on this thread, or, where the thread began with it, its first event.
    const start = Math.max(...on_main.filter((event) => event.name === "navigationStart" && event.ts < mark.ts)
        .map((event) => event.ts), Math.min(...on_main.filter((event) => event.ts).map((event) => event.ts)));
    const spans = on_main.filter((event) => event.ph === "X" && event.ts >= start && event.ts < mark.ts)
        .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const work = Object.fromEntries(["other", ...Object.keys(kinds_of_work)].map((kind) => [kind, 0]));
    let busy = 0;
    const open_spans = [];
    for (const span of spans) {
        while (open_spans.length && open_spans.at(-1).ts + open_spans.at(-1).dur <= span.ts) {
            open_spans.pop();
        }
        const cpu = (span.tdur ?? span.dur) / 1000;
        const parent = open_spans.at(-1);
        span.kind = Object.keys(kinds_of_work).find((kind) => kinds_of_work[kind](span.name)) ?? parent?.kind ?? "other";
        work[span.kind] += cpu;
        if (parent) {
            work[parent.kind] -= cpu;
        } else {
            busy += Math.min(span.ts + span.dur, mark.ts) - span.ts;
        }
        open_spans.push(span);
    }
    const cpu = Object.values(work).reduce((sum, ms) => sum + ms, 0);
    return {...work, "on the CPU in all": cpu, "no task": (mark.ts - start - busy) / 1000};
}

// The phases of the runs, each as the median of its start, its end and its length over the runs,
// in milliseconds from navigation; the page's beside the bound's where it has them.
const phase_names = (over_http) => ({
    response: "the page's response, to its last byte",
    parse: "its parse, to DOMContentLoaded",
    code_fetch: over_http ? "drill.wasm fetched, request to last byte" : "drill-code.js loaded and run",
    code_ready: over_http ? "drill.wasm checked, to its compile call" : "drill-code.js decoded",
    compile: "the module's compilation",
    instantiate: "its instantiation",
    start_up: "the program's start-up, to the question",
    first_paint: "the first paint, any content",
    frame: "the frame that shows the question",
});
function print_phases(way, over_http, phases) {
    const shown = (runs, name) => {
        const of_runs = runs.map((run) => run[name]).filter(Boolean);
        if (of_runs.length === 0) {
            return "";
        }
        const figures = [median(of_runs.map(([start]) => start)), median(of_runs.map(([, end]) => end)),
                         median(of_runs.map(([start, end]) => end - start))];
        return figures.map((figure) => figure.toFixed(1).padStart(6)).join(" ");
    };
    console.log(`${way}: where the time goes, ms from navigation, median of each over ${runs}:`);
    console.log(`${"".padEnd(42)} ${"page: start    end length".padEnd(26)} bound: start    end length`);
    for (const [name, described] of Object.entries(phase_names(over_http))) {
        console.log(`  ${described.padEnd(40)} ${shown(phases.page, name).padEnd(26)} ${shown(phases.bound, name)}`);
    }
}

// The main thread's work, the median of each kind over the traced runs, the page's beside the
// bound's.
const traced_runs = 5;
function print_work(way, work) {
    console.log(`${way}: the main thread until the question is written, ms, median of ${traced_runs} traced runs:`);
    console.log(`${"".padEnd(42)} ${"page".padStart(6)} ${"bound".padStart(6)}`);
    for (const kind of Object.keys(work.page[0])) {
        const figures = [work.page, work.bound].map((runs) => median(runs.map((run) => run[kind])).toFixed(1).padStart(6));
        console.log(`  ${kind.padEnd(40)} ${figures.join(" ")}`);
    }
}

const browser = await launch();
const server = await serve({folder});
// Each way twice: as this machine runs it, and with the CPU slowed four times, as a phone's is;
// the main thread's work is traced at full speed only.
const at_full_speed = [["HTTP", server.url, server.url + "bound.html"],
                       ["file://", pathToFileURL(join(folder, "index.html")).href,
                        pathToFileURL(join(folder, "bound.html")).href]];
const slowed = 4;
const ways = [...at_full_speed.map(([way, ...addresses]) => [way, ...addresses, 1]),
              ...at_full_speed.map(([way, ...addresses]) => [`${way}, CPU slowed ${slowed}x`, ...addresses, slowed])];
try {
    for (const [way, address, bound_address, slowdown] of ways) {
        const over_http = way.startsWith("HTTP");
        const moments = ["written", "shown"];
        const times = {written: [], shown: []};
        const bounds = {written: [], shown: []};
        const ratios = {written: [], shown: []};
        // The first pair, not counted, lists what the page loads, and keeps the browser's own
        // start-up out of the figures; then the page and its bound by turns.
        const requested = [];
        const phases = {page: [], bound: []};
        for (let i = -1; i < runs; ++i) {
            const page_run = await first_question(address, {requested: i < 0 ? requested : undefined, slowdown});
            const bound_run = await first_question(bound_address, {slowdown});
            for (const moment of i >= 0 ? moments : []) {
                times[moment].push(page_run[moment]);
                bounds[moment].push(bound_run[moment]);
                ratios[moment].push(page_run[moment] / bound_run[moment]);
            }
            if (i >= 0) {
                phases.page.push(page_run.phases);
                phases.bound.push(bound_run.phases);
            }
        }
        const loaded = requested.filter((path) => path !== "/").map((path) => path.split("/").pop());
        if (over_http) {
            loaded.unshift("index.html");
        }
        const files = [...new Set(loaded)].filter((file) => !file.endsWith("sw.js"));
        const total = files.map(weight).reduce((sum, w) => ({raw: sum.raw + w.raw, gzip: sum.gzip + w.gzip}),
                                                {raw: 0, gzip: 0});
        console.log("");
        if (slowdown === 1) {
            console.log(`${way}: before the first question the browser loads ${files.join(", ")}`);
            console.log(`${way}: ${kb(total.raw)} raw, ${kb(total.gzip)} gzip` +
                        `${over_http ? " (target: at most 66 KB gzip)" : ""}`);
        }
        const described = {written: "in the document", shown: "on screen (its frame drawn)"};
        // What the learner waits for is the frame; from disk the drill's code comes as base64 in
        // a script, which takes longer to read than the module itself.
        const target = {written: "", shown: ` (target: at most ${over_http ? "1.5" : "1.8"})`};
        for (const moment of moments) {
            const ms = times[moment];
            console.log(`${way}: first question ${described[moment]} ${median(ms).toFixed(0)} ms after ` +
                        `navigation, median of ${runs} (${Math.min(...ms).toFixed(0)} to ` +
                        `${Math.max(...ms).toFixed(0)}); the bound ${median(bounds[moment]).toFixed(0)} ms; ` +
                        `median ratio ${median(ratios[moment]).toFixed(2)}${target[moment]}`);
        }
        print_phases(way, over_http, phases);
        if (slowdown !== 1) {
            continue;
        }
        // A few runs more, traced, for the work the main thread does.
        const work = {page: [], bound: []};
        for (let i = 0; i < traced_runs; ++i) {
            work.page.push((await first_question(address, {traced: true})).work);
            work.bound.push((await first_question(bound_address, {traced: true})).work);
        }
        print_work(way, work);
    }
    if (process.env.QDRILL_BENCH !== "first") {
        await first_visit_bytes();
        console.log("");
        await slow_link(server, "no compression");
        const compressing = await serve({folder, compress: true});
        try {
            await slow_link(compressing, "gzip");
        } finally {
            await compressing.close();
        }
    }
    if (!process.env.QDRILL_BENCH) {
        await long_session();
    }
} finally {
    await browser.close();
    await server.close();
    rmSync(folder, {recursive: true, force: true});
}
