// The programs the tests start themselves (Xvfb, WebKitWebDriver with its browser, nginx, Apache):
// each in a process group of its own, which the test that started it ends whole. Whatever ends
// this process first (a crash, a signal, the test runner giving up on the file), the groups
// still running end with it; the browsers that playwright-core and puppeteer-core start, those
// libraries end so themselves.
import {spawn} from "node:child_process";
import {constants} from "node:os";

const running = new Set();

// Ends the process group of `pid` at once, whatever runs in it.
export function end_group(pid) {
    running.delete(pid);
    try {
        process.kill(-pid, "SIGKILL");
    } catch {
        // ended already
    }
}

// Starts `command` as child_process.spawn does, in a process group of its own, ended at this
// process's exit unless end_group() ended it before.
export function start(command, args, options = {}) {
    const child = spawn(command, args, {...options, detached: true});
    if (child.pid !== undefined) {
        running.add(child.pid);
    }
    return child;
}

process.on("exit", () => {
    for (const pid of [...running]) {
        end_group(pid);
    }
});
// A signal would end this process without its exit: it exits, as the signal would have it.
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
    process.once(signal, () => process.exit(128 + constants.signals[signal]));
}
