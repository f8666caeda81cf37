#include "vellmoor/desktop/shell.h"

int main(int argc, char** argv)
{
    return vellmoor::desktop::run(argc, argv);
}
