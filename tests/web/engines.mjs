// A thin layer over the three engines learners use, so that one suite drives them all: Chromium
// through playwright-core, Firefox through puppeteer-core over WebDriver BiDi, and WebKit
// through selenium-webdriver and WebKitGTK's own WebDriver server; and a real Chromium older
// than the browsers the page supports (92, from a package made for serverless functions, with
// the libraries it needs), through playwright-core too. Each opens pages that offer the same few
// calls; every wait has a time limit and says what it waited for.
import {execFileSync, spawn} from "node:child_process";
import {existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync} from "node:fs";
import {createRequire} from "node:module";
import {tmpdir} from "node:os";
import {dirname, join} from "node:path";
import {brotliDecompressSync} from "node:zlib";

import {free_port, launch} from "./support.mjs";

export const engine_names = ["chromium", "firefox", "webkit", "chromium-92"];

const wait_limit_ms = 20000;

// Polls `check` in the page until it returns something truthy; fails, naming `what`, after the
// time limit.
async function wait_for(evaluate, check, arg, what, limit_ms = wait_limit_ms) {
    const until = Date.now() + limit_ms;
    for (;;) {
        const found = await evaluate(check, arg);
        if (found) {
            return found;
        }
        if (Date.now() > until) {
            throw new Error(`waited ${limit_ms / 1000} s for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Settles within the time limit or fails, naming `what`.
export function within(promise, what, limit_ms = wait_limit_ms) {
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(`waited ${limit_ms / 1000} s for ${what}`)), limit_ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The calls a page offers, given how its engine evaluates a function with one argument.
function page_of(calls) {
    return {
        ...calls,
        wait_for: (check, arg, what, limit_ms) => wait_for(calls.evaluate, check, arg, what, limit_ms),
    };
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

// A page opened at the address in a fresh context of playwright-core or puppeteer-core, whose
// pages offer these calls alike.
async function opened(context, address, click = (page, selector) => page.click(selector)) {
    const page = await context.newPage();
    await within(page.goto(address), `loading ${address}`);
    return page_of({
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        type: (text) => page.keyboard.type(text),
        press: (key) => page.keyboard.press(key),
        click: (selector) => click(page, selector),
        reload: () => within(page.reload(), "a reload"),
        go: (address) => within(page.goto(address), `loading ${address}`),
        close: () => context.close(),
    });
}

// Chromium trusts a certificate by the hash of its public key.
const trusting = (tls) => (tls ? [`--ignore-certificate-errors-spki-list=${tls.spki}`] : []);

async function chromium_engine({tls} = {}) {
    const browser = await launch(trusting(tls));
    return {
        name: "chromium",
        async open(address) {
            return opened(await browser.newContext(), address);
        },
        close: () => browser.close(),
    };
}

// The old Chromium's package keeps the browser and its libraries compressed; they are unpacked
// once into build/chromium-92 (QDRILL_OLD_CHROMIUM_DIR), and a half-unpacked folder never stays.
function old_chromium() {
    const folder = process.env.QDRILL_OLD_CHROMIUM_DIR ??
        new URL("../../build/chromium-92", import.meta.url).pathname;
    const executable = join(folder, "chromium");
    if (!existsSync(executable)) {
        const packed = join(dirname(createRequire(import.meta.url).resolve("@sparticuz/chromium")), "..", "bin");
        const partial = `${folder}.partial`;
        rmSync(partial, {recursive: true, force: true});
        mkdirSync(partial, {recursive: true});
        for (const name of ["aws", "swiftshader"]) {
            mkdirSync(join(partial, name));
            writeFileSync(join(partial, `${name}.tar`), brotliDecompressSync(readFileSync(join(packed, `${name}.tar.br`))));
            execFileSync("tar", ["-xf", join(partial, `${name}.tar`), "-C", join(partial, name)]);
            rmSync(join(partial, `${name}.tar`));
        }
        writeFileSync(join(partial, "chromium"), brotliDecompressSync(readFileSync(join(packed, "chromium.br"))),
                      {mode: 0o755});
        rmSync(folder, {recursive: true, force: true});
        renameSync(partial, folder);
    }
    return {executable, libraries: [join(folder, "aws/lib"), join(folder, "swiftshader")].join(":")};
}

async function old_chromium_engine({tls} = {}) {
    const {executable, libraries} = old_chromium();
    const browser = await launch(["--no-zygote", ...trusting(tls)],
                                 {executable, env: {...process.env, LD_LIBRARY_PATH: libraries}});
    return {
        name: "chromium-92",
        async open(address) {
            return opened(await browser.newContext(), address, mouse_click);
        },
        close: () => browser.close(),
    };
}

// Firefox trusts a certificate authority that its profile's certificate store holds.
async function firefox_engine({tls} = {}) {
    const {default: puppeteer} = await import("puppeteer-core");
    const home = mkdtempSync(join(tmpdir(), "qdrill-firefox-"));
    let profile;
    if (tls) {
        profile = join(home, "profile");
        mkdirSync(profile);
        execFileSync("certutil", ["-N", "-d", `sql:${profile}`, "--empty-password"]);
        execFileSync("certutil", ["-A", "-d", `sql:${profile}`, "-n", "qcode-drill test CA", "-t", "C,,",
                                  "-i", tls.ca]);
    }
    const browser = await puppeteer.launch({
        browser: "firefox",
        executablePath: process.env.QDRILL_FIREFOX ?? "/usr/bin/firefox-esr",
        headless: true,
        env: {...process.env, HOME: home},
        ...(profile ? {userDataDir: profile} : {}),
    });
    return {
        name: "firefox",
        async open(address) {
            return opened(await browser.createBrowserContext(), address);
        },
        async close() {
            await browser.close();
            rmSync(home, {recursive: true, force: true});
        },
    };
}

// WebKitGTK's MiniBrowser has no headless mode: it needs a display (xvfb-run). It trusts the
// certificate that its WebDriver session names for a host.
async function webkit_engine({tls} = {}) {
    const {Builder, By, Key} = await import("selenium-webdriver");
    const port = await free_port();
    // Its output is not inherited: a driver left running would hold the test runner's pipe open.
    const driver_server = spawn(process.env.QDRILL_WEBKIT_DRIVER ?? "WebKitWebDriver", [`--port=${port}`],
                                {stdio: "ignore"});
    const server_url = `http://127.0.0.1:${port}`;
    await within((async () => {
        for (;;) {
            try {
                if ((await fetch(`${server_url}/status`)).ok) {
                    return;
                }
            } catch {
                // not listening yet
            }
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
    })(), "WebKitWebDriver to start");
    const keys = {Enter: Key.ENTER, Tab: Key.TAB};
    const capabilities = {
        "browserName": "MiniBrowser",
        "webkitgtk:browserOptions": {
            binary: process.env.QDRILL_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
            args: ["--automation"],
            ...(tls ? {certificates: [{host: "127.0.0.1", certificateFile: tls.certificate}]} : {}),
        },
    };
    return {
        name: "webkit",
        async open(address) {
            // A browser's start is slow on a busy machine; the limit is that of the engines' starts.
            const driver = await within(new Builder().usingServer(server_url).withCapabilities(capabilities).build(),
                                        "a MiniBrowser session", 60000);
            await within(driver.get(address), `loading ${address}`);
            // A function's source, run with its argument; a promise it returns is awaited.
            const evaluate = (fn, arg) => driver.executeScript(`return (${fn}).call(null, arguments[0]);`, arg);
            return page_of({
                evaluate,
                type: (text) => driver.actions().sendKeys(text).perform(),
                press: (key) => driver.actions().sendKeys(keys[key]).perform(),
                click: async (selector) => (await driver.findElement(By.css(selector))).click(),
                reload: () => within(driver.navigate().refresh(), "a reload"),
                go: (address) => within(driver.get(address), `loading ${address}`),
                close: () => driver.quit(),
            });
        },
        async close() {
            driver_server.kill();
        },
    };
}

// Starts the named engine, one of engine_names; with `tls` (hosts.mjs), trusting its certificates.
export function start_engine(name, {tls} = {}) {
    return {"chromium": chromium_engine, "firefox": firefox_engine, "webkit": webkit_engine,
            "chromium-92": old_chromium_engine}[name]({tls});
}
