/* The drill in plain C with stdio and the same flushes, as a yardstick for the C++ programs. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct entry {
    const char* code;
    const char* phrase;
};

/* The array's length comes from the included initialisers, so the entry count in main follows them
   without an edit. */
static const struct entry table[] = {
#include "../tables/slovak_entries.inc"
};

/* Reads one white-space-delimited token into *buf; returns its length, or -1 if none is left. */
static long read_token(char** buf, size_t* cap)
{
    int c;
    size_t len = 0;
    while ((c = getc(stdin)) != EOF && isspace(c)) {
    }
    if (c == EOF) {
        return -1;
    }
    /* The skip loop left the token's first byte in c, so it is stored before another is read. */
    do {
        /* Room is kept for the terminator too: with *cap at 64, the buffer doubles once len is 63,
           before that byte is stored. */
        if (len + 1 >= *cap) {
            *cap = *cap ? *cap * 2 : 64;
            *buf = realloc(*buf, *cap);
            if (*buf == NULL) {
                abort();
            }
        }
        (*buf)[len++] = (char)c;
    } while ((c = getc(stdin)) != EOF && !isspace(c));
    (*buf)[len] = '\0';
    return (long)len;
}

int main(void)
{
    const int n = (int)(sizeof table / sizeof table[0]);
    int right = 0;
    int wrong = 0;
    char* answer = NULL;
    size_t cap = 0;

    srand((unsigned)time(NULL));
    for (;;) {
        const struct entry* e = &table[rand() % n];
        printf("Napiste Q znacku patriacu nasledujucemu vyrazu:\n%s\n", e->phrase);
        fflush(stdout);
        const long len = read_token(&answer, &cap);
        /* The length is tested first, as answer is still null when the input is empty. Comparing
           before upper-casing means end stops the drill while END is judged. */
        if (len < 0 || strcmp(answer, "end") == 0) {
            break;
        }
        for (long i = 0; i < len; ++i) {
            answer[i] = (char)toupper((unsigned char)answer[i]);
        }
        /* Equal lengths keep memcmp inside both strings; a NUL typed within a token counts towards
           len. */
        if ((size_t)len == strlen(e->code) && memcmp(answer, e->code, (size_t)len) == 0) {
            ++right;
            fputs("Spravne !\n", stdout);
        } else {
            ++wrong;
            printf("ZLE !, zodpovedajuca znacka je: %s\n", e->code);
        }
        putchar('\n');
        fflush(stdout);
        putchar('\n');
        fflush(stdout);
    }
    printf("Vysledy:\nOK  %d\nZLE %d\n", right, wrong);
    free(answer);
    return 0;
}
