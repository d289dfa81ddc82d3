// The shellmenu tool (see shellmenu.h).
#include "shellmenu.h"

int main(int argc, char** argv) { return ShellMenuRun(argc, argv, stdout); }
