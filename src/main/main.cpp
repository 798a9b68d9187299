#include <cstdio>

#include "main/convert.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Drag and drop a file to execute the utility.", stdout);
        return 1;
    }
    bool allClean = true;
    for (int i = 1; i < argc; ++i) {
        if (!dump2obj::convertFile(argv[i])) allClean = false;
    }
    return allClean ? 0 : 2;
}
