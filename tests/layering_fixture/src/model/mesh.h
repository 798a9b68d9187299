#pragma once
// A shared type that reaches up into a writer: the layering test must refuse it.
#include "wavefront/writer.h"
