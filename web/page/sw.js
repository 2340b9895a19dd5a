// Keeps the site in the browser, so that the drill opens and runs offline once it has been
// loaded over HTTP. The build writes `release` before this script: the release's version, and
// each file it keeps with the SHA-256 of its content.
//
// A release is kept only whole, each file checked against its digest wherever it came from: a
// site is published file by file, and a file of another release, or half a file, would break
// the page for good. Until the new release's files are all on the server, the kept one serves.
"use strict";
/* global release */

// Each copy of the site on an origin, in its own folder, has its own service worker and cache.
const folder = new URL("./", self.location).pathname;
const cache_name = `qcode-drill ${folder} ${release.version}`;

// The site's one page, at either of its addresses: its folder, or index.html in it.
function is_the_page(url) {
    const path = new URL(url).pathname;
    return path === folder || path === `${folder}index.html`;
}

async function sha256(bytes) {
    const digest = await crypto.subtle.digest("SHA-256", bytes);
    return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

// Whether the Content-Security-Policy sent with the page, if any, lets its scripts run. A host
// may send another release's policy, whose hashes are not this release's scripts: kept with it,
// the page would not run, offline too, until the next release.
function admits_scripts(header) {
    // Several policies may stand in one header, comma-separated; each must admit them.
    return !header || header.split(",").every((policy) => {
        const directives = new Map(policy.split(";").map((directive) => directive.trim().split(/\s+/))
            .filter(([name]) => name).map(([name, ...sources]) => [name.toLowerCase(), sources]));
        const sources = directives.get("script-src") ?? directives.get("default-src");
        if (!sources || release.scripts.every((script) => sources.includes(script))) {
            return true;
        }
        // 'unsafe-inline' counts only where no hash or nonce stands beside it.
        return sources.some((source) => source.toLowerCase() === "'unsafe-inline'") &&
               !sources.some((source) => /^'(sha(256|384|512)|nonce)-/i.test(source));
    });
}

// The response as it is kept: its content read, and checked against `digest`, and for the page,
// its policy against its scripts; null for anything else. A host may redirect between the page's
// two addresses, and a browser refuses a redirected response for a page, so it is kept as a plain
// response with the same headers.
async function checked(response, digest, page) {
    if (!response.ok || (page && !admits_scripts(response.headers.get("Content-Security-Policy")))) {
        return null;
    }
    const bytes = await response.arrayBuffer();
    if (await sha256(bytes) !== digest) {
        return null;
    }
    return new Response(bytes, {status: response.status, statusText: response.statusText,
                                headers: response.headers});
}

// One of the addresses' content, as this release expects it: first from what the browser
// already holds, such as the copy the page has just loaded (no request at all, so a first visit
// brings each file once, whether or not the server answers revalidations); else from the server,
// revalidated, as a host may let browsers keep a file for minutes; else from the server past
// every cache. Fails when none is the expected content: the release is not all published yet.
async function fetched(addresses, digest, page) {
    for (const cache of ["only-if-cached", "no-cache", "reload"]) {
        for (const address of addresses) {
            const options = cache === "only-if-cached" ? {cache, mode: "same-origin"} : {cache};
            const response = await fetch(address, options).catch(() => null);
            const kept = response && await checked(response, digest, page);
            if (kept) {
                return kept;
            }
        }
    }
    throw new Error(`${addresses.at(-1)}: not the content of release ${release.version}`);
}

// The page is looked for at each address a learner has it open at (its query too: the HTTP
// cache keeps each address apart), then at its folder's and index.html's.
async function page_addresses() {
    const open = (await self.clients.matchAll({type: "window", includeUncontrolled: true}))
        .map((client) => client.url).filter((url) => is_the_page(url));
    return [...open, "./", "index.html"];
}

self.addEventListener("install", (event) => {
    event.waitUntil((async () => {
        const kept = await Promise.all(release.files.map(async ([file, digest]) => {
            const page = is_the_page(new URL(file, self.location));
            return [file, await fetched(page ? await page_addresses() : [file], digest, page)];
        }));
        const cache = await caches.open(cache_name);
        await Promise.all(kept.map(([file, response]) => cache.put(file, response)));
        await self.skipWaiting();
    })());
});

// Whether a cache is one this folder's releases made: every file it holds lies in this folder.
// Another copy of the site, in another folder, keeps its own.
async function ours(name) {
    if (!name.startsWith("qcode-drill")) {
        return false;
    }
    const requests = await (await caches.open(name)).keys();
    return requests.every((request) => new URL("./", request.url).pathname === folder);
}

// This folder's other caches, oldest first: the browser lists caches in the order they were made.
async function others() {
    const names = [];
    for (const name of await caches.keys()) {
        if (name !== cache_name && await ours(name)) {
            names.push(name);
        }
    }
    return names;
}

async function forget(names) {
    for (const name of names) {
        await caches.delete(name);
    }
}

// The release before is kept beside this one: a page of it, shown from the cache just before this
// release took over, takes its code from this worker, and must be given its own.
self.addEventListener("activate", (event) => {
    event.waitUntil((async () => {
        await forget((await others()).slice(0, -1));
        await self.clients.claim();
    })());
});

// The Subresource Integrity of each file this release keeps, by its address: the form in which a
// request names the content it expects.
const integrity = new Map(release.files.map(([file, digest]) => [
    new URL(file, self.location).href,
    `sha256-${btoa(String.fromCharCode(...digest.match(/../g).map((byte) => parseInt(byte, 16))))}`,
]));

// The kept copy of a file of this folder: this release's, unless the request names other content,
// as an older release's page does; then the release before's, if it has the file.
async function kept(request) {
    const own = await caches.match(request, {cacheName: cache_name, ignoreSearch: true});
    if (!own || !request.integrity) {
        return own;
    }
    const address = new URL(request.url);
    address.search = "";
    if (request.integrity === integrity.get(address.href)) {
        return own;
    }
    for (const name of (await others()).reverse()) {
        const theirs = await caches.match(request, {cacheName: name, ignoreSearch: true});
        if (theirs) {
            return theirs;
        }
    }
    return undefined;
}

// The files the page a navigation opens asks for right after, in an order of the browser's own:
// its stylesheet and its code; and, for the latest navigation, those not asked for yet, and what
// it calls once all are.
const opening_files = ["style.css", "drill.wasm"].map((file) => `${folder}${file}`);
let opening = null;
// How long a page shown from the cache may take to ask for them, on a slow device, before the
// files of a site that is gone are let go anyway.
const files_taken_ms = 30000;

// How long the site must stay gone, by the server's clock, before a learner's copy is let go. A
// webmaster's upload may delete every file first, and a host may redirect the folder elsewhere for
// an hour of maintenance; neither may cost a learner the copy they keep, which is all they have
// offline. A site that is gone for good is so a week later too, and its copy meanwhile still runs.
const gone_for_ms = 7 * 24 * 60 * 60 * 1000;
// Where the cache notes, by the server's dates in milliseconds, when the site was first found gone
// (`since`) and when last (`last`): an address of the folder that is no file of the site.
const gone_since = "gone-since";

// What the server says now of the file at `address`, which stands at `own_path` while the site is
// there: "here"; "gone", when it answers 404 or 410, or sends the request elsewhere (a browser
// tells a permanent redirect from a temporary one to nobody); or null, when it tells neither (no
// network, a server failing for a while). And the server's date of the answer, if it gave one.
async function standing(address, own_path) {
    const response = await fetch(address, {method: "HEAD", cache: "no-store"}).catch(() => null);
    if (response === null) {
        return {now: null, date: null};
    }
    const date = Date.parse(response.headers.get("Date") ?? "");
    const seen = {date: Number.isNaN(date) ? null : date};
    if (response.redirected && !own_path(new URL(response.url).pathname)) {
        return {...seen, now: "gone"};
    }
    if (response.ok) {
        return {...seen, now: "here"};
    }
    return {...seen, now: response.status === 404 || response.status === 410 ? "gone" : null};
}

// Whether the site still stands at this address. It is gone only when the page and the service
// worker both are, and were so at a visit a week before, with no visit between finding the page:
// the service worker then lets go, so that the next visit shows what the server says, rather than
// an old release without a word; the page shown now keeps the files it needs.
async function still_here(address, taken) {
    const [page, worker] = await Promise.all([
        standing(address, (path) => is_the_page(new URL(path, self.location))),
        standing("sw.js", (path) => path === `${folder}sw.js`),
    ]);
    const cache = await caches.open(cache_name);
    if (page.now === "here") {
        await cache.delete(gone_since);
        return;
    }
    if (page.now !== "gone" || worker.now !== "gone") {
        return;
    }
    const now = page.date ?? worker.date ?? Date.now();
    const since = (await (await cache.match(gone_since))?.json())?.since ?? now;
    if (now - since < gone_for_ms) {
        await cache.put(gone_since, new Response(JSON.stringify({since, last: now})));
        return;
    }
    await self.registration.unregister();
    await Promise.race([taken, new Promise((resolve) => setTimeout(resolve, files_taken_ms))]);
    await forget([...await others(), cache_name]);
}

// The site's own files come from the cache; the query (?edition=velkor) chooses nothing the
// cache must tell apart, and the page is the same at both its addresses. Anything else goes to
// the network as usual.
self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    const navigation = request.mode === "navigate" && is_the_page(request.url);
    if (navigation) {
        event.waitUntil(still_here(request.url, new Promise((resolve) => {
            opening = {awaited: new Set(opening_files), taken: resolve};
        })));
    } else if (opening?.awaited.delete(new URL(request.url).pathname) && opening.awaited.size === 0) {
        opening.taken();
    }
    event.respondWith((navigation ? caches.match("index.html", {cacheName: cache_name}) : kept(request))
        .then((response) => response || fetch(request)));
});
