// Weighs the web page and times its start in headless Chromium. Prints each file of the site,
// raw and gzip; what a browser downloads before the first question over HTTP and from disk; and
// the median time from navigation to the first question over 10 runs each way (RUNS), after one
// run that is not counted.
// Usage: bench/web.sh (builds the site and installs the test tools first)
import {readdirSync, readFileSync} from "node:fs";
import {join} from "node:path";
import {pathToFileURL} from "node:url";
import {gzipSync} from "node:zlib";

import {launch, open, serve, site} from "../tests/web/support.mjs";

const runs = Number(process.env.RUNS ?? 10);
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

// Records, in the page, the moment the first question is on screen, from the navigation's start.
function watch_first_question() {
    new MutationObserver((changes, observer) => {
        const transcript = document.getElementById("transcript");
        if (transcript && transcript.textContent.includes("Napiste Q znacku")) {
            window.first_question_ms = performance.now();
            observer.disconnect();
        }
    }).observe(document, {childList: true, subtree: true, characterData: true});
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const browser = await launch();
const server = await serve();
const ways = [["HTTP", server.url], ["file://", pathToFileURL(join(site, "index.html")).href]];
try {
    for (const [way, address] of ways) {
        const times = [];
        let loaded = [];
        // One run first, not counted, so that the browser's own start-up is not in the figures.
        for (let i = -1; i < runs; ++i) {
            const requested = [];
            const {context, page} = await open(browser, "about:blank");
            page.on("request", (request) => requested.push(new URL(request.url()).pathname));
            await page.addInitScript(watch_first_question);
            await page.goto(address);
            await page.waitForFunction(() => window.first_question_ms !== undefined);
            const first_question_ms = await page.evaluate(() => window.first_question_ms);
            if (i >= 0) {
                times.push(first_question_ms);
            }
            loaded = requested.filter((path) => path !== "/").map((path) => path.split("/").pop());
            if (way === "HTTP") {
                loaded.unshift("index.html");
            }
            await context.close();
        }
        const files = [...new Set(loaded)].filter((file) => !file.endsWith("sw.js"));
        const total = files.map(weight).reduce((sum, w) => ({raw: sum.raw + w.raw, gzip: sum.gzip + w.gzip}),
                                                {raw: 0, gzip: 0});
        console.log(`\n${way}: before the first question the browser loads ${files.join(", ")}`);
        console.log(`${way}: ${kb(total.raw)} raw, ${kb(total.gzip)} gzip (target: 100 KB gzip over HTTP)`);
        console.log(`${way}: first question ${median(times).toFixed(0)} ms after navigation, median of ` +
                    `${runs} (${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)}; target 150 ms)`);
    }
} finally {
    await browser.close();
    await server.close();
}
