// The site's build, as the browser tests rely on it: no script's text may end its element early.
import assert from "node:assert/strict";
import {mkdtempSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {test} from "node:test";

import {build_page} from "./release.mjs";

test("the build refuses a script whose text would end its element early", (t) => {
    const folder = mkdtempSync(join(tmpdir(), "qdrill-build-"));
    t.after(() => rmSync(folder, {recursive: true, force: true}));
    writeFileSync(join(folder, "page.html"), '<script src="bad.js"></script>\n');
    writeFileSync(join(folder, "bad.js"), 'const text = "</SCRIPT>";\n');
    assert.throws(() => build_page(join(folder, "page.html"), join(folder, "out.html"), folder),
                  (error) => error.status === 1 &&
                      /bad\.js: holds text that cannot stand inside a script element/.test(error.stderr.toString()));
});
