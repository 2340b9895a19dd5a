// Put by the tests at the top of the page, before its own scripts: keeps in window.console_lines
// what the page writes to the console, every error it throws or leaves unhandled, every refusal
// of a Content-Security-Policy and every file that failed to load, for the engines whose drivers
// cannot report them.
window.console_lines = [];
for (const level of ["log", "info", "warn", "error", "debug"]) {
    const original = console[level];
    console[level] = (...args) => {
        window.console_lines.push(`${level}: ${args.join(" ")}`);
        original.apply(console, args);
    };
}
window.addEventListener("error", (event) => window.console_lines.push(`error: ${event.message}`));
window.addEventListener("unhandledrejection", (event) => window.console_lines.push(`unhandled: ${event.reason}`));
document.addEventListener("securitypolicyviolation",
                          (event) => window.console_lines.push(`policy: ${event.violatedDirective} ${event.blockedURI}`));
// A file that fails to load fires its error at its element, which reaches the window only on the
// way down.
window.addEventListener("error", (event) => {
    if (event.target !== window) {
        window.console_lines.push(`failed to load: ${event.target.src || event.target.href}`);
    }
}, true);
