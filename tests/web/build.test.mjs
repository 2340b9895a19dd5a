// The site builder's `amend`, by which the browser tests and the screen-reader check change a copy
// of the site: a script it adds runs before the page's own, under the release's policy; and it
// refuses a script whose text would end its element early, or change how the browser reads the
// rest of it, leaving the site as it was.
import assert from "node:assert/strict";
import {writeFileSync} from "node:fs";
import {join} from "node:path";

import {scratch, test} from "./fixtures.mjs";
import {amend, copy_site, release} from "./release.mjs";

// A copy of the built site in a scratch folder of `t`, and a file there holding `script`.
function site_and_script(t, script) {
    const folder = scratch(t, "build");
    const copy = join(folder, "site");
    copy_site(copy);
    const file = join(folder, "added.js");
    writeFileSync(file, script);
    return {copy, file};
}

test("a script added comes first, the page's own after it, and the policy and title are resealed", (t) => {
    const built = release();
    const {copy, file} = site_and_script(t, "window.added = true;\n");
    const amended = amend(copy, {script: file, data: {clock: "1765800000100"}, title: "Another title"});
    assert.deepEqual(amended.scripts.slice(1), built.scripts);
    assert.equal(amended.scripts.length, built.scripts.length + 1);
    for (const {sha256} of amended.scripts) {
        assert.ok(amended.policy.includes(`'sha256-${sha256}'`), amended.policy);
    }
    assert.equal(amended.title, "Another title");
    assert.notEqual(amended.release, built.release);
    const changed = amended.files.filter((file, i) => file.sha256 !== built.files[i].sha256).map((file) => file.name);
    assert.deepEqual(changed, ["index.html", "sw.js"]);
});

for (const text of ["</script>", "</SCRIPT >", "<!--", "<script>"]) {
    test(`the builder refuses a script that holds ${text}, and leaves the site as it was`, (t) => {
        const {copy, file} = site_and_script(t, `const text = "${text}";\n`);
        assert.throws(() => amend(copy, {script: file}), (error) => error.status === 1 &&
            /a script holds text that cannot stand inside a script element/.test(error.stderr.toString()));
        // Sealed as it is, the copy is the built release.
        const {bundle: _bundle, ...built} = release();
        assert.deepEqual(amend(copy), built);
    });
}
