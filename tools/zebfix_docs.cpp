// Writes zebfix's manual page or bash completion from its option table, at
// build time.
// Usage: zebfix_docs man|bash OUTPUT
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/manual.h"

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "man" && kind != "bash") {
        std::fprintf(stderr, "usage: zebfix_docs man|bash OUTPUT\n");
        return 64;
    }
    const std::string text = kind == "man" ? zh::manual_page() : zh::bash_completion();
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "zebfix_docs: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
