// The drill's tables as the page shows them, read from tests/table_dump of the native build, and
// the drill's own texts: what a test expects to see follows from the phrase that was drawn.
import {execFileSync} from "node:child_process";
import {join} from "node:path";

// The default fits a checkout built with the dev preset; scripts/web/web_check.sh names the native
// build it is given.
const table_dump = process.env.QDRILL_TABLE_DUMP ??
    join(new URL("../../", import.meta.url).pathname, "build/dev/tests/table_dump");

export const prompt = "Napiste Q znacku patriacu nasledujucemu vyrazu:\n";

// An answer that no table holds as a code, so it is wrong whatever is drawn.
export const wrong_answer = "xyz";

// Each edition's entries as the page shows them: [code, phrase decoded from Windows-1250]. The
// tables are read once, and must leave `wrong_answer` wrong.
let tables = null;
export function entries(edition) {
    if (tables === null) {
        const cp1250 = new TextDecoder("windows-1250");
        const dumped = JSON.parse(execFileSync(table_dump, {encoding: "utf8"}));
        tables = Object.fromEntries(Object.entries(dumped).map(([name, rows]) => [
            name,
            rows.map(([code, hex]) => [code, cp1250.decode(Buffer.from(hex, "hex"))]),
        ]));
        const held = Object.keys(tables).filter((name) =>
            tables[name].some(([code]) => code === wrong_answer.toUpperCase()));
        if (held.length) {
            throw new Error(`${table_dump}: ${held.join(", ")} holds the code ${wrong_answer.toUpperCase()}, ` +
                            "the answer the tests give as wrong");
        }
    }
    return tables[edition];
}

// The code a phrase of the edition expects; undefined for a phrase the edition does not hold.
export function code_of(edition, phrase) {
    return entries(edition).find(([, shown]) => shown === phrase)?.[0];
}

// The verdict the drill gives the answer `given` to a question whose code is `code`.
export function verdict(code, given) {
    return given.toUpperCase() === code ? "Spravne !\n" : `ZLE !, zodpovedajuca znacka je: ${code}\n`;
}

// The tally the drill writes at its end.
export function tally(right, wrong) {
    return `Vysledy:\nOK  ${right}\nZLE ${wrong}\n`;
}

// The phrases a session's text shows, in order.
export function phrases_in(text) {
    return text.split(prompt).slice(1).map((part) => part.slice(0, part.indexOf("\n")));
}

// Whether a session's text shows a phrase that the Slovak table does not hold.
export function shows_czech(text) {
    return phrases_in(text).some((phrase) => code_of("malkor", phrase) === undefined);
}
