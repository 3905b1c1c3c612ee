/* Our program as a peer of the INI merge benchmark (../shared/bench/peers.sh, OURS=...):
 *
 *   zanvo-peer PROGRAM TARGET PRESET
 *
 * turns the plain preset into a package whose every [Section] becomes [im|TARGET|Section] (TARGET as
 * a Z:\ path), written as TARGET.znv, then applies it alone with PROGRAM /A from the target's folder.
 * PROGRAM is zanvo-host, or "wine zanvo.exe", named by a full path; it is split at spaces.
 *
 * Everything done here is part of the time measured, so it is a small program rather than a script:
 * a shell and awk cost more to start than the conversion itself. Lines are copied as they stand; a
 * header line loses the CRs before its end, and a last line without a line feed gets one.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void fail(const char* what, const char* name) {
    fprintf(stderr, "zanvo-peer: %s %s\n", what, name);
    exit(2);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: zanvo-peer PROGRAM TARGET PRESET\n");
        return 2;
    }
    const char* target = argv[2];
    FILE* in = fopen(argv[3], "rb");
    if (!in) fail("cannot read", argv[3]);
    size_t size = 0, room = 1 << 20;
    char* text = malloc(room);
    for (size_t got; text && (got = fread(text + size, 1, room - size, in)) > 0;) {
        size += got;
        if (size == room) text = realloc(text, room *= 2);
    }
    if (!text || ferror(in)) fail("cannot read", argv[3]);
    fclose(in);

    /* Z: followed by the target's path with backslashes. */
    char* windows = malloc(strlen(target) + 3);
    if (!windows) fail("out of memory for", target);
    strcpy(windows, "Z:");
    strcat(windows, target);
    for (char* c = windows; *c; ++c)
        if (*c == '/') *c = '\\';

    char* package = malloc(strlen(target) + 5);
    if (!package) fail("out of memory for", target);
    strcpy(package, target);
    strcat(package, ".znv");
    FILE* out = fopen(package, "wb");
    if (!out) fail("cannot write", package);
    for (size_t at = 0; at < size;) {
        const char* line = text + at;
        const char* newline = memchr(line, '\n', size - at);
        size_t length = newline ? (size_t)(newline - line) : size - at;
        at += length + (newline ? 1 : 0);
        size_t bare = length;
        while (bare > 0 && line[bare - 1] == '\r')
            --bare;
        if (bare >= 2 && line[0] == '[' && line[bare - 1] == ']') {
            fprintf(out, "[im|%s|%.*s]\n", windows, (int)(bare - 2), line + 1);
        } else {
            fwrite(line, 1, length, out);
            fputc('\n', out);
        }
    }
    if (fclose(out) != 0) fail("cannot write", package);

    /* The package is named relative to its folder, so no Windows path has to be made for it. */
    const char* slash = strrchr(target, '/');
    const char* name = package;
    if (slash) {
        char* folder = strndup(target, (size_t)(slash - target) + 1);
        if (!folder || chdir(folder) != 0) fail("cannot enter the folder of", target);
        name = package + (slash - target) + 1;
    }
    char* words[16];
    int count = 0;
    for (char* word = strtok(argv[1], " "); word && count < 13; word = strtok(NULL, " "))
        words[count++] = word;
    if (count == 0) fail("no program in", argv[1]);
    words[count++] = "/A";
    words[count++] = (char*)name;
    words[count] = NULL;
    execvp(words[0], words);
    fail("cannot start", words[0]);
    return 2;
}
