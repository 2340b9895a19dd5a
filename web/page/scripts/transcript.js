// The transcript: the drill's output and the learner's lines as a console shows them, in the
// live log. A screen reader announces what is added to a log, one addition at a time, and a
// later addition may cut an earlier one short; text that grows in place may be read again from
// its start. So nothing already shown ever changes, and what the drill writes in one go is one
// addition: a child of the log that holds the turns it brings.
//
// A turn is one run of text: the learner's line and all the drill wrote after reading it, or the
// tally. Each turn is marked with its drill's session (data-session, from 1); a session's first
// turn is marked `begins`. The turns are inline in the addition, a block: a browser then tells a
// screen reader of the addition as one piece of text, which it reads whole and in order.

// A turn's pieces as one run of text: the drill's, the learner's line set apart, and each line
// that `is_czech` names marked as Czech, for a screen reader's voice.
function turn_of(pieces, session, begins, is_czech) {
    const block = document.createElement("span");
    block.className = begins ? "turn begins" : "turn";
    block.dataset.session = session;
    let text = "";
    const flush = () => {
        for (let start = 0; start < text.length;) {
            const end = text.indexOf("\n", start);
            const line = text.slice(start, end < 0 ? text.length : end + 1);
            start += line.length;
            if (line === "\n") {
                // A blank line, kept in the text a learner copies, is no line a screen reader
                // stops on as it reads line by line.
                const blank = document.createElement("span");
                blank.setAttribute("aria-hidden", "true");
                blank.textContent = line;
                block.append(blank);
            } else if (is_czech(line.endsWith("\n") ? line.slice(0, -1) : line)) {
                const czech = document.createElement("span");
                czech.lang = "cs";
                czech.textContent = line;
                block.append(czech);
            } else if (block.lastChild?.nodeType === Node.TEXT_NODE) {
                block.lastChild.appendData(line);
            } else {
                block.append(line);
            }
        }
        text = "";
    };
    for (const piece of pieces) {
        if (piece.mark) {
            flush();
            const span = document.createElement("span");
            span.className = piece.mark;
            span.textContent = piece.text;
            block.append(span);
        } else {
            text += piece.text;
        }
    }
    flush();
    return block;
}

// One addition to the log: a child of it that holds the turns it brings.
function addition_of(turns) {
    const addition = document.createElement("div");
    addition.className = "addition";
    // Browsers leave a plain block of blocks out of the tree a screen reader reads: each turn
    // then comes as an addition of its own, and Orca skips all but the last of those that come
    // together. Any ARIA attribute keeps the block in; this one says what holds: it is whole.
    addition.setAttribute("aria-busy", "false");
    addition.append(...turns);
    return addition;
}

// Shows the sessions of the drill in `log`, whose additions `announcer` makes. `is_czech(line)`
// tells whether a line of the drill's output is a Czech phrase.
export function create(log, is_czech, announcer) {
    let session = 0;
    let begins = false;
    let pieces = [];
    // Turns kept back to go with the next addition: the tally of a drill that a change of edition
    // ended, which then reaches a screen reader in one piece with the next drill's first question.
    let waiting = [];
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

    function turn(part) {
        const block = turn_of(part, session, begins, is_czech);
        begins = false;
        return block;
    }

    // Adds the turns kept back and the turn of `part`, if any, as one addition.
    function add(part = []) {
        const turns = [...waiting.splice(0), ...(part.length ? [turn(part)] : [])];
        if (turns.length === 0) {
            return null;
        }
        const addition = addition_of(turns);
        announcer.add_to_log(addition);
        scroll_to_end();
        return addition;
    }

    return {
        // The next turn starts a new session.
        begin_session() {
            session += 1;
            begins = true;
            pieces = [];
        },

        // Keeps what the drill wrote for the turn under way; `mark` sets diagnostics apart.
        output(text, mark) {
            pieces.push({text, mark});
        },

        // The drill reads the learner's line: what came before it was a turn of its own.
        echo(line) {
            add(pieces.splice(0));
            pieces.push({text: line + "\n", mark: "echo"});
        },

        // The drill waits for the next line: the turn is whole.
        turn_done() {
            return add(pieces.splice(0));
        },

        // The drill has ended: its last flush, the tally, and any diagnostic after it, are a
        // turn of their own, added with the turn that ended it; or, with `keep`, kept back to
        // go with the next addition.
        session_done({keep = false} = {}) {
            let tally = pieces.length - 1;
            while (tally > 0 && pieces[tally].mark) {
                tally -= 1;
            }
            const ending = pieces.splice(0, Math.max(tally, 0));
            const turns = [ending, pieces.splice(0)].filter((part) => part.length).map(turn);
            waiting.push(...turns);
            return keep ? null : add();
        },

        scroll_to_end,
    };
}
