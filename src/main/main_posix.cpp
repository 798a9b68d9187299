/*
 * Sets up the process before running on the arguments after argv[0].
 */
#include "main/run.h"

int main(int argc, char** argv) {
    dump2obj::setUpProcess();
    return dump2obj::run({argv + 1, argv + argc});
}
