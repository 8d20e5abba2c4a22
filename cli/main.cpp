#include <cstdio>
#include <cstring>

// Placeholder entry point until the command line lands.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-V") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        std::puts("quillstone 5.0.6");
        return 0;
    }
    std::fputs("quillstone: commands are not available yet\n", stderr);
    return 2;
}
