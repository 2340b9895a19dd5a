// Keeps the site in the browser for offline use, and has the learner told when a newer version
// of the page is ready. The page never reloads by itself: a drill may be under way.
let registered = false;
let replaced = false;
let tell = () => {};

// A page that a service worker already served is an old version once another takes over. That
// may come before the drill has asked anything, on a slow device: it is heard from the start,
// and told from the drill's first question on.
if (location.protocol.startsWith("http") && navigator.serviceWorker?.controller) {
    navigator.serviceWorker.addEventListener("controllerchange", () => {
        replaced = true;
        tell_replaced();
    });
}

function tell_replaced() {
    if (replaced && registered) {
        tell();
    }
}

// Registers the service worker once the next frame is drawn, over HTTP only; without it the
// page still works, it only does not open offline. Called at every turn; registers once.
// `replaced_told()` has the learner told that a newer version is ready.
export function keep(replaced_told) {
    const over_http = location.protocol.startsWith("http");
    if (registered || !over_http || !("serviceWorker" in navigator)) {
        return;
    }
    registered = true;
    tell = replaced_told;
    tell_replaced();
    document.getElementById("update-load").addEventListener("click", () => location.reload());
    // After the frame that shows the question now written, which it must not delay.
    requestAnimationFrame(() => setTimeout(() => {
        navigator.serviceWorker.register("sw.js").catch(() => {});
    }, 0));
}
