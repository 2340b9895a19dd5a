// The drill's module and its standard streams: the learner's lines go in as standard input
// would, and what the drill writes comes out at each flush, decoded from Windows-1250.
import create_drill from "drill-module";

/* global drill_code */ // drill.wasm in base64, set by drill-code.js

// The drill's code is not the content this page expects: another release's, one being uploaded,
// or none yet (the page and its code are published as separate files, and an upload may delete
// the old ones first).
export class not_this_release extends Error {}

// The page's first script did not run, while this one does: only a policy of the server's tells
// a browser to run one of the page's scripts and not the other.
export class loader_refused extends Error {}

// The module's code started loading in the page's first script (loader.js), over HTTP. A page
// opened from disk may fetch nothing, so it loads drill-code.js, a script that carries the same
// code in base64.
const compiled = location.protocol === "file:" ? code_from_script() : code_fetched();
// A failure is reported where the module is made; it must not also go unhandled here.
compiled.catch(() => {});

async function code_fetched() {
    if (!window.drill_loader) {
        throw new loader_refused("the page's first script did not run");
    }
    const {early, load} = window.drill_loader;
    // A request the browser refused, or that failed, rather than code that did not compile.
    const refused = (error) => error instanceof TypeError;
    let loaded;
    try {
        // The browser may hold an older release's copy, which a host let it keep a while:
        // then the server's own is asked for.
        loaded = await early.catch((error) => (refused(error) ? load("reload") : Promise.reject(error)));
    } catch (error) {
        if (!refused(error)) {
            throw error;
        }
        // The browser refuses a response whose content is not the expected one as it refuses
        // a failed request; asked again without the check, the server tells which it was.
        const plain = await fetch("drill.wasm", {cache: "no-store"}).catch(() => null);
        if (plain === null) {
            throw error;
        }
        if (!plain.ok) {
            throw failed_request(plain);
        }
        throw new not_this_release("drill.wasm: not the code this page was published with");
    }
    if (loaded instanceof Response) {
        throw failed_request(loaded);
    }
    return loaded;
}

// A server without drill.wasm is in the middle of an upload that took the old one away first.
function failed_request(response) {
    const reason = `drill.wasm: HTTP ${response.status}`;
    return response.status === 404 ? new not_this_release(reason) : new Error(reason);
}

// Loads drill-code.js and compiles the code it carries.
async function code_from_script() {
    await new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = "drill-code.js";
        script.onload = resolve;
        script.onerror = () => reject(new Error(`${script.src} did not load`));
        document.head.append(script);
    });
    const code = Uint8Array.fromBase64?.(drill_code) ?? from_base64(drill_code);
    return WebAssembly.compile(code);
}

// For browsers without Uint8Array.fromBase64.
function from_base64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) {
        bytes[i] = binary.charCodeAt(i);
    }
    return bytes;
}

// The drill writes Windows-1250 bytes, one character each, so every chunk decodes alone. Made
// when first needed: a browser that lacks the encoding is told so by the page, not stopped here.
let decoder = null;
const decode = (bytes) => (decoder ??= new TextDecoder("windows-1250")).decode(bytes);
const encoder = new TextEncoder();
// Phone keyboards may type a no-break or other Unicode space; the drill separates answers by
// ASCII white space only, so these become blanks before it reads the line.
const unicode_spaces = /[\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]/g;

// What the page is told; set by listen().
let listeners = {
    output: (channel, text) => {}, // at each flush: channel 1 the output, 2 the diagnostics
    line_taken: (line) => {}, // the drill begins to read a line the learner sent
    waiting: () => {}, // the drill waits for a line, and none is left
    message: (text) => {}, // the runtime's own report of a fault
};

// Standard input: the lines sent and not yet wholly read by the running drill. A drill's
// unread lines end with it.
let lines = [];
let input_ended = false;
let wake_reader = null;

function wake() {
    const resolve = wake_reader;
    wake_reader = null;
    resolve?.();
}

// Called by the drill's read: at most `capacity` bytes, none at the end of input.
async function read_input(capacity) {
    if (lines.length === 0 && !input_ended) {
        listeners.waiting();
    }
    while (lines.length === 0 && !input_ended) {
        await new Promise((resolve) => {
            wake_reader = resolve;
        });
    }
    if (lines.length === 0) {
        return new Uint8Array(0);
    }
    const head = lines[0];
    if (!head.taken) {
        head.taken = true;
        listeners.line_taken(head.text);
    }
    if (head.bytes.length <= capacity) {
        lines.shift();
        return head.bytes;
    }
    const part = head.bytes.subarray(0, capacity);
    head.bytes = head.bytes.subarray(capacity);
    return part;
}

