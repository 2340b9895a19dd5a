// What the browser tests share: the built site served on 127.0.0.1, Chromium driven by
// playwright-core, the tables to map a phrase on screen to its code, and the page's transcript.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {createHash} from "node:crypto";
import {existsSync, readdirSync, readFileSync} from "node:fs";
import {readFile} from "node:fs/promises";
import {createServer} from "node:http";
import {createServer as net_server} from "node:net";
import {extname, join, normalize} from "node:path";
import {gzipSync} from "node:zlib";
import {after, before} from "node:test";
import {chromium} from "playwright-core";

// The defaults fit a checkout built with the dev and web presets; scripts/web/web_check.sh names
// the native build it is given.
const root = new URL("../../", import.meta.url).pathname;
export const site = process.env.QDRILL_SITE ?? join(root, "build/web/site");
const table_dump = process.env.QDRILL_TABLE_DUMP ?? join(root, "build/dev/tests/table_dump");
// The browser: QDRILL_CHROMIUM, else the one scripts/web/chromium.sh unpacks, else Debian's package.
const browser_path = process.env.QDRILL_CHROMIUM ??
    [join(root, "build/chromium/usr/lib/chromium/chromium-headless-shell"), "/usr/bin/chromium"]
        .find((path) => existsSync(path));

export const prompt = "Napiste Q znacku patriacu nasledujucemu vyrazu:\n";

// Each edition's entries as the page shows them: [code, phrase decoded from Windows-1250].
let tables = null;
export function entries(edition) {
    if (tables === null) {
        const cp1250 = new TextDecoder("windows-1250");
        const dumped = JSON.parse(execFileSync(table_dump, {encoding: "utf8"}));
        tables = Object.fromEntries(Object.entries(dumped).map(([name, rows]) => [
            name,
            rows.map(([code, hex]) => [code, cp1250.decode(Buffer.from(hex, "hex"))]),
        ]));
    }
    return tables[edition];
}

// The code a phrase of the edition expects; undefined for a phrase the edition does not hold.
export function code_of(edition, phrase) {
    const entry = entries(edition).find(([, shown]) => shown === phrase);
    return entry?.[0];
}

// An answer that no table holds as a code, so it is wrong whatever is drawn.
export const wrong_answer = "xyz";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".css": "text/css",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
};

// A port on 127.0.0.1 that nothing listens on now.
export function free_port() {
    return new Promise((resolve, reject) => {
        const server = net_server();
        server.on("error", reject);
        server.listen(0, "127.0.0.1", () => {
            const {port} = server.address();
            server.close(() => resolve(port));
        });
    });
}

// The page with the console hook put first in its head, as a script of its own.
export async function hooked_page(file) {
    const hook = await readFile(new URL("console_hook.js", import.meta.url), "utf8");
    return (await readFile(file, "utf8")).replace("<head>", `<head>\n<script>\n${hook}</script>`);
}

// The service worker with its console hook put first, expecting the hooked page's content.
export async function hooked_worker(file) {
    const hook = await readFile(new URL("worker_console_hook.js", import.meta.url), "utf8");
    const page = join(file, "..", "index.html");
    const digest = (text) => createHash("sha256").update(text).digest("hex");
    return hook + (await readFile(file, "utf8")).replace(digest(await readFile(page)),
                                                         digest(await hooked_page(page)));
}

