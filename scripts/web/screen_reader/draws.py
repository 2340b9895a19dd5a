"""What the drill draws first, known from the clock the page is given: the C library's rand as
the module links it (musl's), seeded with the clock in milliseconds modulo 2^32, as the page
seeds it, and each edition's table as tests/table_dump writes it. Every drill started on that
clock asks the same first question."""
import json
import subprocess

PROMPT = "Napiste Q znacku patriacu nasledujucemu vyrazu:"
EDITIONS = ("malkor", "velkor")


def musl_first_rand(seed):
    """musl's first rand() after srand(seed)."""
    state = (seed - 1) % 2**64
    state = (6364136223846793005 * state + 1) % 2**64
    return state >> 33


def first_questions(table_dump, clock):
    """Each edition's first draw on `clock`: {edition: (code, phrase as shown)}."""
    tables = json.loads(subprocess.run([table_dump], check=True, capture_output=True, text=True).stdout)
    drawn = {}
    for edition in EDITIONS:
        rows = tables[edition]
        code, phrase = rows[musl_first_rand(clock % 2**32) % len(rows)]
        drawn[edition] = (code, bytes.fromhex(phrase).decode("cp1250"))
    return drawn
