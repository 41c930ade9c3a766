/*
 * Maps the dialog's ticks to a batch mode, and the earliest tick wins.
 */
#include "tariffset/typelistchoice.h"

int TypeListChoice(bool byCallType, bool byRate, bool byAddress) {
    if (byCallType) return 2;
    if (byRate) return 3;
    if (byAddress) return 4;
    return 1;
}
