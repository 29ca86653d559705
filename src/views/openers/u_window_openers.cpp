/*
 * Holds the program's single opener registry, created on first use.
 */
#include "views/openers/u_window_openers.h"

TqorWindowOpeners& WindowOpeners()
{
    static TqorWindowOpeners openers;
    return openers;
}
