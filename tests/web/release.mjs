// What the tests and the benchmark read of the build's outputs: the site folder, the page's
// inline scripts, the written Content-Security-Policy, the service worker's list of files, the
// web zip. Nothing else reads index.html or sw.js.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {createHash} from "node:crypto";
import {cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {readFile} from "node:fs/promises";
import {tmpdir} from "node:os";
import {join} from "node:path";

const root = new URL("../../", import.meta.url).pathname;
const source = join(root, "web");
const build_site = join(source, "build_site.py");

// The built site; the default fits a checkout built with the web preset.
export const site = process.env.QDRILL_SITE ?? join(root, "build/web/site");

const policy_prefix = "Content-Security-Policy: ";

// The text of each script element written into the built page, in order.
export function inline_scripts() {
    return [...readFileSync(join(site, "index.html"), "utf8").matchAll(/<script>(.*?)<\/script>/gs)]
        .map((found) => found[1]);
}

// The page's scripts as written, each found where the build finds it (the module's folder, then
// web/), in the page's order.
export function scripts_as_written() {
    const folders = [join(site, "..", "web", "module"), source];
    const template = readFileSync(join(source, "index.html"), "utf8");
    return [...template.matchAll(/<script src="([^"/]+)"><\/script>/g)].map(([, name]) =>
        readFileSync(join(folders.find((folder) => existsSync(join(folder, name))), name)));
}

// The built page with none of its scripts, and `head` put at the end of its head.
export function page_without_scripts(head) {
    return readFileSync(join(site, "index.html"), "utf8").replace(/<script[^>]*>[^]*?<\/script>\n/g, "")
        .replace("</head>", `${head}\n</head>`);
}

// The policy the build writes beside the site, as a host sends it: the header's value.
export function written_policy() {
    return readFileSync(join(site, "..", "content-security-policy.txt"), "utf8").trim().slice(policy_prefix.length);
}

// The policy the build would write for the page `file`.
export function policy_for(file) {
    const folder = mkdtempSync(join(tmpdir(), "qdrill-policy-"));
    try {
        execFileSync("python3", [build_site, "csp", file, join(folder, "policy.txt")]);
        return readFileSync(join(folder, "policy.txt"), "utf8").trim().slice(policy_prefix.length);
    } finally {
        rmSync(folder, {recursive: true, force: true});
    }
}

// Runs the site builder's `page` step on the template in `folder`; its failure as thrown.
export function build_page(template, output, folder) {
    execFileSync("python3", [build_site, "page", template, output, folder], {stdio: "pipe"});
}

const sha256 = (text) => createHash("sha256").update(text).digest("hex");

// The page with the console hook put first in its head, as a script of its own.
export async function hooked_page(file) {
    const hook = await readFile(new URL("console_hook.js", import.meta.url), "utf8");
    return (await readFile(file, "utf8")).replace("<head>", `<head>\n<script>\n${hook}</script>`);
}

// The service worker with its console hook put first, expecting the hooked page's content.
export async function hooked_worker(file) {
    const hook = await readFile(new URL("worker_console_hook.js", import.meta.url), "utf8");
    const page = join(file, "..", "index.html");
    return hook + (await readFile(file, "utf8")).replace(sha256(await readFile(page)),
                                                         sha256(await hooked_page(page)));
}

// Copies the site into `folder`.
export function copy_site(folder) {
    cpSync(site, folder, {recursive: true});
}

// Copies the site into `folder` with the hooked page and service worker.
export async function hooked_copy(folder) {
    copy_site(folder);
    writeFileSync(join(folder, "index.html"), await hooked_page(join(site, "index.html")));
    writeFileSync(join(folder, "sw.js"), await hooked_worker(join(site, "sw.js")));
}

// The next release of the site copied to `folder`: its page titled `title`, and its service
// worker made anew as the build makes it, for the files it lists now.
export function next_release(folder, title) {
    const index = join(folder, "index.html");
    const page = readFileSync(index, "utf8");
    assert.match(page, /<title>[^<]*<\/title>/);
    writeFileSync(index, page.replace(/<title>[^<]*<\/title>/, `<title>${title}</title>`));
    const kept = [...readFileSync(join(folder, "sw.js"), "utf8")
        .matchAll(/^ {4}\["\.\/([^"]+)", "[0-9a-f]{64}"\],?$/gm)].map((found) => found[1]);
    assert.ok(kept.includes("index.html"), "sw.js lists no index.html");
    execFileSync("cmake", [`-Dsite=${folder}`, `-Dfiles=${kept.join(";")}`, "-Dalso=drill-code.js",
                           `-Dtemplate=${join(source, "sw.js.in")}`, `-Doutput=${join(folder, "sw.js")}`,
                           "-P", join(source, "service_worker.cmake")]);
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
