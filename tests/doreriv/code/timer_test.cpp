#include "kelp_fixture.h"
