// What the tests and the benchmark read of the build's outputs: the site folder, the release's
// manifest (web/build_site.py writes it beside the site, and `seal` for a folder a test changed),
// the web zip. Nothing else reads index.html or sw.js, and nothing here parses them: the site
// builder describes each release.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {readFile} from "node:fs/promises";
import {tmpdir} from "node:os";
import {join} from "node:path";

const root = new URL("../../", import.meta.url).pathname;
const build_site = join(root, "web/build_site.py");

// The built site; the default fits a checkout built with the web preset.
export const site = process.env.QDRILL_SITE ?? join(root, "build/web/site");

// The manifest of the built release.
export function release() {
    return JSON.parse(readFileSync(join(site, "..", "release.json"), "utf8"));
}

// The policy the build writes beside the site, as a host sends it: the header's value.
export function written_policy() {
    return release().policy;
}

// Seals the site in `folder` as it now is (its service worker, for its files); its manifest.
export function seal(folder) {
    return JSON.parse(execFileSync("python3", [build_site, "seal", folder], {encoding: "utf8", stdio: ["ignore", "pipe", "pipe"]}));
}

// The page with the console hook put first in its head, as a script of its own.
export async function hooked_page(file) {
    const hook = await readFile(new URL("console_hook.js", import.meta.url), "utf8");
    return (await readFile(file, "utf8")).replace("<head>", `<head>\n<script>\n${hook}</script>`);
}

// The site in `folder` with the console hooks put in its page and its service worker, sealed for
// the hooked page; its manifest. `from`, the site to copy first, if any.
export async function hook(folder, from = null) {
    if (from) {
        cpSync(from, folder, {recursive: true});
    }
    const index = join(folder, "index.html");
    writeFileSync(index, await hooked_page(index));
    return seal_hooked(folder);
}

// Seals a hooked site, and puts the worker's console hook first in its service worker.
function seal_hooked(folder) {
    const sealed = seal(folder);
    const worker = join(folder, "sw.js");
    writeFileSync(worker, readFileSync(new URL("worker_console_hook.js", import.meta.url), "utf8") +
                          readFileSync(worker, "utf8"));
    return sealed;
}

// Copies the site into `folder` with the hooked page and service worker; the manifest.
export function hooked_copy(folder) {
    return hook(folder, site);
}

let hooked = null;
// One hooked copy of the site for the whole run, removed when it ends: its folder and manifest.
function hooked_release() {
    if (hooked === null) {
        const folder = mkdtempSync(join(tmpdir(), "qdrill-hooked-"));
        process.on("exit", () => rmSync(folder, {recursive: true, force: true}));
        hooked = hooked_copy(folder).then((manifest) => ({folder, manifest}));
    }
    return hooked;
}

export const hooked_site = async () => (await hooked_release()).folder;

// The policy under which the hooked site runs, its console hook's script included.
export const hooked_policy = async () => (await hooked_release()).manifest.policy;

// Copies the site into `folder`.
export function copy_site(folder) {
    cpSync(site, folder, {recursive: true});
}

// The built page's title.
const built_title = "Q kódy – precvičovanie";

// The next release of the hooked site in `folder`: its page titled `title`, sealed as the build
// seals a release.
export function next_release(folder, title) {
    const index = join(folder, "index.html");
    const page = readFileSync(index, "utf8");
    const old_title = `<title>${built_title}</title>`;
    assert.ok(page.includes(old_title), `no ${old_title} in ${index}`);
    writeFileSync(index, page.replace(old_title, `<title>${title}</title>`));
    return seal_hooked(folder);
}

// Another release of the site, built into `folder`/site from the drill's module with a custom
// section added to its code (so that its drill.wasm and the digest its page expects differ),
// hooked; its manifest.
export async function other_release(folder) {
    const module = join(site, "..", "web", "module");
    const changed = join(folder, "module");
    cpSync(module, changed, {recursive: true});
    const name = Buffer.from("another release");
    appendFileSync(join(changed, "drill.wasm"), Buffer.concat([Buffer.from([0, name.length + 1, name.length]), name]));
    const esbuild = execFileSync("sh", ["-c", "command -v esbuild"], {encoding: "utf8"}).trim();
    execFileSync("python3", [build_site, "build", "--esbuild", esbuild, "--module", changed,
                             "--site", join(folder, "site"), "--policy", join(folder, "policy.txt"),
                             "--manifest", join(folder, "release.json")]);
    return hook(join(folder, "site"));
}

let releases = null;
// Two releases of the hooked site for the whole run, for publishing one over the other: "old",
// the hooked copy of the built site, and "new", another release (other_release's) titled apart,
// so that a test tells by the title which one a page is; each with its folder and title. And
// `changed`, the files whose content differs between them, which publishing "new" uploads.
export function two_releases() {
    releases ??= (async () => {
        const old = {folder: await hooked_site(), title: built_title, policy: await hooked_policy()};
        const work = mkdtempSync(join(tmpdir(), "qdrill-other-"));
        process.on("exit", () => rmSync(work, {recursive: true, force: true}));
        const folder = join(work, "site");
        const title = `${built_title} 2`;
        const {files} = await other_release(work);
        const {policy} = next_release(folder, title);
        const changed = files.map((file) => file.name).filter((name) =>
            !readFileSync(join(old.folder, name)).equals(readFileSync(join(folder, name))));
        return {old, new: {folder, title, policy}, changed};
    })();
    return releases;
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
