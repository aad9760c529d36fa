#include "modApp.h"
