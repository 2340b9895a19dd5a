// The page's first script: starts loading the drill's code as soon as the page begins to be read,
// before the page's own script, which takes a while to compile. Over HTTP, drill.wasm is requested
// with the Subresource Integrity of this release, and compiled as it arrives where its type allows.
// The page's script (drill_streams.js) takes up the result, and sees to a failure. And where a
// server's policy lets this script run and not the page's own, this one says so.
import {policy_stops} from "./texts.js";

/* global DRILL_WASM_INTEGRITY */ // written in by the build
window.drill_loader = {
    // Fetches and compiles drill.wasm, through the HTTP cache as `cache` says; resolves to the
    // module, or to the response that was no success.
    load(cache) {
        return fetch("drill.wasm", {integrity: DRILL_WASM_INTEGRITY, cache}).then((response) => {
            if (!response.ok) {
                return response;
            }
            // Compiling as it downloads needs the right type; some static hosts do not send it.
            if (response.headers.get("Content-Type") === "application/wasm") {
                return WebAssembly.compileStreaming(response);
            }
            return response.arrayBuffer().then((code) => WebAssembly.compile(code));
        });
    },
};
if (location.protocol.startsWith("http")) {
    window.drill_loader.early = window.drill_loader.load("default");
    // A failure is seen to where the page takes the result up.
    window.drill_loader.early.catch(() => {});
}

// A server's policy that blocks the page's own script, and lets this one run, is named here: the
// page's script cannot say it. Judged once the page has loaded, when the page's script, had it
// run, would have removed the word that no script ran.
document.addEventListener("securitypolicyviolation", (event) => {
    if (!event.effectiveDirective.startsWith("script-src")) {
        return;
    }
    const judge = () => {
        const not_started = document.getElementById("not-started");
        if (not_started) {
            not_started.remove();
            const problem = document.getElementById("problem");
            problem.textContent = policy_stops;
            problem.hidden = false;
        }
    };
    if (document.readyState === "complete") {
        judge();
    } else {
        addEventListener("load", judge, {once: true});
    }
});