// Serves the site folder on 127.0.0.1 at a free port, uncompressed, as a static host does: each
// file with an ETag made from its content, and 304 to a request that revalidates an unchanged file.
// Options: `headers`, further headers for every file; `hook`, every page and the service worker
// carry a console hook; `redirect`, a host that sends the folder to its index.html ("to-index")
// or index.html to its folder ("to-folder"), keeping the query; `revalidates: false`, a host
// that answers every request in full, as Apache does when it compresses (the ETag it sends ends
// in -gzip, and never matches); `compress`, gzip for a browser that takes it, as real hosts do;
// `types`, content types by extension in place of the right ones (null: no Content-Type at all,
// as busybox httpd sends .wasm).
// `bytes()` tells how many bytes of files the server has sent, and `sent()` how often it sent
// each path in full.
export async function serve({folder = site, headers = {}, hook = false, redirect = null, revalidates = true,
                             compress = false, types: given_types = {}} = {}) {
    let sent = 0;
    const sent_paths = {};
    const server = createServer(async (request, response) => {
        const address = new URL(request.url, "http://127.0.0.1");
        const path = decodeURIComponent(address.pathname);
        if (redirect === "to-index" && path.endsWith("/") ||
            redirect === "to-folder" && path.endsWith("/index.html")) {
            const target = redirect === "to-index" ? `${address.pathname}index.html`
                : address.pathname.slice(0, -"index.html".length);
            response.writeHead(301, {Location: target + address.search}).end();
            return;
        }
        const file = join(folder, normalize(path.endsWith("/") ? path + "index.html" : path));
        if (!file.startsWith(folder)) {
            response.writeHead(403).end();
            return;
        }
        try {
            const body = !hook ? await readFile(file)
                : file.endsWith(".html") ? await hooked_page(file)
                : file.endsWith("/sw.js") ? await hooked_worker(file)
                : await readFile(file);
            const tag = `"${createHash("sha256").update(body).digest("hex").slice(0, 16)}"`;
            if (revalidates && request.headers["if-none-match"] === tag) {
                response.writeHead(304, {ETag: tag, ...headers}).end();
                return;
            }
            const gzip = compress && /\bgzip\b/.test(request.headers["accept-encoding"] ?? "");
            const sent_body = gzip ? gzipSync(body, {level: 6}) : body;
            const type = extname(file) in given_types ? given_types[extname(file)]
                : types[extname(file)] ?? "application/octet-stream";
            response.writeHead(200, {...(type === null ? {} : {"Content-Type": type}), ETag: tag,
                                     ...(gzip ? {"Content-Encoding": "gzip"} : {}), ...headers});
            sent += sent_body.length;
            sent_paths[path] = (sent_paths[path] ?? 0) + 1;
            response.end(sent_body);
        } catch {
            response.writeHead(404).end();
        }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const url = `http://127.0.0.1:${server.address().port}/`;
    const close = () => new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
    });
    return {url, close, bytes: () => sent, sent: () => ({...sent_paths})};
}

// Starts Chromium; `args`, further switches (a certificate to trust, say); `executable` and
// `env`, another Chromium and what it needs to run.
export function launch(args = [], {executable = browser_path, env} = {}) {
    if (executable === undefined) {
        throw new Error("no Chromium: run scripts/web/chromium.sh as root, or set QDRILL_CHROMIUM");
    }
    return chromium.launch({
        executablePath: executable,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync", ...args],
        ...(env ? {env} : {}),
    });
}

// The release the build described beside the site (web/build_site.py).
export function release() {
    return JSON.parse(readFileSync(join(site, "..", "release.json"), "utf8"));
}

// Opens the address in a new context; everything the page writes to the browser's console, and
// every error it throws, is kept in `console_lines`, which a test expects to stay empty.
export async function open(browser, address, context_options = {}) {
    const context = await browser.newContext(context_options);
    const page = await context.newPage();
    const console_lines = [];
    page.on("console", (message) => console_lines.push(`${message.type()}: ${message.text()}`));
    page.on("pageerror", (error) => console_lines.push(`pageerror: ${error.message}`));
    context.on("weberror", (error) => console_lines.push(`weberror: ${error.error().message}`));
    // The service worker's console too: what it logs, and the errors the browser logs for it.
    context.on("serviceworker", (worker) => worker.on("console", (message) =>
        console_lines.push(`service worker ${message.type()}: ${message.text()}`)));
    await page.goto(address);
    return {context, page, console_lines};
}

