// What the page itself says to the learner, in Slovak; the drill's own texts come from the drill.

export const too_old = "Tento prehliadač cvičenie nespustí: je starší, než stránka potrebuje, alebo nemá " +
    "WebAssembly. Otvorte ju v aktuálnom prehliadači: Chrome alebo Edge od verzie 97, " +
    "Firefox od verzie 104 alebo Safari od verzie 16.";

export const policy_stops = "Cvičenie sa nespustilo: server stránky nedovoľuje spustiť všetky jej skripty " +
    "(jeho pravidlá Content-Security-Policy). Oznámte to, prosím, správcovi stránky.";

export const load_failed = "Cvičenie sa nepodarilo načítať. Načítajte stránku znova; ak to nepomôže, " +
    "otvorte ju v aktuálnom prehliadači.";

// The drill's code is not the one this page expects: a new release is being published.
export const updating = "Stránka sa práve aktualizuje. Načítajte ju, prosím, znova o chvíľu.";

export const stopped = "Cvičenie sa zastavilo. Načítajte stránku znova.";

export const detail = (reason) => `Podrobnosti: ${reason}`;

export const loading = "Cvičenie sa načítava…";

// How to go on after the tally.
export const restart_told = "Ďalšie cvičenie začnete klávesom Enter alebo tlačidlom Začať znova.";
