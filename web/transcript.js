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

        function show(part) {
            if (part.length === 0) {
                return;
            }
            const block = block_of(part);
            if (session === null) {
                session = document.createElement("div");
                session.className = "session";
                session.append(block);
                log.append(session);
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
                const tally = pieces.findLastIndex((piece) => !piece.mark);
                const turn = pieces.splice(0, Math.max(tally, 0));
                show(turn);
                show(pieces.splice(0));
            },

            scroll_to_end,
        };
    }

    return {create};
})();
