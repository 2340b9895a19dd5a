// The site's build, as the browser tests rely on it: no inline script's text may end its element
// early, or change how the browser reads the rest of it.
import assert from "node:assert/strict";
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

import {test} from "./fixtures.mjs";
import {copy_site, seal} from "./release.mjs";

test("the build refuses a page whose script holds text that would end its element early", (t) => {
    const folder = mkdtempSync(join(tmpdir(), "qdrill-build-"));
    t.after(() => rmSync(folder, {recursive: true, force: true}));
    copy_site(folder);
    const index = join(folder, "index.html");
    for (const text of ["<!--", "<script>"]) {
        const script = `<script>const text = "${text}";</script>`;
        writeFileSync(index, readFileSync(index, "utf8").replace("</head>", `${script}\n</head>`));
        assert.throws(() => seal(folder), (error) => error.status === 1 &&
            /a script holds text that cannot stand inside a script element/.test(error.stderr.toString()));
    }
});
