// Stands in for a new build of the program in the installer's tests: it
// answers "--version" as the program does.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Vellmoor %s\n", FIXTURE_VERSION);
        return 0;
    }
    return 3;
}
