import {launch, open, serve, site} from "./support.mjs";
const b = await launch(); const s = await serve(site);
const url = process.argv[2] ?? s.url;
await (await open(b, url)).context.close();
for (let i = 0; i < 3; i++) {
  const {context, page} = await open(b, "about:blank");
  await page.addInitScript(() => {
    new MutationObserver((changes, observer) => {
        const t = document.getElementById("transcript");
        if (t && t.textContent.includes("Napiste Q znacku")) { window.fq = performance.now(); observer.disconnect(); }
    }).observe(document, {childList: true, subtree: true, characterData: true});
  });
  await page.goto(url);
  await page.waitForFunction(() => window.fq !== undefined);
  console.log(await page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    const r = performance.getEntriesByType("resource").map(e => `${e.name.split("/").pop()} ${e.startTime.toFixed(0)}-${e.responseEnd.toFixed(0)}`);
    const m = performance.getEntriesByType("mark").map(e => `${e.name}@${e.startTime.toFixed(0)}`);
    return `nav resp ${nav.responseEnd.toFixed(0)} dcl ${nav.domContentLoadedEventStart.toFixed(0)} | ${r.join(", ")} | ${m.join(" ")} | fq ${window.fq.toFixed(0)}`;
  }));
  await context.close();
}
await b.close(); await s.close();
