// Keeps the site in the browser for offline use, and tells the learner when a newer version of
// the page is ready. The page never reloads by itself: a drill may be under way.
let registered = false;

// Registers the service worker once the next frame is drawn, over HTTP only; without it the
// page still works, it only does not open offline. Called at every turn; registers once.
export function keep() {
    const over_http = location.protocol.startsWith("http");
    if (registered || !over_http || !("serviceWorker" in navigator)) {
        return;
    }
    registered = true;
    // A page that a service worker already served is an old version once another takes over.
    const updating = navigator.serviceWorker.controller !== null;
    navigator.serviceWorker.addEventListener("controllerchange", () => {
        if (updating) {
            document.getElementById("update").hidden = false;
        }
    });
    document.getElementById("update-load").addEventListener("click", () => location.reload());
    // After the frame that shows the question now written, which it must not delay.
    requestAnimationFrame(() => setTimeout(() => {
        navigator.serviceWorker.register("sw.js").catch(() => {});
    }, 0));
}
