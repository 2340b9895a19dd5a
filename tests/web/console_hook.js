// Put by the tests at the top of the page, before its own scripts: keeps in window.console_lines
// what the page writes to the console and every error it throws or leaves unhandled, for the
// engines whose drivers cannot report them.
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
