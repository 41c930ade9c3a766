#pragma once

#include "shell/ui/tfrmmain.h"

// What the counter program gives its main window: the database object and the port monitor's core
// from the settings store, the instance's state pictures, the configuration tool beside the program.
TFrmMain::Services K4200Services();
