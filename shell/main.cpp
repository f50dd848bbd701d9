// Entry point of tolvarinesk: takes no arguments, reads nothing, and always ends with
// exit status 1.
#include "shell/main_sequence.h"
#include "shell/startup.h"

int main()
{
    PrepareProcess();
    RunMainSequence();
}
