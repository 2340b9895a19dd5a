// A thin layer over the browsers learners use, so that one suite drives them all: Chromium
// through playwright-core, Firefox through puppeteer-core over WebDriver BiDi, WebKit through
// selenium-webdriver and WebKitGTK's own WebDriver server, and a real Chromium older than the
// browsers the page supports (92, unpacked by scripts/web/old_chromium.sh) through playwright-core;
// WebKit on an Xvfb display of its own. Each engine opens pages that offer the same calls:
// evaluate, type, press, click, reload, go, url, wait_for, close; every wait has a time limit and
// says what it waited for. A Chromium page also offers what only Chromium's driver does
// (chromium_calls: routes, init scripts, requests, the viewport, taps and more), and
// `console_lines()`, the browser's console as Chromium reports it.
import {closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {chromium} from "playwright-core";

import {end_group, start} from "./processes.mjs";
import {free_port} from "./server.mjs";

export const engine_names = ["chromium", "firefox", "webkit", "chromium-92"];

const root = new URL("../../", import.meta.url).pathname;
const wait_limit_ms = 20000;
// A browser's start is slow on a busy machine.
const start_limit_ms = 60000;

// Where the browsers' drivers write their logs, kept for a start that fails.
export const log_folder = process.env.QDRILL_LOG_DIR ?? join(root, "build/web-logs");

// Settles within the time limit or fails, naming `what`.
export function within(promise, what, limit_ms = wait_limit_ms) {
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(`waited ${limit_ms / 1000} s for ${what}`)), limit_ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The calls every page offers, given its engine's own; `wait_for(check, arg, what, limit_ms)`
// polls `check` in the page until it returns something truthy, and returns that.
function page_of(calls) {
    return {
        ...calls,
        url: () => calls.evaluate(() => location.href),
        // A check that fails, as one does while the page navigates, is made again.
        async wait_for(check, arg, what, limit_ms = wait_limit_ms) {
            const until = Date.now() + limit_ms;
            let failure = null;
            for (;;) {
                const found = await calls.evaluate(check, arg).catch((error) => {
                    failure = error;
                    return false;
                });
                if (found) {
                    return found;
                }
                if (Date.now() > until) {
                    throw new Error(`waited ${limit_ms / 1000} s for ${what}` +
                                    (failure ? `; the last check failed: ${failure.message}` : ""));
                }
                await pause(50);
            }
        },
    };
}

// ---- Chromium, new and old, through playwright-core

// The browser: QDRILL_CHROMIUM, else the one scripts/web/chromium.sh unpacks, else Debian's package.
const chromium_path = process.env.QDRILL_CHROMIUM ??
    [join(root, "build/chromium/usr/lib/chromium/chromium-headless-shell"), "/usr/bin/chromium"]
        .find((path) => existsSync(path));

// Starts Chromium; `args`, further switches (a certificate to trust, say); `executable` and
// `env`, another Chromium and what it needs to run.
export function launch(args = [], {executable = chromium_path, env} = {}) {
    if (executable === undefined) {
        throw new Error("no Chromium: run scripts/web/chromium.sh as root, or set QDRILL_CHROMIUM");
    }
    return chromium.launch({
        executablePath: executable,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync", ...args],
        ...(env ? {env} : {}),
        timeout: start_limit_ms,
    });
}

// A click of the mouse in the middle of the element, for a browser older than playwright-core's
// own click, whose script it cannot run.
async function mouse_click(page, selector) {
    const {x, y} = await page.evaluate((found) => {
        const box = document.querySelector(found).getBoundingClientRect();
        return {x: box.x + box.width / 2, y: box.y + box.height / 2};
    }, selector);
    await page.mouse.click(x, y);
}

// A page of playwright-core or puppeteer-core, whose pages offer these calls alike; `press`
// takes a key, or keys joined by + to be held together ("Shift+Tab").
function common_page(page, close, {click = (selector) => page.click(selector), press} = {}) {
    return page_of({
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        type: (text) => page.keyboard.type(text),
        press: press ?? ((key) => page.keyboard.press(key)),
        click,
        reload: () => within(page.reload(), "a reload"),
        go: (address) => within(page.goto(address), `loading ${address}`),
        close,
    });
}

// What only Chromium's driver does, on a playwright-core page: scripts run before the page's own
// (`init_script(fn, arg)`) or added to it (`add_script(path)`); requests answered by the test
// (`route(glob, respond)`: `respond()` resolves to a response, {status, body}, or to null for
// the server's) and recorded (`requests()`, a list that fills with each request's file name
// and kind); a navigation that waits for no more than the response (`go_committed`); the
// viewport's size; taps on an element or at a point, a key held and let go, text put in as a
// paste does; a click that opens a tab, which it returns as a page; the elements of a role, by
// their accessible names, as a screen reader reads them; a screenshot.
function chromium_calls(page) {
    return {
        init_script: (fn, arg) => page.addInitScript(fn, arg),
        add_script: (path) => page.addScriptTag({path}),
        route: (glob, respond) => page.route(glob, async (route) => {
            const response = await respond();
            return response ? route.fulfill(response) : route.continue();
        }),
        requests() {
            const seen = [];
            page.on("request", (request) => seen.push({file: new URL(request.url()).pathname.split("/").pop(),
                                                       kind: request.resourceType()}));
            return seen;
        },
        go_committed: (address) => within(page.goto(address, {waitUntil: "commit"}), `going to ${address}`),
        set_viewport: (width, height) => page.setViewportSize({width, height}),
        tap: (selector) => page.tap(selector),
        tap_at: (x, y) => page.touchscreen.tap(x, y),
        key_down: (key) => page.keyboard.down(key),
        key_up: (key) => page.keyboard.up(key),
        insert_text: (text) => page.keyboard.insertText(text),
        async click_for_tab(selector, options) {
            const [tab] = await Promise.all([page.context().waitForEvent("page"), page.click(selector, options)]);
            return chromium_tab(tab);
        },
        role_count: (role, name, exact = true) => page.getByRole(role, {name, exact}).count(),
        role_texts: (role) => page.getByRole(role).allTextContents(),
        screenshot: (path) => page.screenshot({path}),
    };
}

// Chromium's pages: `context_options` are playwright-core's (a phone's viewport and touch, no
// scripts); the browser's console and errors, the service worker's too, are kept for
// `console_lines()`.
async function chromium_page(browser, address, context_options, click) {
    const context = await browser.newContext(context_options);
    const page = await context.newPage();
    const console_lines = [];
    page.on("console", (message) => console_lines.push(`${message.type()}: ${message.text()}`));
    page.on("pageerror", (error) => console_lines.push(`pageerror: ${error.message}`));
    context.on("weberror", (error) => console_lines.push(`weberror: ${error.error().message}`));
    context.on("serviceworker", (worker) => worker.on("console", (message) =>
        console_lines.push(`service worker ${message.type()}: ${message.text()}`)));
    const opened = {
        ...common_page(page, () => context.close(), {click: click && ((selector) => click(page, selector))}),
        ...chromium_calls(page),
        console_lines: () => [...console_lines],
    };
    return going(opened, address);
}

// The page gone to the address; closed if it could not go there.
async function going(opened, address) {
    try {
        await opened.go(address);
    } catch (error) {
        await opened.close();
        throw error;
    }
    return opened;
}

// A page of playwright-core that the driver did not open (a tab that Chromium opened by itself, a
// page of the benchmark), with the calls of a page.
export function chromium_tab(page) {
    return {...common_page(page, () => page.close()), ...chromium_calls(page)};
}

// Chromium trusts a certificate by the hash of its public key.
const trusting = (tls) => (tls ? [`--ignore-certificate-errors-spki-list=${tls.spki}`] : []);

async function chromium_engine({tls}) {
    const browser = await launch(trusting(tls));
    return {
        open: (address, context_options = {}) => chromium_page(browser, address, context_options),
        close: () => browser.close(),
    };
}

async function old_chromium_engine({tls}) {
    const folder = process.env.QDRILL_OLD_CHROMIUM_DIR ?? join(root, "build/chromium-92");
    const executable = join(folder, "chromium");
    if (!existsSync(executable)) {
        throw new Error(`no ${executable}: run scripts/web/old_chromium.sh after npm ci`);
    }
    const libraries = [join(folder, "aws/lib"), join(folder, "swiftshader")].join(":");
    const browser = await launch(["--no-zygote", ...trusting(tls)],
                                 {executable, env: {...process.env, LD_LIBRARY_PATH: libraries}});
    return {
        open: (address) => chromium_page(browser, address, {}, mouse_click),
        close: () => browser.close(),
    };
}

// ---- Firefox, through puppeteer-core

// Keys held together, pressed by a driver that presses one key at a time.
async function chord(keyboard, keys) {
    const [key, ...held] = keys.split("+").reverse();
    for (const name of held) {
        await keyboard.down(name);
    }
    await keyboard.press(key);
    for (const name of held.reverse()) {
        await keyboard.up(name);
    }
}

// Firefox trusts the certificate authority that the profile of `tls` holds (hosts.mjs).
async function firefox_engine({tls}) {
    const {default: puppeteer} = await import("puppeteer-core");
    const home = mkdtempSync(join(tmpdir(), "qdrill-firefox-"));
    const browser = await puppeteer.launch({
        browser: "firefox",
        executablePath: process.env.QDRILL_FIREFOX ?? "/usr/bin/firefox-esr",
        headless: true,
        env: {...process.env, HOME: home},
        timeout: start_limit_ms,
        ...(tls ? {userDataDir: tls.firefox_profile} : {}),
    });
    return {
        async open(address) {
            const context = await browser.createBrowserContext();
            const page = await context.newPage();
            return going(common_page(page, () => context.close(), {press: (keys) => chord(page.keyboard, keys)}),
                         address);
        },
        async close() {
            await browser.close();
            rmSync(home, {recursive: true, force: true});
        },
    };
}

// ---- WebKit, through selenium-webdriver and WebKitWebDriver

// What WebKitGTK writes when the port that its WebDriver server chose for the browser's
// inspector, and freed for the browser to take, was taken in between by another program: the
// driver then waits for the browser forever.
const inspector_port_taken = /Failed to start remote inspector server on [^:]+:\d+: .*Address already in use/;
// What WebKitWebDriver writes when the port chosen for it was taken before it listened.
const driver_port_taken = /Unable to listen for HTTP server/;

// A start that failed as a port chosen for it was taken by another program in between.
class PortTaken extends Error {}

let webkit_starts = 0;

// The programs that the processes of the process group `group` run.
function group_programs(group) {
    const programs = [];
    for (const pid of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
        try {
            // pid (comm) state ppid pgrp ...
            const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
            const [state, , pgrp] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
            if (Number(pgrp) === group && state !== "Z") {
                programs.push(stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")));
            }
        } catch {
            // ended meanwhile
        }
    }
    return programs;
}

// A display for WebKitGTK's MiniBrowser, which has no headless mode: an Xvfb of the engine's own,
// on the first free display number, its log kept. It never resets: an X server resets when its
// last client leaves, as each page's browser does, and refuses the next browser that comes
// meanwhile ("cannot open display"); under xvfb-run's defaults 14 of 300 back-to-back openings
// failed so.
async function display() {
    mkdirSync(log_folder, {recursive: true});
    const log = join(log_folder, `xvfb-${process.pid}.log`);
    const log_file = openSync(log, "w");
    const server = start("Xvfb", ["-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                         {stdio: ["ignore", log_file, log_file, "pipe"]});
    closeSync(log_file);
    let said = "";
    server.stdio[3].on("data", (data) => {
        said += data;
    });
    const exited = new Promise((resolve) => server.once("exit", resolve));
    try {
        const number = await within((async () => {
            while (!said.endsWith("\n")) {
                if (server.exitCode !== null) {
                    throw new Error(`Xvfb ended with ${server.exitCode}`);
                }
                await pause(50);
            }
            return said.trim();
        })(), "Xvfb to start");
        return {
            name: `:${number}`,
            async close() {
                server.kill();
                await within(exited, "Xvfb to end", 5000).catch(() => {});
                end_group(server.pid);
            },
        };
    } catch (error) {
        end_group(server.pid);
        throw new Error(`${error.message}; Xvfb's log, ${log}:\n${readFileSync(log, "utf8")}`);
    }
}

// One WebKitWebDriver and its MiniBrowser, on the engine's display, for one page: a process
// group of their own, ended whole when the page closes or its start fails, and a log. D-Bus is
// out of reach: GTK would start a session bus for the display where dbus-launch is installed,
// and the accessibility bus in it, which a browser under test needs neither of and which stay
// after it.
async function webkit_session(capabilities, display_name) {
    const {Builder} = await import("selenium-webdriver");
    mkdirSync(log_folder, {recursive: true});
    const log = join(log_folder, `webkit-${process.pid}-${++webkit_starts}.log`);
    const port = await free_port();
    const log_file = openSync(log, "w");
    const server = start(process.env.QDRILL_WEBKIT_DRIVER ?? "WebKitWebDriver", [`--port=${port}`], {
        stdio: ["ignore", log_file, log_file],
        env: {...without(process.env, "XAUTHORITY"), DISPLAY: display_name,
              DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent", NO_AT_BRIDGE: "1"},
    });
    closeSync(log_file);
    const exited = new Promise((resolve) => server.once("exit", resolve));
    // Every process of the group gone, the driver's children too.
    const end = async () => {
        end_group(server.pid);
        await within(exited, "WebKitWebDriver to end", 5000).catch(() => {});
        await within((async () => {
            while (group_programs(server.pid).length > 0) {
                await pause(50);
            }
        })(), "WebKitWebDriver's processes to end", 5000).catch(() => {});
    };
    const failed = (error) => new Error(`${error.message}; WebKitWebDriver's and MiniBrowser's log, ${log}:\n` +
                                        readFileSync(log, "utf8"));
    const url = `http://127.0.0.1:${port}`;
    try {
        await within((async () => {
            while (server.exitCode === null) {
                if (await fetch(`${url}/status`).then((response) => response.ok, () => false)) {
                    return;
                }
                await pause(100);
            }
            const ended = `WebKitWebDriver ended with ${server.exitCode}`;
            throw driver_port_taken.test(readFileSync(log, "utf8")) ? new PortTaken(ended) : new Error(ended);
        })(), "WebKitWebDriver to start");
        // The driver waits forever for a browser that cannot listen, or that has ended.
        let starting = true;
        const stuck = (async () => {
            let browser_seen = false;
            while (starting) {
                await pause(200);
                if (inspector_port_taken.test(readFileSync(log, "utf8"))) {
                    return "taken";
                }
                const browser_running = group_programs(server.pid).includes("MiniBrowser");
                if (browser_seen && !browser_running) {
                    return "ended";
                }
                browser_seen ||= browser_running;
            }
            return null;
        })();
        const session = new Builder().usingServer(url).withCapabilities(capabilities).build();
        const started = await within(Promise.race([session, stuck]), "a MiniBrowser session", start_limit_ms)
            .finally(() => {
                starting = false;
            });
        if (started === "taken") {
            throw new PortTaken("the port WebKitWebDriver chose for MiniBrowser's inspector was taken");
        }
        if (started === "ended") {
            throw new Error("MiniBrowser ended before its session started");
        }
        return {driver: started, end, log};
    } catch (error) {
        await end();
        const reported = failed(error);
        reported.port_taken = error instanceof PortTaken;
        throw reported;
    }
}

// The environment without the variable named.
function without(environment, name) {
    const {[name]: _left_out, ...rest} = environment;
    return rest;
}

// WebKitGTK's MiniBrowser trusts the certificate that its WebDriver session names for a host.
async function webkit_engine({tls}) {
    const {By, Key} = await import("selenium-webdriver");
    const keys = {Enter: Key.ENTER, Tab: Key.TAB, Shift: Key.SHIFT, Control: Key.CONTROL, Home: Key.HOME,
                  End: Key.END, ArrowDown: Key.ARROW_DOWN, ArrowUp: Key.ARROW_UP, ArrowLeft: Key.ARROW_LEFT,
                  ArrowRight: Key.ARROW_RIGHT};
    const capabilities = {
        "browserName": "MiniBrowser",
        "webkitgtk:browserOptions": {
            binary: process.env.QDRILL_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
            args: ["--automation"],
            ...(tls ? {certificates: [{host: "127.0.0.1", certificateFile: tls.certificate}]} : {}),
        },
    };
    // A start whose port was taken by another program, after it was chosen and before the
    // driver or the browser could listen there, is tried once more: WebKitWebDriver chooses the
    // inspector's port so, and takes only a number for its own. Said on the test's output.
    const screen = await display();
    async function session() {
        try {
            return await webkit_session(capabilities, screen.name);
        } catch (error) {
            if (!error.port_taken) {
                throw error;
            }
            console.log(`# WebKit: starting again: ${error.message.split("\n")[0]}`);
            return webkit_session(capabilities, screen.name);
        }
    }
    return {
        async open(address) {
            const {driver, end} = await session();
            // A function's source, run with its argument; a promise it returns is awaited.
            const evaluate = (fn, arg) => driver.executeScript(`return (${fn}).call(null, arguments[0]);`, arg);
            const opened = page_of({
                evaluate,
                type: (text) => driver.actions().sendKeys(text).perform(),
                press: async (chord_keys) => {
                    const [key, ...held] = chord_keys.split("+").reverse();
                    let actions = driver.actions();
                    for (const name of held) {
                        actions = actions.keyDown(keys[name]);
                    }
                    actions = actions.sendKeys(keys[key] ?? key);
                    for (const name of held.reverse()) {
                        actions = actions.keyUp(keys[name]);
                    }
                    await actions.perform();
                },
                click: async (selector) => (await driver.findElement(By.css(selector))).click(),
                reload: () => within(driver.navigate().refresh(), "a reload"),
                go: (target) => within(driver.get(target), `loading ${target}`),
                async close() {
                    await within(driver.quit(), "WebKit's session to end").catch(() => {});
                    await end();
                },
            });
            return going(opened, address);
        },
        close: () => screen.close(),
    };
}

const starters = {"chromium": chromium_engine, "firefox": firefox_engine, "webkit": webkit_engine,
                  "chromium-92": old_chromium_engine};

// Starts the named engine, one of engine_names; with `tls` (hosts.mjs), trusting its certificates.
// An engine opens a page at an address (`open(address)`; Chromium's takes playwright-core's
// context options too) and closes.
export function start_engine(name, {tls} = {}) {
    return within(starters[name]({tls}), `${name} to start`, start_limit_ms);
}
