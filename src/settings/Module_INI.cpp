#include "Module_INI.h"
