// Put before the page's own scripts by the screen-reader check (the site builder's amend):
// fixes the clock the drill is seeded with, so that its draws are known, and reports what the
// page shows to the test server at each change, in the background, so that it changes nothing a
// screen reader is told.
(() => {
    const clock = Number(document.currentScript.dataset.clock);
    Date.now = () => clock;
    // Reports cross on the way; the server keeps the latest, by the load and this count.
    let count = 0;

    function report() {
        const log = document.getElementById("transcript");
        const additions = [...log.querySelectorAll(":scope > .addition")].map((addition) =>
            [...addition.querySelectorAll(".turn")].map((turn) => ({
                session: Number(turn.dataset.session),
                text: turn.textContent,
                czech: [...turn.querySelectorAll("[lang=cs]")].map((part) => part.textContent),
            })));
        count += 1;
        const body = JSON.stringify({
            load: performance.timeOrigin,
            count,
            additions,
            status: document.getElementById("status").textContent,
            field: document.getElementById("answer").value,
        });
        fetch("/report" + location.pathname, {method: "POST", body}).catch(() => {});
    }

    addEventListener("DOMContentLoaded", () => {
        const changes = new MutationObserver(report);
        const watched = {childList: true, subtree: true, characterData: true};
        changes.observe(document.getElementById("transcript"), watched);
        changes.observe(document.getElementById("status"), watched);
        document.getElementById("answer").addEventListener("input", report);
    });
})();
