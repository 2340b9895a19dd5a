// The browsers the page supports are named in five places, which must agree: .browserslistrc
// (the linters' baseline), the module's -sMIN_*_VERSION flags (web/CMakeLists.txt), the
// Content-Security-Policy the build writes (every directive and keyword supported by each
// browser of the baseline, by MDN's compatibility data), the page's sentence for a browser too
// old, and the web page's document (docs/web.md).
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {createRequire} from "node:module";
import {join} from "node:path";

import {too_old} from "../../web/page/scripts/texts.js";
import {test} from "./fixtures.mjs";
import {written_policy} from "./release.mjs";

const require = createRequire(import.meta.url);
const browserslist = require("browserslist");
const compat = require("@mdn/browser-compat-data");

const root = new URL("../../", import.meta.url).pathname;
const read = (path) => readFileSync(join(root, path), "utf8");

// The oldest version of each browser that .browserslistrc names, as a number.
function baseline() {
    const oldest = {};
    for (const entry of browserslist(undefined, {path: root})) {
        const [name, version] = entry.split(" ");
        const number = Number.parseFloat(version.split("-")[0]);
        oldest[name] = Math.min(oldest[name] ?? Infinity, number);
    }
    return oldest;
}

// MDN's names for the browsers of the baseline.
const mdn_names = {chrome: "chrome", edge: "edge", firefox: "firefox", safari: "safari", ios_saf: "safari_ios"};

test("the baseline names Chrome, Edge, Firefox and Safari on both systems", () => {
    assert.deepEqual(Object.keys(baseline()).sort(), Object.keys(mdn_names).sort());
});

test("the module is built for the browsers of the baseline", () => {
    const oldest = baseline();
    // The flags stand one to a line in the list of the module's link options.
    const flags = Object.fromEntries(read("web/CMakeLists.txt").split("\n").map((line) => line.trim())
        .filter((line) => line.startsWith("-sMIN_") && line.includes("_VERSION="))
        .map((line) => line.slice("-sMIN_".length).split("_VERSION=")));
    assert.equal(Number(flags.CHROME), oldest.chrome);
    assert.equal(oldest.edge, oldest.chrome, "the module has one flag for Chrome and Edge");
    assert.equal(Number(flags.FIREFOX), oldest.firefox);
    // Safari's flag is MMmmpp: 16.0 is 160000.
    const safari = Math.min(oldest.safari, oldest.ios_saf);
    assert.equal(Number(flags.SAFARI), Math.floor(safari) * 10000 + Math.round((safari % 1) * 10) * 100);
});

test("every directive and keyword of the written policy works in every browser of the baseline", () => {
    const oldest = baseline();
    const policy = written_policy();
    const csp = compat.http.headers["Content-Security-Policy"];
    let checked = 0;
    for (const directive of policy.split(";").map((part) => part.trim().split(/\s+/))) {
        const [name, ...sources] = directive;
        assert.ok(csp[name], `${name}: not in the compatibility data`);
        const features = [[name, csp[name].__compat]];
        for (const source of sources) {
            // Hashes, 'self' and 'none' are as old as the directives; the named keywords are not.
            const keyword = source.replace(/^'|'$/g, "");
            if (csp[name][keyword]) {
                features.push([`${name} ${source}`, csp[name][keyword].__compat]);
            }
        }
        for (const [feature, data] of features) {
            for (const [browser, mdn] of Object.entries(mdn_names)) {
                const support = [data.support[mdn]].flat()[0];
                const added = Number.parseFloat(support.version_added);
                assert.ok(added <= oldest[browser],
                          `${feature}: ${mdn} ${support.version_added}, the baseline ${oldest[browser]}`);
                checked += 1;
            }
        }
    }
    assert.ok(checked > 0);
});

test("the page's sentence for an older browser and the web page's document name the baseline", () => {
    const oldest = baseline();
    const safari = Math.min(oldest.safari, oldest.ios_saf);
    const version = (number) => String(number).replace(".", ",");
    // The sentence stands in pieces joined by +.
    assert.ok(too_old.includes(
        `Chrome alebo Edge od verzie ${oldest.chrome}, Firefox od verzie ${oldest.firefox} alebo Safari od ` +
        `verzie ${version(safari)}.`));
    assert.ok(read("docs/web.md").replace(/\s+/g, " ").includes(
        `Chrome and Edge from version ${oldest.chrome}, Firefox from ${oldest.firefox} and Safari (also on iOS) ` +
        `from ${safari},`));
});
