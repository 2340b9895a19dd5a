import {cpSync, mkdtempSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {execFileSync} from "node:child_process";
import {launch} from "./driver.mjs";
import {serve} from "./server.mjs";
const sites = {A: "/work/main/build/web/site", B: "/work/wt/perf/build/web/site"};
const runs = Number(process.env.RUNS ?? 15);
function watch() {
    new MutationObserver((c, o) => {
        const t = document.getElementById("transcript");
        if (t && t.textContent.includes("Napiste Q znacku")) {
            o.disconnect();
            const written = performance.now();
            requestAnimationFrame(() => { const ch = new MessageChannel(); ch.port1.onmessage = () => window.seen({written, shown: performance.now()}); ch.port2.postMessage(null); });
        }
    }).observe(document, {childList: true, subtree: true, characterData: true});
}
const browser = await launch();
const servers = {};
for (const [k, s] of Object.entries(sites)) {
    const f = mkdtempSync(join(tmpdir(), "ab-")); cpSync(s, f, {recursive: true});
    writeFileSync(join(f, "b.js"), `document.addEventListener("DOMContentLoaded", () => { const a = document.createElement("div"); a.className = "addition"; const t = document.createElement("span"); t.className = "turn begins"; t.dataset.session = 1; t.textContent = "Napiste Q znacku patriacu nasledujucemu vyrazu:\\nKto ma vola?\\tVola vas ...\\n"; a.append(t); document.getElementById("transcript").append(a); });\n`);
    execFileSync("python3", ["/work/wt/perf/web/build_site.py", "bound", f, join(f, "b.js"), join(f, "bound.html")]);
    servers[k] = await serve({folder: f});
}
async function once(url) {
    const ctx = await browser.newContext(); const page = await ctx.newPage();
    let done; const p = new Promise((r) => { done = r; });
    await page.exposeFunction("seen", done); await page.addInitScript(watch);
    await page.goto(url); const r = await p; await ctx.close(); return r.shown;
}
const t = {A: [], B: [], bound: []};
for (let i = -1; i < runs; i++) {
    const a = await once(servers.A.url), b = await once(servers.B.url), c = await once(servers.A.url + "bound.html");
    if (i >= 0) { t.A.push(a); t.B.push(b); t.bound.push(c); }
}
const med = (v) => { const s = [...v].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
console.log(`A ${med(t.A).toFixed(1)}  B ${med(t.B).toFixed(1)}  bound ${med(t.bound).toFixed(1)}  ratios A ${(med(t.A)/med(t.bound)).toFixed(2)} B ${(med(t.B)/med(t.bound)).toFixed(2)}  load ${(await import("node:os")).loadavg()[0].toFixed(1)}`);
await browser.close(); for (const s of Object.values(servers)) await s.close();