// A failed instantiation never settles the module's promise, so it fails this one instead.
let instantiation_failed;
const failed = new Promise((resolve, reject) => {
    instantiation_failed = reject;
});
failed.catch(() => {});

let czech_phrases = new Set();
let loaded = null;

// Makes the drill's module once its code is compiled; resolves when the drill can run, and
// rejects when it cannot load.
function load() {
    loaded ??= Promise.race([failed, compiled.then((code) => create_drill({
        readInput: read_input,
        writeOutput: (channel, bytes) => listeners.output(channel, decode(bytes)),
        czechPhrases: (bytes) => {
            czech_phrases = new Set(decode(bytes).split("\n").filter(Boolean));
        },
        print: (text) => listeners.message(text),
        printErr: (text) => listeners.message(text),
        // At once, not in a later task: the drill then writes its first question in the same
        // task as its code finishes compiling, and the next frame shows it. Chrome and Edge
        // before 114 refuse a module this large on the page's thread at once (a RangeError);
        // there, and only for that, it is instantiated in the background instead.
        instantiateWasm: (imports, receive) => {
            let instance;
            try {
                instance = new WebAssembly.Instance(code, imports);
            } catch (error) {
                if (error instanceof RangeError) {
                    WebAssembly.instantiate(code, imports).then(receive).catch(instantiation_failed);
                } else {
                    instantiation_failed(error);
                }
                return {};
            }
            try {
                receive(instance);
            } catch (error) {
                instantiation_failed(error);
            }
            return {};
        },
    })).then((drill) => {
        drill.ccall("tell_czech_phrases", null, [], []);
        return drill;
    })]);
    return loaded;
}

// Whether the Content-Security-Policy of the header `header` lets the page compile WebAssembly.
function policy_allows_wasm(header) {
    // Several policies may stand in one header, comma-separated; each must allow it.
    return header.split(",").every((policy) => {
        const directives = new Map(policy.split(";").map((directive) => directive.trim().split(/\s+/))
            .filter(([name]) => name).map(([name, ...sources]) => [name.toLowerCase(), sources]));
        const sources = directives.get("script-src") ?? directives.get("default-src");
        return !sources || sources.some((source) => ["'wasm-unsafe-eval'", "'unsafe-eval'"]
            .includes(source.toLowerCase()));
    });
}

// Sets what the page is told.
export function listen(given) {
    listeners = {...listeners, ...given};
}

// Resolves once the drill can run; rejects with the reason it cannot.
export function ready() {
    return load();
}

// Whose refusal kept the drill from loading, compiling or instantiating, given the error it
// failed with: "browser" (too old for the policy's 'wasm-unsafe-eval'), "server" (its policy
// allows no WebAssembly, or blocked the page's first script), or null when no policy is the
// cause. Read from the policy the page came with, as it is held; the browsers do not all report
// a refusal as an event.
export async function refused_by(error) {
    if (error instanceof loader_refused) {
        return "server";
    }
    if (!(error instanceof WebAssembly.CompileError || error instanceof EvalError) ||
        !location.protocol.startsWith("http")) {
        return null;
    }
    const page = await fetch(location.href, {cache: "force-cache"}).catch(() => null);
    const policy = page?.headers.get("Content-Security-Policy");
    if (!policy) {
        return null;
    }
    return policy_allows_wasm(policy) ? "browser" : "server";
}

// Whether a line of the drill's output is a phrase of the Czech table.
export function is_czech(line) {
    return czech_phrases.has(line);
}

// Sends one line for the drill to read, its Unicode spaces as blanks.
export function send(line) {
    const text = line.replace(unicode_spaces, " ");
    lines.push({text, bytes: encoder.encode(text + "\n"), taken: false});
    wake();
}

// Ends the input of the running drill, which then stops as at the end of a file.
export function end_input() {
    input_ended = true;
    wake();
}

// Runs one drill of the edition to its end, seeded from the clock in milliseconds, so that two
// drills started within a second differ. Resolves with its exit status.
export async function run(edition) {
    const drill = await ready();
    input_ended = false;
    try {
        return await drill.ccall("run_drill", "number", ["string", "number"],
                                 [edition, Date.now() % 2 ** 32], {async: true});
    } finally {
        lines = [];
    }
}
