// hidestarter's program entry.
#include "platform/program_entry.h"
#include "starter.h"

PF_WINMAIN(WinMain)
