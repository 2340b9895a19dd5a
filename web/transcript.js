// The transcript: the drill's output and the learner's lines as a console shows them, added to
// the live log a turn at a time. A screen reader announces what is added to a log; text that
// grows in place may be read again from its start, so nothing already shown ever changes.
"use strict";

// eslint-disable-next-line no-unused-vars
const transcript = (() => {
    // A turn's pieces as one block: runs of the drill's text, the learner's line set apart.
    function block_of(pieces) {
        const block = document.createElement("div");
        block.className = "turn";
        for (const {text, mark} of pieces) {
            if (mark) {
                const span = document.createElement("span");
                span.className = mark;
                span.textContent = text;
                block.append(span);
            } else if (block.lastChild?.nodeType === Node.TEXT_NODE) {
                block.lastChild.appendData(text);
            } else {
                block.append(text);
            }
        }
        return block;
    }

    // Shows the sessions of the drill in `log`, one element per session, one block per turn.
    function create(log) {
        let session = null;
        let pieces = [];
        let scroll_planned = false;
        // While the view is held, what it adds goes here: in sight, but hidden from assistive
        // technology, until it enters the log proper.
        let held = null;

        // Once per frame at most, after the frame's layout, so that adding never forces one.
        function scroll_to_end() {
            if (!scroll_planned) {
                scroll_planned = true;
                requestAnimationFrame(() => {
                    scroll_planned = false;
                    log.scrollTop = log.scrollHeight;
                });
            }
        }

        // A session's element enters the log with its first block, each later block alone.
        function show(part) {
            if (part.length === 0) {
                return;
            }
            const block = block_of(part);
            if (session === null) {
                session = document.createElement("div");
                session.className = "session";
                session.append(block);
                (held ?? log).append(session);
            } else {
                session.append(block);
            }
            scroll_to_end();
        }

        // Between two events the drill runs without a pause, so a turn is whole when the drill
        // waits again: the learner's line, then every byte the drill wrote after reading it.
        return {
            // The next block starts a new session.
            begin_session() {
                session = null;
                pieces = [];
            },

            // Keeps what the drill wrote for the turn under way; `mark` sets diagnostics apart.
            output(text, mark) {
                pieces.push({text, mark});
            },

            // The drill reads the learner's line: what came before it was a turn of its own.
            echo(line) {
                show(pieces.splice(0));
                pieces.push({text: line + "\n", mark: "echo"});
            },

            // The drill waits for the next line: the turn is whole.
            turn_done() {
                show(pieces.splice(0));
            },

            // The drill has ended: its last flush, the tally, and any diagnostic after it, are a
            // block of their own, apart from the turn that ended it.
            session_done() {
                let tally = pieces.length - 1;
                while (tally > 0 && pieces[tally].mark) {
                    tally -= 1;
                }
                show(pieces.splice(0, Math.max(tally, 0)));
                show(pieces.splice(0));
            },

            // Until `promise` resolves, what is added is shown at once but kept out of the live
            // log, which then takes it all as one addition: the eye need not wait for a screen
            // reader that cannot yet listen.
            hold_until(promise) {
                if (held) {
                    return;
                }
                held = document.createElement("div");
                held.setAttribute("aria-hidden", "true");
                log.append(held);
                const holder = held;
                promise.then(() => {
                    held = null;
                    log.append(...holder.childNodes);
                    holder.remove();
                    scroll_to_end();
                });
            },

            scroll_to_end,
        };
    }

    return {create};
})();
