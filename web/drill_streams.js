// The drill's module and its standard streams: the learner's lines go in as standard input
// would, and what the drill writes comes out at each flush, decoded from Windows-1250.
"use strict";

// eslint-disable-next-line no-unused-vars
const drill_streams = (() => {
    // A Content-Security-Policy that refuses to compile the drill reports it in an event, which
    // may come before the page's other scripts run, or after the compilation has failed. Where
    // the policy allows 'wasm-unsafe-eval', the browser is older than that word ("browser");
    // where it does not, the server's policy is the cause ("server").
    let refused;
    const refusal = new Promise((resolve) => {
        refused = resolve;
    });
    document.addEventListener("securitypolicyviolation", (event) => {
        if (/eval/.test(event.blockedURI)) {
            refused(event.originalPolicy.includes("'wasm-unsafe-eval'") ? "browser" : "server");
        }
    });

    // The module's code starts loading at once, while the page is still being read; over HTTP it
    // is compiled as it arrives. A page opened from disk may fetch nothing, so it loads
    // drill-code.js, a script that carries the same code in base64.
    const from_disk = location.protocol === "file:";
    const compiled = from_disk ? code_from_script() : fetch("drill.wasm").then((response) => {
        if (!response.ok) {
            throw new Error(`drill.wasm: HTTP ${response.status}`);
        }
        // Compiling as it downloads needs the right type; some static hosts do not send it.
        if (response.headers.get("Content-Type") === "application/wasm") {
            return WebAssembly.compileStreaming(response);
        }
        return response.arrayBuffer().then((code) => WebAssembly.compile(code));
    });
    // A failure is reported where the module is made; it must not also go unhandled here.
    compiled.catch(() => {});

    // Loads drill-code.js and compiles the code it carries.
    function code_from_script() {
        return new Promise((resolve, reject) => {
            const script = document.createElement("script");
            script.src = "drill-code.js";
            script.onload = resolve;
            script.onerror = () => reject(new Error(`${script.src} did not load`));
            document.head.append(script);
        }).then(() => {
            const code = Uint8Array.fromBase64?.(drill_code) ?? from_base64(drill_code);
            return WebAssembly.compile(code);
        });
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

    // The drill writes Windows-1250 bytes, one character each, so every chunk decodes alone.
    const decoder = new TextDecoder("windows-1250");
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

    // Standard input: lines sent and not yet wholly read, kept from one drill's end to the next.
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

    // Called by the drill at each flush.
    function write_output(channel, bytes) {
        listeners.output(channel, decoder.decode(bytes));
    }

    // A failed instantiation never settles the module's promise, so it fails this one instead.
    let instantiation_failed;
    const failed = new Promise((resolve, reject) => {
        instantiation_failed = reject;
    });
    failed.catch(() => {});

    let loaded = null;

    // Makes the drill's module once its code is compiled; resolves when the drill can run, and
    // rejects when it cannot load. drill.js, which defines create_drill, comes after this script.
    function load() {
        loaded ??= Promise.race([failed, compiled.then((code) => create_drill({
            readInput: read_input,
            writeOutput: write_output,
            print: (text) => listeners.message(text),
            printErr: (text) => listeners.message(text),
            // At once, not in a later task: the drill then writes its first question in the
            // same task as its code finishes compiling, and the next frame shows it. Chrome and
            // Edge before 114 refuse a module this large on the page's thread at once (a
            // RangeError); there it is instantiated in the background instead.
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
        }))]);
        return loaded;
    }

    return {
        // Sets what the page is told.
        listen(given) {
            listeners = {...listeners, ...given};
        },

        // Resolves once the drill can run; rejects with the reason it cannot.
        ready() {
            return load();
        },

        // Whose refusal kept the drill from compiling, given the error it failed with: "browser",
        // "server", or null when no policy refused it (within limit_ms of the failure).
        refused_by(error, limit_ms) {
            if (!(error instanceof WebAssembly.CompileError || error instanceof EvalError)) {
                return Promise.resolve(null);
            }
            return Promise.race([refusal, new Promise((resolve) => setTimeout(() => resolve(null), limit_ms))]);
        },

        // Sends one line for the drill to read, its Unicode spaces as blanks.
        send(line) {
            const text = line.replace(unicode_spaces, " ");
            lines.push({text, bytes: encoder.encode(text + "\n"), taken: false});
            wake();
        },

        // Ends the input of the running drill, which then stops as at the end of a file.
        end_input() {
            input_ended = true;
            wake();
        },

        // Runs one drill of the edition to its end, seeded from the clock in milliseconds, so
        // that two drills started within a second differ. Resolves with its exit status.
        async run(edition) {
            const drill = await this.ready();
            input_ended = false;
            try {
                return await drill.ccall("run_drill", "number", ["string", "number"],
                                         [edition, Date.now() % 2 ** 32], {async: true});
            } finally {
                lines = [];
            }
        },
    };
})();
