/*
 * Passes the command line to the UI layer, whose result becomes the process exit status.
 */
#include "ui/application.h"

int main(int argc, char *argv[]) {
    return Ui::runVelmora(argc, argv);
}
