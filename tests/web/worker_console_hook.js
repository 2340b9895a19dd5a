// Put by the tests at the top of the service worker: keeps what it writes to the console and
// every error it throws or leaves unhandled, and gives them to a page that posts it a
// MessagePort, for the engines whose drivers cannot report a worker's console.
self.console_lines = [];
for (const level of ["log", "info", "warn", "error", "debug"]) {
    const original = console[level];
    console[level] = (...args) => {
        self.console_lines.push(`service worker ${level}: ${args.join(" ")}`);
        original.apply(console, args);
    };
}
self.addEventListener("error", (event) => self.console_lines.push(`service worker error: ${event.message}`));
self.addEventListener("unhandledrejection",
                      (event) => self.console_lines.push(`service worker unhandled: ${event.reason}`));
self.addEventListener("securitypolicyviolation", (event) =>
    self.console_lines.push(`service worker policy: ${event.violatedDirective} ${event.blockedURI}`));
self.addEventListener("message", (event) => {
    if (event.data === "console_lines" && event.ports[0]) {
        event.ports[0].postMessage(self.console_lines);
    }
});
