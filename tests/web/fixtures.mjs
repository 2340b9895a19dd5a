// Fixtures: an engine for the tests of a suite, a server and a drill page for one test, each
// ended after them. They assert nothing: what a test expects stands in the test.
import {after, before} from "node:test";

import {drill_page} from "./drill_page.mjs";
import {start_engine} from "./driver.mjs";
import {serve} from "./server.mjs";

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
// `t`; `options`, Chromium's context options.
export async function opened(t, engine, address, options) {
    const page = await engine.open(address, options);
    t.after(() => page.close());
    return drill_page(page);
}
