#include "driver/file_selection.h"
