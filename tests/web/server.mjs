// The static test server: the built site on 127.0.0.1 at a free port, as a static host serves it.
import {createHash} from "node:crypto";
import {readFile} from "node:fs/promises";
import {createServer} from "node:http";
import {createServer as net_server} from "node:net";
import {extname, join, normalize} from "node:path";
import {gzipSync} from "node:zlib";

import {hooked_site, site} from "./release.mjs";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".css": "text/css",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
};

// What the server says of an address where it has no file.
export const not_found = "No such file here.\n";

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

// Serves `folder` (the site) uncompressed, each file with an ETag made from its content, and 304
// to a request that revalidates an unchanged file.
// Options: `headers`, further headers for every file; `hook`, the site served is the copy whose
// page and service worker carry a console hook (release.mjs); `redirect`, a host that sends the
// folder to its index.html ("to-index") or index.html to its folder ("to-folder"), keeping the
// query; `revalidates: false`, a host
// that answers every request in full, as Apache does when it compresses (the ETag it sends ends
// in -gzip, and never matches); `compress`, gzip for a browser that takes it, as real hosts do;
// `types`, content types by extension in place of the right ones (null: no Content-Type at all,
// as busybox httpd sends .wasm). A file it does not have is answered 404 with `not_found`.
// `bytes()` tells how many bytes of files the server has sent, and `sent()` how often it sent
// each path in full; `divert(from, status, to)` answers every address in the folder `from` (a path
// ending in /) from then on with `status`, and for a redirect sends it to the same address in
// `to`: `move(from, to)` so, with 301, as a host does for a site that moved; `restore(from)`
// serves the folder again; `advance_clock(ms)` puts the date the server sends that much later;
// `close()` may be called more than once.
export async function serve({folder = null, headers = {}, hook = false, redirect = null, revalidates = true,
                             compress = false, types: given_types = {}} = {}) {
    folder ??= hook ? await hooked_site() : site;
    let sent = 0;
    const sent_paths = {};
    const diverted = new Map();
    let clock_ahead_ms = 0;
    const server = createServer(async (request, response) => {
        response.setHeader("Date", new Date(Date.now() + clock_ahead_ms).toUTCString());
        const address = new URL(request.url, "http://127.0.0.1");
        const path = decodeURIComponent(address.pathname);
        const from = [...diverted.keys()].find((left) => address.pathname.startsWith(left));
        if (from) {
            const {status, to} = diverted.get(from);
            response.writeHead(status, to ? {Location: to + address.pathname.slice(from.length) + address.search}
                : {"Content-Type": "text/plain; charset=utf-8"}).end(to ? "" : `${status}\n`);
            return;
        }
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
            const body = await readFile(file);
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
            response.writeHead(404, {"Content-Type": "text/plain; charset=utf-8"}).end(not_found);
        }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const url = `http://127.0.0.1:${server.address().port}/`;
    let closed = null;
    const close = () => {
        closed ??= new Promise((resolve) => {
            server.closeAllConnections();
            server.close(resolve);
        });
        return closed;
    };
    const divert = (from, status, to = null) => diverted.set(from, {status, to});
    return {
        url, close, bytes: () => sent, sent: () => ({...sent_paths}), divert,
        move: (from, to) => divert(from, 301, to),
        restore: (from) => diverted.delete(from),
        advance_clock: (ms) => {
            clock_ahead_ms += ms;
        },
    };
}
