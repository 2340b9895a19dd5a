// The page around the drill: it loads the drill's module, hands it the learner's lines as its
// standard input and shows what it writes as a console would.
"use strict";

(() => {
    // The drill's code starts loading at once, while the page is still being read. Over HTTP
    // the module's code is fetched and compiled while drill.js loads. A page opened from disk
    // may fetch nothing, so it loads the build that carries the code inside itself.
    const from_disk = location.protocol === "file:";
    const compiled = from_disk ? null : fetch("drill.wasm").then((response) => {
        if (!response.ok) {
            throw new Error(`drill.wasm: ${response.status}`);
        }
        // Compiling as it downloads needs the right type; some static hosts do not send it.
        if (response.headers.get("Content-Type") === "application/wasm") {
            return WebAssembly.compileStreaming(response);
        }
        return response.arrayBuffer().then((code) => WebAssembly.compile(code));
    });
    // A failure is shown where the code is instantiated; it must not also go unhandled here.
    compiled?.catch(() => {});
    const script_loaded = new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = from_disk ? "drill-embedded.js" : "drill.js";
        script.onload = resolve;
        script.onerror = () => reject(new Error(script.src));
        document.head.append(script);
    });
    const page_parsed = new Promise((resolve) => {
        if (document.readyState === "loading") {
            document.addEventListener("DOMContentLoaded", resolve, {once: true});
        } else {
            resolve();
        }
    });

    page_parsed.then(() => {
        const editions = ["malkor", "velkor"];
        const transcript = document.getElementById("transcript");
        const problem = document.getElementById("problem");
        const form = document.getElementById("answer-form");
        const field = document.getElementById("answer");
        const send = document.getElementById("send");
        const restart = document.getElementById("restart");
        const chooser = document.getElementById("edition");

        // The drill writes Windows-1250 bytes, one character each, so every chunk decodes alone.
        const decoder = new TextDecoder("windows-1250");
        const encoder = new TextEncoder();

        // "velkor" is the bilingual edition; any other name is the Slovak one.
        function known_edition(name) {
            return editions.includes(name) ? name : "malkor";
        }

        // Standard input: lines the learner has sent and the drill has not read yet.
        let pending = [];
        let input_ended = false;
        let wake_reader = null;

        function wake() {
            if (wake_reader) {
                const resolve = wake_reader;
                wake_reader = null;
                resolve();
            }
        }

        // Called by the drill's read: at most `capacity` bytes, empty at the end of input.
        async function read_input(capacity) {
            while (pending.length === 0 && !input_ended) {
                await new Promise((resolve) => {
                    wake_reader = resolve;
                });
            }
            if (pending.length === 0) {
                return new Uint8Array(0);
            }
            const head = pending[0];
            if (head.length <= capacity) {
                pending.shift();
                return head;
            }
            pending[0] = head.subarray(capacity);
            return head.subarray(0, capacity);
        }

        let session = null;

        function scroll_to_end() {
            transcript.scrollTop = transcript.scrollHeight;
        }

        function append_text(text) {
            const last = session.lastChild;
            if (last && last.nodeType === Node.TEXT_NODE) {
                last.appendData(text);
            } else {
                session.append(text);
            }
        }

        function append_marked(text, mark) {
            const span = document.createElement("span");
            span.className = mark;
            span.textContent = text;
            session.append(span);
        }

        // Called by the drill at each flush: channel 1 is its output, 2 its diagnostics.
        function write_output(channel, bytes) {
            const text = decoder.decode(bytes);
            if (channel === 1) {
                append_text(text);
            } else {
                append_marked(text, "diagnostic");
            }
            scroll_to_end();
        }

        function show_problem(text) {
            problem.textContent = text;
            problem.hidden = false;
        }

        function show_load_problem(error) {
            show_problem("Cvičenie sa nepodarilo načítať: " + error.message);
        }

        let drill = null;
        let running = false;
        let edition = known_edition(new URLSearchParams(location.search).get("edition"));
        let queue = Promise.resolve();

        function set_running(now) {
            running = now;
            field.disabled = !now;
            send.disabled = !now;
            restart.hidden = now;
            const focused = document.activeElement;
            if (now && (focused === document.body || focused === restart)) {
                field.focus();
            } else if (!now && (focused === document.body || focused === field)) {
                restart.focus();
            }
        }

        // Runs one drill of the edition to its end; drills run one after another, never together.
        async function run(name) {
            edition = name;
            chooser.value = name;
            pending = [];
            input_ended = false;
            session = document.createElement("div");
            session.className = "session";
            transcript.append(session);
            set_running(true);
            try {
                // The call returns once the drill waits for its first answer, its question shown.
                const finished = drill.ccall("run_drill", "number", ["string"], [name],
                                             {async: true});
                keep_for_offline();
                await finished;
            } catch (error) {
                show_problem("Cvičenie sa zastavilo: " + error.message);
            }
            set_running(false);
        }

        function start(name) {
            queue = queue.then(() => run(name));
        }

        form.addEventListener("submit", (event) => {
            event.preventDefault();
            if (!running) {
                return;
            }
            const line = field.value;
            field.value = "";
            append_marked(line + "\n", "echo");
            scroll_to_end();
            pending.push(encoder.encode(line + "\n"));
            wake();
            field.focus();
        });

        restart.addEventListener("click", () => start(edition));

        // Choosing the other edition ends the running drill as the end of input does, then
        // starts the other.
        chooser.addEventListener("change", () => {
            const name = known_edition(chooser.value);
            const address = new URL(location.href);
            address.searchParams.set("edition", name);
            history.replaceState(null, "", address);
            if (running) {
                input_ended = true;
                wake();
            }
            start(name);
        });

        function load_drill() {
            return script_loaded.then(() => create_drill({
                readInput: read_input,
                writeOutput: write_output,
                print: show_problem,
                printErr: show_problem,
                ...(compiled && {
                    instantiateWasm: (imports, receive) => {
                        compiled.then((code) => WebAssembly.instantiate(code, imports))
                            .then((instance) => receive(instance), show_load_problem);
                        return {};
                    },
                }),
            }));
        }

        chooser.value = edition;
        field.disabled = true;
        send.disabled = true;
        load_drill().then((module) => {
            drill = module;
            start(edition);
        }, show_load_problem);

        // Registered once the first question is on screen, so that it does not delay it. Without
        // it the page still works; it only does not open offline.
        let registered = false;
        function keep_for_offline() {
            const over_http = location.protocol.startsWith("http");
            if (!registered && over_http && "serviceWorker" in navigator) {
                registered = true;
                navigator.serviceWorker.register("sw.js").catch(() => {});
            }
        }
    });
})();
