#include "driver/wildcard.h"
