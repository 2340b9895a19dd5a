// Fixtures: an engine for the tests of a suite, a server, a drill page and a scratch folder for
// one test, each ended after them; and each test's own time limit. They assert nothing: what a
// test expects stands in the test.
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {after, before, test as node_test} from "node:test";

import {drill_page} from "./drill_page.mjs";
import {engine_names, start_engine} from "./driver.mjs";
import {serve} from "./server.mjs";

const chosen = (process.env.QDRILL_ENGINES ?? engine_names.join(" ")).split(/\s+/).filter(Boolean);

// Why a suite of the named engine is skipped (QDRILL_ENGINES names those that run: default all
// four), or false when it runs.
export function skipped_engine(name) {
    return !chosen.includes(name) && `not in QDRILL_ENGINES (${chosen.join(" ")})`;
}

// The named engine (driver.mjs), started before the suite's tests and closed after them; its
// `engine` is there once they run.
export function engine_for_suite(name, options = {}) {
    const shared = {name, engine: null};
    before(async () => {
        shared.engine = await start_engine(name, options);
    });
    after(() => shared.engine?.close());
    return shared;
}

// The test server (server.mjs) for the suite's tests; its `server` is there once they run.
export function server_for_suite(options = {}) {
    const shared = {server: null};
    before(async () => {
        shared.server = await serve(options);
    });
    after(() => shared.server?.close());
    return shared;
}

// A test server of the test `t`'s own, closed after it.
export async function served(t, options = {}) {
    const server = await serve(options);
    t.after(() => server.close());
    return server;
}

// The drill's page (drill_page.mjs) opened at the address in the engine, closed after the test
// `t` unless the test has closed it before; `options`, Chromium's context options.
export async function opened(t, engine, address, options) {
    const page = await engine.open(address, options);
    let closed = null;
    const close = () => {
        closed ??= page.close();
        return closed;
    };
    t.after(close);
    return drill_page({...page, close});
}

// How long one test may take, on a busy machine, before it fails. Each test has its own time
// limit, so that a file of many is never cut short as a whole, leaving what it started running.
export const test_limit_ms = 180000;

// node:test's test, with the time limit above unless `options` give another.
export function test(name, options, fn) {
    return fn ? node_test(name, {timeout: test_limit_ms, ...options}, fn)
        : node_test(name, {timeout: test_limit_ms}, options);
}

// A temporary folder for the test `t`, removed after it.
export function scratch(t, name) {
    const folder = mkdtempSync(join(tmpdir(), `qdrill-${name}-`));
    t.after(() => rmSync(folder, {recursive: true, force: true}));
    return folder;
}
