// The program picks the platform; everything else is the desktop library.
#include "vellmoor/desktop/shell.h"
#include "webshell/gtk/backend.h"

int main(int argc, char** argv)
{
    return vellmoor::desktop::run(argc, argv, webshell::gtk::backend());
}