// One browser and one server for the tests of a file: started before them, stopped after them.
export function browser_and_server() {
    const shared = {};
    before(async () => {
        shared.browser = await launch();
        shared.server = await serve();
    });
    after(async () => {
        await shared.browser?.close();
        await shared.server?.close();
    });
    return shared;
}

// Opens the address, runs the body on the page, then expects nothing on the browser's console.
export async function with_page(browser, address, body, context_options) {
    const opened = await open(browser, address, context_options);
    try {
        await body(opened.page, opened);
        assert.deepEqual(opened.console_lines, []);
    } finally {
        await opened.context.close();
    }
}

// The text of the running (last) drill session in the transcript.
export function session_text(page) {
    return page.locator("#transcript > .session").last().evaluate((node) => node.textContent);
}

// The phrases a session's text shows, in order.
export function phrases_in(text) {
    return text.split(prompt).slice(1).map((part) => part.slice(0, part.indexOf("\n")));
}

// Whether a session's text shows a phrase that the Slovak table does not hold.
export function shows_czech(text) {
    return phrases_in(text).some((phrase) => code_of("malkor", phrase) === undefined);
}

// The verdict the drill gives the answer `given` to a question whose code is `code`.
export function verdict(code, given) {
    return given.toUpperCase() === code ? "Spravne !\n" : `ZLE !, zodpovedajuca znacka je: ${code}\n`;
}

// In the page, for any engine: the running (last) session's text.
export function session_text_in_page() {
    const sessions = document.querySelectorAll("#transcript > .session");
    return sessions.length ? sessions[sessions.length - 1].textContent : "";
}

// In the page, for any engine: what the service worker's console hook kept (the server's `hook`),
// or nothing where no service worker runs.
export async function worker_console_lines_in_page() {
    if (!location.protocol.startsWith("http")) {
        return [];
    }
    const registration = await navigator.serviceWorker?.getRegistration();
    const worker = registration?.active ?? registration?.waiting ?? registration?.installing;
    if (!worker) {
        return [];
    }
    return new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = (event) => resolve(event.data);
        worker.postMessage("console_lines", [channel.port2]);
        setTimeout(() => resolve(["the service worker's console hook did not answer"]), 5000);
    });
}

// In the page: whether the running session has asked its nth question, [prompt, n], whole.
export function asked_in_page([p, wanted]) {
    const sessions = document.querySelectorAll("#transcript > .session");
    const text = sessions.length ? sessions[sessions.length - 1].textContent : "";
    return text.split(p).length - 1 >= wanted && text.endsWith("\n");
}

// In the page: whether the running session's text ends with `wanted`.
export function ends_in_page(wanted) {
    const sessions = document.querySelectorAll("#transcript > .session");
    return sessions.length > 0 && sessions[sessions.length - 1].textContent.endsWith(wanted);
}

// Waits until the session has asked its nth question (from 1) and returns that question's phrase.
export async function question(page, n) {
    await page.waitForFunction(asked_in_page, [prompt, n]);
    return phrases_in(await session_text(page))[n - 1];
}

// Types a line into the answer field and sends it with Enter, as a learner does.
export async function answer(page, line) {
    await page.locator("#answer").fill(line);
    await page.locator("#answer").press("Enter");
}

// Unzips the web zip that the build leaves beside the site into `folder`; returns the path of
// the unzipped site's index.html.
export function unzipped_site(folder) {
    const zip = readdirSync(join(site, "..")).find((name) => /^qcode-drill-.*-web\.zip$/.test(name));
    assert.ok(zip, "no web zip beside the site");
    execFileSync("unzip", ["-q", join(site, "..", zip), "-d", folder]);
    const [top] = readdirSync(folder);
    return join(folder, top, "site", "index.html");
}

// The edition the page marks as running.
export function edition_shown(page) {
    return page.locator(".edition a[aria-current=page]").getAttribute("id")
        .then((id) => id.replace("edition-", ""));
}

// Waits until the session's text ends with `ending`, for instance its tally.
export async function session_ends_with(page, ending) {
    await page.waitForFunction(ends_in_page, ending);
}

