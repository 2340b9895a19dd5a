// What the tests and the benchmark read of the build's outputs: the site folder, the release's
// manifest (web/build_site.py writes it beside the site, and `amend` for a copy a test changed),
// the web zip. Nothing else changes the page or the service worker, and nothing here or in the
// tests parses them: the site builder changes a copy as a test asks, and describes each release.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {fileURLToPath} from "node:url";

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

// Changes the site in `folder` with the site builder's `amend`, and seals it as the build seals a
// release; its manifest. `script`, a file whose text the page runs before its own scripts, with
// the attributes data-NAME="VALUE" of `data` ({NAME: VALUE}); `title`, the page's title;
// `worker_script`, a file whose text the service worker runs first. Without any, only seals.
export function amend(folder, {script, data = {}, title, worker_script} = {}) {
    const options = [
        ...(script ? ["--script", script] : []),
        ...Object.entries(data).flatMap(([name, value]) => ["--data", `${name}=${value}`]),
        ...(title === undefined ? [] : ["--title", title]),
        ...(worker_script ? ["--worker-script", worker_script] : []),
    ];
    return JSON.parse(execFileSync("python3", [build_site, "amend", folder, ...options],
                                   {encoding: "utf8", stdio: ["ignore", "pipe", "pipe"]}));
}

const console_hook = fileURLToPath(new URL("console_hook.js", import.meta.url));
const worker_console_hook = fileURLToPath(new URL("worker_console_hook.js", import.meta.url));

// Seals a hooked site, changed as `changes` says (amend's), with the worker's console hook first
// in its service worker; its manifest.
function seal_hooked(folder, changes = {}) {
    return amend(folder, {...changes, worker_script: worker_console_hook});
}

// The site in `folder` with the console hooks put in its page and its service worker, sealed for
// the hooked page; its manifest. `from`, the site to copy first, if any.
export function hook(folder, from = null) {
    if (from) {
        cpSync(from, folder, {recursive: true});
    }
    return seal_hooked(folder, {script: console_hook});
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
        hooked = {folder, manifest: hooked_copy(folder)};
    }
    return hooked;
}

export const hooked_site = async () => hooked_release().folder;

// The policy under which the hooked site runs, its console hook's script included.
export const hooked_policy = async () => hooked_release().manifest.policy;

// Copies the site into `folder`.
export function copy_site(folder) {
    cpSync(site, folder, {recursive: true});
}

// The next release of the hooked site in `folder`: its page titled `title`, sealed as the build
// seals a release; its manifest.
function next_release(folder, title) {
    return seal_hooked(folder, {title});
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
// so that a test tells by the title which one a page is; each with its folder, title and policy. And
// `changed`, the files whose content differs between them, which publishing "new" uploads.
export function two_releases() {
    releases ??= (async () => {
        const {folder: old_folder, manifest} = hooked_release();
        const old = {folder: old_folder, title: manifest.title, policy: manifest.policy};
        const work = mkdtempSync(join(tmpdir(), "qdrill-other-"));
        process.on("exit", () => rmSync(work, {recursive: true, force: true}));
        const folder = join(work, "site");
        const title = `${old.title} 2`;
        await other_release(work);
        const {files, policy} = next_release(folder, title);
        const old_digests = new Map(manifest.files.map((file) => [file.name, file.sha256]));
        const changed = files.filter((file) => file.sha256 !== old_digests.get(file.name)).map((file) => file.name);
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
