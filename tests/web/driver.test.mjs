// The driver layer's WebKit start, where WebKitWebDriver would wait forever: a port that it chose
// for the browser's inspector, taken by another program before the browser could listen there (a
// cause outside the project: the start is tried once more, and that is said), or a browser that
// ended. The start fails at once with the log that tells why, and leaves nothing running.
import assert from "node:assert/strict";
import {chmodSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

import {test} from "./fixtures.mjs";
import {start_engine} from "./driver.mjs";

const minibrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// The processes whose command line holds `marker`.
function running(marker) {
    return readdirSync("/proc").filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
        try {
            return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(marker);
        } catch {
            return false; // ended meanwhile
        }
    });
}

// Each case: the browser the driver is given, as a shell script's body in which MARKER stands
// for a word its processes carry; what the failure says; what the test's output says.
const cases = [
    ["whose inspector's port another program takes first, as on a busy machine", `
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int("'"\${WEBKIT_INSPECTOR_SERVER##*:}"'"))); s.listen()
open(sys.argv[2], "w").close(); time.sleep(300)' MARKER "$0.$$" &
for _ in {1..400}; do [[ -e $0.$$ ]] && break; sleep 0.05; done
exec -a MARKER ${minibrowser} "$@"`,
     /inspector was taken[^]*Failed to start remote inspector server on 127\.0\.0\.1:\d+: .*Address already in use/,
     [/^# WebKit: starting again: the port .* was taken/]],
    ["that ends before the driver reaches it", `
(exec -a MARKER env -u WEBKIT_INSPECTOR_SERVER ${minibrowser} "$@") &
sleep 2
kill $!
wait`,
     /MiniBrowser ended before its session started/, []],
];

for (const [browser, script, failure, said] of cases) {
    test(`a WebKit start with a browser ${browser} fails at once with its log, and leaves nothing running`,
         async (t) => {
             const folder = mkdtempSync(join(tmpdir(), "qdrill-start-"));
             t.after(() => rmSync(folder, {recursive: true, force: true}));
             const marker = `qdrill-start-${process.pid}-${cases.findIndex(([name]) => name === browser)}`;
             const path = join(folder, "browser");
             writeFileSync(path, `#!/bin/bash${script.replaceAll("MARKER", marker)}\n`);
             chmodSync(path, 0o755);
             const given = process.env.QDRILL_MINIBROWSER;
             process.env.QDRILL_MINIBROWSER = path;
             t.after(() => {
                 if (given === undefined) {
                     delete process.env.QDRILL_MINIBROWSER;
                 } else {
                     process.env.QDRILL_MINIBROWSER = given;
                 }
             });
             const engine = await start_engine("webkit");
             t.after(() => engine.close());
             const logged = [];
             t.mock.method(console, "log", (line) => logged.push(line));
             const started = Date.now();
             await assert.rejects(engine.open("about:blank"), (error) => failure.test(error.message));
             assert.ok(Date.now() - started < 30000, `failed after ${Date.now() - started} ms`);
             assert.equal(logged.length, said.length, logged.join("\n"));
             for (const [i, line] of said.entries()) {
                 assert.match(logged[i], line);
             }
             assert.deepEqual(running(marker), []);
         });
}
